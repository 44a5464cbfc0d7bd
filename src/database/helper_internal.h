#pragma once

// Little helpers shared by the parts of DatabaseHelper (database_helper.cpp
// and helper_*.cpp); nothing outside them includes this header.

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

#include "database/connection.h"
#include "models/date_time.h"
#include "models/row.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace HelperInternal {

// The number a COUNT query gives for one id, its only parameter.
inline qint64 usageCount(Connection& db, const char* sql, qint64 id)
{
    return db.scalar(QString::fromLatin1(sql), { qlonglong(id) }).toLongLong();
}

inline QString nowText()
{
    return DateTimeText::format(Clock::currentDateTime());
}

// Turns each row into a record as it is read, so a long list never holds
// its raw rows and its records at once.
template<class T> QList<T> mapRows(Connection& db, const QString& sql, const QVariantList& params = {})
{
    QList<T> out;
    db.forEach(sql, params, [&](const Row& row) { out.append(T::fromMap(row)); });
    return out;
}

template<class T> std::optional<T> mapRow(const std::optional<Row>& row)
{
    if (!row)
        return std::nullopt;
    return T::fromMap(*row);
}

// The id of a record handed to an update, which must have one.
inline qint64 requireId(const std::optional<qint64>& id, const char* what)
{
    if (!id)
        throw DatabaseError(QStringLiteral("Mise à jour impossible: %1 sans identifiant").arg(QLatin1String(what)));
    return *id;
}

// Runs a step whose failure the caller catches and gets over. On the server
// a failed statement ends the whole transaction around it, so there the
// step runs in a savepoint of its own (a transaction when none is open);
// the file carries on after a failed statement as it is.
template<class F> void tryAlone(Connection& db, F&& step)
{
    if (db.isServer())
        db.transaction(std::forward<F>(step));
    else
        step();
}

inline const QString kCreatePasswordChangesDue
    = QStringLiteral("CREATE TABLE IF NOT EXISTS password_changes_due (user_id INTEGER PRIMARY KEY)");

// A product's line in a warehouse, replaced when it is there (the server's
// text of the file's INSERT OR REPLACE).
inline const QString kUpsertWarehouseStock
    = QStringLiteral("INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (?, ?, ?) "
                     "ON CONFLICT (warehouse_id, product_id) DO UPDATE SET quantity = excluded.quantity");

// The condition "the date of this ISO text column is at most 30 days after
// the date of the text bound as its only parameter", as the file's date()
// reads it: the text's first ten characters when they are a date, and a
// text that is no date never counts.
inline QString expiringWithin30Days(const Connection& db, const QString& column)
{
    if (!db.isServer())
        return QStringLiteral("%1 IS NOT NULL AND date(%1) <= date(?, '+30 days')").arg(column);
    return QStringLiteral("%1 ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([T ]|$)' AND substr(%1, 1, 10) <= "
                          "to_char(CAST(substr(?, 1, 10) AS date) + 30, 'YYYY-MM-DD')")
        .arg(column);
}

} // namespace HelperInternal
