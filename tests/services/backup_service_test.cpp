/*
 * Makes, damages and restores real database files in temporary folders. A backup goes into a
 * TAVLO_Backups folder under the chosen place, is read back through a second connection and then,
 * in many tests, replaces the live database. Refusal tests add a product after the backup and
 * compare the database before and after, so a restore that went ahead would show. File names come
 * from the fake clock, which is why a test moves it on when it needs a second name. Tests that
 * handle the database as a file skip themselves on a server.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>

#include "database/sqlite_db.h"
#include "support/db_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/full_disk.h"
#include "support/pg_cluster.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/backup_check.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"
#include "platform/errors.h"
#include "platform/app_paths.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/catalogue_service.h"
#include "services/company_service.h"
#include "services/stock_service.h"

namespace {

// Keeps the live data and the places chosen by the user in two separate temporary folders, so test
// backups do not mix with the copies a restore leaves beside the data. The folder and the clock
// are declared before the database fixture and so exist when it opens. The clock reads 14:07:09 on
// 5 March 2025, which gives names ending in 20250305_140709.
class BackupServiceTest : public ::testing::Test {
protected:
    QString outside(const QString& name) const { return elsewhere.filePath(name); }

    // The product codes stored in a database file, read without touching
    // the open connection.
    static QStringList productCodes(const QString& file)
    {
        // Read-only, so looking at a copy cannot change it; the fixed order makes the list
        // comparable.
        SqliteDb copy(file, SqliteDb::Mode::ReadOnly);
        QStringList codes;
        for (const Row& r : copy.query("SELECT code FROM products ORDER BY code"))
            codes << r.value("code").toString();
        return codes;
    }

    // A failed ASSERT leaves only this helper, and the test goes on with the failure recorded. The
    // file is closed on return, so the bytes are on disk for the next reader.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    TempDataDir dir;
    QTemporaryDir elsewhere; // the user's folders and drives
    FakeClock clock { QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)) };
    DbFixture fx;
    BackupService& backup = BackupService::instance();
};

TEST_F(BackupServiceTest, BackupIsACompleteCopyInTavloBackupsOfTheChosenDrive)
{
    SKIP_ON_SERVER();
    const QString drive = outside("CLE USB");
    FakeRemovableDrives drives({ drive });
    ASSERT_EQ(backup.listRemovableDrives(), QStringList { drive });

    // Written after the open: still only in the write-ahead log until the
    // backup's checkpoint.
    fx.addProduct("P777", "DERNIER");
    const QString copy = backup.backupToDirectory(backup.listRemovableDrives().first());

    EXPECT_EQ(copy, drive + "/TAVLO_Backups/tavlo_backup_20250305_140709.db");
    // Exactly one file: neither a partial copy nor a log stays beside the backup.
    EXPECT_EQ(QDir(drive + "/TAVLO_Backups").entryList(QDir::Files), QStringList { "tavlo_backup_20250305_140709.db" });
    EXPECT_EQ(productCodes(copy), QStringList({ "P001", "P002", "P003", "P777" }));
    EXPECT_TRUE(DatabaseHelper::isValidDatabaseFile(copy));
    // The program goes on with its connection.
    EXPECT_TRUE(fx.db.isOpen());
    // A write, and not just an open handle, shows that the connection still works.
    fx.addProduct("P778", "APRES");
}

// The fresh copy gets a quick check, not the full one files from outside
// get: a copy cut short or with damaged pages must still never take a
// backup's name.
TEST_F(BackupServiceTest, ADamagedFreshCopyIsRefusedAndLeavesNothing)
{
    SKIP_ON_SERVER();
    // Enough rows for the file to exceed four pages, which the hook checks before it does any
    // damage.
    fx.db.transaction([&] {
        for (int i = 0; i < 200; ++i)
            fx.addProduct(QStringLiteral("D%1").arg(i), QStringLiteral("PRODUIT %1").arg(i));
    });
    const struct {
        const char* name;
        std::function<void(QFile&)> damage;
    } cases[] = {
        { "cut short by a page", [](QFile& f) { f.resize(f.size() - 4096); } },
        { "pages overwritten",
            [](QFile& f) {
                // The first page stays whole, so the file still opens as a database and the damage
                // has to be found in the pages after it.
                f.seek(4096);
                f.write(QByteArray(f.size() - 4096, char(0xA5)));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs inside the backup, once the partial copy is written and before it is checked. It
        // gets the path of the partial file, not the final name.
        BackupService::setCopyWrittenHookForTests([&](const QString& partial) {
            QFile file(partial);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 4 * 4096);
            c.damage(file);
        });
        // The hook is static and refers to this round's case. The guard takes it off however the
        // round ends; left on, it would damage later backups too.
        const auto unhook = qScopeGuard([] { BackupService::setCopyWrittenHookForTests({}); });
        try {
            backup.backupToDirectory(outside("sauvegardes"));
            ADD_FAILURE() << "the damaged copy was kept";
        } catch (const UserError& e) {
            // The message names the file the user would have got, not the partial one.
            EXPECT_EQ(e.message(),
                QStringLiteral("La copie vers %1 est endommagée : sauvegarde abandonnée.")
                    .arg(QDir::toNativeSeparators(
                        outside("sauvegardes/TAVLO_Backups/tavlo_backup_20250305_140709.db"))));
        }
        // The partial copy is gone as well, while the folder made for it may stay.
        EXPECT_EQ(QDir(outside("sauvegardes/TAVLO_Backups")).entryList(QDir::Files), QStringList());
    }
}

TEST_F(BackupServiceTest, FoldersAreCreatedAndASecondBackupInTheSameSecondReplacesTheFirst)
{
    SKIP_ON_SERVER();
    // None of these folders exists yet, and the last name has an apostrophe and an accent.
    const QString folder = outside("a/b/l'été");
    const QString first = backup.backupToDirectory(folder);
    fx.addProduct("P500", "NOUVEAU");
    // The clock has not moved, so the name is the same; P500 in the file shows that the second
    // backup took its place instead of being dropped.
    const QString second = backup.backupToDirectory(folder);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(productCodes(second).contains("P500"));

    clock.advanceSecs(1);
    const QString third = backup.backupToDirectory(folder);
    EXPECT_EQ(QFileInfo(third).fileName(), "tavlo_backup_20250305_140710.db");
    // The replaced backup and the one a second later: three backups, two files.
    EXPECT_EQ(QDir(folder + "/TAVLO_Backups").entryList({ "*.db" }, QDir::Files).size(), 2);
}

TEST_F(BackupServiceTest, AFolderThatCannotBeCreatedIsReported)
{
    // A plain file stands where the parent folder should be, so no folder can be made below it.
    writeFile(outside("fichier"), "x");
    try {
        backup.backupToDirectory(outside("fichier/sous-dossier"));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("Impossible de créer le dossier")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("sous-dossier"));
    }
}

TEST_F(BackupServiceTest, PickersReturnTheChoiceAndAlwaysBringTheWindowBack)
{
    // Runs the same checks on both pickers: the member pointer says which queue of prepared
    // answers the fake uses, and the function says which picker takes from it.
    struct Case {
        const char* name;
        std::deque<std::optional<QString>> FakeFileDialogs::*queue;
        std::function<std::optional<QString>(BackupService&)> pick;
    };
    const Case cases[] = {
        { "folder", &FakeFileDialogs::folders, [](BackupService& b) { return b.pickFolder(); } },
        { "backup file", &FakeFileDialogs::backupFiles, [](BackupService& b) { return b.pickBackupFile(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each round, so the count of restored windows starts at 0.
        FakeFileDialogs dialogs;
        (dialogs.*c.queue) = { QString("/media/CLE/x"), std::nullopt, QString("") };
        EXPECT_EQ(c.pick(backup), QString("/media/CLE/x"));
        EXPECT_EQ(c.pick(backup), std::nullopt);
        EXPECT_EQ(c.pick(backup), std::nullopt); // an empty answer is no choice
        // One per pick, the cancelled and the empty one included.
        EXPECT_EQ(dialogs.restoreCount, 3);

        dialogs.errorOnNextPick = "Boîte de dialogue indisponible";
        EXPECT_THROW(c.pick(backup), UserError);
        // The window comes back even when the dialog fails and the error passes through the
        // picker.
        EXPECT_EQ(dialogs.restoreCount, 4);
    }
}

TEST_F(BackupServiceTest, RestoreRefusesWhatIsNotABackupAndChangesNothing)
{
    SKIP_ON_SERVER();
    const QString good = backup.backupToDirectory(outside("sauvegardes"));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    writeFile(outside("99.db"), QByteArray(99, 'x'));
    writeFile(outside("100.db"), QByteArray(100, 'x'));
    writeFile(outside("notes.db"), QByteArray("Ceci n'est pas une base.\n").repeated(200));
    // An SQLite header is 100 bytes long, so this file is recognised as a database but has nothing
    // behind the header. It fails the integrity check, where 100 other bytes are refused as
    // invalid.
    writeFile(outside("truncated.db"), goodBytes.left(100));
    QByteArray damaged = goodBytes;
    // The first page is kept, so this file too is recognised and only the integrity check can
    // refuse it.
    for (qsizetype i = 4096; i < damaged.size(); ++i)
        damaged[i] = char(0xA5);
    writeFile(outside("damaged.db"), damaged);

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        { "absent.db", "Fichier de sauvegarde introuvable." },
        { "99.db", "Fichier de sauvegarde invalide ou vide." },
        { "100.db", "Fichier de sauvegarde invalide ou vide." },
        { "notes.db", "Fichier de sauvegarde invalide ou vide." },
        { "truncated.db", "Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué." },
        { "damaged.db", "Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué." },
    };
    // Missing from the backups, so any restore that went ahead would change the snapshot below.
    fx.addProduct("P600", "APRES LA SAUVEGARDE");
    const QString before = databaseSnapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            backup.restoreFromFile(outside(c.file));
            ADD_FAILURE() << "restored";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message) << e.message().toStdString();
        }
        EXPECT_EQ(databaseSnapshot(), before);
    }
    // A refused file leaves no copy of the base behind.
    EXPECT_FALSE(QFileInfo::exists(backup.restoreCopyFolder()));
}

TEST_F(BackupServiceTest, ABackupTakenWhileAnotherReaderHoldsATransactionIsComplete)
{
    SKIP_ON_SERVER();
    // Changes still in the write-ahead log, and a reader whose open
    // transaction keeps the log from being folded back.
    fx.addProduct("P777", "DERNIER");
    QString copy;
    {
        SqliteDb reader(backup.databasePath(), SqliteDb::Mode::ReadOnly);
        reader.exec("BEGIN");
        // A plain BEGIN takes no snapshot yet in SQLite; this first read does. From here on the
        // reader holds the database as it is now.
        reader.scalar("SELECT COUNT(*) FROM products");
        // Newer than the reader's snapshot, so it cannot be folded into the main file while the
        // reader is open. A copy of the main file alone would miss P778.
        fx.addProduct("P778", "APRES LE LECTEUR");
        copy = backup.backupToDirectory(outside("sauvegardes"));
        reader.exec("COMMIT");
    }
    // The copy is complete by itself and needs no log beside it.
    EXPECT_FALSE(QFileInfo::exists(copy + "-wal"));
    SqliteDb saved(copy, SqliteDb::Mode::ReadOnly);
    EXPECT_EQ(saved.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(productCodes(copy), QStringList({ "P001", "P002", "P003", "P777", "P778" }));
    EXPECT_EQ(QDir(outside("sauvegardes/TAVLO_Backups")).entryList(QDir::Files).size(), 1) << "no .part left";
    // And it is a backup the program takes back.
    backup.restoreFromFile(copy);
    // The three fixture products plus P777 and P778.
    EXPECT_EQ(fx.db.getProducts().size(), 5);
}

TEST_F(BackupServiceTest, RestoreReplacesTheDatabaseAndReopensIt)
{
    SKIP_ON_SERVER();
    const QString saved = backup.backupToDirectory(outside("sauvegardes"));
    fx.addProduct("P600", "APRES LA SAUVEGARDE");
    ASSERT_EQ(fx.db.getProducts().size(), 4);

    // Returns where the replaced base was kept, written with the platform's separators.
    const QString kept = backup.restoreFromFile(saved);
    EXPECT_TRUE(fx.db.isOpen());
    EXPECT_EQ(fx.db.getProducts().size(), 3);
    EXPECT_EQ(fx.db.database().scalar("PRAGMA integrity_check").toString(), "ok");
    // The restored base takes new writes.
    fx.addProduct("P601", "APRES LA RESTAURATION");
    EXPECT_EQ(fx.db.getProducts().size(), 4);

    // The replaced base was kept, whole and checked, beside the data.
    const QString dataFolder = QFileInfo(backup.databasePath()).absolutePath();
    EXPECT_EQ(backup.restoreCopyFolder(), dataFolder + "/TAVLO_Backups");
    EXPECT_EQ(
        kept, QDir::toNativeSeparators(dataFolder + "/TAVLO_Backups/tavlo_avant_restauration_20250305_140709.db"));
    EXPECT_EQ(QDir(backup.restoreCopyFolder()).entryList(QDir::Files),
        QStringList { "tavlo_avant_restauration_20250305_140709.db" });
    EXPECT_TRUE(DatabaseHelper::isValidDatabaseFile(kept));
    // The base as it stood just before the restore, P600 included, and not the backup that was put
    // in its place.
    EXPECT_EQ(productCodes(kept), QStringList({ "P001", "P002", "P003", "P600" }));
    // And it can be restored in turn, keeping the base it replaces.
    clock.advanceSecs(1);
    // A second later, so that the new copy gets its own name; in the same second it would be that
    // of the very file being restored.
    const QString keptAgain = backup.restoreFromFile(QDir::fromNativeSeparators(kept));
    EXPECT_EQ(fx.db.getProducts().size(), 4);
    EXPECT_TRUE(fx.db.getProductByCode("P600").has_value());
    // The base replaced this time had P601 but no longer P600.
    EXPECT_EQ(productCodes(keptAgain), QStringList({ "P001", "P002", "P003", "P601" }));
}

// The logo travels inside the backup: restored where the logo folder holds
// nothing (another computer, a new data folder), it shows again.
TEST_F(BackupServiceTest, ARestoredBackupBringsTheLogoBack)
{
    SKIP_ON_SERVER(); // restoring a file backup replaces the file
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString picked = outside("Enseigne été.png");
    ASSERT_TRUE(image.save(picked, "PNG"));
    QFile pickedFile(picked);
    ASSERT_TRUE(pickedFile.open(QIODevice::ReadOnly));
    // Read before the service sees the file, to compare the restored logo byte for byte.
    const QByteArray bytes = pickedFile.readAll();
    CompanyService& company = CompanyService::instance();
    company.setLogoFromFile(picked);
    const QString saved = backup.backupToDirectory(outside("sauvegardes"));

    company.removeLogo();
    // With the folder gone as well, the logo file can only be made again from what the backup
    // holds.
    ASSERT_TRUE(QDir(company.logoDirectory()).removeRecursively());
    backup.restoreFromFile(saved);

    const CompanyProfile profile = company.getProfile();
    ASSERT_TRUE(profile.logoPath.has_value());
    QFile cache(*profile.logoPath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    // The very bytes of the chosen file: the picture was stored as it was, not decoded and saved
    // again.
    EXPECT_EQ(cache.readAll(), bytes);
    EXPECT_FALSE(QImage(*profile.logoPath).isNull());
    // The name shown is that of the chosen file, accents and spaces included, and so came back
    // with the backup too.
    EXPECT_EQ(company.logoDisplayName(*profile.logoPath), "Enseigne été.png");
}

// Without a copy of the base it replaces, a restore does not go ahead.
TEST_F(BackupServiceTest, ARestoreWhoseCopyOfTheBaseFailsChangesNothing)
{
    SKIP_ON_SERVER();
    const QString saved = backup.backupToDirectory(outside("sauvegardes"));
    fx.addProduct("P600", "APRES LA SAUVEGARDE");
    const QString dataFolder = QFileInfo(backup.databasePath()).absolutePath();
    // A file where the copies' folder should be: the folder cannot be made.
    writeFile(backup.restoreCopyFolder(), "x");
    // Taken after the blocking file is in place, so the later comparison shows only what the
    // restore itself adds or leaves.
    const QStringList filesBefore = QDir(dataFolder).entryList(QDir::Files);
    const QString before = databaseSnapshot();
    try {
        backup.restoreFromFile(saved);
        ADD_FAILURE() << "restored";
    } catch (const UserError& e) {
        // The message has two parts, what was given up and then the cause. Only the start is
        // compared, because the folder's path follows.
        EXPECT_TRUE(e.message().startsWith("Restauration abandonnée : la base actuelle n'a pas pu être copiée "
                                           "avant d'être remplacée.\nImpossible de créer le dossier"))
            << e.message().toStdString();
    }
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_TRUE(fx.db.getProductByCode("P600").has_value());
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files), filesBefore) << "the staged file is gone";
}

TEST_F(BackupServiceTest, AnAgentCannotRestore)
{
    SKIP_ON_SERVER();
    const QString saved = backup.backupToDirectory(outside("sauvegardes"));
    fx.addProduct("P600", "APRES LA SAUVEGARDE");
    signInAs("agent");
    // Signs out whoever is signed in at the end, the administrator of the last part too, since the
    // service outlives the test.
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    const QString before = databaseSnapshot();
    try {
        backup.restoreFromFile(saved);
        ADD_FAILURE() << "restored by an agent";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "Réservé aux administrateurs.");
    }
    EXPECT_EQ(databaseSnapshot(), before);

    // The same file is accepted now, so it was the role and not the file that was refused.
    signInAs("admin");
    backup.restoreFromFile(saved);
    EXPECT_EQ(fx.db.getProducts().size(), 3);
}

TEST_F(BackupServiceTest, RestoringAnOlderBackupUpgradesIt)
{
    SKIP_ON_SERVER();
    // A version-3 file: no warehouses, stock or orders yet.
    const QString old = backup.backupToDirectory(outside("anciennes"));
    {
        // Opened for writing in its own block, so the file is closed before it is restored. The
        // version number set last makes the program take it for an old file and upgrade it.
        SqliteDb file(old);
        file.exec("DROP TABLE customers; DROP TABLE warehouses; DROP TABLE warehouse_stock; "
                  "DROP TABLE product_batches; DROP TABLE purchase_order_lines; DROP TABLE purchase_orders; "
                  "DROP TABLE sales_order_lines; DROP TABLE sales_orders; DROP TABLE stock_transfers; "
                  "ALTER TABLE stock_movements DROP COLUMN warehouse_id; "
                  "ALTER TABLE stock_movements DROP COLUMN lot_number; DROP TABLE stock_movement_lots; "
                  "PRAGMA user_version = 3;");
    }
    backup.restoreFromFile(old);

    EXPECT_EQ(fx.db.database().userVersion(), DatabaseHelper::schemaVersion);
    const std::optional<Warehouse> principal = fx.db.getDefaultWarehouse();
    ASSERT_TRUE(principal.has_value());
    EXPECT_EQ(principal->code, "PRINCIPAL");
    // The stock of each product now sits in the default warehouse.
    EXPECT_EQ(fx.db.getWarehouseStock(*principal->id, fx.productIds.value("P001")), 50);
    // The stock table was dropped from the file, so 50 and 5 can only come from the quantities
    // kept with the products.
    EXPECT_EQ(fx.db.getWarehouseStock(*principal->id, fx.productIds.value("P002")), 5);
}

// Files that pass every integrity check but would make each stock entry
// fail once installed: refused with the object named, the live data kept.
// A search index that disagrees with the products is drawn again instead.
TEST_F(BackupServiceTest, RestoreRefusesFilesThatWouldCrippleTheProgram)
{
    SKIP_ON_SERVER();
    const QString good = backup.backupToDirectory(outside("sauvegardes"));
    const QString notTavlo = "Ce fichier n'est pas une sauvegarde TAVLO.\n";
    // Builds the statements that edit the stored CREATE text of a table directly, leaving its rows
    // alone. SQLite allows this only while writable_schema is on. Quotes in the new text are
    // doubled because it goes into an SQL string: 'entry' becomes ''entry''. When the text to
    // replace is not found, replace() changes nothing and raises no error, so it has to match the
    // schema exactly.
    auto rewrite = [](const QString& name, const QString& from, const QString& to) {
        QString to2 = to;
        return QStringList { "PRAGMA writable_schema = ON",
            QString("UPDATE sqlite_master SET sql = replace(sql, '%1', '%2') WHERE name = '%3'")
                .arg(from, to2.replace("'", "''"), name),
            "PRAGMA writable_schema = OFF" };
    };
    struct Case {
        const char* name;
        QStringList sql;
        const char* why; // empty: the file is taken
    };
    // A file can agree with its own rules and still stop the program. With quantity <= 50, P001 at
    // 50 passes, but the entry of 5 made below would bring it to 55 and fail.
    const Case cases[] = {
        { "search table dropped", { "DROP TABLE product_search" }, "(table manquante : product_search)" },
        { "search trigger dropped", { "DROP TRIGGER product_search_update" },
            "(déclencheur manquant : product_search_update)" },
        { "extra NOT NULL column",
            rewrite("stock_movements", "lot_number TEXT", "lot_number TEXT, signature TEXT NOT NULL"),
            "(colonne inconnue : stock_movements.signature)" },
        { "CHECK added",
            rewrite("stock_movements", "REFERENCES users(id)", "REFERENCES users(id), CHECK (type <> 'entry')"),
            "(élément modifié : table « stock_movements »)" },
        { "column made stricter",
            rewrite("products", "quantity INTEGER NOT NULL DEFAULT 0",
                "quantity INTEGER NOT NULL DEFAULT 0 CHECK (quantity <= 50)"),
            "(colonne modifiée : products.quantity)" },
        { "index made UNIQUE",
            { "DROP INDEX idx_movements_product",
                "CREATE UNIQUE INDEX idx_movements_product ON stock_movements(product_id)" },
            "(élément modifié : index « idx_movements_product »)" },
        { "index on an expression",
            { "DROP INDEX idx_movements_date", "CREATE INDEX idx_movements_date ON stock_movements(json(notes))" },
            "(élément modifié : index « idx_movements_date »)" },
        { "list index made UNIQUE",
            { "DROP INDEX idx_products_name", "CREATE UNIQUE INDEX idx_products_name ON products(name)" },
            "(élément modifié : index « idx_products_name »)" },
        { "program index missing", { "DROP INDEX idx_products_code" }, "" }, // made again
        { "search index emptied", { "INSERT INTO product_search(product_search) VALUES('delete-all')" }, "" },
    };
    // The restores, the stock entry and the new product of all rounds are done as administrator.
    signInAs("admin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = outside(QString(c.name).replace(' ', '_') + ".db");
        ASSERT_TRUE(QFile::copy(good, path));
        {
            SqliteDb file(path);
            for (const QString& sql : c.sql)
                file.exec(sql);
        }
        {
            // Opened afresh, so the edited schema is the one read. The integrity check has to
            // pass, or the file would be refused for damage and not for what the case is about.
            SqliteDb file(path, SqliteDb::Mode::ReadOnly);
            ASSERT_EQ(file.scalar("PRAGMA integrity_check").toString(), "ok");
        }
        const QString before = databaseSnapshot();
        try {
            backup.restoreFromFile(path);
            // Reached when the file was taken, which is right only for a case without a reason;
            // for the others this fails.
            EXPECT_STREQ(c.why, "") << "restored";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), notTavlo + c.why);
            EXPECT_EQ(databaseSnapshot(), before);
        }
        // The program goes on: a stock entry, a new product, a search.
        const qint64 p001 = fx.db.getProductByCode("P001")->id.value();
        StockService::instance().addEntry(p001, 5, QString("Réception"), QString("BL-1"));
        // 50 from the backup plus 5, in each round, because the good file is put back at the end
        // of it.
        EXPECT_EQ(fx.db.getProductByCode("P001")->quantity, 55);
        CatalogueService::instance().createProduct(Product { .code = "N1", .name = "NOUVEAU" });
        ProductSearch search(fx.db.database());
        search.start("cahier");
        search.finish();
        // In the round with the emptied index, this finds the product only if the index was filled
        // again.
        EXPECT_EQ(search.ids(), QList<qint64> { p001 });
        // Also covers the round whose file lacked this index: it is there again, and once.
        EXPECT_EQ(
            fx.db.database().scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_products_code'").toInt(), 1);
        // Takes back the entry and the product N1, which the next round creates again under the
        // same code.
        backup.restoreFromFile(good);
    }
    AuthService::instance().logout();
}

// A backup killed before it finished leaves its .part: the next backup into
// that folder removes it, and nothing else.
TEST_F(BackupServiceTest, APartLeftByACutShortBackupIsRemovedByTheNextOne)
{
    SKIP_ON_SERVER();
    const QString folder = outside("sauvegardes/TAVLO_Backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The real clock, not the fake one: what counts is the modification time on disk against the
    // start of this program.
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    auto make = [&](const QString& name, const QDateTime& modified) {
        writeFile(folder + "/" + name, QByteArray(4096, 'p'));
        // The time is set after the writing, which would otherwise make the file new again; Qt
        // needs the file open for it.
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // The unfinished copy and the journal SQLite may leave beside it.
    const QStringList stale
        = { "tavlo_backup_20250101_120000.db.part", "tavlo_backup_20250101_120000.db.part-journal" };
    const QStringList kept = {
        "tavlo_backup_20250102_120000.db", // a finished backup
        "tavlo_backup_brouillon.db.part", // not a name of ours
        "notes.db.part",
        "tavlo_backup_20250101_120000.db.part.txt",
    };
    for (const QString& name : stale + kept)
        make(name, yesterday);
    // Being written by a backup of this program: newer than its start.
    make("tavlo_backup_20250103_120000.db.part", QDateTime::currentDateTime());

    const QString copy = backup.backupToDirectory(outside("sauvegardes"));

    // What stays is the four other files, the copy still being written and the new backup. The
    // folder is listed by name, so the expected list is sorted as well.
    QStringList expected = kept;
    expected << "tavlo_backup_20250103_120000.db.part" << QFileInfo(copy).fileName();
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

// An upload killed after its snapshot was made leaves a whole copy of the
// database in the temporary folder: the next upload's snapshot removes it.
TEST_F(BackupServiceTest, ASnapshotLeftByACutShortUploadIsRemovedByTheNextOne)
{
    SKIP_ON_SERVER();
    const QString folder = AppPaths::tempDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    // The prefix followed by digits, as a finished snapshot or as a partial one.
    const QStringList stale = { "tavlo_upload_1700000000000.db", "tavlo_upload_1700000000001.db.part" };
    // Just as old, but one has another prefix and the other has a word where the digits should be.
    const QStringList kept = { "tavlo_restore_tavlo_backup_20250101_120000.db", "tavlo_upload_notes.db" };
    for (const QString& name : stale + kept) {
        writeFile(folder + "/" + name, QByteArray(4096, 'p'));
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(yesterday, QFileDevice::FileModificationTime));
    }

    // Clearing the old snapshots is part of making a new one; no other call is needed.
    const QString snapshot = backup.uploadSnapshot();
    EXPECT_EQ(BackupCheck::problem(snapshot), std::nullopt);

    QStringList expected = kept;
    // The new snapshot lies in the same folder and must not be swept away with the old ones.
    expected << QFileInfo(snapshot).fileName();
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

// A backup onto a drive with no room left says so and leaves nothing there.
TEST_F(BackupServiceTest, ABackupOntoAFullDriveFailsAndLeavesNothing)
{
    SKIP_ON_SERVER();
    TinyDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk is not permitted here";
    // A database larger than the whole drive.
    fx.db.transaction([&] {
        // The names alone come to more than 80,000 characters, 400 times at least 201.
        for (int i = 0; i < 400; ++i)
            fx.addProduct(QStringLiteral("P%1").arg(i), QString(200, QLatin1Char('N')) + QString::number(i), 1);
    });
    // Made beforehand, so that its contents can be listed and the failure comes from writing the
    // copy, not from creating the folder.
    ASSERT_TRUE(QDir().mkpath(disk.filePath("TAVLO_Backups")));
    const auto before = folderContents(disk.filePath("TAVLO_Backups"));
    try {
        backup.backupToDirectory(disk.path());
        ADD_FAILURE() << "the backup succeeded";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Le disque est plein"))) << e.message().toStdString();
    }
    // The partial copy was removed, which also gives the drive its room back.
    EXPECT_EQ(folderContents(disk.filePath("TAVLO_Backups")), before);
}

}
