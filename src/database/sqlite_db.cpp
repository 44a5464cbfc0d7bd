/*
 * Runs SQL on one sqlite3 connection and turns each result row into a Row. forEach, queryOne and
 * execute share one path: prepare finds or compiles the statement, bindAll fills its parameters,
 * sqlite3_step runs it, and a guard resets it on the way out. The statement cache and the
 * transaction depth are the state these calls share. Cursors stand apart: each owns a statement
 * outside the cache and is stepped by its holder.
 */
#include "database/sqlite_db.h"

#include <QSet>
#include <sqlite3.h>

SqliteDb::SqliteDb(const QString& path, Mode mode)
    : path_(path)
{
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags | SQLITE_OPEN_URI, nullptr);
    // A failed open usually still yields a handle, which carries the message and must be closed.
    // The handle is null only when SQLite could not allocate it, and closing null does nothing.
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(QStringLiteral("%1 (%2)").arg(message, path), rc);
    }
    // From here on errors carry the detailed code: a unique violation arrives as 2067
    // (SQLITE_CONSTRAINT_UNIQUE) rather than the plain 19 (SQLITE_CONSTRAINT).
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb()
{
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it half alive
    // until the last one is finalized.
    for (sqlite3_stmt* stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_)
        sqlite3_close_v2(db_);
}

// Reads the message of the connection's latest call, so it must run before any other SQLite call
// replaces that message.
void SqliteDb::fail(int code) const
{
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), code);
}

// Accepts several statements separated by semicolons, takes no parameters and drops any rows. The
// error text is SQLite's allocation, so it is copied before being freed.
void SqliteDb::exec(const QString& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw DatabaseError(message, rc);
    }
}

// The key is the exact SQL text, and a hit is reset and stripped of its old values before reuse.
// One text therefore means one statement: a forEach callback must not run the same text again, or
// it would restart the outer loop's statement.
sqlite3_stmt* SqliteDb::prepare(const QString& sql)
{
    auto it = statements_.constFind(sql);
    if (it != statements_.constEnd()) {
        sqlite3_reset(it.value());
        sqlite3_clear_bindings(it.value());
        return it.value();
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc
        = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    statements_.insert(sql, stmt);
    return stmt;
}

void SqliteDb::bindAll(sqlite3_stmt* stmt, const QVariantList& params)
{
    // SQLite would treat a parameter left unbound as NULL without complaint, so the counts must
    // match: three marks with two values throws here, before anything runs.
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw DatabaseError(
            QStringLiteral("%1 paramètres attendus, %2 fournis").arg(expected).arg(params.size()), SQLITE_RANGE);
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant v = Row::normalise(params.at(i));
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QString: {
            // The buffer dies at the end of this case; SQLITE_TRANSIENT makes SQLite take its own
            // copy before then.
            const QByteArray utf8 = v.toString().toUtf8();
            rc = sqlite3_bind_text64(
                stmt, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            rc = sqlite3_bind_null(stmt, i + 1);
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

// Reads the names once for a whole result. An empty list tells readRow that a name occurs twice:
// "SELECT 1 AS n, 2 AS n" gives two names but a set of one, so the list is cleared.
QStringList SqliteDb::columnNames(sqlite3_stmt* stmt)
{
    QStringList names;
    const int columns = sqlite3_column_count(stmt);
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    // A name given twice keeps its last value, as Row::insert would.
    if (QSet<QString>(names.begin(), names.end()).size() != names.size())
        names.clear();
    return names;
}

// Copies the current row out of SQLite, so the Row stays valid after the next step or reset. A
// NULL column is still entered, with an invalid QVariant as its value.
Row SqliteDb::readRow(sqlite3_stmt* stmt, const QStringList& names)
{
    Row row;
    const int columns = sqlite3_column_count(stmt);
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        QVariant value;
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            value = QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
            break;
        case SQLITE_FLOAT:
            value = QVariant(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT: {
            // The text is fetched before its length, since fetching may convert the value and
            // change its byte count. Passing the length also keeps text with embedded zero bytes
            // whole.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            value = QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            value = QVariant(QByteArray(bytes, sqlite3_column_bytes(stmt, i)));
            break;
        }
        default:
            break;
        }
        // With distinct names the row can append without looking for an earlier entry; otherwise
        // insert settles the duplicates.
        if (names.isEmpty())
            row.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)), value);
        else
            row.appendUnique(names.at(i), std::move(value));
    }
    return row;
}

namespace {
// Leaves a cached statement reset (releasing its read lock) on every path.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() { sqlite3_reset(stmt); }
};
}

void SqliteDb::forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f)
{
    sqlite3_stmt* stmt = prepare(sql);
    ResetOnExit guard { stmt };
    bindAll(stmt, params);
    const QStringList names = columnNames(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            // An exception thrown by f ends the loop, and the guard still resets the statement.
            f(readRow(stmt, names));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            fail(rc);
        }
    }
}

// Steps once only, so further rows are ignored; the row is copied out before the guard resets the
// statement. No row gives nullopt, which differs from a row holding NULL.
std::optional<Row> SqliteDb::queryOne(const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* stmt = prepare(sql);
    ResetOnExit guard { stmt };
    bindAll(stmt, params);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return readRow(stmt, columnNames(stmt));
    if (rc != SQLITE_DONE)
        fail(rc);
    return std::nullopt;
}

qint64 SqliteDb::execute(const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* stmt = prepare(sql);
    {
        // The inner block ends the guard early, so the statement is already reset when afterWrite
        // runs.
        ResetOnExit guard { stmt };
        bindAll(stmt, params);
        int rc;
        // Rows a statement returns, as with RETURNING, are stepped over so that it runs to its
        // end.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
        if (rc != SQLITE_DONE)
            fail(rc);
    }
    // Taken before afterWrite, which could run statements of its own. SQLite updates this count
    // only for INSERT, UPDATE and DELETE; after other statements it still holds the previous
    // figure.
    const qint64 changed = sqlite3_changes64(db_);
    afterWrite(sql);
    return changed;
}

qint64 SqliteDb::insert(const QString& table, const Row& values)
{
    QVariantList params;
    execute(insertText(table, values, params), params);
    return lastInsertId();
}

qint64 SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::userVersion()
{
    return int(scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
}

void SqliteDb::setUserVersion(int version)
{
    // A pragma takes no bound parameter; the value is an int from code.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteDb::isReadOnly() const
{
    return sqlite3_db_readonly(db_, "main") == 1;
}

void SqliteDb::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(db_, milliseconds);
}

void SqliteDb::backupInto(SqliteDb& target)
{
    // The backup API records its errors on the destination connection, hence target.fail.
    sqlite3_backup* backup = sqlite3_backup_init(target.db_, "main", db_, "main");
    if (!backup)
        target.fail(sqlite3_extended_errcode(target.db_));
    // -1 asks for all the pages in one step, so only SQLITE_DONE means a full copy. The backup is
    // finished before the check, so that a failure releases it too.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
}

void SqliteDb::begin()
{
    // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here and not
    // at a later write. Nested calls use savepoints: the first begin brings the depth to 1, the
    // second opens sp1 and brings it to 2, and the matching commit releases sp1.
    if (depth_ == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(depth_));
    ++depth_;
}

void SqliteDb::commit()
{
    const int level = depth_ - 1;
    if (level == 0)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE sp%1").arg(level));
    // Lowered only once the statement has succeeded: after a failed COMMIT the depth still matches
    // the open transaction, and rollback finds the right level.
    depth_ = level;
}

void SqliteDb::rollback()
{
    const int level = depth_ - 1;
    depth_ = level;
    // Never throws: it runs while another exception is in flight. When the
    // transaction is already gone (SQLite rolled it back itself) the
    // statements fail quietly.
    if (level == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = QStringLiteral("sp%1").arg(level).toUtf8();
        // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
        sqlite3_exec(db_, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
}

bool SqliteDb::hasTable(const QString& name)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), { name })
               .toLongLong()
        > 0;
}

bool SqliteDb::hasIndex(const QString& name)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"), { name })
               .toLongLong()
        > 0;
}

QStringList SqliteDb::columnsOf(const QString& table)
{
    QStringList names;
    for (const Row& row : query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table }))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

namespace {
// Owns a statement outside the cache, so two cursors on the same SQL can be read side by side. It
// keeps a reference to the connection and must not outlive it.
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(SqliteDb& db, const QString& sql)
        : db_(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            // The destructor does not run when the constructor throws, so the statement is
            // released here.
            sqlite3_finalize(stmt_);
            db.fail(rc);
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // Rewinds the statement but keeps its bound values; SQLite refuses new values on a statement
    // that is mid-way, so this comes before binding again.
    void reset() override { sqlite3_reset(stmt_); }
    void bind(int index, qint64 value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind(int index, const QByteArray& utf8) override
    {
        check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    bool next() override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            db_.fail(rc);
        return false;
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // The pointer belongs to SQLite and holds only until the next step, reset or destruction. NULL
    // and empty text both give length 0; isNull tells them apart.
    std::pair<const char*, int> utf8(int column) const override
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return { data ? data : "", data ? sqlite3_column_bytes(stmt_, column) : 0 };
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            db_.fail(rc);
    }

    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};
}

std::unique_ptr<Cursor> SqliteDb::cursor(const QString& sql)
{
    return std::make_unique<SqliteCursor>(*this, sql);
}
