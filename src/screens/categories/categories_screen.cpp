/*
 * Keeps the category records in all_ and gives the base screen one row of cells for each, in the
 * same order, so an index coming from the table leads straight back to its record. Adding and
 * deleting both end by reading the whole list again from the database. What a failed read does
 * depends on where it happens: it is swallowed in the constructor and after an add, but reported
 * when it is part of a deletion.
 */
#include "screens/categories/categories_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "database/database_helper.h"
#include "screens/categories/category_add_screen.h"
#include "screens/common/catalogue_support.h"
#include "services/catalogue_service.h"

CategoriesScreen::CategoriesScreen(QWidget* parent)
    : CatalogueListScreen(
        {
            .title = QStringLiteral("CATÉGORIES"),
            .countSuffix = QStringLiteral(" catégorie(s)"),
            .actionLine = QStringLiteral("F2: Nouvelle | F3: Supprimer | ECHAP: Retour"),
            .boxTitle = QStringLiteral("LISTE"),
            .searchHint = QStringLiteral("Nom, description…"),
            .columns = { QStringLiteral("ID"), QStringLiteral("NOM"), QStringLiteral("DESCRIPTION") },
        },
        parent)
{
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

const Category* CategoriesScreen::selectedCategory() const
{
    // The index counts in the full list, not among the rows left by a search, so it applies to
    // all_ directly. The pointer returned leads into all_ and must not be kept across a load().
    const int source = currentIndex();
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void CategoriesScreen::load()
{
    // The read comes first: if it throws, all_ and the rows on screen both stay as they were and
    // still match.
    all_ = DatabaseHelper::instance().getCategories();
    QList<QStringList> rows;
    rows.reserve(all_.size());
    for (const Category& c : all_)
        rows.append({ QString::number(c.id.value_or(0)), c.name, c.description.value_or(QString()) });
    showRecords(std::move(rows));
}

void CategoriesScreen::addRecord()
{
    openOver(new CategoryAddScreen(), [this](const QVariant&) {
        try {
            load();
        } catch (const std::exception&) {
            // the previous list stays on screen
        }
    });
}

void CategoriesScreen::deleteRecord()
{
    const Category* selected = selectedCategory();
    if (!selected)
        return;
    // Copied because load() replaces all_ inside the action below, which would leave the pointer
    // dangling.
    const Category category = *selected;
    const qint64 id = category.id.value_or(0);
    // The reload is part of the action: a list that cannot be read again
    // is reported like a refused deletion.
    CatalogueSupport::confirmAndDelete(
        this, QStringLiteral("Supprimer la catégorie \"") + category.name + QStringLiteral("\" ?"),
        [this, id] {
            CatalogueService::instance().deleteCategory(id);
            load();
        },
        QStringLiteral("Catégorie utilisée par des produits."));
}
