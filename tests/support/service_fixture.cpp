#include "service_fixture.h"

#include <QCryptographicHash>
#include <QStringList>

#include "database/database_helper.h"
#include "services/auth_service.h"

void signInAs(const QString& username)
{
    const QString salt = QStringLiteral("test-salt");
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash((salt + QStringLiteral("secret")).toUtf8(), QCryptographicHash::Sha256).toHex());
    DatabaseHelper::instance().database().execute(
        QStringLiteral("UPDATE users SET salt = ?, password_hash = ? WHERE username = ?"), { salt, hash, username });
    AuthService::instance().login(username, QStringLiteral("secret"));
}

QString databaseSnapshot()
{
    Connection& db = DatabaseHelper::instance().database();
    QStringList out;
    // Plain tables only: a search index (a virtual table and its shadow
    // tables) is derived from them. Who is connected to the server
    // (tavlo_seats) is no data of the shop's.
    const QList<Row> tables
        = db.query(db.pick(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                          "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            QStringLiteral("SELECT tablename::text AS name FROM pg_catalog.pg_tables "
                           "WHERE schemaname = current_schema() AND tablename NOT IN ('tavlo_schema', 'tavlo_seats') "
                           "ORDER BY 1")));
    for (const Row& table : tables) {
        const QString name = table.value(QStringLiteral("name")).toString();
        out << QStringLiteral("## ") + name;
        // Table names come from the schema itself, never from input.
        // The server has no rowid: its rows in the order of their values.
        const QString rows = db.pick(
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid"), QStringLiteral("SELECT * FROM \"%1\" t ORDER BY t"));
        for (const Row& row : db.query(rows.arg(name))) {
            QStringList cells;
            for (const auto& [key, value] : row)
                cells << key + QLatin1Char('=') + (value.isNull() ? QStringLiteral("NULL") : value.toString());
            out << cells.join(QStringLiteral(" | "));
        }
    }
    return out.join(QLatin1Char('\n'));
}
