#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QRegularExpression>
#include <atomic>
#include <thread>
#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "database/sqlite_db.h"
#include "db_test_util.h"
#include "platform/errors.h"

namespace {

// Installing a backup file in place of the base is the file's own restore.
class InstallTest : public DatabaseTest {
protected:
    void SetUp() override { SKIP_ON_SERVER(); }
    // A current database holding a category that tells it apart.
    void makeCurrent() { helper().insertCategory(Category { .name = "ACTUELLE" }); }
    bool hasCategory(const QString& name)
    {
        for (const Category& c : helper().getCategories())
            if (c.name == name)
                return true;
        return false;
    }
    QString backupPath(const QString& name) const { return dir.path() + "/" + name; }
    // A restore of backup in a child process killed when it reaches step,
    // as a power cut or a kill would stop the program there.
    void killRestoreAt(const char* step, const QString& backup)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DatabaseHelper::setInstallStepHook([&](const QString& s) {
                if (s == QLatin1String(step))
                    _exit(0);
            });
            try {
                helper().installFromBackupFile(backup);
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the step was not reached";
    }
    // A backup made by another database: its own file, its own category.
    QString makeBackup(const QString& name, const QStringList& extraSql = {})
    {
        const QString path = backupPath(name);
        SqliteDb db(path);
        db.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
                "description TEXT, created_at TEXT NOT NULL);"
                "CREATE TABLE suppliers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, contact TEXT, "
                "phone TEXT, email TEXT, address TEXT, created_at TEXT NOT NULL);"
                "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT "
                "NULL, "
                "category_id INTEGER, supplier_id INTEGER, unit TEXT NOT NULL DEFAULT 'UN', purchase_price REAL NOT "
                "NULL DEFAULT 0, "
                "sale_price REAL NOT NULL DEFAULT 0, quantity INTEGER NOT NULL DEFAULT 0, min_stock INTEGER NOT NULL "
                "DEFAULT 0, "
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
    EXPECT_EQ(helper().database().userVersion(), DatabaseHelper::schemaVersion);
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
        { backupPath("corrupt.db"), "Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué." },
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

TEST_F(InstallTest, AFailureWhileInstallingPutsTheCurrentDatabaseBack)
{
    makeCurrent();
    const QString backup = makeBackup("good.db");
    for (const char* step : { "base-aside", "aside", "installed", "opened" }) {
        SCOPED_TRACE(step);
        DatabaseHelper::setInstallStepHook([&](const QString& s) {
            if (s == QLatin1String(step))
                throw DatabaseError("disk I/O error", 10);
        });
        EXPECT_THROW(helper().installFromBackupFile(backup), DatabaseError);
        DatabaseHelper::setInstallStepHook({});
        EXPECT_TRUE(hasCategory("ACTUELLE"));
        EXPECT_FALSE(hasCategory("SAUVEGARDE"));
        EXPECT_EQ(helper().database().scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_FALSE(QFileInfo::exists(dbPath() + ".previous"));
        EXPECT_FALSE(QFileInfo::exists(dbPath() + ".restore"));
    }
}

// What a backup of this program looks like: the full current schema, a
// category that tells it apart, then whatever the case adds.
QString makeTavloFile(const QString& path, const QStringList& extraSql = {})
{
    SqliteDb db(path);
    DatabaseHelper::createSchema(db);
    db.setUserVersion(DatabaseHelper::schemaVersion);
    db.exec("INSERT INTO categories (name, created_at) VALUES ('SAUVEGARDE', '2020-01-01T00:00:00.000')");
    db.transaction([&] {
        for (int i = 0; i < 400; ++i)
            db.execute("INSERT INTO products (code, name, quantity, created_at, updated_at) VALUES (?, ?, 1, 'x', 'x')",
                { QString("C%1").arg(i, 4, 10, QChar('0')), QString("N%1").arg(999 - i) });
    });
    for (const QString& sql : extraSql)
        db.exec(sql);
    return path;
}

TEST_F(InstallTest, OnlySoundTavloFilesAreInstalled)
{
    makeCurrent();
    const QString notTavlo = "Ce fichier n'est pas une sauvegarde TAVLO.";
    const QString damaged = "Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué.";
    {
        SqliteDb foreign(backupPath("foreign.db"));
        foreign.exec("CREATE TABLE clients (a TEXT, b TEXT); INSERT INTO clients VALUES ('x', 'y');");
    }
    {
        SqliteDb newer(backupPath("newer.db"));
        newer.exec("CREATE TABLE notes (t TEXT); PRAGMA user_version = 9;");
    }
    makeTavloFile(backupPath("no-users.db"), { "DROP TABLE users" });
    makeTavloFile(backupPath("no-column.db"), { "ALTER TABLE products DROP COLUMN min_stock" });
    makeTavloFile(backupPath("trigger.db"),
        { "CREATE TRIGGER t AFTER INSERT ON stock_movements BEGIN DELETE FROM products; END" });
    makeTavloFile(backupPath("view.db"), { "CREATE VIEW v AS SELECT * FROM products" });
    makeTavloFile(backupPath("extra-table.db"), { "CREATE TABLE extra (x)" });
    makeTavloFile(backupPath("version-0.db"), { "PRAGMA user_version = 0" });
    // A version-5 file without the table of the lots drawn.
    makeTavloFile(backupPath("no-movement-lots.db"), { "DROP TABLE stock_movement_lots" });
    // The index on products.code is declared on another column: each row
    // is still readable (quick_check passes), but the index lies.
    makeTavloFile(backupPath("index.db"),
        { "PRAGMA writable_schema = ON",
            "UPDATE sqlite_master SET sql = 'CREATE INDEX idx_products_code ON products(name)' "
            "WHERE name = 'idx_products_code'",
            "PRAGMA writable_schema = OFF" });
    {
        QFile whole(makeTavloFile(backupPath("whole.db")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        writeFile(backupPath("truncated.db"), whole.readAll().left(3 * 4096 + 100));
    }
    {
        SqliteDb check(backupPath("index.db"), SqliteDb::Mode::ReadOnly);
        ASSERT_EQ(check.scalar("PRAGMA quick_check").toString(), "ok");
    }

    const std::pair<QString, QString> cases[] = {
        { "foreign.db", notTavlo },
        { "newer.db", notTavlo },
        { "no-users.db", notTavlo },
        { "no-column.db", notTavlo },
        { "trigger.db", notTavlo },
        { "view.db", notTavlo },
        { "extra-table.db", notTavlo },
        { "version-0.db", notTavlo },
        { "no-movement-lots.db", notTavlo },
        { "index.db", damaged },
        { "truncated.db", damaged },
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name.toStdString());
        try {
            helper().installFromBackupFile(backupPath(name));
            ADD_FAILURE() << "installed";
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().startsWith(message)) << e.message().toStdString();
        }
        EXPECT_TRUE(hasCategory("ACTUELLE"));
        EXPECT_FALSE(QFileInfo::exists(dbPath() + ".restore"));
    }
    // The reason is named.
    try {
        helper().installFromBackupFile(backupPath("trigger.db"));
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), notTavlo + "\n(élément inconnu : déclencheur « t »)");
    }
    // The live file itself.
    try {
        helper().installFromBackupFile(dbPath());
        ADD_FAILURE() << "the live file was installed over itself";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "Ce fichier est la base en service : choisissez une sauvegarde.");
    }
    EXPECT_TRUE(hasCategory("ACTUELLE"));

    // A sound current file and a newer one with the same tables are taken.
    helper().installFromBackupFile(makeTavloFile(backupPath("current.db")));
    EXPECT_TRUE(hasCategory("SAUVEGARDE"));
    helper().installFromBackupFile(makeTavloFile(backupPath("v6.db"), { "PRAGMA user_version = 6" }));
    EXPECT_TRUE(hasCategory("SAUVEGARDE"));
    // A version-4 file (before the lots followed the stock) is taken and
    // upgraded: its lot beyond the stock is cut to it.
    helper().installFromBackupFile(makeTavloFile(backupPath("v4.db"),
        { "DROP TABLE stock_movement_lots",
            "INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (1, 1, 1)",
            "INSERT INTO product_batches (product_id, warehouse_id, lot_number, quantity, created_at) "
            "VALUES (1, 1, 'V4', 9, 'x')",
            "PRAGMA user_version = 4" }));
    EXPECT_EQ(helper().database().userVersion(), DatabaseHelper::schemaVersion);
    EXPECT_EQ(helper().getLotTotal(1, 1), 1);
}

#ifdef Q_OS_UNIX
// The restore is cut short at each of its file steps, as by a power cut:
// at the next start the user's data is there, and nothing is lost.
TEST_F(InstallTest, ARestoreInterruptedAtAnyStepLosesNothing)
{
    const QString backup = makeTavloFile(backupPath("good.db"));
    for (const char* step : { "closed", "base-aside", "aside", "installed", "opened", "done" }) {
        SCOPED_TRACE(step);
        helper().closeDatabase();
        for (const QString& f : QDir(QFileInfo(dbPath()).absolutePath()).entryList(QDir::Files))
            QFile::remove(QFileInfo(dbPath()).absolutePath() + "/" + f);
        makeCurrent();
        helper().closeDatabase();

        ASSERT_NO_FATAL_FAILURE(killRestoreAt(step, backup));

        // The next start: the boot screen asks whether there is a database.
        ASSERT_TRUE(helper().databaseFileExists());
        const bool restored = hasCategory("SAUVEGARDE");
        const bool current = hasCategory("ACTUELLE");
        EXPECT_NE(restored, current);
        // Before the new file was in place the old one is back; after it,
        // the old one is kept under a dated name.
        const QStringList files = QDir(QFileInfo(dbPath()).absolutePath()).entryList(QDir::Files);
        EXPECT_FALSE(files.contains("tavlo.db.previous"));
        EXPECT_FALSE(files.contains("tavlo.db.restore"));
        const QString s(step);
        if (s == "closed" || s == "base-aside" || s == "aside") {
            EXPECT_TRUE(current);
        } else {
            EXPECT_TRUE(restored);
            if (s != "done") {
                EXPECT_EQ(files.filter(QRegularExpression("^tavlo\\.db\\.previous-\\d{8}_\\d{6}$")).size(), 1)
                    << files.join(", ").toStdString();
            }
        }
        helper().closeDatabase();
    }
}
#endif

TEST_F(InstallTest, ALeftoverPreviousFileIsNeverDeleted)
{
    makeCurrent();
    helper().closeDatabase();
    // An earlier restore stopped after its new file was in place.
    ASSERT_TRUE(QFile::copy(dbPath(), dbPath() + ".previous"));
    helper().installFromBackupFile(makeTavloFile(backupPath("good.db")));
    const QStringList kept = QDir(QFileInfo(dbPath()).absolutePath()).entryList({ "tavlo.db.previous-*" }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    SqliteDb old(QFileInfo(dbPath()).absolutePath() + "/" + kept.first(), SqliteDb::Mode::ReadOnly);
    EXPECT_EQ(old.scalar("SELECT COUNT(*) FROM categories WHERE name = 'ACTUELLE'").toLongLong(), 1);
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

// Files that another tool or an older version of the program wrote
// differently, but that define the same objects.
TEST_F(InstallTest, DefinitionsSpelledOrUpgradedDifferentlyAreAccepted)
{
    makeCurrent();
    // A version-1 file brought to the current version by the upgrade: its agent
    // columns follow created_at and have no foreign key.
    helper().closeDatabase();
    const QString upgradedSource = makeBackup("v1.db");
    helper().installFromBackupFile(upgradedSource);
    helper().closeDatabase();
    const QString upgraded = backupPath("upgraded.db");
    ASSERT_TRUE(QFile::copy(dbPath(), upgraded));
    helper().insertCategory(Category { .name = "ACTUELLE" });
    // Spacing, quoting and the case of keywords of another writer.
    makeTavloFile(backupPath("spelled.db"),
        { "PRAGMA writable_schema = ON",
            "UPDATE sqlite_master SET sql = 'create table \"categories\" (\n\t[id] integer PRIMARY   KEY autoincrement,"
            " `name` text not null unique, description TEXT /* libellé */, created_at TEXT NOT NULL)' "
            "WHERE name = 'categories'",
            "UPDATE sqlite_master SET sql = 'CREATE INDEX IF NOT EXISTS \"idx_products_code\" ON products (\"code\")' "
            "WHERE name = 'idx_products_code'",
            "PRAGMA writable_schema = OFF" });

    for (const QString& path : { upgraded, backupPath("spelled.db") }) {
        SCOPED_TRACE(path.toStdString());
        helper().installFromBackupFile(path);
        EXPECT_TRUE(hasCategory("SAUVEGARDE"));
        EXPECT_FALSE(hasCategory("ACTUELLE"));
        helper().insertCategory(Category { .name = "ACTUELLE" });
    }
}

#ifdef Q_OS_UNIX
TEST_F(InstallTest, TheLiveBaseUnderAnotherNameIsRefused)
{
    makeCurrent();
    // Still in the write-ahead log, as while the program runs: a copy of
    // the file alone would lose it.
    helper().insertCategory(Category { .name = "DERNIERE" });
    const QString hardLink = backupPath("copie.db");
    const QString symLink = backupPath("raccourci.db");
    ASSERT_EQ(::link(QFile::encodeName(dbPath()).constData(), QFile::encodeName(hardLink).constData()), 0);
    ASSERT_TRUE(QFile::link(dbPath(), symLink));
    for (const QString& path : { hardLink, symLink }) {
        SCOPED_TRACE(path.toStdString());
        try {
            helper().installFromBackupFile(path);
            ADD_FAILURE() << "the live base was installed over itself";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "Ce fichier est la base en service : choisissez une sauvegarde.");
        }
        EXPECT_TRUE(hasCategory("ACTUELLE"));
        EXPECT_TRUE(hasCategory("DERNIERE"));
        EXPECT_FALSE(QFileInfo::exists(dbPath() + ".restore"));
    }
}
#endif

QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(info.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly))
            files.insert(info.fileName(), f.readAll());
    }
    return files;
}

// Committed data still in a candidate's write-ahead log is part of it; the
// chosen file is read without being changed and without files left beside
// it (but for the -shm a program that has it open keeps there).
TEST_F(InstallTest, ACandidateIsTakenWithItsLogAndLeftAsItWas)
{
    makeCurrent();
    const QString live = dir.path() + "/en-service";
    const QString copied = dir.path() + "/copie-sans-index";
    const QString clean = dir.path() + "/sans-journal";
    for (const QString& folder : { live, copied, clean })
        ASSERT_TRUE(QDir().mkpath(folder));

    makeTavloFile(clean + "/base.db");
    {
        SqliteDb db(clean + "/base.db");
        db.scalar("PRAGMA journal_mode=WAL");
    }
    ASSERT_FALSE(QFileInfo::exists(clean + "/base.db-wal"));

    makeTavloFile(live + "/base.db");
    auto writer = std::make_unique<SqliteDb>(live + "/base.db");
    writer->scalar("PRAGMA journal_mode=WAL");
    writer->exec("PRAGMA wal_autocheckpoint=0");
    writer->exec("INSERT INTO categories (name, created_at) VALUES ('DANS LE JOURNAL', '2020-01-01T00:00:00.000')");
    for (const char* f : { "base.db", "base.db-wal" })
        ASSERT_TRUE(QFile::copy(live + "/" + f, copied + "/" + f));

    struct Case {
        QString folder;
        bool inLog;
        bool unchanged;
    };
    const Case cases[] = {
        { live, true, false }, // the writer may go on writing
        { copied, true, true },
        { clean, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const auto before = filesIn(c.folder);
        helper().installFromBackupFile(c.folder + "/base.db");
        EXPECT_TRUE(hasCategory("SAUVEGARDE"));
        EXPECT_EQ(hasCategory("DANS LE JOURNAL"), c.inLog);
        EXPECT_EQ(filesIn(c.folder).keys(), before.keys());
        if (c.unchanged) {
            EXPECT_TRUE(filesIn(c.folder) == before);
        }
    }
}

// Another program commits to the chosen file all along the restore: what
// is installed is one of its states, never pages of two.
TEST_F(InstallTest, ARestoreFromAFileBeingWrittenInstallsOneConsistentState)
{
    constexpr qint64 kProducts = 3000;
    for (const char* mode : { "WAL", "DELETE" }) {
        SCOPED_TRACE(mode);
        const QString path = backupPath(QString("ecrit-%1.db").arg(mode));
        {
            SqliteDb db(path);
            DatabaseHelper::createSchema(db);
            db.setUserVersion(DatabaseHelper::schemaVersion);
            db.scalar(QString("PRAGMA journal_mode=%1").arg(mode));
            // Products over many pages: a commit changes pages far apart.
            db.transaction([&] {
                for (qint64 i = 1; i <= kProducts; ++i)
                    db.execute("INSERT INTO products (code, name, quantity, created_at, updated_at) "
                               "VALUES (?, ?, 0, 'x', 'x')",
                        { QString("C%1").arg(i), QString("PRODUIT %1 ").arg(i).repeated(4) });
            });
        }
        std::atomic<bool> stop { false };
        std::atomic<int> commits { 0 };
        std::atomic<int> failures { 0 };
        std::thread writer([&] {
            SqliteDb db(path);
            db.setBusyTimeout(20000);
            db.exec("PRAGMA synchronous=OFF");
            // Every commit reaches the file itself, not only the log.
            db.exec("PRAGMA wal_autocheckpoint=1");
            for (qint64 n = 0; !stop; ++n) {
                const qint64 product = 1 + (n * 7919) % kProducts;
                try {
                    db.transaction([&] {
                        db.execute("INSERT INTO stock_movements (product_id, type, quantity, quantity_before, "
                                   "quantity_after, created_at) VALUES (?, 'entry', 1, 0, 0, 'x')",
                            { product });
                        db.execute("UPDATE products SET quantity = quantity + 1 WHERE id = ?", { product });
                    });
                    ++commits;
                } catch (const DatabaseError&) {
                    ++failures;
                }
            }
        });
        const auto joinWriter = qScopeGuard([&] {
            stop = true;
            writer.join();
        });
        while (commits < 10 && failures == 0)
            std::this_thread::yield();
        const int before = commits;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            helper().installFromBackupFile(path);
            Connection& db = helper().database();
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM products p WHERE quantity <> (SELECT COUNT(*) "
                                "FROM stock_movements m WHERE m.product_id = p.id)")
                          .toLongLong(),
                0);
            EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
        }
        EXPECT_GT(commits, before) << "the file was written during the restores";
        EXPECT_EQ(failures, 0);
    }
}

#ifdef Q_OS_UNIX
// Another program reads the base, so closing ours cannot fold its log back;
// a restore is killed while the base and its log are being set aside, then
// the program starts again, the reader still there: nothing is lost.
TEST_F(InstallTest, ARestoreCutWhileSettingTheBaseAsideKeepsItsLog)
{
    const QString backup = makeTavloFile(backupPath("good.db"));
    const QString folder = QFileInfo(dbPath()).absolutePath();
    for (const char* step : { "base-aside", "aside" }) {
        SCOPED_TRACE(step);
        helper().closeDatabase();
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + f);
        makeCurrent();
        helper().closeDatabase();

        // No connection of ours is open across the forks: SQLite's locks
        // do not pass to a child.
        int ready[2];
        int quit[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(quit), 0);
        const pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            char c = 0;
            auto* db = new SqliteDb(dbPath(), SqliteDb::Mode::ReadOnly);
            db->scalar("SELECT COUNT(*) FROM categories");
            if (write(ready[1], &c, 1) != 1 || read(quit[0], &c, 1) != 1)
                _exit(1);
            _exit(0); // without closing: no checkpoint
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        for (int i = 0; i < 40; ++i)
            helper().insertCategory(Category { .name = QString("ENTREE %1").arg(i) });
        helper().closeDatabase();
        ASSERT_GT(QFileInfo(dbPath() + "-wal").size(), 0) << "the log was folded back";

        ASSERT_NO_FATAL_FAILURE(killRestoreAt(step, backup));

        ASSERT_TRUE(helper().databaseFileExists());
        EXPECT_TRUE(hasCategory("ACTUELLE"));
        EXPECT_EQ(
            helper().database().scalar("SELECT COUNT(*) FROM categories WHERE name LIKE 'ENTREE %'").toLongLong(), 40);
        EXPECT_EQ(helper().database().scalar("PRAGMA integrity_check").toString(), "ok");
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_TRUE(files.filter("previous").isEmpty()) << files.join(", ").toStdString();
        helper().closeDatabase();

        ASSERT_EQ(write(quit[1], &c, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(reader, &status, 0), reader);
        for (int fd : { ready[0], ready[1], quit[0], quit[1] })
            close(fd);
    }
}
#endif

// A -wal left without its base is kept under a name of its own: never
// deleted, never replayed into another base.
TEST_F(InstallTest, ALogWithoutItsBaseIsKeptAside)
{
    makeCurrent();
    helper().closeDatabase();
    ASSERT_TRUE(QFile::rename(dbPath(), dir.path() + "/ailleurs.db"));
    writeFile(dbPath() + "-wal", QByteArray(4096, 'w'));
    helper().installFromBackupFile(makeTavloFile(backupPath("good.db")));
    EXPECT_TRUE(hasCategory("SAUVEGARDE"));
    const QStringList kept
        = QDir(QFileInfo(dbPath()).absolutePath()).entryList({ "tavlo.db-wal.stray-*" }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile wal(QFileInfo(dbPath()).absolutePath() + "/" + kept.first());
    ASSERT_TRUE(wal.open(QIODevice::ReadOnly));
    EXPECT_EQ(wal.readAll(), QByteArray(4096, 'w'));
}

}
