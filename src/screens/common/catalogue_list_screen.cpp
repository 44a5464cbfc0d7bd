/*
 * Puts the searchable table in a box inside the frame and routes the keys to the virtual methods
 * of the derived list: Enter through the table's activation callback, the function keys through
 * onKey(). The subtitle compares the rows the table shows with total_, so it is rebuilt after each
 * event that can change either number.
 */
#include "screens/common/catalogue_list_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "screens/common/catalogue_support.h"

using namespace CatalogueSupport;

CatalogueListScreen::CatalogueListScreen(const Layout& layout, QWidget* parent)
    : QWidget(parent)
    , countSuffix_(layout.countSuffix)
    , frame_(nullptr)
    , table_(new DosSearchableTable(layout.columns))
{
    table_->setSearchHint(layout.searchHint);
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    // The derived list hears the query first, since it may change the rows or the total that the
    // subtitle then counts.
    table_->setOnChanged([this](const QString& query) {
        queryChanged(query);
        updateSubtitle();
    });
    table_->setOnActivate([this](int) { activateRecord(); });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = layout.title;
    params.statusLines = { QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"), layout.actionLine };
    params.body = new DosBox(layout.boxTitle, table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    updateSubtitle();
}

void CatalogueListScreen::showRecords(QList<QStringList> rows, const QList<QStringList>& searchFields)
{
    // Counted before the rows are moved away on the next line.
    total_ = int(rows.size());
    table_->setRecords(std::move(rows), searchFields);
    updateSubtitle();
}

void CatalogueListScreen::queryChanged(const QString&)
{
}

void CatalogueListScreen::setTotal(qint64 total)
{
    total_ = total;
    updateSubtitle();
}

int CatalogueListScreen::currentIndex() const
{
    return table_->currentSource();
}

void CatalogueListScreen::openOver(QWidget* screen, std::function<void(const QVariant&)> then)
{
    // This method takes charge of `screen`: without a navigator to push it on, it is deleted here
    // and `then` is not run.
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        delete screen;
        return;
    }
    QPointer<CatalogueListScreen> self(this);
    navigator->push(screen, [self, then = std::move(then)](const QVariant& result) {
        if (self && then)
            then(result);
    });
}

void CatalogueListScreen::updateSubtitle()
{
    // With 3 rows shown of 12 and the suffix " catégorie(s)", this gives "3/12 catégorie(s)". The
    // suffix is added after arg(), so a percent sign in it would not be read as a placeholder.
    frame_->setSubtitle(QStringLiteral("%1/%2").arg(table_->table()->rowCount()).arg(total_) + countSuffix_);
}

bool CatalogueListScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        addRecord();
        return true;
    case Qt::Key_F3:
        deleteRecord();
        return true;
    case Qt::Key_F4:
        return printRecord();
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}
