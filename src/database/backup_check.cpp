#include "database/backup_check.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

#include "database/database_helper.h"
#include "database/sqlite_db.h"

namespace {

const QByteArray kSqliteHeader("SQLite format 3\0", 16);

// The tables each schema version has; a version has those of the versions
// before it.
const QStringList kTablesSince[] = {
    /* 1 */ { "categories", "suppliers", "products", "stock_movements" },
    /* 2 */ { "users" },
    /* 3 */ { "company_settings" },
    /* 4 */ { "customers", "warehouses", "warehouse_stock", "product_batches", "purchase_orders",
        "purchase_order_lines", "sales_orders", "sales_order_lines", "stock_transfers" },
};

// Journal columns added by an upgrade, with the version that added them: an
// older file lacks them, and the upgrade adds them.
const QHash<QString, int> kJournalColumnSince {
    { "agent_id", 2 }, { "agent_name", 2 }, { "warehouse_id", 4 }, { "lot_number", 4 }
};

// Tables SQLite itself keeps (AUTOINCREMENT counters, ANALYZE figures).
bool isSqliteOwnTable(const QString& name)
{
    return name == QLatin1String("sqlite_sequence") || name.startsWith(QLatin1String("sqlite_stat"));
}

QStringList columnsOf(SqliteDb& db, const QString& table)
{
    QStringList names;
    for (const Row& row : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table }))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

// The objects of a freshly created database: what the program creates.
struct Reference {
    QHash<QString, QStringList> columns; // table -> columns
    QHash<QString, QString> indexes;     // index -> its table
    QHash<QString, QString> triggers;    // trigger -> its SQL text
    QHash<QString, QString> tableSql;    // table -> its SQL text (virtual tables)
};

const Reference& reference()
{
    static const Reference ref = [] {
        Reference r;
        SqliteDb db(QStringLiteral(":memory:"));
        DatabaseHelper::createSchema(db);
        // The indexes of the long lists, added when a file opens.
        DatabaseHelper::prepareListIndexes(db);
        for (const Row& row : db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
            const QString type = row.value(QStringLiteral("type")).toString();
            const QString name = row.value(QStringLiteral("name")).toString();
            if (type == QLatin1String("trigger"))
                r.triggers.insert(name, row.value(QStringLiteral("sql")).toString());
            if (type == QLatin1String("table") && row.value(QStringLiteral("sql")).toString().startsWith(
                    QLatin1String("CREATE VIRTUAL TABLE")))
                r.tableSql.insert(name, row.value(QStringLiteral("sql")).toString());
            if (type == QLatin1String("table") && !isSqliteOwnTable(name))
                r.columns.insert(name, columnsOf(db, name));
            else if (type == QLatin1String("index") && !name.startsWith(QLatin1String("sqlite_autoindex_")))
                r.indexes.insert(name, row.value(QStringLiteral("tbl_name")).toString());
        }
        return r;
    }();
    return ref;
}

QString notTavlo(const QString& why)
{
    return BackupCheck::notTavloMessage + QStringLiteral("\n(") + why + QLatin1Char(')');
}

QString objectKind(const QString& type)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("déclencheur");
    if (type == QLatin1String("view"))
        return QStringLiteral("vue");
    if (type == QLatin1String("index"))
        return QStringLiteral("index");
    return QStringLiteral("table");
}

std::optional<QString> schemaProblem(SqliteDb& db)
{
    const int stored = db.userVersion();
    if (stored < 1)
        return notTavlo(QStringLiteral("version de schéma absente"));
    const int version = std::min(stored, DatabaseHelper::schemaVersion);
    const Reference& ref = reference();

    QSet<QString> tables;
    for (const Row& row : db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        const QString type = row.value(QStringLiteral("type")).toString();
        const QString name = row.value(QStringLiteral("name")).toString();
        const QString sql = row.value(QStringLiteral("sql")).toString();
        bool known = false;
        if (type == QLatin1String("table"))
            known = (ref.columns.contains(name) || isSqliteOwnTable(name))
                && (!ref.tableSql.contains(name) || ref.tableSql.value(name) == sql)
                && (ref.tableSql.contains(name) || !sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE")));
        else if (type == QLatin1String("trigger"))
            known = ref.triggers.contains(name) && ref.triggers.value(name) == sql;
        else if (type == QLatin1String("index"))
            known = name.startsWith(QLatin1String("sqlite_autoindex_"))
                || ref.indexes.value(name) == row.value(QStringLiteral("tbl_name")).toString();
        if (!known)
            return notTavlo(QStringLiteral("élément inconnu : %1 « %2 »").arg(objectKind(type), name));
        if (type == QLatin1String("table"))
            tables.insert(name);
    }

    for (int v = 1; v <= version; ++v)
        for (const QString& table : kTablesSince[v - 1])
            if (!tables.contains(table))
                return notTavlo(QStringLiteral("table manquante : %1").arg(table));

    for (const QString& table : std::as_const(tables)) {
        if (isSqliteOwnTable(table))
            continue;
        const QStringList present = columnsOf(db, table);
        for (const QString& column : ref.columns.value(table)) {
            if (table == QLatin1String("stock_movements") && kJournalColumnSince.value(column) > version)
                continue;
            if (!present.contains(column))
                return notTavlo(QStringLiteral("colonne manquante : %1.%2").arg(table, column));
        }
    }
    return std::nullopt;
}

}

std::optional<QString> BackupCheck::problem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return missingMessage;
    if (info.size() < 100)
        return invalidMessage;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != kSqliteHeader)
            return invalidMessage;
    }

    std::unique_ptr<SqliteDb> db;
    try {
        // immutable: no lock taken and nothing written beside the file.
        const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        db = std::make_unique<SqliteDb>(uri, SqliteDb::Mode::ReadOnly);
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const DatabaseError& e) {
        // An SQLite file whose first pages are spoilt is damaged; anything
        // else that does not open is no database at all.
        return (e.code() & 0xFF) == SQLITE_CORRUPT ? damagedMessage : invalidMessage;
    }
    try {
        const QList<Row> rows = db->query(QStringLiteral("PRAGMA integrity_check"));
        if (rows.size() != 1 || rows.first().entries().front().second.toString() != QLatin1String("ok"))
            return damagedMessage;
    } catch (const DatabaseError&) {
        return damagedMessage;
    }
    try {
        return schemaProblem(*db);
    } catch (const DatabaseError&) {
        return damagedMessage;
    }
}
