#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "database/database_helper.h"
#include "database/sqlite_db.h"
#include "support/pg_cluster.h"
#include "support/test_support.h"

// Every database test gets its own data folder and a fixed clock, and leaves
// no connection open behind it.
class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest()
        : clock(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123)))
    {
        // On the server, an empty database of its own, as a fresh folder is
        // for the file.
        if (TestStore::onServer()) {
            helper().closeDatabase();
            helper().useServer(TestStore::freshServerDatabase());
        }
    }
    ~DatabaseTest() override
    {
        helper().setAfterWriteHook({});
        helper().setBusyTimeout(5000);
        helper().closeDatabase();
    }
    static DatabaseHelper& helper() { return DatabaseHelper::instance(); }
    QString dbPath() const { return helper().getDatabasePath(); }
    QString now() const { return QStringLiteral("2026-03-01T14:05:09.123"); }

    TempDataDir dir;
    FakeClock clock;
};

inline QStringList columnsOf(Connection& db, const QString& table)
{
    return db.columnsOf(table);
}

inline QStringList namesOf(Connection& db, const QString& type)
{
    QStringList names;
    // The server's own objects (the schema version, the indexes of its
    // keys) are not the file's.
    const QString sql = type == QStringLiteral("table")
        ? db.pick(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            QStringLiteral("SELECT tablename::text AS name FROM pg_catalog.pg_tables WHERE ?::text IS NOT NULL "
                           "AND schemaname = current_schema() AND tablename <> 'tavlo_schema' ORDER BY 1"))
        : db.pick(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            QStringLiteral(
                "SELECT i.indexname::text AS name FROM pg_catalog.pg_indexes i WHERE ?::text IS NOT NULL "
                "AND i.schemaname = current_schema() AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint c "
                "WHERE c.conname = i.indexname) ORDER BY 1"));
    for (const Row& r : db.query(sql, { type }))
        names << r.value(QStringLiteral("name")).toString();
    return names;
}

inline qint64 countOf(Connection& db, const QString& table)
{
    // Table names come from the tests themselves.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
