#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "database/movement_journal.h"
#include "screens/common/busy_runner.h"
#include "utils/record_window.h"

class DosScreen;
class DosSearchableTable;
class DosTable;
class QKeyEvent;

// The whole movement journal, newest first, read as it is shown: the ids of
// the rows reached so far (read by keyset, a page ahead of the selection)
// and the lines of the rows in view. A search line (product code or name,
// reference, agent), F6 (type) and F7 (period) narrow it; the subtitle
// counts the filter's movements. F4 prints and F5 exports the filter.
//
// Without a query the count is read at once, no further than countCap. A
// query is checked on each movement read, so its count comes from walking
// the range between frames, shown as it grows, until the walk ends or
// passes countCap.
class MovementsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 countCap = 100000;
    // Rows read when the filter changes, and read ahead of the selection.
    static constexpr int firstRows = 200;
    static constexpr int aheadRows = 100;

    explicit MovementsScreen(QWidget* parent = nullptr);
    ~MovementsScreen() override;

    DosScreen* frame() const { return frame_; }
    DosSearchableTable* searchTable() const { return table_; }
    DosTable* table() const;
    const JournalFilter& filter() const { return filter_; }
    // The subtitle's count: "12 mouvement(s)", "plus de 100 000 mouvements", ...
    QString countText() const;
    // Whether the filter's count is final (read, or the walk ended or passed the cap).
    bool counted() const;
    // The line of a shown row.
    std::optional<JournalLine> line(int index);
    // Tests: walks a query's range to its end (or the cap) at once.
    void finishCounting();

    // Applies a filter (as the search line and F6/F7 do).
    void setFilter(const JournalFilter& filter);

    // The cells of a line as the table shows them, long texts cut.
    static QStringList cellsOf(const JournalLine& line);

private:
    void load();
    // Reads ids until `rows` are reached, the range ends or the time runs out.
    void readUpTo(int rows, int budgetMs);
    void countMore();
    void publish();
    void updateSubtitle();
    bool onKey(QKeyEvent* event);
    void pickType();
    void pickPeriod();
    void printJournal();
    void exportJournal();

    DosScreen* frame_ = nullptr;
    DosSearchableTable* table_ = nullptr;
    JournalFilter filter_;
    std::unique_ptr<JournalWalk> walk_;
    RecordWindow<JournalLine> rows_;
    // The filter's count when read at once (filters without a query).
    std::optional<qint64> count_;
    // Whether the last read failed (the rows shown are what could be read).
    bool failed_ = false;
    int generation_ = 0;
    // A print or an export at a time; errors end in "Erreur".
    BusyRunner runner_;
};
