#pragma once

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdio>

#include "database/database_helper.h"
#include "database/sqlite_db.h"
#include "models/date_time.h"
#include "platform/app_paths.h"

// Fills the current database with a large, plausible data set for the
// benchmarks: products (a tenth of them at or below their minimum, a
// twentieth out of stock), their stock in the default warehouse and a second
// one, movements spread over the past year, lots, orders and customers.
// Everything goes in one transaction of a few bound statements that SQLite
// expands itself, so a million movements take seconds, not minutes. Header-only so that any
// benchmark program can use it.
namespace LargeData {

struct Size {
    int products = 100000;
    int movements = 1000000;
    int lots = 20000;
    int orders = 2000;
    int customers = 5000;
};

// Each product's stock split between the two warehouses: three quarters in
// the main one, the rest in the second (the rows sum to the product's total).
inline void splitStock(Connection& db, qint64 mainId, qint64 secondId)
{
    db.execute(QStringLiteral("INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) "
                              "SELECT ?, id, quantity - quantity / 4 FROM products WHERE quantity > 0"),
        { mainId });
    db.execute(QStringLiteral("INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) "
                              "SELECT ?, id, quantity / 4 FROM products WHERE quantity / 4 > 0"),
        { secondId });
}

inline void populate(DatabaseHelper& helper, const Size& size = {})
{
    // The helper creates the schema; the rows then go through a connection of
    // our own without a journal (a scratch file needs no crash safety), which
    // keeps a multi-gigabyte WAL out of the way. The helper reopens it after.
    helper.database();
    const qint64 mainId = helper.getDefaultWarehouse().value().id.value();
    const QString path = helper.getDatabasePath();
    helper.closeDatabase();
    SqliteDb db(path);
    db.scalar(QStringLiteral("PRAGMA journal_mode=OFF"));
    db.exec(QStringLiteral("PRAGMA synchronous=OFF; PRAGMA cache_size=-262144"));
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    const QString stamp = DateTimeText::format(start);
    // Rows are made by SQLite itself from a counter, which is far faster than
    // a million round trips; random() is seeded per connection, so figures
    // vary slightly between runs but the shape does not.
    const QString counter
        = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) ");

    db.transaction([&] {
        const qint64 secondId = db.insert(QStringLiteral("warehouses"),
            Warehouse { .code = QStringLiteral("ANNEXE"), .name = QStringLiteral("DEPOT ANNEXE"), .createdAt = start }
                .toMap());

        // A tenth at their minimum (3 <= 5), a twentieth out of stock.
        db.execute(counter
                + QStringLiteral(
                    "INSERT INTO products (code, name, category_id, supplier_id, unit, purchase_price, sale_price, "
                    "quantity, "
                    "min_stock, location, created_at, updated_at) "
                    "SELECT printf('P%06d', x), 'PRODUIT ' || (abs(random()) % 1000) || ' ' || x, 1, 1, 'UN', "
                    "0.5 + (abs(random()) % 10000) / 100.0, 0, "
                    "CASE WHEN x % 20 = 0 THEN 0 WHEN x % 10 = 0 THEN 3 ELSE 10 + abs(random()) % 500 END, "
                    "5, 'R' || (x % 50), ?, ? FROM n"),
            { size.products, stamp, stamp });
        db.execute(QStringLiteral("UPDATE products SET sale_price = round(purchase_price * 1.4, 2)"));
        splitStock(db, mainId, secondId);

        // Movements spread evenly over the past year, in time order.
        db.execute(counter
                + QStringLiteral(
                    "INSERT INTO stock_movements (product_id, type, quantity, quantity_before, quantity_after, "
                    "reference, "
                    "agent_id, agent_name, created_at, warehouse_id) "
                    "SELECT 1 + abs(random()) % ?, "
                    "CASE abs(random()) % 6 WHEN 0 THEN 'entry' WHEN 1 THEN 'exit' WHEN 2 THEN 'adjustment' "
                    "WHEN 3 THEN 'transfer' WHEN 4 THEN 'returnIn' ELSE 'returnOut' END, "
                    "q, b, b + q, 'BL-' || x, 1, 'AGENT UN', "
                    "strftime('%Y-%m-%dT%H:%M:%f', ?, '+' || (x * 31536 / ?) || ' seconds'), ? "
                    "FROM (SELECT x, 1 + abs(random()) % 50 AS q, abs(random()) % 500 AS b FROM n)"),
            { size.movements, size.products, stamp, qlonglong(size.movements / 1000 + 1), mainId });

        // Lots: one in seven without expiry, the others within the coming months.
        db.execute(counter
                + QStringLiteral("INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, "
                                 "quantity, created_at) "
                                 "SELECT 1 + abs(random()) % ?, ?, 'LOT' || x, "
                                 "CASE WHEN x % 7 = 0 THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%f', ?, '+' || (300 + "
                                 "abs(random()) % 200) || ' days') END, "
                                 "abs(random()) % 100, ? FROM n"),
            { size.lots, size.products, mainId, stamp, stamp });

        db.execute(counter
                + QStringLiteral("INSERT INTO customers (code, name, created_at) SELECT printf('CLI-%04d', x), 'CLIENT "
                                 "' || x, ? FROM n"),
            { size.customers, stamp });

        const QString status
            = QStringLiteral("CASE abs(random()) % 5 WHEN 0 THEN 'draft' WHEN 1 THEN 'confirmed' WHEN 2 THEN 'partial' "
                             "WHEN 3 THEN 'completed' ELSE 'cancelled' END");
        db.execute(counter
                + QStringLiteral(
                    "INSERT INTO purchase_orders (number, supplier_id, status, agent_name, order_date, created_at) "
                    "SELECT 'PO-X-' || x, 1, ")
                + status + QStringLiteral(", 'ADMIN', ?, ? FROM n"),
            { size.orders, stamp, stamp });
        db.execute(counter
                + QStringLiteral(
                    "INSERT INTO sales_orders (number, customer_id, status, agent_name, order_date, created_at) "
                    "SELECT 'SO-X-' || x, 1 + abs(random()) % ?, ")
                + status + QStringLiteral(", 'ADMIN', ?, ? FROM n"),
            { size.orders, size.customers, stamp, stamp });
    });
}

// The same data set on the server store (DatabaseHelper::useServer already
// called), made by the server itself from generate_series: the schema and
// the list indexes come from the helper, the rows from a few statements.
// Names are plain ASCII, so their sort key is their lower case, written here
// as the program would.
inline void populateServer(DatabaseHelper& helper, const Size& size = {})
{
    Connection& db = helper.database();
    const qint64 mainId = helper.getDefaultWarehouse().value().id.value();
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    const QString stamp = DateTimeText::format(start);
    const QString status = QStringLiteral("(ARRAY['draft','confirmed','partial','completed','cancelled'])"
                                          "[1 + floor(random() * 5)::int]");
    db.transaction([&] {
        // A million rows at once outlast the program's statement timeout.
        db.exec(QStringLiteral("SET LOCAL statement_timeout = 0"));
        const qint64 secondId = db.insert(QStringLiteral("warehouses"),
            Warehouse { .code = QStringLiteral("ANNEXE"), .name = QStringLiteral("DEPOT ANNEXE"), .createdAt = start }
                .toMap());
        db.execute(
            QStringLiteral(
                "INSERT INTO products (code, name, sort_key, category_id, supplier_id, unit, purchase_price, "
                "sale_price, quantity, min_stock, location, created_at, updated_at) "
                "SELECT 'P' || lpad(x::text, greatest(6, length(x::text)), '0'), n, lower(n), 1, 1, 'UN', p, round((p "
                "* 1.4)::numeric, 2), "
                "CASE WHEN x % 20 = 0 THEN 0 WHEN x % 10 = 0 THEN 3 ELSE 10 + floor(random() * 500)::bigint END, "
                "5, 'R' || (x % 50), ?, ? FROM (SELECT x, 'PRODUIT ' || floor(random() * 1000)::int || ' ' || x AS n, "
                "0.5 + floor(random() * 10000) / 100.0 AS p FROM generate_series(1, ?) x) g"),
            { stamp, stamp, size.products });
        splitStock(db, mainId, secondId);
        db.execute(
            QStringLiteral(
                "INSERT INTO stock_movements (product_id, type, quantity, quantity_before, quantity_after, "
                "reference, agent_id, agent_name, created_at, warehouse_id) "
                "SELECT 1 + floor(random() * ?)::bigint, "
                "(ARRAY['entry','exit','adjustment','transfer','returnIn','returnOut'])[1 + floor(random() * 6)::int], "
                "q, b, b + q, 'BL-' || x, 1, 'AGENT UN', "
                "to_char(CAST(? AS timestamp) + (x * 31536 / ?) * interval '1 second', "
                "'YYYY-MM-DD\"T\"HH24:MI:SS.MS'), ? "
                "FROM (SELECT x, 1 + floor(random() * 50)::bigint AS q, floor(random() * 500)::bigint AS b "
                "FROM generate_series(1, ?) x) g"),
            { size.products, stamp, qlonglong(size.movements / 1000 + 1), mainId, size.movements });
        db.execute(
            QStringLiteral(
                "INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, quantity, "
                "created_at) SELECT 1 + floor(random() * ?)::bigint, ?, 'LOT' || x, "
                "CASE WHEN x % 7 = 0 THEN NULL ELSE to_char(CAST(? AS timestamp) + (300 + floor(random() * 200)) "
                "* interval '1 day', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS') END, floor(random() * 100)::bigint, ? "
                "FROM generate_series(1, ?) x"),
            { size.products, mainId, stamp, stamp, size.lots });
        db.execute(QStringLiteral("INSERT INTO customers (code, name, created_at) "
                                  "SELECT 'CLI-' || lpad(x::text, greatest(4, length(x::text)), '0'), 'CLIENT ' || x, "
                                  "? FROM generate_series(1, ?) x"),
            { stamp, size.customers });
        db.execute(QStringLiteral("INSERT INTO purchase_orders (number, supplier_id, status, agent_name, order_date, "
                                  "created_at) SELECT 'PO-X-' || x, 1, ")
                + status + QStringLiteral(", 'ADMIN', ?, ? FROM generate_series(1, ?) x"),
            { stamp, stamp, size.orders });
        db.execute(QStringLiteral("INSERT INTO sales_orders (number, customer_id, status, agent_name, order_date, "
                                  "created_at) SELECT 'SO-X-' || x, 1 + floor(random() * ?)::bigint, ")
                + status + QStringLiteral(", 'ADMIN', ?, ? FROM generate_series(1, ?) x"),
            { size.customers, stamp, stamp, size.orders });
    });
    // The planner's figures for the new rows, and the visibility map that
    // lets counts read indexes only.
    db.exec(QStringLiteral("VACUUM ANALYZE"));
}

// Where the generated bases are kept: $TAVLO_BENCH_DATA, by default
// /tmp/tavlo-bench (never the source tree).
inline QString dataRoot()
{
    const QString root = qEnvironmentVariable("TAVLO_BENCH_DATA");
    return root.isEmpty() ? QDir::tempPath() + QStringLiteral("/tavlo-bench") : root;
}

// Makes `dir` the data folder and opens its base, generating it first (with
// `size`, then its list indexes) unless an earlier run already did: the
// file "generated" beside it marks a finished base. Returns whether it was
// generated now.
inline bool openGenerated(const QString& dir, const Size& size)
{
    QDir().mkpath(dir);
    AppPaths::setSupportDirOverride(dir);
    DatabaseHelper& helper = DatabaseHelper::instance();
    const QString done = dir + QStringLiteral("/generated");
    const bool generate = !QFile::exists(done);
    if (generate) {
        QFile::remove(helper.getDatabasePath());
        QElapsedTimer timer;
        timer.start();
        populate(helper, size);
        std::fprintf(stderr, "%d products, %d movements generated in %.1f s\n", size.products, size.movements,
            timer.elapsed() / 1000.0);
        timer.restart();
        helper.database(); // builds the list indexes
        std::fprintf(stderr, "indexes built in %.1f s\n", timer.elapsed() / 1000.0);
        QFile(done).open(QIODevice::WriteOnly);
    }
    helper.database();
    return generate;
}

}
