/*
 * Forwards each call to the Cursor the connection made for the SQL, so the reading code does not
 * depend on the store. Values are bound first, next is called until it returns false, and reset
 * comes before binding again.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>

#include "database/connection.h"

// A connection's Cursor held by value, for the long reads of the lists.
class SteppedStatement {
public:
    SteppedStatement(Connection& db, const char* sql)
        : SteppedStatement(db, QString::fromUtf8(sql))
    {
    }
    SteppedStatement(Connection& db, const QString& sql)
        : cursor_(db.cursor(sql))
    {
    }

    void reset() { cursor_->reset(); }
    void bind(int index, qint64 value) { cursor_->bind(index, value); }
    // Parameter indexes follow the cursor's numbering, which starts at 1 on SQLite.
    void bind(int index, const QString& text) { cursor_->bind(index, text.toUtf8()); }
    void bind(int index, const QByteArray& utf8) { cursor_->bind(index, utf8); }
    bool next() { return cursor_->next(); }
    qint64 integer(int column) const { return cursor_->integer(column); }
    bool isNull(int column) const { return cursor_->isNull(column); }
    QString text(int column) const { return cursor_->text(column); }
    std::pair<const char*, int> utf8(int column) const { return cursor_->utf8(column); }

private:
    std::unique_ptr<Cursor> cursor_;
};
