#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/errors.h"
#include "models/row.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over one sqlite3 connection. Every failure throws
// DatabaseError carrying SQLite's message and result code. Values are always
// bound as parameters (see Row for the five stored kinds); statements are
// prepared once and kept for reuse.
class SqliteDb {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Opens (ReadWrite: creating when missing) the file. Nothing is read
    // yet, so a file that is not a database fails at the first statement.
    explicit SqliteDb(const QString& path, Mode mode = Mode::ReadWrite);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements without parameters (schema, pragmas).
    void exec(const QString& sql);
    // Runs one statement and returns every row.
    QList<Row> query(const QString& sql, const QVariantList& params = {});
    // Calls f for each row in turn without keeping them (large lists).
    void forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f);
    // The first row, or nothing.
    std::optional<Row> queryOne(const QString& sql, const QVariantList& params = {});
    // The first column of the first row (null when there is no row).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a write and returns the number of rows changed.
    qint64 execute(const QString& sql, const QVariantList& params = {});

    // INSERT INTO table (keys of values) VALUES (?, ...); the new row id.
    // The table and column names come from code, never from input.
    qint64 insert(const QString& table, const Row& values, const QString& verb = QStringLiteral("INSERT"));
    // UPDATE table SET (keys of values) WHERE whereClause; rows changed.
    qint64 update(const QString& table, const Row& values, const QString& whereClause, const QVariantList& whereParams);

    qint64 lastInsertId() const;
    int userVersion();
    void setUserVersion(int version);
    bool isReadOnly() const;
    void setBusyTimeout(int milliseconds);

    // Copies this connection's whole database over target's with SQLite's
    // online backup API, in one step: the copy is the state of one read
    // transaction (a committed write-ahead log included) even while other
    // connections write. Waits for locks as long as each connection's busy
    // timeout allows.
    void backupInto(SqliteDb& target);

    // Runs f inside a transaction: the outermost call is BEGIN IMMEDIATE ...
    // COMMIT, nested calls are SAVEPOINTs. When f throws, its writes are
    // rolled back and the exception passes on. Returns what f returns.
    template<class F> auto transaction(F&& f) -> std::invoke_result_t<F&>
    {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                f();
                commit();
            } else {
                auto result = f();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    int transactionDepth() const { return depth_; }

    // Called after every write statement run through execute, insert and
    // update (with its SQL text). Tests throw from it to simulate a failure
    // between two writes.
    void setAfterWriteHook(std::function<void(const QString& sql)> hook) { afterWrite_ = std::move(hook); }

    // Throws DatabaseError with the connection's current message.
    [[noreturn]] void fail(int code) const;

private:
    sqlite3_stmt* prepare(const QString& sql);
    void bindAll(sqlite3_stmt* stmt, const QVariantList& params);
    Row readRow(sqlite3_stmt* stmt, const QStringList& names);
    static QStringList columnNames(sqlite3_stmt* stmt);
    void begin();
    void commit();
    void rollback();
    void afterWrite(const QString& sql);

    QString path_;
    sqlite3* db_ = nullptr;
    int depth_ = 0;
    QHash<QString, sqlite3_stmt*> statements_;
    std::function<void(const QString&)> afterWrite_;
};
