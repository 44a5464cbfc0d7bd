#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
DosSearchableTable::DosSearchableTable(const QStringList& columns, QWidget* parent) : QWidget(parent), bar_(new DosSearchBar(this)), table_(new DosTable(columns, this)) {}
void DosSearchableTable::setSearchHint(const QString& h) { bar_->setHint(h); }
void DosSearchableTable::setOnActivate(std::function<void(int)> f) { table_->setOnActivate(std::move(f)); }
void DosSearchableTable::setOnEscape(std::function<void()> f) { table_->setOnEscape(std::move(f)); }
void DosSearchableTable::setOnSelectionChanged(std::function<void(int)> f) { table_->setOnSelectionChanged(std::move(f)); }
void DosSearchableTable::setEmptyText(const QString& t) { table_->setEmptyText(t); }
void DosSearchableTable::setRows(QList<QStringList> rows) { table_->setRows(std::move(rows)); }
void DosSearchableTable::setRecords(QList<QStringList> rows, const QList<QStringList>&) { allRows_ = std::move(rows); }
int DosSearchableTable::sourceIndex(int r) const { return r; }
int DosSearchableTable::currentSource() const { return -1; }
QString DosSearchableTable::query() const { return bar_->query(); }
void DosSearchableTable::focusTable() {}
void DosSearchableTable::focusSearch() {}
void DosSearchableTable::showEvent(QShowEvent*) {}
void DosSearchableTable::applyFilter() {}
