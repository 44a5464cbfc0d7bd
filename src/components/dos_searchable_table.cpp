/*
 * Joins a search line and a table, filled in one of two modes. With records, each edit filters
 * them through the index, and shown_ keeps the record position behind each table row; with plain
 * rows, the owner filters in the change callback. Focus goes down from the line to the table and
 * returns from its first row or when it empties.
 */
#include "components/dos_searchable_table.h"

#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_table.h"

DosSearchableTable::DosSearchableTable(const QStringList& columns, QWidget* parent)
    : QWidget(parent)
    , bar_(new DosSearchBar(this))
    , table_(new DosTable(columns, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(bar_);
    layout->addWidget(table_, 1);

    table_->setInitialIndex(0);
    table_->setAutofocus(false);
    table_->setOnUpAtTop([this] { focusSearch(); });
    // A filter or a deletion that leaves no row gives the search line back.
    table_->setOnEmptied([this] { focusSearch(); });
    bar_->setOnMoveDown([this] { focusTable(); });
    bar_->setOnChanged([this](const QString& text) {
        // Filters before reporting, so the owner's callback finds the rows and sourceIndex already
        // matching the new query.
        if (recordMode_)
            applyFilter();
        if (onChanged_) {
            auto report = onChanged_;
            report(text);
        }
    });
}

void DosSearchableTable::setSearchHint(const QString& hint)
{
    bar_->setHint(hint);
}

void DosSearchableTable::setOnActivate(std::function<void(int)> f)
{
    table_->setOnActivate(std::move(f));
}

void DosSearchableTable::setOnEscape(std::function<void()> f)
{
    table_->setOnEscape(std::move(f));
}

void DosSearchableTable::setOnSelectionChanged(std::function<void(int)> f)
{
    table_->setOnSelectionChanged(std::move(f));
}

void DosSearchableTable::setEmptyText(const QString& text)
{
    table_->setEmptyText(text);
}

void DosSearchableTable::setRows(QList<QStringList> rows)
{
    // Record mode ends before the table gets its rows, so sourceIndex no longer consults the old
    // mapping.
    recordMode_ = false;
    allRows_.clear();
    shown_.clear();
    index_.load({});
    table_->setRows(std::move(rows));
}

void DosSearchableTable::setRecords(QList<QStringList> rows, const QList<QStringList>& searchFields)
{
    recordMode_ = true;
    // The index must be loaded before rows is moved from, as it may read them. Search fields are
    // matched to rows by position, so both lists need the same order.
    index_.load(searchFields.isEmpty() ? rows : searchFields);
    allRows_ = std::move(rows);
    applyFilter();
}

void DosSearchableTable::applyFilter()
{
    // Updated before the table's rows, so a row is never looked up in the previous mapping. With
    // matches 1 and 4, table row 1 stands for record 4.
    shown_ = index_.filter(bar_->query());
    QList<QStringList> rows;
    rows.reserve(shown_.size());
    for (int i : std::as_const(shown_))
        rows << allRows_.value(i);
    table_->setRows(std::move(rows));
}

int DosSearchableTable::sourceIndex(int shownRow) const
{
    if (shownRow < 0 || shownRow >= table_->rowCount())
        return -1;
    return recordMode_ ? shown_.value(shownRow, -1) : shownRow;
}

int DosSearchableTable::currentSource() const
{
    if (table_->rowCount() == 0)
        return -1;
    return sourceIndex(table_->selectedIndex());
}

QString DosSearchableTable::query() const
{
    return bar_->query();
}

void DosSearchableTable::focusTable()
{
    table_->focusTable();
}

void DosSearchableTable::focusSearch()
{
    bar_->focusSearch();
}

void DosSearchableTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    // Set before the test below, so allowing the focus after the first showing has no effect.
    shownOnce_ = true;
    if (!focusWhenShown_)
        return;
    // Waits for the event loop to come round; by then the widget may be hidden again, hence the
    // second check.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            focusSearch();
    });
}
