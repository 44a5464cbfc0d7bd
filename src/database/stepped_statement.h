#pragma once

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <utility>

#include "database/sqlite_db.h"

// A statement stepped by hand: the long reads (a million ids, a journal
// walked slice by slice) need a few columns of each row and would spend
// more time building row maps than in SQLite. Errors go through the
// connection's own refusal (SqliteDb::fail).
class SteppedStatement {
public:
    SteppedStatement(SqliteDb& db, const char* sql)
        : db_(db)
    {
        const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            db.fail(rc);
    }
    SteppedStatement(SqliteDb& db, const QString& sql)
        : SteppedStatement(db, sql.toUtf8().constData())
    {
    }
    ~SteppedStatement() { sqlite3_finalize(stmt_); }
    SteppedStatement(const SteppedStatement&) = delete;
    SteppedStatement& operator=(const SteppedStatement&) = delete;

    // Ready to run again (the bound values kept until bound anew).
    void reset() { sqlite3_reset(stmt_); }
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind(int index, const QString& text) { bind(index, text.toUtf8()); }
    void bind(int index, const QByteArray& utf8)
    {
        check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    // Steps to the next row; false once there is none.
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            db_.fail(rc);
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        const auto [data, size] = utf8(column);
        return isNull(column) ? QString() : QString::fromUtf8(data, size);
    }
    // The column's UTF-8 as SQLite holds it (valid until the next step).
    std::pair<const char*, int> utf8(int column) const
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
