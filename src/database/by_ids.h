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
    const auto keep = [&found](const Row& row) {
        Record r = Record::fromMap(row);
        found.insert(r.id.value_or(0), std::move(r));
    };
    // Bounded batches keep clear of SQLite's limit on bound parameters.
    constexpr qsizetype batch = 500;
    // The server takes the ids as one array: one statement, prepared once,
    // whatever the number of ids.
    const bool asArray = db.isServer() && select.endsWith(QLatin1String("IN ("));
    const QString arraySelect
        = asArray ? select.chopped(4) + QStringLiteral("= ANY (CAST(? AS BIGINT[]))") : QString();
    for (qsizetype start = 0; start < ids.size(); start += batch) {
        const qsizetype n = qMin(batch, ids.size() - start);
        QVariantList params = leading;
        if (asArray) {
            QString array = QStringLiteral("{");
            for (qsizetype i = 0; i < n; ++i) {
                if (i > 0)
                    array += QLatin1Char(',');
                array += QString::number(ids[start + i]);
            }
            params.append(array + QLatin1Char('}'));
            db.forEach(arraySelect, params, keep);
            continue;
        }
        QString sql = select;
        params.reserve(leading.size() + n);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            params.append(qlonglong(ids[start + i]));
        }
        sql += QLatin1Char(')');
        db.forEach(sql, params, keep);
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
