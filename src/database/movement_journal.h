#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "database/sqlite_db.h"
#include "models/product.h"
#include "models/stock_movement.h"

// A movement of the journal with its product's code and name, absent when
// the product no longer exists, and its warehouse's code.
struct JournalLine {
    // The movement's id, the key a RecordWindow keeps the line by.
    std::optional<qint64> id {};
    StockMovement movement;
    std::optional<QString> productCode;
    std::optional<QString> productName;
    std::optional<QString> warehouseCode;

    // A row of stock_movements with product_code, product_name and
    // warehouse_code beside it.
    static JournalLine fromMap(const Row& row);
};

// The periods the journal can be narrowed to, counted in calendar days up
// to now: today, the last 7 and 30 days (today included), the current month.
enum class JournalPeriod { All, Today, Last7Days, Last30Days, ThisMonth };

// What the journal shows: movements whose product code or name, reference
// or agent holds the query (the list screens' rule: trimmed, lowered,
// contains), of one type, within one period. Empty: everything.
struct JournalFilter {
    QString query;
    std::optional<MovementType> type;
    JournalPeriod period = JournalPeriod::All;

    bool hasQuery() const { return !query.trimmed().isEmpty(); }
    bool isEmpty() const { return !hasQuery() && !type && period == JournalPeriod::All; }
    // The first instant of the period at `now`; nothing for All.
    std::optional<QDateTime> since(const QDateTime& now) const;

    // "TOUTES PÉRIODES", "AUJOURD'HUI", "7 JOURS", "30 JOURS", "CE MOIS".
    static QString periodLabel(JournalPeriod period);
    static const QList<JournalPeriod>& periods();

    bool operator==(const JournalFilter&) const = default;
};

// The journal as the movements screen, the movement export and the printed
// journal read it: newest first (ties by id), a window at a time, at a cost
// that does not grow with the journal (the indexes of prepare()).
class MovementJournal {
public:
    explicit MovementJournal(Connection& db)
        : db_(db)
    {
    }

    // Run when the database opens: the index that answers a type filter in
    // date order. Built once; the schema version is not touched.
    static void prepare(Connection& db);

    // The newest `limit` movements, newest first (ties by id).
    QList<JournalLine> recent(int limit);
    // The lines of these movements, in the order given (missing ones left out).
    QList<JournalLine> linesByIds(const QList<qint64>& ids);

    // How many movements the filter holds, counting no further than `cap`
    // (a result of `cap` means "at least"). Only for a filter without a
    // query: a query is counted by walking (JournalWalk).
    qint64 countUpTo(const JournalFilter& filter, qint64 cap);

    // At most `limit` lines of the filter, newest first, read a slice at a
    // time (memory holds one slice).
    void forEachLine(const JournalFilter& filter, qint64 limit, const std::function<void(const JournalLine&)>& f);
    QList<JournalLine> lines(const JournalFilter& filter, qint64 limit);

    // The lines as the printed journal takes them: the movements, and the
    // products they name (code and name only), by id.
    static QList<StockMovement> movementsOf(const QList<JournalLine>& lines);
    static QHash<qint64, Product> productsOf(const QList<JournalLine>& lines);

private:
    Connection& db_;
};

// One filter over the journal, walked newest first by keyset (the date and
// id of the last movement read) through the date index, or the type and
// date index with a type. The type and the period bound the range read; a
// query is checked on each movement read, so a rare query reads much of the
// range: each step() reads at most the rows asked.
class SteppedStatement;

class JournalWalk {
public:
    // `now` fixes the period's start for the whole walk.
    JournalWalk(Connection& db, const JournalFilter& filter, const QDateTime& now = Clock::currentDateTime());

    // Reads up to `rows` more movements of the range; true once the range is
    // read to its end.
    bool step(int rows);
    bool done() const { return done_; }
    // The ids kept since the last takeIds(), newest first.
    const QList<qint64>& ids() const { return ids_; }
    QList<qint64> takeIds() { return std::exchange(ids_, {}); }
    // Movements kept since the walk began.
    qint64 found() const { return found_; }
    const JournalFilter& filter() const { return filter_; }

    ~JournalWalk();
    JournalWalk(const JournalWalk&) = delete;
    JournalWalk& operator=(const JournalWalk&) = delete;

private:
    // Above this many products named by the search index, each product is
    // looked at when a movement names it instead.
    static constexpr qint64 kIndexedProducts = 20000;
    // Products looked at and remembered (the memory is emptied when full).
    static constexpr qsizetype kCachedProducts = 100000;

    bool matches(qint64 productId, const char* reference, int referenceSize, const char* agent, int agentSize) const;
    // Whether one of the two texts holds the query.
    bool textsMatch(const char* first, int firstSize, const char* second, int secondSize) const;
    // Whether the product's code or name holds the query (read once).
    bool productMatches(qint64 productId) const;

    Connection& db_;
    JournalFilter filter_;
    std::optional<QString> since_;
    QString lowered_;
    // The query's bytes when it is plain ASCII (compared without building strings).
    std::optional<QByteArray> asciiQuery_;
    // Products whose code or name holds the query, when productsKnown_
    // (read through the search index).
    QSet<qint64> matchingProducts_;
    bool productsKnown_ = false;
    std::unique_ptr<SteppedStatement> productLookup_;
    mutable QHash<qint64, bool> productCache_;
    std::optional<QByteArray> lastCreatedAt_;
    qint64 lastId_ = 0;
    QList<qint64> ids_;
    qint64 found_ = 0;
    bool done_ = false;
};
