/*
 * Builds the tables for customers, warehouses, lots, orders and transfers in three steps: create
 * what is missing, widen stock_movements, then seed a first warehouse. The order matters, because
 * the seed reads and writes a table made in the first step. The core schema must already be in
 * place, as these tables refer to products and suppliers and the second step alters
 * stock_movements.
 */
#include "database/enterprise_schema.h"

#include "database/connection.h"
#include "models/date_time.h"
#include "platform/clock.h"

void EnterpriseSchema::createTables(Connection& db)
{
    // Tables are listed so that each comes after those it references: warehouses before
    // warehouse_stock, purchase_orders before purchase_order_lines. A server refuses a foreign key
    // to a table that does not exist yet, so a new table must keep to this order. IF NOT EXISTS
    // leaves an existing table exactly as it is: a column added to this text reaches new databases
    // only, and older ones need an ALTER step like those below.
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  contact TEXT,
  phone TEXT,
  email TEXT,
  address TEXT,
  city TEXT,
  credit_limit REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS warehouses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  address TEXT,
  is_default INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS warehouse_stock (
  warehouse_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (warehouse_id, product_id),
  FOREIGN KEY (warehouse_id) REFERENCES warehouses(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
);
CREATE TABLE IF NOT EXISTS product_batches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  warehouse_id INTEGER,
  lot_number TEXT NOT NULL,
  expiry_date TEXT,
  quantity INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (warehouse_id) REFERENCES warehouses(id)
);
CREATE TABLE IF NOT EXISTS purchase_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  number TEXT NOT NULL UNIQUE,
  supplier_id INTEGER,
  status TEXT NOT NULL DEFAULT 'draft',
  notes TEXT,
  agent_id INTEGER,
  agent_name TEXT NOT NULL,
  order_date TEXT NOT NULL,
  expected_date TEXT,
  created_at TEXT NOT NULL,
  FOREIGN KEY (supplier_id) REFERENCES suppliers(id)
);
CREATE TABLE IF NOT EXISTS purchase_order_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity_ordered INTEGER NOT NULL,
  quantity_received INTEGER NOT NULL DEFAULT 0,
  unit_price REAL NOT NULL DEFAULT 0,
  FOREIGN KEY (order_id) REFERENCES purchase_orders(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
);
CREATE TABLE IF NOT EXISTS sales_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  number TEXT NOT NULL UNIQUE,
  customer_id INTEGER,
  status TEXT NOT NULL DEFAULT 'draft',
  notes TEXT,
  agent_id INTEGER,
  agent_name TEXT NOT NULL,
  order_date TEXT NOT NULL,
  created_at TEXT NOT NULL,
  FOREIGN KEY (customer_id) REFERENCES customers(id)
);
CREATE TABLE IF NOT EXISTS sales_order_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity_ordered INTEGER NOT NULL,
  quantity_shipped INTEGER NOT NULL DEFAULT 0,
  unit_price REAL NOT NULL DEFAULT 0,
  FOREIGN KEY (order_id) REFERENCES sales_orders(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
);
CREATE TABLE IF NOT EXISTS stock_transfers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  number TEXT NOT NULL UNIQUE,
  product_id INTEGER NOT NULL,
  from_warehouse_id INTEGER NOT NULL,
  to_warehouse_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  notes TEXT,
  agent_id INTEGER,
  agent_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (from_warehouse_id) REFERENCES warehouses(id),
  FOREIGN KEY (to_warehouse_id) REFERENCES warehouses(id)
);
)")));

    // The columns may already be there (a second run, or a file that has
    // them): the file's error is expected and ignored; the server adds
    // them only when missing (an error there would end the transaction).
    for (const auto* sql : { "ALTER TABLE stock_movements ADD COLUMN warehouse_id INTEGER",
             "ALTER TABLE stock_movements ADD COLUMN lot_number TEXT" }) {
        // The server text goes through schemaText, which the file branch does without, and no
        // error is caught here: a failure reaches the caller.
        if (db.isServer()) {
            db.exec(db.schemaText(QString::fromLatin1(sql)));
            continue;
        }
        // The try surrounds one statement, not the loop: in a file that has warehouse_id but not
        // lot_number, the first ALTER fails and the second still runs.
        try {
            db.exec(QString::fromLatin1(sql));
        } catch (const DatabaseError&) {
        }
    }

    const QString now = DateTimeText::format(Clock::currentDateTime());
    // Any warehouse at all, even an inactive one or one with another code, stops the insert.
    // Without this test a second run would break the UNIQUE rule on code, and a base whose first
    // warehouse was renamed would gain a second default one.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM warehouses")).toLongLong() == 0) {
        db.execute(QStringLiteral("INSERT INTO warehouses (code, name, is_default, active, created_at) "
                                  "VALUES (?, ?, 1, 1, ?)"),
            { QStringLiteral("PRINCIPAL"), QStringLiteral("ENTREPÔT PRINCIPAL"), now });
    }
}
