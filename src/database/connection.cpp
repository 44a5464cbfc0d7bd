/*
 * Builds the store-independent calls on the virtual ones: query() collects what forEach() yields,
 * scalar() narrows queryOne(), and update() composes text for execute(). Values travel as
 * parameters, but table, column and WHERE texts go into the SQL unescaped.
 */
#include "database/connection.h"

QList<Row> Connection::query(const QString& sql, const QVariantList& params)
{
    QList<Row> rows;
    forEach(sql, params, [&](const Row& row) { rows.append(row); });
    return rows;
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    const auto row = queryOne(sql, params);
    if (!row || row->isEmpty())
        return {};
    return row->entries().front().second;
}

QString Connection::insertText(const QString& table, const Row& values, QVariantList& params)
{
    QStringList columns;
    QStringList marks;
    // One pass keeps marks and values in step: keys name and phone give "(name, phone) VALUES (?,
    // ?)".
    for (const auto& [key, value] : values) {
        columns << key;
        marks << QStringLiteral("?");
        params << value;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

qint64 Connection::update(
    const QString& table, const Row& values, const QString& whereClause, const QVariantList& whereParams)
{
    QStringList sets;
    QVariantList params;
    for (const auto& [key, value] : values) {
        sets << key + QStringLiteral(" = ?");
        params << value;
    }
    // Appended last, since the marks of the WHERE clause follow those of SET.
    params << whereParams;
    const QString sql
        = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), whereClause);
    return execute(sql, params);
}
