#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "components/dos_search_bar.h"

class DosTable;

// A search line over a table. The search line takes the focus when first
// shown; Down goes into the table, Up on its first row comes back.
//
// Two ways to fill it:
// - setRows(): the screen filters itself (onChanged + dosMatchesQuery) and
//   passes the filtered rows;
// - setRecords(): the table keeps every record and filters on fields lowered
//   once per load; sourceIndex() maps a shown row back to its record.
class DosSearchableTable : public QWidget {
    Q_OBJECT
public:
    explicit DosSearchableTable(const QStringList& columns, QWidget* parent = nullptr);

    DosSearchBar* searchBar() const { return bar_; }
    DosTable* table() const { return table_; }

    void setSearchHint(const QString& hint);
    void setOnChanged(std::function<void(const QString&)> f) { onChanged_ = std::move(f); }
    void setOnActivate(std::function<void(int)> f); // index of the shown row
    void setOnEscape(std::function<void()> f);
    void setOnSelectionChanged(std::function<void(int)> f); // index of the shown row
    void setEmptyText(const QString& text);

    // Shown rows as given (screen-side filtering).
    void setRows(QList<QStringList> rows);

    // Every record, with the fields the search looks at (defaults to the
    // cells themselves when searchFields is empty). Re-applies the current query.
    void setRecords(QList<QStringList> rows, const QList<QStringList>& searchFields = {});
    // Record index of a shown row (the row itself after setRows), -1 when out of range.
    int sourceIndex(int shownRow) const;
    // Record index of the selected row, -1 when nothing is shown.
    int currentSource() const;

    QString query() const;
    // Whether the search line takes the focus when first shown (on by
    // default; off where a form beside the table starts with the focus).
    void setFocusSearchWhenShown(bool focus) { focusWhenShown_ = focus; }
    void focusTable();
    void focusSearch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();

    DosSearchBar* bar_;
    DosTable* table_;
    std::function<void(const QString&)> onChanged_;
    // Record mode.
    bool recordMode_ = false;
    QList<QStringList> allRows_;
    DosSearchIndex index_;
    QList<int> shown_;
    bool shownOnce_ = false;
    bool focusWhenShown_ = true;
};
