#pragma once

// Little helpers shared by the parts of DatabaseHelper (database_helper.cpp
// and helper_*.cpp); nothing outside them includes this header.

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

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

inline const QString kCreatePasswordChangesDue
    = QStringLiteral("CREATE TABLE IF NOT EXISTS password_changes_due (user_id INTEGER PRIMARY KEY)");

} // namespace HelperInternal
