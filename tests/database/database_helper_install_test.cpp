#include <QDir>
#include <QFileInfo>

#include "db_test_util.h"
#include "models/errors.h"

namespace {

class InstallTest : public DatabaseTest {
protected:
    // A current database holding a category that tells it apart.
    void makeCurrent()
    {
        helper().insertCategory(Category { .name = "ACTUELLE" });
    }
    bool hasCategory(const QString& name)
    {
        for (const Category& c : helper().getCategories())
            if (c.name == name)
                return true;
        return false;
    }
    QString backupPath(const QString& name) const { return dir.path() + "/" + name; }
    // A backup made by another database: its own file, its own category.
    QString makeBackup(const QString& name, const QStringList& extraSql = {})
    {
        const QString path = backupPath(name);
        SqliteDb db(path);
        db.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
                "description TEXT, created_at TEXT NOT NULL);"
                "CREATE TABLE suppliers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, contact TEXT, "
                "phone TEXT, email TEXT, address TEXT, created_at TEXT NOT NULL);"
                "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
                "category_id INTEGER, supplier_id INTEGER, unit TEXT NOT NULL DEFAULT 'UN', purchase_price REAL NOT NULL DEFAULT 0, "
                "sale_price REAL NOT NULL DEFAULT 0, quantity INTEGER NOT NULL DEFAULT 0, min_stock INTEGER NOT NULL DEFAULT 0, "
                "location TEXT, description TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                "CREATE TABLE stock_movements (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, "
                "type TEXT NOT NULL, quantity INTEGER NOT NULL, quantity_before INTEGER NOT NULL, "
                "quantity_after INTEGER NOT NULL, reference TEXT, notes TEXT, created_at TEXT NOT NULL);"
                "INSERT INTO categories (name, created_at) VALUES ('SAUVEGARDE', '2020-01-01T00:00:00.000');"
                "INSERT INTO products (code, name, quantity, created_at, updated_at) "
                "VALUES ('S1', 'SAUVE', 4, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000');"
                "PRAGMA user_version = 1;");
        for (const QString& sql : extraSql)
            db.exec(sql);
        return path;
    }
};

TEST_F(InstallTest, OlderBackupReplacesTheDatabaseAndIsUpgraded)
{
    makeCurrent();
    const QString backup = makeBackup("old.db");
    // Stale journal files of some earlier run lie beside the database.
    helper().closeDatabase();
    writeFile(dbPath() + "-wal", QByteArray(64, 'w'));
    writeFile(dbPath() + "-shm", QByteArray(64, 's'));

    helper().installFromBackupFile(backup);

    EXPECT_TRUE(helper().isOpen());
    EXPECT_TRUE(hasCategory("SAUVEGARDE"));
    EXPECT_FALSE(hasCategory("ACTUELLE"));
    EXPECT_EQ(helper().database().userVersion(), 4);
    EXPECT_EQ(helper().getWarehouseStock(helper().getDefaultWarehouse()->id.value(), 1), 4);
    EXPECT_TRUE(QFileInfo::exists(backup)) << "the backup itself is left alone";
    const QStringList leftovers = QDir(QFileInfo(dbPath()).absolutePath()).entryList(QDir::Files);
    for (const QString& f : leftovers)
        EXPECT_TRUE(f == "tavlo.db" || f == "tavlo.db-wal" || f == "tavlo.db-shm") << f.toStdString();
    helper().closeDatabase();
    EXPECT_FALSE(QFileInfo::exists(dbPath() + "-wal")) << "the stale journal was not replayed or kept";
}

TEST_F(InstallTest, RefusedFilesChangeNothing)
{
    makeCurrent();
    QByteArray corrupt;
    {
        const QString path = makeBackup("to-damage.db");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        corrupt = f.readAll();
        for (int i = 100; i < 1024 && i < corrupt.size(); ++i)
            corrupt[i] = char(0x5A);
    }
    writeFile(backupPath("99.bin"), QByteArray(99, 'x'));
    writeFile(backupPath("100.bin"), QByteArray(100, 'x'));
    writeFile(backupPath("header-only.bin"), QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\0'));
    writeFile(backupPath("corrupt.db"), corrupt);

    const std::pair<QString, QString> cases[] = {
        { backupPath("missing.db"), "Fichier de sauvegarde introuvable." },
        { dir.path(), "Fichier de sauvegarde introuvable." },
        { backupPath("99.bin"), "Fichier de sauvegarde invalide ou vide." },
        { backupPath("100.bin"), "Fichier de sauvegarde invalide ou vide." },
        { backupPath("header-only.bin"), "Fichier de sauvegarde invalide ou vide." },
        { backupPath("corrupt.db"), "Fichier de sauvegarde invalide ou vide." },
    };
    for (const auto& [path, message] : cases) {
        try {
            helper().installFromBackupFile(path);
            ADD_FAILURE() << path.toStdString() << " was installed";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), message) << path.toStdString();
        }
        EXPECT_TRUE(hasCategory("ACTUELLE")) << path.toStdString();
    }
}

TEST_F(InstallTest, BackupThatFailsToOpenPutsTheCurrentDatabaseBack)
{
    makeCurrent();
    // Sound SQLite, but its upgrade fails (a version-1 file without a
    // journal table).
    const QString backup = backupPath("broken-upgrade.db");
    {
        SqliteDb db(backup);
        db.exec("CREATE TABLE products (id INTEGER PRIMARY KEY, quantity INTEGER); PRAGMA user_version = 1;");
    }
    EXPECT_THROW(helper().installFromBackupFile(backup), DatabaseError);
    EXPECT_TRUE(hasCategory("ACTUELLE"));
    EXPECT_EQ(helper().database().scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".previous"));
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".restore"));
}

TEST_F(InstallTest, WorksWithoutACurrentDatabase)
{
    const QString backup = makeBackup("first.db");
    EXPECT_FALSE(helper().databaseFileExists());
    helper().installFromBackupFile(backup);
    EXPECT_TRUE(hasCategory("SAUVEGARDE"));
}

TEST_F(InstallTest, ValidationIsAvailableToOtherCallers)
{
    helper().database();
    helper().closeDatabase();
    EXPECT_TRUE(DatabaseHelper::isValidDatabaseFile(dbPath()));
    writeFile(backupPath("text.db"), QByteArray(4096, 'x'));
    EXPECT_FALSE(DatabaseHelper::isValidDatabaseFile(backupPath("text.db")));
    EXPECT_FALSE(DatabaseHelper::isValidDatabaseFile(backupPath("nothing-here.db")));
    // Checking a file leaves nothing beside it.
    EXPECT_FALSE(QFileInfo::exists(dbPath() + "-shm"));
}

}
