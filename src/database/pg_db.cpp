/*
 * Runs SQL written with SQLite's placeholders on a PostgreSQL server through libpq. A statement
 * with parameters goes through run(), which reconnects if needed, prepares the text once per set
 * of parameter types and executes it. Errors come back with the codes and words used for the
 * SQLite file. A PgCursor receives rows one at a time; since a connection serves one command at
 * once, PgDb holds the streaming cursor and has it buffer its rest before sending anything else.
 * Tables written are gathered in written_ and announced to other sessions, inside a transaction
 * only after its commit.
 */
#include "database/pg_db.h"

#include <QByteArray>
#include <QRegularExpression>
#include <deque>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

// Type oids of the server's built-in types (pg_type.h).
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// The connection states that mean the server is gone (SQLSTATE class 08,
// an administrator's termination, a shutdown).
bool isConnectionState(const QByteArray& state)
{
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// The file's result code for the same fault, so that the layers above read
// both stores alike.
int codeForState(const QByteArray& state)
{
    // The exact states are tested before the class: 23505 must give the UNIQUE code and not the
    // general constraint code further down.
    if (state == "23505")
        return SQLITE_CONSTRAINT_UNIQUE;
    if (state == "23502")
        return SQLITE_CONSTRAINT_NOTNULL;
    if (state == "23503")
        return SQLITE_CONSTRAINT_FOREIGNKEY;
    if (state == "23514")
        return SQLITE_CONSTRAINT_CHECK;
    if (state.startsWith("23"))
        return SQLITE_CONSTRAINT;
    if (state == "53100")
        return SQLITE_FULL;
    if (state == "53200" || state == "53300")
        return SQLITE_NOMEM;
    // Serialization failure, deadlock and a lock that was not available: another transaction stood
    // in the way, which is what busy means on the file.
    if (state == "40001" || state == "40P01" || state == "55P03")
        return SQLITE_BUSY;
    if (state == "25006")
        return SQLITE_READONLY;
    if (state == "57014")
        return DatabaseError::ServerTimeout;
    if (state == "42501" || state.startsWith("28"))
        return DatabaseError::ServerAccessDenied;
    if (state == "22003")
        return SQLITE_TOOBIG;
    if (isConnectionState(state))
        return DatabaseError::ConnectionLost;
    return SQLITE_ERROR;
}

QByteArray field(const PGresult* result, int code)
{
    const char* value = PQresultErrorField(result, code);
    return value ? QByteArray(value) : QByteArray();
}

// What a refusal says, worded as the file says it where the layers above
// read the words: "UNIQUE constraint failed: table.column", "no such
// table", "no such column", "integer overflow".
QString messageFor(const PGresult* result, const QByteArray& state)
{
    const QString primary = QString::fromUtf8(field(result, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    if (state == "23505" || state == "23502") {
        const QString table = QString::fromUtf8(field(result, PG_DIAG_TABLE_NAME));
        QString column = QString::fromUtf8(field(result, PG_DIAG_COLUMN_NAME));
        // A unique violation names no column, so it is taken from the detail: "Key (warehouse_id,
        // code)=(1, A1) already exists." gives "warehouse_id, code", of which the last, code, is
        // kept.
        if (column.isEmpty()) {
            static const QRegularExpression key(QStringLiteral("^Key \\(([^)]+)\\)"));
            const auto m = key.match(QString::fromUtf8(field(result, PG_DIAG_MESSAGE_DETAIL)));
            if (m.hasMatch())
                column = m.captured(1).split(QLatin1Char(',')).last().trimmed();
        }
        const QString kind = state == "23505" ? QStringLiteral("UNIQUE") : QStringLiteral("NOT NULL");
        return QStringLiteral("%1 constraint failed: %2.%3 (%4)").arg(kind, table, column, primary);
    }
    if (state == "42P01")
        return QStringLiteral("no such table (%1)").arg(primary);
    if (state == "42703")
        return QStringLiteral("no such column (%1)").arg(primary);
    if (state == "22003")
        return QStringLiteral("integer overflow (%1)").arg(primary);
    return primary;
}

} // namespace

// ---- Cursor ------------------------------------------------------------------

class PgDb::PgCursor final : public Cursor {
public:
    PgCursor(PgDb& db, const QString& sql)
        : db_(db)
        , sql_(sql)
    {
    }
    ~PgCursor() override
    {
        finish();
        for (PGresult* r : buffered_)
            PQclear(r);
    }
    PgCursor(const PgCursor&) = delete;
    PgCursor& operator=(const PgCursor&) = delete;

    // Forgets the run but keeps the parameters, so that rebinding one of them is enough for the
    // next run.
    void reset() override
    {
        finish();
        clearRows();
    }
    void bind(int index, qint64 value) override { setParam(index, QVariant(qlonglong(value))); }
    void bind(int index, const QByteArray& utf8) override { setParam(index, QVariant(QString::fromUtf8(utf8))); }
    // Starts the statement on the first call, then hands out one result per call as current_. Each
    // call frees the row before it. Once the end is reached, nothing is buffered and nothing
    // streams, so further calls return false until reset() or a new binding.
    bool next() override
    {
        if (current_) {
            PQclear(current_);
            current_ = nullptr;
        }
        if (!started_) {
            clearRows();
            db_.settleStreaming();
            PGresult* first = db_.run(sql_, params_, true);
            started_ = true;
            streaming_ = true;
            db_.setStreaming(this);
            // run() does not check a single-row result, so the first one goes through the loop
            // below like the rest, and an error in it is raised there.
            buffered_.push_back(first);
        }
        for (;;) {
            PGresult* result = nullptr;
            // Buffered results came off the connection first, so they are read first; this keeps
            // the row order when settle() has stepped in.
            if (!buffered_.empty()) {
                result = buffered_.front();
                buffered_.pop_front();
            } else if (streaming_) {
                result = db_.nextResult();
            }
            if (!result) {
                endStream();
                done_ = true;
                return false;
            }
            const ExecStatusType status = PQresultStatus(result);
            // Single-row mode sends each row as its own result and closes with an empty
            // PGRES_TUPLES_OK, which is dropped below.
            if (status == PGRES_SINGLE_TUPLE || (status == PGRES_TUPLES_OK && PQntuples(result) > 0)) {
                current_ = result;
                return true;
            }
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                PQclear(result);
                continue; // the end of the rows; the stream's null follows
            }
            endStream();
            try {
                db_.check(result);
            } catch (...) {
                PQclear(result);
                throw;
            }
            PQclear(result);
        }
    }
    // Values arrive as text and are read from row 0 of the current result. A boolean comes as t or
    // f and becomes 1 or 0, and null reads as 0.
    qint64 integer(int column) const override
    {
        if (!current_ || PQgetisnull(current_, 0, column))
            return 0;
        const char* text = PQgetvalue(current_, 0, column);
        if (PQftype(current_, column) == kBool)
            return text[0] == 't' ? 1 : 0;
        return std::strtoll(text, nullptr, 10);
    }
    bool isNull(int column) const override { return !current_ || PQgetisnull(current_, 0, column); }
    // The pointer goes into current_ and dies with the next call of next() or reset(), so a caller
    // copies what it keeps. Null gives an empty text, not a null pointer.
    std::pair<const char*, int> utf8(int column) const override
    {
        if (!current_ || PQgetisnull(current_, 0, column))
            return { "", 0 };
        return { PQgetvalue(current_, 0, column), PQgetlength(current_, 0, column) };
    }

    // Reads what the server still has to send into memory, so that the
    // connection can run another statement.
    void settle()
    {
        // After 3 of 10 rows have been read, the other 7 move into buffered_ and next() goes on
        // with them; the caller notices nothing but the memory used.
        if (!streaming_)
            return;
        while (PGresult* result = db_.nextResult())
            buffered_.push_back(result);
        endStream();
    }

private:
    // Indexes start at 1. Binding after a run drops what is left of it. A gap stays an invalid
    // value and is sent as null: binding 3 first leaves 1 and 2 null until they are bound.
    void setParam(int index, QVariant value)
    {
        if (started_)
            reset();
        if (params_.size() < index)
            params_.resize(index);
        params_[index - 1] = std::move(value);
    }
    void endStream()
    {
        // The test protects another cursor: if this one is not streaming, PgDb may hold a
        // different one, which must stay registered.
        if (streaming_) {
            streaming_ = false;
            db_.setStreaming(nullptr);
        }
    }
    // Drops what is left of a run (reading the server's rest first).
    void finish()
    {
        settle();
        if (current_) {
            PQclear(current_);
            current_ = nullptr;
        }
        started_ = false;
        done_ = false;
    }
    void clearRows()
    {
        for (PGresult* r : buffered_)
            PQclear(r);
        buffered_.clear();
    }

    PgDb& db_;
    QString sql_;
    QVariantList params_;
    std::deque<PGresult*> buffered_;
    PGresult* current_ = nullptr;
    bool started_ = false;
    bool streaming_ = false;
    bool done_ = false;
};

// ---- Connection -----------------------------------------------------------------

PgDb::PgDb(const QString& conninfo, bool readOnly)
    : conninfo_(conninfo)
    , readOnly_(readOnly)
{
    connect();
}

PgDb::~PgDb()
{
    // Must come before PQfinish: the cursor reads its rest while the connection lives, and its
    // destructor then no longer needs this object.
    if (streaming_)
        streaming_->settle();
    if (conn_)
        PQfinish(conn_);
}

void PgDb::connect()
{
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    // Prepared statements belong to the server session; the names kept here would mean nothing in
    // the new one.
    prepared_.clear();
    // The caller's text first, then what this program needs of every
    // connection; a later keyword wins, so ours hold.
    const QByteArray info = conninfo_.toUtf8();
    // dbname carries the caller's whole text, which the last argument of PQconnectdbParams lets
    // libpq expand. With these keepalives a peer that falls silent is given up after about 20 + 3
    // x 5 = 35 seconds. The two lists match by position and both end in a null pointer.
    const char* keys[] = { "dbname", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "client_encoding", "application_name", nullptr };
    const char* values[] = { info.constData(), "5", "1", "20", "5", "3", "UTF8", "TAVLO", nullptr };
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw DatabaseError(QStringLiteral("libpq: out of memory"), DatabaseError::ServerUnreachable);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Taken before PQfinish frees it. A failed connection offers no SQLSTATE through libpq, so
        // the kind of refusal is read from the words.
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        const bool denied = message.contains(QLatin1String("password"))
            || message.contains(QLatin1String("authentication")) || message.contains(QLatin1String("permission denied"))
            || message.contains(QLatin1String("role \""));
        const bool missing
            = message.contains(QLatin1String("database \"")) && message.contains(QLatin1String("does not exist"));
        PQfinish(conn_);
        conn_ = nullptr;
        if (missing)
            throw DatabaseError(message, DatabaseError::ServerNoDatabase);
        throw DatabaseError(message, denied ? DatabaseError::ServerAccessDenied : DatabaseError::ServerUnreachable);
    }
    // Session settings, so they are sent again after each connect. exec() calls ensureConnected(),
    // which finds this new connection open and does not return here.
    QString settings = QStringLiteral(
        "SET statement_timeout = %1; SET lock_timeout = %1; "
        "SET idle_in_transaction_session_timeout = 0; SET DateStyle = 'ISO'; SET client_min_messages = warning;")
                           .arg(timeoutMs_);
    if (readOnly_)
        settings += QStringLiteral(" SET default_transaction_read_only = on;");
    exec(settings);
}

void PgDb::ensureConnected()
{
    // PQstatus tells the last state libpq saw, without asking the server: a dropped link shows
    // first as a failed call, and the call after it reconnects.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return;
    // Inside a transaction the work done so far is gone with the old
    // connection: the transaction must fail as a whole.
    if (depth_ > 0)
        failConnection();
    connect();
}

void PgDb::failConnection() const
{
    throw DatabaseError(conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("connexion fermée"),
        DatabaseError::ConnectionLost);
}

int PgDb::backendPid() const
{
    return conn_ ? PQbackendPID(conn_) : 0;
}

QString PgDb::serverVersion() const
{
    if (!conn_)
        return {};
    const int v = PQserverVersion(conn_);
    return QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000);
}

void PgDb::setBusyTimeout(int milliseconds)
{
    // Raised to 1000, since 0 would switch the server's timeouts off. Kept in timeoutMs_ so that a
    // later connect() applies it too.
    timeoutMs_ = qMax(1000, milliseconds);
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        exec(QStringLiteral("SET statement_timeout = %1; SET lock_timeout = %1").arg(timeoutMs_));
}

// Leaves the result to the caller, who clears it whether or not this throws. A null result means
// libpq could not produce one and counts as a lost connection.
void PgDb::check(PGresult* result) const
{
    if (!result)
        failConnection();
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE)
        return;
    const QByteArray state = field(result, PG_DIAG_SQLSTATE);
    if (state.isEmpty() || PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        throw DatabaseError(message.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : message,
            DatabaseError::ConnectionLost);
    }
    throw DatabaseError(messageFor(result, state), codeForState(state));
}

void PgDb::settleStreaming()
{
    if (streaming_)
        streaming_->settle();
}

// Turns SQLite's ? and ?NNN into the server's $n and copies quoted text and line comments as they
// are, since a question mark there is no parameter. n is the highest number so far: "a = ? AND b =
// ?2 AND c = ?" becomes $1, $2 and $3.
QString PgDb::numbered(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const qsizetype size = sql.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = sql.at(i);
        // A doubled quote needs no case of its own: 'it''s' is copied as two quoted pieces side by
        // side. i stops on the last character copied, as the loop adds one.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? size : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < size && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? size : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('?')) {
            // "?NNN" names its parameter as on the file; a bare "?" takes
            // the one after the highest used so far (SQLite's rule).
            qsizetype end = i + 1;
            while (end < size && sql.at(end).isDigit())
                ++end;
            if (end > i + 1) {
                const int given = QStringView(sql).mid(i + 1, end - i - 1).toInt();
                n = qMax(n, given);
                out += QLatin1Char('$') + QString::number(given);
                i = end - 1;
            } else {
                out += QLatin1Char('$') + QString::number(++n);
            }
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// One parameter as the server reads it: its type and its text (bytes
// travel in binary).
struct Param {
    Oid type = 0;
    QByteArray value;
    bool null = true;
    bool binary = false;
};

// normalise() comes first, so few types remain; one not listed keeps the defaults and is sent as
// null. Text goes with type 0, which lets the server infer the type from where the parameter
// stands.
std::vector<Param> paramsFor(const QVariantList& params)
{
    std::vector<Param> out;
    out.reserve(size_t(params.size()));
    for (const QVariant& raw : params) {
        const QVariant v = Row::normalise(raw);
        Param p;
        switch (v.typeId()) {
        case QMetaType::LongLong:
            p = { kInt8, QByteArray::number(v.toLongLong()), false, false };
            break;
        case QMetaType::Double:
            p = { kFloat8, QByteArray::number(v.toDouble(), 'g', 17), false, false };
            break;
        case QMetaType::QString:
            p = { 0, v.toString().toUtf8(), false, false };
            break;
        case QMetaType::QByteArray:
            p = { kBytea, v.toByteArray(), false, true };
            break;
        default:
            break;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Part of the key in prepare(): the same SQL with a 5 and then with a null is prepared twice,
// under "20," and "0,", because the types differ.
QString signature(const std::vector<Param>& params)
{
    QString s;
    for (const Param& p : params)
        s += QString::number(p.type) + QLatin1Char(',');
    return s;
}

} // namespace

// Looks at the start of the statement only and returns the name in lower case, or nothing for a
// read: "UPDATE ONLY Products SET" gives products.
QString PgDb::writtenTable(const QString& sql)
{
    static const QRegularExpression write(
        QStringLiteral(
            "^\\s*(?:INSERT\\s+INTO|UPDATE|DELETE\\s+FROM|TRUNCATE(?:\\s+TABLE)?)\\s+(?:ONLY\\s+)?\"?([A-Za-z_]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = write.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The reference points into prepared_ and holds until that table is next changed; run() copies
// what it needs. A statement the server refuses is not remembered.
const PgDb::Prepared& PgDb::prepare(const QString& sql, const QVariantList& params)
{
    const std::vector<Param> values = paramsFor(params);
    const QString key = signature(values) + QLatin1Char('|') + sql;
    auto it = prepared_.constFind(key);
    if (it != prepared_.constEnd())
        return it.value();
    const QString name = QStringLiteral("t%1").arg(prepared_.size() + 1);
    std::vector<Oid> types;
    for (const Param& p : values)
        types.push_back(p.type);
    PGresult* result = PQprepare(conn_, name.toUtf8().constData(), numbered(sql).toUtf8().constData(),
        int(types.size()), types.empty() ? nullptr : types.data());
    try {
        check(result);
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
    return prepared_.insert(key, { name, writtenTable(sql) }).value();
}

// The order counts: the streaming cursor is emptied before the connection is used, and the
// connection restored before prepare(), whose names belong to it. The caller owns the result and
// clears it.
PGresult* PgDb::run(const QString& sql, const QVariantList& params, bool singleRow)
{
    settleStreaming();
    ensureConnected();
    const Prepared& statement = prepare(sql, params);
    const QString name = statement.name;
    const QString table = statement.table;
    // Must outlive the call, as texts points into these values. A null pointer there is SQL null.
    const std::vector<Param> values = paramsFor(params);
    std::vector<const char*> texts;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Param& p : values) {
        texts.push_back(p.null ? nullptr : p.value.constData());
        lengths.push_back(int(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    const QByteArray nameUtf8 = name.toUtf8();
    // Single-row mode has to be asked for after sending and before the first result is fetched.
    // The result goes back unchecked for PgCursor::next() to judge, and no written table is noted
    // on this path.
    if (singleRow) {
        if (!PQsendQueryPrepared(
                conn_, nameUtf8.constData(), int(values.size()), texts.data(), lengths.data(), formats.data(), 0))
            failConnection();
        PQsetSingleRowMode(conn_);
        return PQgetResult(conn_);
    }
    PGresult* result = PQexecPrepared(
        conn_, nameUtf8.constData(), int(values.size()), texts.data(), lengths.data(), formats.data(), 0);
    try {
        check(result);
    } catch (...) {
        PQclear(result);
        throw;
    }
    // A write that changed nothing (an UPDATE matching no row) has nothing
    // to tell; TRUNCATE reports no count.
    if (!table.isEmpty() && qstrcmp(PQcmdTuples(result), "0") != 0)
        noteWrite(table);
    return result;
}

void PgDb::noteWrite(const QString& table)
{
    // The schema's bookkeeping and the seats list are nobody's screen.
    static const QSet<QString> unannounced { QStringLiteral("tavlo_counts"), QStringLiteral("tavlo_schema"),
        QStringLiteral("tavlo_seats") };
    if (unannounced.contains(table))
        return;
    written_.insert(table);
    if (depth_ == 0)
        announceWrites();
}

void PgDb::announceWrites()
{
    if (written_.isEmpty())
        return;
    QStringList tables(written_.cbegin(), written_.cend());
    written_.clear();
    tables.sort();
    announce(tables.join(QLatin1Char(',')));
}

// Best effort: a failure is not reported. It needs an idle connection, because it opens a
// transaction of its own, and it sends only lower-case table names or the restore mark.
void PgDb::announce(const QString& payload)
{
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return;
    static const QRegularExpression safe(QStringLiteral("^(?:[a-z_]+(?:,[a-z_]+)*|\\*restore\\*)$"));
    if (!safe.match(payload).hasMatch())
        return;
    const QByteArray utf8 = payload.toUtf8();
    char* literal = PQescapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
    if (!literal)
        return;
    // Not inside the data's transaction: the server serialises the commits
    // of notifying transactions behind one lock held through the WAL flush,
    // which would queue every seat's writes. Its own transaction, which
    // need not wait for the disk, in one round trip.
    const QByteArray sql = QByteArray("BEGIN; SET LOCAL synchronous_commit TO off; SELECT pg_notify('") + changeChannel
        + "', " + literal + "); COMMIT";
    PQfreemem(literal);
    PQclear(PQexec(conn_, sql.constData()));
    // An error after BEGIN leaves the connection in a failed transaction, where the next statement
    // would be refused.
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "ROLLBACK"));
}

PGresult* PgDb::nextResult()
{
    return PQgetResult(conn_);
}

// Takes no parameters and may hold several statements separated by semicolons; the first error
// stops the rest. Tables written this way are not noted.
void PgDb::exec(const QString& sql)
{
    settleStreaming();
    ensureConnected();
    PGresult* result = PQexec(conn_, sql.toUtf8().constData());
    try {
        check(result);
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
}

Row PgDb::readRow(PGresult* result, int row) const
{
    Row out;
    const int columns = PQnfields(result);
    out.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        QVariant value;
        if (!PQgetisnull(result, row, c)) {
            const char* text = PQgetvalue(result, row, c);
            const int length = PQgetlength(result, row, c);
            switch (PQftype(result, c)) {
            case kInt2:
            case kInt4:
            case kInt8:
                value = QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
                break;
            case kBool:
                value = QVariant(qlonglong(text[0] == 't' ? 1 : 0));
                break;
            case kFloat4:
            case kFloat8:
                value = QVariant(std::strtod(text, nullptr));
                break;
            case kNumeric: {
                // A sum of integers comes back as numeric: an integer it stays.
                const QByteArray digits(text, length);
                bool whole = false;
                // "12" stays the integer 12 and "12.50" becomes the real 12.5; a whole number
                // beyond 64 bits becomes a real too.
                const qlonglong n = digits.toLongLong(&whole);
                value = whole ? QVariant(n) : QVariant(digits.toDouble());
                break;
            }
            case kBytea: {
                size_t size = 0;
                unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                value = QVariant(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
                PQfreemem(bytes);
                break;
            }
            default:
                value = QVariant(QString::fromUtf8(text, length));
            }
        }
        out.insert(QString::fromUtf8(PQfname(result, c)), value);
    }
    return out;
}

// The whole result is in memory before f sees the first row, so f may run other statements on this
// connection.
void PgDb::forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f)
{
    PGresult* result = run(sql, params, false);
    const int rows = PQntuples(result);
    try {
        for (int r = 0; r < rows; ++r)
            f(readRow(result, r));
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
}

std::optional<Row> PgDb::queryOne(const QString& sql, const QVariantList& params)
{
    PGresult* result = run(sql, params, false);
    std::optional<Row> row;
    if (PQntuples(result) > 0)
        row = readRow(result, 0);
    PQclear(result);
    return row;
}

qint64 PgDb::execute(const QString& sql, const QVariantList& params)
{
    PGresult* result = run(sql, params, false);
    const qint64 changed = QByteArray(PQcmdTuples(result)).toLongLong();
    PQclear(result);
    afterWrite(sql);
    return changed;
}

qint64 PgDb::insert(const QString& table, const Row& values)
{
    auto known = hasId_.constFind(table);
    const bool withId = known != hasId_.constEnd() ? known.value() : columnsOf(table).contains(QStringLiteral("id"));
    hasId_.insert(table, withId);
    // A null id asks the file for the next one; the server's identity
    // column gives it when the column is left out.
    Row given = values;
    if (withId && given.contains(QStringLiteral("id")) && given.value(QStringLiteral("id")).isNull())
        given.remove(QStringLiteral("id"));
    QVariantList params;
    QString sql = insertText(table, given, params);
    if (!withId)
        return (execute(sql, params), 0);
    sql += QStringLiteral(" RETURNING id");
    // Run directly and not through execute(), as the returned id has to be read; afterWrite() is
    // therefore called below.
    PGresult* result = run(sql, params, false);
    const qint64 id = PQntuples(result) > 0 ? std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10) : 0;
    PQclear(result);
    // With the sequence at 30, a given 50 moves it on so that 51 follows, while a given 10 leaves
    // it at 30.
    if (given.contains(QStringLiteral("id"))) {
        // An id given by the caller does not move the identity column on:
        // the next id it hands out must come after it, as on the file.
        // (No sequence, as for a table whose ids are always given: nothing.)
        scalar(QStringLiteral("SELECT setval(s, GREATEST(?, COALESCE(pg_sequence_last_value(CAST(s AS regclass)), 0))) "
                              "FROM pg_get_serial_sequence(?, 'id') AS s WHERE s IS NOT NULL"),
            { qlonglong(id), table });
    }
    afterWrite(sql);
    return id;
}

std::unique_ptr<Cursor> PgDb::cursor(const QString& sql)
{
    return std::make_unique<PgCursor>(*this, sql);
}

int PgDb::userVersion()
{
    if (!hasTable(QStringLiteral("tavlo_schema")))
        return 0;
    return int(scalar(QStringLiteral("SELECT version FROM tavlo_schema")).toLongLong());
}

void PgDb::setUserVersion(int version)
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tavlo_schema (version INTEGER NOT NULL)"));
    // One transaction, so that no reader finds the table empty between the two statements.
    transaction([&] {
        execute(QStringLiteral("DELETE FROM tavlo_schema"));
        execute(QStringLiteral("INSERT INTO tavlo_schema (version) VALUES (?)"), { version });
    });
}

// Looks in the current schema only and compares the name exactly, so a table created without
// quotes is found by its lower-case name.
bool PgDb::hasTable(const QString& name)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables "
                                 "WHERE schemaname = current_schema() AND tablename = ?"),
               { name })
               .toLongLong()
        > 0;
}

bool PgDb::hasIndex(const QString& name)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_indexes "
                                 "WHERE schemaname = current_schema() AND indexname = ?"),
               { name })
               .toLongLong()
        > 0;
}

QStringList PgDb::columnsOf(const QString& table)
{
    QStringList names;
    for (const Row& row : query(QStringLiteral("SELECT column_name::text AS name FROM information_schema.columns "
                                               "WHERE table_schema = current_schema() AND table_name = ? "
                                               "ORDER BY ordinal_position"),
             { table }))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

// The first level is a real transaction, deeper ones are savepoints named by depth: the second
// begin() makes sp1, the third sp2. depth_ grows only after the server accepted.
void PgDb::begin()
{
    if (depth_ == 0)
        exec(QStringLiteral("BEGIN"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(depth_));
    ++depth_;
}

// Mirrors the naming of begin(): at depth 3 it releases sp2. depth_ is lowered only once the
// server has agreed, so after a failure rollback() still finds the right level.
void PgDb::commit()
{
    const int level = depth_ - 1;
    if (level == 0) {
        // A COMMIT the server could not confirm leaves the work undone (the
        // server rolls back what a lost connection held).
        exec(QStringLiteral("COMMIT"));
        // Told once the rows are there for the other seats to read.
        depth_ = level;
        announceWrites();
        return;
    } else {
        exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(level));
    }
    depth_ = level;
}

void PgDb::rollback()
{
    const int level = depth_ - 1;
    // Lowered first, so the count is right even when the connection is gone; at 0,
    // ensureConnected() may open a new one.
    depth_ = level;
    if (streaming_)
        streaming_->settle();
    if (level == 0)
        written_.clear(); // nothing of it reached the store
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
        return;
    const auto quietly = [this](const QByteArray& sql) { PQclear(PQexec(conn_, sql.constData())); };
    if (level == 0) {
        quietly("ROLLBACK");
    } else {
        const QByteArray name = QStringLiteral("sp%1").arg(level).toUtf8();
        // ROLLBACK TO undoes the work but keeps the savepoint; the release removes it.
        quietly("ROLLBACK TO SAVEPOINT " + name);
        quietly("RELEASE SAVEPOINT " + name);
    }
}
