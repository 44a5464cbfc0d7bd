/*
 * Reads the stock movements newest first, in slices, and turns them into lines that carry product
 * and warehouse texts. A filter's type and period become SQL conditions, while its text query is
 * checked in memory on each movement read. JournalWalk holds that work: a step() reads one slice,
 * keeps the ids that match and remembers the last date and id, from which the next step goes on.
 * MovementJournal drives a walk and then loads full lines for the kept ids only. The period's
 * start is fixed when the walk is built.
 */
#include "database/movement_journal.h"

#include <QLatin1StringView>
#include <sqlite3.h>

#include "database/by_ids.h"
#include "database/product_catalogue.h"
#include "database/stepped_statement.h"
#include "models/date_time.h"

namespace {

using Statement = SteppedStatement;

// The cast matters where char is signed: a UTF-8 lead byte such as 0xC3 would be negative there
// and pass the test. An empty text counts as ASCII.
bool isAscii(const char* text, int size)
{
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// The conditions of a filter's type and period, with their values in order.
struct Range {
    QString where;
    QList<QByteArray> values;
};

// Each condition and its value are added together, so the caller can bind the values in list order
// from parameter 1. With a type and a period, where is "type = ? AND created_at >= ?" and the list
// holds two values.
Range rangeOf(const JournalFilter& filter, const std::optional<QString>& since)
{
    Range r;
    QStringList parts;
    if (filter.type) {
        parts << QStringLiteral("type = ?");
        r.values << toName(*filter.type).toUtf8();
    }
    if (since) {
        parts << QStringLiteral("created_at >= ?");
        r.values << since->toUtf8();
    }
    r.where = parts.join(QStringLiteral(" AND "));
    return r;
}

// The stored text of a period's first instant.
std::optional<QString> sinceText(const JournalFilter& filter, const QDateTime& now)
{
    const std::optional<QDateTime> since = filter.since(now);
    return since ? std::optional<QString>(DateTimeText::format(*since)) : std::nullopt;
}

// Movements read per slice when a caller reads lines of a filter.
constexpr int kLinesSlice = 2000;

} // namespace

// ---- JournalLine / JournalFilter --------------------------------------------------

JournalLine JournalLine::fromMap(const Row& row)
{
    JournalLine line;
    line.movement = StockMovement::fromMap(row);
    line.id = line.movement.id;
    // A null column becomes nothing rather than an empty text, which is how productsOf()
    // recognises a product that no longer exists.
    const auto text = [&row](const char* column) -> std::optional<QString> {
        const QVariant v = row.value(QLatin1StringView(column));
        return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
    };
    line.productCode = text("product_code");
    line.productName = text("product_name");
    line.warehouseCode = text("warehouse_code");
    return line;
}

std::optional<QDateTime> JournalFilter::since(const QDateTime& now) const
{
    const QDate today = now.date();
    QDate first;
    switch (period) {
    case JournalPeriod::All:
        return std::nullopt;
    case JournalPeriod::Today:
        first = today;
        break;
    case JournalPeriod::Last7Days:
        // Today counts as one of the seven days: on the 10th the period starts on the 4th.
        first = today.addDays(-6);
        break;
    case JournalPeriod::Last30Days:
        first = today.addDays(-29);
        break;
    case JournalPeriod::ThisMonth:
        first = QDate(today.year(), today.month(), 1);
        break;
    }
    return first.startOfDay();
}

QString JournalFilter::periodLabel(JournalPeriod period)
{
    switch (period) {
    case JournalPeriod::All:
        return QStringLiteral("TOUTES PÉRIODES");
    case JournalPeriod::Today:
        return QStringLiteral("AUJOURD'HUI");
    case JournalPeriod::Last7Days:
        return QStringLiteral("7 JOURS");
    case JournalPeriod::Last30Days:
        return QStringLiteral("30 JOURS");
    case JournalPeriod::ThisMonth:
        return QStringLiteral("CE MOIS");
    }
    return QString();
}

const QList<JournalPeriod>& JournalFilter::periods()
{
    static const QList<JournalPeriod> all { JournalPeriod::All, JournalPeriod::Today, JournalPeriod::Last7Days,
        JournalPeriod::Last30Days, JournalPeriod::ThisMonth };
    return all;
}

// ---- MovementJournal ---------------------------------------------------------------

void MovementJournal::prepare(Connection& db)
{
    if (!db.hasTable(QStringLiteral("stock_movements")))
        return;
    try {
        // A type filter reads its movements in date order from here; rowid
        // closes every entry, so ties keep the id order. The date alone is
        // served by idx_movements_date.
        db.exec(db.pick("CREATE INDEX IF NOT EXISTS idx_movements_type_date ON stock_movements(type, created_at)",
            "CREATE INDEX IF NOT EXISTS idx_movements_type_date ON stock_movements(type, created_at, id)"));
        // The server's indexes hold no hidden id: the date order with its
        // ties by id needs its own.
        if (db.isServer())
            db.exec(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_movements_date_id ON stock_movements(created_at, id)"));
    } catch (const DatabaseError&) {
        // The journal still filters without it, only slower; the next
        // opening tries again.
    }
}

QList<JournalLine> MovementJournal::recent(int limit)
{
    JournalWalk walk(db_, JournalFilter {});
    walk.step(qMax(0, limit));
    return linesByIds(walk.ids());
}

// Left joins keep a movement whose product or warehouse is gone, with null texts. The SQL stops at
// the open parenthesis because readByIds() supplies the ids.
QList<JournalLine> MovementJournal::linesByIds(const QList<qint64>& ids)
{
    return readByIds<JournalLine>(db_,
        QStringLiteral("SELECT m.*, p.code AS product_code, p.name AS product_name, w.code AS warehouse_code "
                       "FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
                       "LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE m.id IN ("),
        ids);
}

// The inner LIMIT ends the scan: with a cap of 1000 and 50000 matching rows, 1000 are read and
// 1000 is returned. The filter's query is ignored here.
qint64 MovementJournal::countUpTo(const JournalFilter& filter, qint64 cap)
{
    const Range range = rangeOf(filter, sinceText(filter, Clock::currentDateTime()));
    Statement s(db_,
        QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM stock_movements %1 LIMIT ?) counted")
            .arg(range.where.isEmpty() ? QString() : QStringLiteral("WHERE ") + range.where));
    int index = 1;
    for (const QByteArray& value : range.values)
        s.bind(index++, value);
    s.bind(index, qMax<qint64>(0, cap));
    return s.next() ? s.integer(0) : 0;
}

// A slice may keep few ids when a query is rare, so the loop goes on until the limit is reached or
// the walk is done. With a limit of 2500 and no query, the first slice gives 2000 lines and the
// second is cut to 500. A movement deleted between the two reads gives no line but still counts
// against the limit.
void MovementJournal::forEachLine(
    const JournalFilter& filter, qint64 limit, const std::function<void(const JournalLine&)>& f)
{
    JournalWalk walk(db_, filter);
    qint64 left = limit;
    while (left > 0 && !walk.done()) {
        walk.step(kLinesSlice);
        QList<qint64> ids = walk.takeIds();
        if (ids.size() > left)
            ids.resize(left);
        left -= ids.size();
        for (const JournalLine& line : linesByIds(ids))
            f(line);
    }
}

QList<JournalLine> MovementJournal::lines(const JournalFilter& filter, qint64 limit)
{
    QList<JournalLine> out;
    forEachLine(filter, limit, [&out](const JournalLine& line) { out.append(line); });
    return out;
}

QList<StockMovement> MovementJournal::movementsOf(const QList<JournalLine>& lines)
{
    QList<StockMovement> movements;
    movements.reserve(lines.size());
    for (const JournalLine& line : lines)
        movements.append(line.movement);
    return movements;
}

// Keyed by product id, so several movements of one product leave one entry, that of the last line.
// Only id, code and name are filled in.
QHash<qint64, Product> MovementJournal::productsOf(const QList<JournalLine>& lines)
{
    QHash<qint64, Product> products;
    for (const JournalLine& line : lines) {
        if (!line.productCode && !line.productName)
            continue;
        Product product;
        product.id = line.movement.productId;
        product.code = line.productCode.value_or(QString());
        product.name = line.productName.value_or(QString());
        products.insert(line.movement.productId, product);
    }
    return products;
}

// ---- JournalWalk -------------------------------------------------------------------

JournalWalk::JournalWalk(Connection& db, const JournalFilter& filter, const QDateTime& now)
    : db_(db)
    , filter_(filter)
    , since_(sinceText(filter, now))
    , lowered_(filter.query.trimmed().toLower())
{
    if (lowered_.isEmpty())
        return;
    bool ascii = true;
    for (const QChar c : lowered_)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        asciiQuery_ = lowered_.toLatin1();
    // The products whose code or name holds the query: found once through
    // the search index when it names few enough of them, else each product
    // is read when a movement first names it. Neither reads the whole
    // catalogue.
    productLookup_
        = std::make_unique<SteppedStatement>(db_, QStringLiteral("SELECT code, name FROM products WHERE id = ?"));
    // An empty candidate list is still an answer: no product matches, and productsKnown_ is set.
    // Only a missing list leaves the decision to productMatches().
    if (const auto candidates = ProductCatalogue::indexedCandidates(db_, lowered_, kIndexedProducts)) {
        // Their code and name read by batches of ids, not one by one.
        constexpr qsizetype batch = 500;
        for (qsizetype start = 0; start < candidates->size(); start += batch) {
            const qsizetype n = qMin(batch, candidates->size() - start);
            QString sql = QStringLiteral("SELECT id, code, name FROM products WHERE id IN (?");
            sql += QStringLiteral(",?").repeated(n - 1) + QLatin1Char(')');
            SteppedStatement s(db_, sql);
            for (qsizetype i = 0; i < n; ++i)
                s.bind(int(i + 1), (*candidates)[start + i]);
            while (s.next()) {
                const auto [code, codeSize] = s.utf8(1);
                const auto [name, nameSize] = s.utf8(2);
                // The index only proposes candidates; the same text test as in productMatches()
                // decides, so both ways of finding products agree.
                if (textsMatch(code, codeSize, name, nameSize))
                    matchingProducts_.insert(s.integer(0));
            }
        }
        productsKnown_ = true;
    }
}

// Defined here because the header only forward-declares SteppedStatement, and unique_ptr needs the
// full type to delete it.
JournalWalk::~JournalWalk() = default;

// Answers from the cache when it can, a negative answer included, so a missing product is asked
// for once until the cache is emptied. Called only with a query, since the constructor prepares
// the lookup just then.
bool JournalWalk::productMatches(qint64 productId) const
{
    if (const auto known = productCache_.constFind(productId); known != productCache_.constEnd())
        return *known;
    if (productCache_.size() >= kCachedProducts)
        productCache_.clear();
    SteppedStatement& s = *productLookup_;
    s.reset();
    s.bind(1, productId);
    bool found = false;
    if (s.next()) {
        const auto [code, codeSize] = s.utf8(0);
        const auto [name, nameSize] = s.utf8(1);
        found = textsMatch(code, codeSize, name, nameSize);
    }
    productCache_.insert(productId, found);
    return found;
}

bool JournalWalk::matches(
    qint64 productId, const char* reference, int referenceSize, const char* agent, int agentSize) const
{
    if (lowered_.isEmpty())
        return true;
    if (productsKnown_ ? matchingProducts_.contains(productId) : productMatches(productId))
        return true;
    return textsMatch(reference, referenceSize, agent, agentSize);
}

// Two ways for one rule. An ASCII text is compared in place, without building a string; if the
// query holds a non-ASCII letter, such a text cannot contain it and is passed over. Any other text
// is decoded, lowered and searched. The query must not be empty.
bool JournalWalk::textsMatch(const char* first, int firstSize, const char* second, int secondSize) const
{
    for (const auto& [text, size] : { std::pair { first, firstSize }, std::pair { second, secondSize } }) {
        if (isAscii(text, size)) {
            if (asciiQuery_
                && QLatin1StringView(text, size).contains(QLatin1StringView(*asciiQuery_), Qt::CaseInsensitive))
                return true;
        } else if (QString::fromUtf8(text, size).toLower().contains(lowered_)) {
            return true;
        }
    }
    return false;
}

bool JournalWalk::step(int rows)
{
    if (done_)
        return true;
    // At least one row: with a limit of 0 nothing would be read, the end would never be recognised
    // and a caller looping on done() would not stop.
    const int limit = qMax(1, rows);
    const bool withQuery = !lowered_.isEmpty();
    const Range range = rangeOf(filter_, since_);
    QStringList where;
    if (!range.where.isEmpty())
        where << range.where;
    // Resumes strictly after the last row read, ties included: after date D and id 40 come the
    // rows of D with id 39 and lower, then earlier dates. Rows added at the top meanwhile do not
    // shift the position.
    if (lastCreatedAt_)
        where << QStringLiteral("(created_at, id) < (?, ?)");
    QString sql = QStringLiteral("SELECT id, created_at%1 FROM stock_movements %2 "
                                 "ORDER BY created_at DESC, id DESC LIMIT ?")
                      .arg(withQuery ? QStringLiteral(", product_id, reference, agent_name") : QString(),
                          where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND ")));
    // On the server each product looked up by itself is a round trip, and
    // would make the walk's own rows wait in memory: the slice brings the
    // code and name of its products along.
    const bool joined = withQuery && !productsKnown_ && db_.isServer();
    // The outer ORDER BY is needed because a join does not promise to keep the order of its
    // subquery. Columns 0 to 4 stay those of the slice, and 5 and 6 are the product's code and
    // name.
    if (joined)
        sql = QStringLiteral("SELECT m.*, p.code, p.name FROM (") + sql
            + QStringLiteral(") m LEFT JOIN products p ON p.id = m.product_id ORDER BY m.created_at DESC, m.id DESC");
    Statement s(db_, sql);
    int index = 1;
    for (const QByteArray& value : range.values)
        s.bind(index++, value);
    if (lastCreatedAt_) {
        s.bind(index++, *lastCreatedAt_);
        s.bind(index++, lastId_);
    }
    s.bind(index, qint64(limit));
    int seen = 0;
    qint64 id = 0;
    std::pair<const char*, int> createdAt;
    while (s.next()) {
        ++seen;
        id = s.integer(0);
        createdAt = s.utf8(1);
        bool kept = true;
        if (withQuery) {
            const auto [reference, referenceSize] = s.utf8(3);
            const auto [agent, agentSize] = s.utf8(4);
            if (joined) {
                const auto [code, codeSize] = s.utf8(5);
                const auto [name, nameSize] = s.utf8(6);
                kept = (!s.isNull(5) && textsMatch(code, codeSize, name, nameSize))
                    || textsMatch(reference, referenceSize, agent, agentSize);
            } else {
                kept = matches(s.integer(2), reference, referenceSize, agent, agentSize);
            }
        }
        if (kept) {
            ids_.append(id);
            ++found_;
        }
        // Where the next step resumes, kept as the store gave it to be bound again.
        if (seen == limit) {
            // Copied now, because the pointer is good only until the statement moves on. A shorter
            // slice needs no position, being the last.
            lastCreatedAt_ = QByteArray(createdAt.first, createdAt.second);
            lastId_ = id;
        }
    }
    // A range of exactly 4000 rows read by 2000 takes a third step, which finds no row and ends
    // the walk.
    if (seen < limit)
        done_ = true;
    return done_;
}
