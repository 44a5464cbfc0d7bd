#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "database/connection.h"

struct sqlite3;
struct sqlite3_stmt;

// The local file's connection: a thin RAII layer over one sqlite3
// connection. Every failure throws DatabaseError carrying SQLite's message
// and result code. Statements are prepared once and kept for reuse.
class SqliteDb : public Connection {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Opens (ReadWrite: creating when missing) the file. Nothing is read
    // yet, so a file that is not a database fails at the first statement.
    explicit SqliteDb(const QString& path, Mode mode = Mode::ReadWrite);
    ~SqliteDb() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    void exec(const QString& sql) override;
    void forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f) override;
    std::optional<Row> queryOne(const QString& sql, const QVariantList& params = {}) override;
    qint64 execute(const QString& sql, const QVariantList& params = {}) override;
    qint64 insert(const QString& table, const Row& values) override;
    std::unique_ptr<Cursor> cursor(const QString& sql) override;

    qint64 lastInsertId() const;
    int userVersion() override;
    void setUserVersion(int version) override;
    bool isReadOnly() const override;
    void setBusyTimeout(int milliseconds) override;
    bool hasTable(const QString& name) override;
    bool hasIndex(const QString& name) override;
    QStringList columnsOf(const QString& table) override;

    // Copies this connection's whole database over target's with SQLite's
    // online backup API, in one step: the copy is the state of one read
    // transaction (a committed write-ahead log included) even while other
    // connections write. Waits for locks as long as each connection's busy
    // timeout allows.
    void backupInto(SqliteDb& target);

    // Throws DatabaseError with the connection's current message.
    [[noreturn]] void fail(int code) const;

protected:
    void begin() override;
    void commit() override;
    void rollback() override;

private:
    sqlite3_stmt* prepare(const QString& sql);
    void bindAll(sqlite3_stmt* stmt, const QVariantList& params);
    Row readRow(sqlite3_stmt* stmt, const QStringList& names);
    static QStringList columnNames(sqlite3_stmt* stmt);

    QString path_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
};
