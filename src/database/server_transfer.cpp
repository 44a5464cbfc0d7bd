#include "database/server_transfer.h"

#include <QStringList>
#include <libpq-fe.h>

#include "database/database_helper.h"
#include "database/pg_db.h"
#include "database/sqlite_db.h"

namespace {

// The tables the two stores share: the server's own bookkeeping and the
// file's search index (rebuilt from the products) are not rows of the base.
QStringList sharedTables(Connection& server, SqliteDb& file)
{
    QStringList tables;
    for (const Row& row : file.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'product_search%' "
                                                    "ORDER BY name")))
        tables << row.value(QStringLiteral("name")).toString();
    QStringList shared;
    for (const QString& table : std::as_const(tables))
        if (server.hasTable(table))
            shared << table;
    return shared;
}

QStringList sharedColumns(Connection& server, Connection& file, const QString& table)
{
    const QStringList onServer = server.columnsOf(table);
    QStringList shared;
    for (const QString& column : file.columnsOf(table))
        if (onServer.contains(column))
            shared << column;
    return shared;
}

// Table and column names come from the two schemas, never from input;
// quoted all the same.
QString names(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// One value in COPY's text form: \N for NULL, backslash escapes for the
// characters the format gives a meaning to, bytes as \\x hex.
void appendCopyValue(QByteArray& line, const QVariant& value)
{
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    QByteArray text;
    switch (value.typeId()) {
    case QMetaType::LongLong:
        text = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
        text = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QByteArray:
        line += "\\\\x" + value.toByteArray().toHex();
        return;
    default:
        text = value.toString().toUtf8();
    }
    for (const char c : std::as_const(text)) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

void finishCopy(PgDb& server)
{
    PGconn* conn = server.handle();
    PGresult* result = PQgetResult(conn);
    try {
        server.check(result);
    } catch (...) {
        PQclear(result);
        while (PGresult* more = PQgetResult(conn))
            PQclear(more);
        throw;
    }
    PQclear(result);
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
}

// Sends the file's rows of one table to the server with COPY: one round
// trip for the whole table instead of one per row.
void copyTable(PgDb& server, SqliteDb& file, const QString& table, const QStringList& columns)
{
    server.settleStreaming(); // no cursor may be mid-way while the copy runs
    PGconn* conn = server.handle();
    const QString copy = QStringLiteral("COPY \"%1\" (%2) FROM STDIN").arg(table, names(columns));
    PGresult* started = PQexec(conn, copy.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        try {
            server.check(started);
        } catch (...) {
            PQclear(started);
            throw;
        }
        PQclear(started);
        throw DatabaseError(QStringLiteral("COPY refusé"));
    }
    PQclear(started);
    QByteArray chunk;
    bool sent = true;
    auto flush = [&] {
        if (!chunk.isEmpty() && PQputCopyData(conn, chunk.constData(), int(chunk.size())) != 1)
            sent = false;
        chunk.clear();
    };
    try {
        file.forEach(QStringLiteral("SELECT %1 FROM \"%2\"").arg(names(columns), table), {}, [&](const Row& row) {
            QByteArray line;
            bool first = true;
            for (const auto& entry : row.entries()) {
                if (!first)
                    line += '\t';
                first = false;
                appendCopyValue(line, entry.second);
            }
            line += '\n';
            chunk += line;
            if (chunk.size() > (1 << 20))
                flush();
        });
    } catch (...) {
        PQputCopyEnd(conn, "lecture du fichier interrompue");
        try {
            finishCopy(server);
        } catch (...) {
        }
        throw;
    }
    flush();
    if (PQputCopyEnd(conn, sent ? nullptr : "envoi interrompu") != 1)
        sent = false;
    finishCopy(server);
    if (!sent)
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), DatabaseError::ConnectionLost);
}

} // namespace

void ServerTransfer::snapshotToFile(const QString& conninfo, const QString& target)
{
    PgDb server(conninfo, true);
    SqliteDb file(target);
    file.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF"));
    server.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    try {
        file.transaction([&] {
            // What an open adds to a file (search index, list indexes,
            // the tables made then) comes first: the copy is the file the
            // program itself would keep, its search index filled as the
            // products arrive.
            DatabaseHelper::createSchema(file);
            DatabaseHelper::prepareListIndexes(file);
            const QStringList tables = sharedTables(server, file);
            for (const QString& table : tables)
                file.execute(QStringLiteral("DELETE FROM \"%1\"").arg(table));
            for (const QString& table : tables) {
                const QStringList columns = sharedColumns(server, file, table);
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                const QString insert = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                           .arg(table, names(columns), marks.join(QStringLiteral(", ")));
                // A cursor of the snapshot's transaction, read a slice at a
                // time: a ten-million-row journal never sits in memory.
                server.exec(QStringLiteral("DECLARE tavlo_copy NO SCROLL CURSOR FOR SELECT %1 FROM \"%2\"")
                                .arg(names(columns), table));
                for (;;) {
                    qint64 rows = 0;
                    server.forEach(QStringLiteral("FETCH 5000 FROM tavlo_copy"), {}, [&](const Row& row) {
                        QVariantList values;
                        values.reserve(row.size());
                        for (const auto& entry : row.entries())
                            values << entry.second;
                        file.execute(insert, values);
                        ++rows;
                    });
                    if (rows == 0)
                        break;
                }
                server.exec(QStringLiteral("CLOSE tavlo_copy"));
            }
            file.setUserVersion(DatabaseHelper::schemaVersion);
        });
        server.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            server.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

void ServerTransfer::announceRestore(Connection& server)
{
    if (auto* pg = dynamic_cast<PgDb*>(&server))
        pg->announce(QString::fromLatin1(PgDb::restorePayload));
}

void ServerTransfer::replaceFromFile(Connection& server, const QString& path)
{
    auto& pg = static_cast<PgDb&>(server);
    SqliteDb file(path, SqliteDb::Mode::ReadOnly);
    server.transaction([&] {
        const QStringList tables = sharedTables(server, file);
        QStringList quoted;
        for (const QString& table : tables)
            quoted << QLatin1Char('"') + table + QLatin1Char('"');
        // TRUNCATE takes every table at once (other seats wait) and is
        // undone with the transaction.
        server.exec(QStringLiteral("TRUNCATE %1 RESTART IDENTITY").arg(quoted.join(QStringLiteral(", "))));
        for (const QString& table : tables) {
            const QStringList columns = sharedColumns(server, file, table);
            if (!columns.isEmpty())
                copyTable(pg, file, table, columns);
            if (columns.contains(QStringLiteral("id")))
                server.query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), "
                                            "COALESCE((SELECT MAX(id) FROM \"%1\"), 0) + 1, false)")
                                 .arg(table),
                    { table });
        }
    });
    // The rows came as the file keeps them; what an open adds (keys an
    // older program left out) is made as on every open.
    DatabaseHelper::prepareListIndexes(server);
}
