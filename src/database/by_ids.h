#pragma once

#include <QHash>
#include <QList>

#include "database/sqlite_db.h"

// The records of these ids, in the order given, read by `select` (a SELECT
// whose rows `Record::fromMap` reads, ending in "<id column> IN (", after
// the parameters `leading` binds); ids that no longer exist are left out.
template<class Record>
QList<Record> readByIds(
    Connection& db, const QString& select, const QList<qint64>& ids, const QVariantList& leading = {})
{
    QHash<qint64, Record> found;
    found.reserve(ids.size());
    // Bounded batches keep clear of SQLite's limit on bound parameters.
    constexpr qsizetype batch = 500;
    for (qsizetype start = 0; start < ids.size(); start += batch) {
        const qsizetype n = qMin(batch, ids.size() - start);
        QString sql = select;
        QVariantList params = leading;
        params.reserve(leading.size() + n);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            params.append(qlonglong(ids[start + i]));
        }
        sql += QLatin1Char(')');
        db.forEach(sql, params, [&found](const Row& row) {
            Record r = Record::fromMap(row);
            found.insert(r.id.value_or(0), std::move(r));
        });
    }
    QList<Record> out;
    out.reserve(ids.size());
    for (qint64 id : ids) {
        const auto it = found.constFind(id);
        if (it != found.constEnd())
            out.append(*it);
    }
    return out;
}
