#include "screens/categories/categories_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/categories/category_add_screen.h"
#include "screens/products/catalogue_support.h"

using namespace CatalogueSupport;

CategoriesScreen::CategoriesScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , table_(new DosSearchableTable({ QStringLiteral("ID"), QStringLiteral("NOM"), QStringLiteral("DESCRIPTION") }))
{
    table_->setSearchHint(QStringLiteral("Nom, description…"));
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnChanged([this](const QString&) { updateSubtitle(); });
    table_->setOnActivate([this](int) { deleteCategory(); });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("CATÉGORIES");
    params.statusLines = {
        QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        QStringLiteral("F2: Nouvelle | F3: Supprimer | ECHAP: Retour"),
    };
    params.body = new DosBox(QStringLiteral("LISTE"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    updateSubtitle();
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

const Category* CategoriesScreen::selectedCategory() const
{
    const int source = table_->currentSource();
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void CategoriesScreen::load()
{
    all_ = DatabaseHelper::instance().getCategories();
    QList<QStringList> rows;
    rows.reserve(all_.size());
    for (const Category& c : all_)
        rows.append({ QString::number(c.id.value_or(0)), c.name, c.description.value_or(QString()) });
    table_->setRecords(std::move(rows));
    updateSubtitle();
}

void CategoriesScreen::updateSubtitle()
{
    frame_->setSubtitle(QStringLiteral("%1/%2 catégorie(s)").arg(table_->table()->rowCount()).arg(all_.size()));
}

bool CategoriesScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        addCategory();
        return true;
    case Qt::Key_F3:
        deleteCategory();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void CategoriesScreen::addCategory()
{
    QPointer<CategoriesScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new CategoryAddScreen(), [self](const QVariant&) {
            if (!self)
                return;
            try {
                self->load();
            } catch (const std::exception&) {
                // the previous list stays on screen
            }
        });
}

void CategoriesScreen::deleteCategory()
{
    const Category* selected = selectedCategory();
    if (!selected)
        return;
    const Category category = *selected;
    QPointer<CategoriesScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Supprimer"),
        QStringLiteral("Supprimer la catégorie \"") + category.name + QStringLiteral("\" ?"));
    if (!self || !yes)
        return;
    try {
        DatabaseHelper::instance().deleteCategory(category.id.value_or(0));
        load();
    } catch (const std::exception&) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), QStringLiteral("Catégorie utilisée par des produits."));
    }
}
