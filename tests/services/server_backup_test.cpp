#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "database/backup_check.h"
#include "database/database_helper.h"
#include "database/pg_db.h"
#include "database/product_catalogue.h"
#include "database/sqlite_db.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

// Every row of every table of a base, each table's rows sorted, as one
// text per table: equal maps mean the two bases hold the same data. Only
// the tables both stores keep (the file's search index is derived).
QMap<QString, QStringList> rowsOf(Connection& db)
{
    static const QStringList tables = { "categories", "company_logo", "company_settings", "customers", "login_failures",
        "order_events", "password_changes_due", "product_batches", "products", "purchase_order_lines",
        "purchase_orders", "sales_order_lines", "sales_orders", "stock_movement_lots", "stock_movements",
        "stock_transfers", "suppliers", "users", "warehouse_stock", "warehouses" };
    QMap<QString, QStringList> out;
    for (const QString& table : tables) {
        QStringList columns = db.columnsOf(table);
        columns.sort();
        QStringList rows;
        // Names from the list above, never from input.
        db.forEach(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(", "), table), {}, [&](const Row& row) {
            QStringList cells;
            for (const auto& [key, value] : row.entries()) {
                QString text = value.isNull() ? QStringLiteral("NULL") : value.toString();
                if (value.typeId() == QMetaType::Double)
                    text = QString::number(value.toDouble(), 'g', 17);
                if (value.typeId() == QMetaType::QByteArray)
                    text = QString::fromLatin1(value.toByteArray().toHex());
                cells << key + '=' + text;
            }
            rows << cells.join(" | ");
        });
        rows.sort();
        out.insert(table, rows);
    }
    return out;
}

// "" when both bases hold the same rows, else the first difference.
std::string difference(const QMap<QString, QStringList>& a, const QMap<QString, QStringList>& b)
{
    for (auto it = a.begin(); it != a.end(); ++it) {
        const QStringList& other = b.value(it.key());
        for (qsizetype i = 0; i < qMax(it->size(), other.size()); ++i) {
            const QString left = i < it->size() ? it->at(i) : QStringLiteral("(none)");
            const QString right = i < other.size() ? other.at(i) : QStringLiteral("(none)");
            if (left != right)
                return QStringLiteral("%1 row %2:\n  %3\n  %4").arg(it.key()).arg(i).arg(left, right).toStdString();
        }
    }
    return {};
}

QMap<QString, QStringList> rowsOfFile(const QString& path)
{
    SqliteDb file(path, SqliteDb::Mode::ReadOnly);
    return rowsOf(file);
}

// A base with a bit of everything, and texts that a careless copy would
// damage (tabs, line breaks, backslashes, quotes, accents, NULLs).
void fillShop(DbFixture& fx, int extraProducts)
{
    Connection& db = fx.db.database();
    fx.addProduct("Q\\1", "CAFÉ \"MOULU\"\tSAC\nDE 1 KG \\ 'BIO'", 12, 3, 4.125, 7.3333333333333339);
    db.transaction([&] {
        for (int i = 0; i < extraProducts; ++i)
            fx.addProduct(QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("ARTICLE %1").arg(i),
                i % 17, i % 5, i * 0.01, i * 0.02);
    });
    db.execute("INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, quantity, created_at) "
               "VALUES (?, ?, 'L-1', '2026-02-01', 4, '2025-01-01T10:00:00.000')",
        { fx.productIds.value("P001"), fx.mainWarehouseId });
    db.execute("INSERT INTO stock_movements (product_id, type, quantity, quantity_before, quantity_after, notes, "
               "agent_name, warehouse_id, created_at) VALUES (?, 'entry', 5, 45, 50, NULL, 'AGENT UN', ?, "
               "'2025-01-02T11:00:00.000')",
        { fx.productIds.value("P001"), fx.mainWarehouseId });
    db.execute("INSERT INTO stock_movement_lots (movement_id, lot_id, quantity) VALUES (7, 3, 2)");
    db.execute("INSERT INTO customers (code, name, credit_limit, created_at) VALUES ('CLI-0001', 'ÉPICERIE', 1500.5, "
               "'2025-01-01T00:00:00.000')");
    db.execute("INSERT INTO login_failures (name_key, failures, last_failure) VALUES ('bob', 2, "
               "'2025-01-01T00:00:00.000')");
    db.execute("INSERT INTO password_changes_due (user_id) VALUES (?)", { fx.agentId });
    // The logo's bytes, with those a text copy would damage.
    fx.db.saveCompanyLogoRow({ { "image", QByteArray("\x89PNG\0\t\n\\\xFF\x00x", 11) }, { "image_type", "png" },
        { "file_name", "Logo été.png" }, { "updated_at", "2025-01-01T00:00:00.000" } });
}

class ServerBackupTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_ON_FILE(); }
    void TearDown() override
    {
        AuthService::instance().logout();
        DatabaseHelper::instance().closeDatabase();
        DatabaseHelper::instance().useServer(TestStore::serverConnection());
    }

    TempDataDir dir;
    QTemporaryDir elsewhere;
};

TEST_F(ServerBackupTest, ABackupOfTheServerIsACheckedTavloFileWithEveryRow)
{
    for (const int extra : { 0, 10000 }) {
        SCOPED_TRACE(extra);
        DbFixture fx;
        fillShop(fx, extra);
        const auto onServer = rowsOf(fx.db.database());

        const QString path = BackupService::instance().backupToDirectory(elsewhere.path());
        EXPECT_EQ(BackupCheck::problem(path), std::nullopt);
        EXPECT_EQ(difference(rowsOfFile(path), onServer), "");
        EXPECT_FALSE(QFile::exists(path + ".part"));

        // The same file restored into a new local base gives the same rows.
        fx.db.closeDatabase();
        fx.db.useLocalFile();
        BackupService::instance().restoreFromFile(path);
        EXPECT_EQ(difference(rowsOf(fx.db.database()), onServer), "");
        fx.db.closeDatabase();
        fx.db.useServer(TestStore::serverConnection());
    }
}

TEST_F(ServerBackupTest, AFileRestoredIntoTheServerReplacesEveryRowAndIdsCarryOn)
{
    DbFixture fx;
    fillShop(fx, 50);
    const QString path = BackupService::instance().backupToDirectory(elsewhere.path());
    // The file then goes its own way, as a local base would.
    {
        SqliteDb file(path);
        file.execute("DELETE FROM products WHERE code = 'G00003'");
        file.execute("UPDATE products SET name = 'RENOMMÉ', sale_price = 9.99 WHERE code = 'P002'");
        file.execute("INSERT INTO products (id, code, name, unit, quantity, min_stock, purchase_price, sale_price, "
                     "created_at, updated_at, sort_key) VALUES (5000, 'FILE', 'DU FICHIER', 'UN', 0, 0, 0, 0, "
                     "'2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000', 'du fichier')");
    }
    const auto onFile = rowsOfFile(path);

    // The server meanwhile holds other rows; the restore replaces them all.
    fx.addProduct("NEW", "AJOUTÉ APRÈS", 1);
    fx.addWarehouse("TEMP");
    signInAs("admin");
    const QString kept = BackupService::instance().restoreFromFile(path);
    EXPECT_FALSE(kept.isEmpty()); // the replaced rows were kept as a backup first
    EXPECT_EQ(BackupCheck::problem(kept), std::nullopt);
    EXPECT_TRUE(rowsOfFile(kept)["products"].filter("AJOUTÉ APRÈS").size() == 1);
    EXPECT_EQ(difference(rowsOf(fx.db.database()), onFile), "");

    // The id counters continue after the restored rows, and the lists'
    // count follows the restore and what comes after.
    EXPECT_GT(fx.addProduct("AFTER", "APRÈS RESTAURATION"), 5000);
    Connection& db = fx.db.database();
    EXPECT_EQ(ProductCatalogue(db).count(), db.scalar("SELECT COUNT(*) FROM products").toLongLong());
    EXPECT_EQ(ProductCatalogue(db).count(), onFile["products"].size() + 1);
}

TEST_F(ServerBackupTest, ARestoreThatFailsHalfwayLeavesTheServerAsItWas)
{
    DbFixture fx;
    fillShop(fx, 20);
    const QString path = BackupService::instance().backupToDirectory(elsewhere.path());
    fx.addProduct("NEW", "AJOUTÉ APRÈS", 1);
    signInAs("admin");
    const auto before = rowsOf(fx.db.database());

    // The file keeps a text where the server wants a number: the copy fails
    // after the first tables went in.
    {
        SqliteDb file(path);
        file.execute("UPDATE stock_movements SET quantity = 'beaucoup'");
    }
    EXPECT_THROW(BackupService::instance().restoreFromFile(path), std::exception);
    EXPECT_EQ(difference(rowsOf(fx.db.database()), before), "");
    // The server still works.
    EXPECT_GT(fx.addProduct("LATER", "PLUS TARD"), 0);
}

TEST_F(ServerBackupTest, AnEmptyServerTakesTheLocalBaseAndOnlyThen)
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    // This computer's base, as it was before the shop took a server.
    helper.closeDatabase();
    helper.useLocalFile();
    helper.database();
    helper.database().execute("INSERT INTO products (code, name, unit, quantity, min_stock, purchase_price, "
                              "sale_price, created_at, updated_at) VALUES ('LOC', 'DU POSTE', 'UN', 3, 0, 1, 2, "
                              "'2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000')");
    helper.closeDatabase(); // the next open gives the new product its sort key, as the server's will
    const auto local = rowsOf(helper.database());
    helper.closeDatabase();

    helper.useServer(TestStore::freshServerDatabase());
    BackupService& backup = BackupService::instance();
    ASSERT_TRUE(backup.canMoveLocalBaseToServer());
    backup.moveLocalBaseToServer();
    EXPECT_EQ(difference(rowsOf(helper.database()), local), "");
    EXPECT_TRUE(QFile::exists(helper.getDatabasePath())); // the local file stays

    // Once the server holds a base, it is never overwritten this way.
    EXPECT_FALSE(backup.canMoveLocalBaseToServer());
    EXPECT_THROW(backup.moveLocalBaseToServer(), UserError);
}

} // namespace
