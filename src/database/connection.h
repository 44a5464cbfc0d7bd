#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "models/row.h"
#include "platform/errors.h"

// A statement stepped by hand: the long reads (a million ids, a journal
// walked slice by slice) need a few columns of each row and would spend
// more time building row maps than in the store. Parameters are numbered
// from 1; binding anew after next() has returned false runs the statement
// again.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Ready to run again (the bound values kept until bound anew).
    virtual void reset() = 0;
    virtual void bind(int index, qint64 value) = 0;
    virtual void bind(int index, const QByteArray& utf8) = 0;
    void bind(int index, const QString& text) { bind(index, text.toUtf8()); }
    // Steps to the next row; false once there is none.
    virtual bool next() = 0;
    virtual qint64 integer(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // The column's UTF-8 as the store holds it (valid until the next step).
    virtual std::pair<const char*, int> utf8(int column) const = 0;
    QString text(int column) const
    {
        const auto [data, size] = utf8(column);
        return isNull(column) ? QString() : QString::fromUtf8(data, size);
    }
};

// One connection to the store: the local SQLite file or the shop's
// PostgreSQL server. Every failure throws DatabaseError; values are always
// bound as parameters, written "?" in the statement text for both stores.
// A statement whose text differs between the two is chosen with
// pick(sqlite, postgres).
class Connection {
public:
    enum class Dialect { Sqlite, Postgres };

    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Dialect dialect() const = 0;
    bool isServer() const { return dialect() == Dialect::Postgres; }
    // The text written for this connection's store.
    const char* pick(const char* sqlite, const char* postgres) const { return isServer() ? postgres : sqlite; }
    QString pick(const QString& sqlite, const QString& postgres) const { return isServer() ? postgres : sqlite; }

    // A table definition written for the file, as this store takes it. The
    // server gets the same tables with its own types: 64-bit identity ids,
    // BIGINT integers, DOUBLE PRECISION reals, text compared and ordered
    // byte by byte as the file does (COLLATE "C"). The file does not
    // enforce its FOREIGN KEY clauses (a deleted product's order lines
    // stay), so the server does not get them either.
    QString schemaText(const QString& sqliteDdl) const;

    // Runs one or more statements without parameters (schema, settings).
    virtual void exec(const QString& sql) = 0;
    // Calls f for each row in turn without keeping them (large lists).
    virtual void forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f) = 0;
    // Runs one statement and returns every row.
    QList<Row> query(const QString& sql, const QVariantList& params = {});
    // The first row, or nothing.
    virtual std::optional<Row> queryOne(const QString& sql, const QVariantList& params = {}) = 0;
    // The first column of the first row (null when there is no row).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a write and returns the number of rows changed.
    virtual qint64 execute(const QString& sql, const QVariantList& params = {}) = 0;
    // INSERT INTO table (keys of values) VALUES (?, ...); the new row's id
    // (0 for a table without an id column on the server). The table and
    // column names come from code, never from input.
    virtual qint64 insert(const QString& table, const Row& values) = 0;
    // UPDATE table SET (keys of values) WHERE whereClause; rows changed.
    qint64 update(const QString& table, const Row& values, const QString& whereClause, const QVariantList& whereParams);
    // A statement stepped by hand (see Cursor).
    virtual std::unique_ptr<Cursor> cursor(const QString& sql) = 0;

    // The schema version this program keeps in the store (0: none yet).
    virtual int userVersion() = 0;
    virtual void setUserVersion(int version) = 0;
    virtual bool isReadOnly() const = 0;
    // How long a statement waits for another program's lock (file) or for
    // the server before failing (milliseconds).
    virtual void setBusyTimeout(int milliseconds) = 0;

    // Whether the store has a table, an index or a column of that name.
    virtual bool hasTable(const QString& name) = 0;
    virtual bool hasIndex(const QString& name) = 0;
    virtual QStringList columnsOf(const QString& table) = 0;

    // Runs f inside a transaction: the outermost call begins one (taking
    // the write lock at once on the file), nested calls are savepoints.
    // When f throws, its writes are rolled back and the exception passes
    // on. Returns what f returns.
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

protected:
    Connection() = default;
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Never throws: it runs while another exception is in flight.
    virtual void rollback() = 0;
    void afterWrite(const QString& sql)
    {
        if (afterWrite_)
            afterWrite_(sql);
    }
    // The INSERT text for insert(): the statement and its parameters.
    static QString insertText(const QString& table, const Row& values, QVariantList& params);

    int depth_ = 0;

private:
    std::function<void(const QString&)> afterWrite_;
};
