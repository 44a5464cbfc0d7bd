/*
 * Checks how stored rows become records and go back to rows. Fixture functions supply valid rows,
 * with and without alter one column of a copy, and fromMap must then either fall back on a default
 * or throw. The toMap tests look at column order, NULL ids and stored values, and the round-trip
 * test joins both directions. New records and expiry checks take the time from a FakeClock, which
 * has to be in place before they run. The last tests cover copies, enumeration names and the Row
 * container itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/app_user.h"
#include "models/category.h"
#include "models/customer.h"
#include "platform/errors.h"
#include "models/order.h"
#include "models/product.h"
#include "models/product_batch.h"
#include "models/stock_movement.h"
#include "models/supplier.h"
#include "models/warehouse.h"
#include "support/test_support.h"

namespace {

const QString kWhen = QStringLiteral("2026-03-01T14:05:09.123");
// The same moment as kWhen, to the millisecond. The two must change together, since tests set the
// clock to this value and expect the other as the stored text.
const QDateTime kWhenValue(QDate(2026, 3, 1), QTime(14, 5, 9, 123));

// Complete stored rows, as a SELECT * gives them; cases below change one
// column at a time.
Row userRow()
{
    return { { "id", 1 }, { "username", "zoe" }, { "full_name", "ZOE" }, { "password_hash", "h" }, { "salt", "s" },
        { "role", "admin" }, { "active", 1 }, { "created_at", kWhen } };
}
Row warehouseRow()
{
    return { { "id", 1 }, { "code", "PRINCIPAL" }, { "name", "ENTREPÔT PRINCIPAL" }, { "address", QVariant() },
        { "is_default", 1 }, { "active", 1 }, { "created_at", kWhen } };
}
Row productRow()
{
    // There is no barcode here although toMap writes that column; the round-trip test goes through
    // the keys of this row, so the extra column does not disturb it.
    return { { "id", 7 }, { "code", "P001" }, { "name", "CAHIER" }, { "category_id", 1 }, { "supplier_id", QVariant() },
        { "unit", "UN" }, { "purchase_price", 2.5 }, { "sale_price", 4.0 }, { "quantity", 50 }, { "min_stock", 10 },
        { "location", "A1" }, { "description", QVariant() }, { "created_at", kWhen }, { "updated_at", kWhen } };
}
Row movementRow()
{
    // The quantities agree with each other: 10 before plus 4 returned gives 14 after. The
    // warehouse columns follow created_at here, while toMap puts them before it.
    return { { "id", 3 }, { "product_id", 7 }, { "type", "returnIn" }, { "quantity", 4 }, { "quantity_before", 10 },
        { "quantity_after", 14 }, { "reference", "R1" }, { "notes", QVariant() }, { "agent_id", 2 },
        { "agent_name", "ALAIN" }, { "created_at", kWhen }, { "warehouse_id", 1 }, { "lot_number", QVariant() } };
}
Row batchRow()
{
    // The last two columns come from a join with the products and have no place in what toMap
    // writes.
    return { { "id", 1 }, { "product_id", 7 }, { "warehouse_id", QVariant() }, { "lot_number", "L1" },
        { "expiry_date", "2026-06-30T00:00:00.000" }, { "quantity", 12 }, { "created_at", kWhen },
        { "product_code", "P001" }, { "product_name", "CAHIER" } };
}
Row purchaseOrderRow()
{
    return { { "id", 1 }, { "number", "PO-202603-0001" }, { "supplier_id", 2 }, { "status", "partial" },
        { "notes", QVariant() }, { "agent_id", QVariant() }, { "agent_name", "ZOE" }, { "order_date", kWhen },
        { "expected_date", QVariant() }, { "created_at", kWhen }, { "supplier_name", "FOURNISSEUR DEMO" } };
}
Row lineRow()
{
    return { { "id", 1 }, { "order_id", 1 }, { "product_id", 7 }, { "quantity_ordered", 10 },
        { "quantity_received", 4 }, { "unit_price", 2.5 }, { "product_code", "P001" }, { "product_name", "CAHIER" } };
}

// The row is taken by value, so the change stays in the copy and calls can be nested to alter
// several columns.
Row with(Row row, const QString& key, const QVariant& value)
{
    row.insert(key, value);
    return row;
}
// A missing column is a different case from one holding NULL, which is made by passing an empty
// QVariant to the function above.
Row without(Row row, const QString& key)
{
    row.remove(key);
    return row;
}

TEST(RecordFromMap, DefaultsForNullAndOddStoredValues)
{
    // A NULL flag reads as active, but a stored 2 does not count as true.
    EXPECT_TRUE(AppUser::fromMap(with(userRow(), "active", QVariant())).active);
    EXPECT_FALSE(AppUser::fromMap(with(userRow(), "active", 0)).active);
    EXPECT_FALSE(AppUser::fromMap(with(userRow(), "active", 2)).active);

    // The defaults for NULL differ by flag: a warehouse is then not the default one, yet it is
    // active.
    EXPECT_FALSE(Warehouse::fromMap(with(warehouseRow(), "is_default", QVariant())).isDefault);
    EXPECT_TRUE(Warehouse::fromMap(with(warehouseRow(), "active", QVariant())).active);
    EXPECT_FALSE(Warehouse::fromMap(with(warehouseRow(), "active", 0)).active);

    // Three columns are altered at once. An integer in a price column is widened to 5.0, which is
    // looser than the treatment of text: "4,00" in sale_price is refused in the next test.
    const Product p = Product::fromMap(
        with(with(with(productRow(), "unit", QVariant()), "purchase_price", 5), "quantity", QVariant()));
    EXPECT_EQ(p.unit, "UN");
    EXPECT_DOUBLE_EQ(p.purchasePrice, 5.0);
    EXPECT_EQ(p.quantity, 0);
    EXPECT_DOUBLE_EQ(Product::fromMap(with(productRow(), "sale_price", QVariant())).salePrice, 0.0);

    // An unknown movement type falls back to adjustment, whereas an unknown role or order status
    // makes fromMap throw.
    const StockMovement m
        = StockMovement::fromMap(with(with(movementRow(), "type", "inventory"), "agent_name", QVariant()));
    EXPECT_EQ(m.type, MovementType::adjustment);
    EXPECT_EQ(m.agentName, "INCONNU");
    // A file from before the warehouse columns existed.
    const StockMovement old = StockMovement::fromMap(without(without(movementRow(), "warehouse_id"), "lot_number"));
    EXPECT_FALSE(old.warehouseId.has_value());

    // An optional date that cannot be read is treated like NULL and gives no date. Required dates
    // such as created_at and order_date throw instead.
    EXPECT_FALSE(ProductBatch::fromMap(with(batchRow(), "expiry_date", "bientôt")).expiryDate.has_value());
    EXPECT_FALSE(ProductBatch::fromMap(with(batchRow(), "expiry_date", QVariant())).expiryDate.has_value());
    EXPECT_FALSE(PurchaseOrder::fromMap(with(purchaseOrderRow(), "expected_date", "n/a")).expectedDate.has_value());
    EXPECT_EQ(PurchaseOrder::fromMap(with(purchaseOrderRow(), "agent_name", QVariant())).agentName, "INCONNU");

    EXPECT_EQ(PurchaseOrderLine::fromMap(with(lineRow(), "quantity_received", QVariant())).quantityReceived, 0);
    // This row has no id, contact or city column at all, so a customer can be read without them.
    EXPECT_DOUBLE_EQ(Customer::fromMap(Row { { "code", "CLI-0001" }, { "name", "A" }, { "credit_limit", QVariant() },
                                           { "created_at", kWhen } })
                         .creditLimit,
        0.0);
}

TEST(RecordFromMap, RefusesRowsThatCannotBeRecords)
{
    // Each call is wrapped in a lambda so that it throws inside EXPECT_THROW in the loop and not
    // while the table is being built. The cases cover gaps as well as wrong kinds: the text "50"
    // is not converted to a quantity, nor the number 1001 to a code. Names must match exactly, so
    // "Admin" is not the role admin.
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "role not a UserRole", [] { AppUser::fromMap(with(userRow(), "role", "Admin")); } },
        { "username missing", [] { AppUser::fromMap(without(userRow(), "username")); } },
        { "username NULL", [] { AppUser::fromMap(with(userRow(), "username", QVariant())); } },
        { "created_at unreadable", [] { AppUser::fromMap(with(userRow(), "created_at", "01/03/2026")); } },
        { "created_at NULL", [] { Warehouse::fromMap(with(warehouseRow(), "created_at", QVariant())); } },
        { "code stored as a number", [] { Product::fromMap(with(productRow(), "code", 1001)); } },
        { "quantity stored as text", [] { Product::fromMap(with(productRow(), "quantity", "50")); } },
        { "price stored as text", [] { Product::fromMap(with(productRow(), "sale_price", "4,00")); } },
        { "updated_at missing", [] { Product::fromMap(without(productRow(), "updated_at")); } },
        { "movement quantity NULL", [] { StockMovement::fromMap(with(movementRow(), "quantity_after", QVariant())); } },
        { "status not an OrderStatus", [] { PurchaseOrder::fromMap(with(purchaseOrderRow(), "status", "open")); } },
        { "order_date unreadable", [] { PurchaseOrder::fromMap(with(purchaseOrderRow(), "order_date", "hier")); } },
        { "line join column of another kind", [] { PurchaseOrderLine::fromMap(with(lineRow(), "product_code", 5)); } },
        { "line quantity_ordered missing", [] { SalesOrderLine::fromMap(without(lineRow(), "quantity_ordered")); } },
        { "stock view without product_id",
            [] {
                // The quantity alone is of no use here: a stock row must say which product it
                // counts.
                WarehouseStock::fromMap(Row { { "warehouse_id", 1 }, { "quantity", 3 } });
            } },
    };
    for (const auto& [name, run] : cases) {
        // The same call is run once for each expected type. Both checks hold when FormatError
        // derives from DatabaseError; if that link were cut, the second would fail and handlers
        // for DatabaseError would miss unreadable rows.
        EXPECT_THROW(run(), FormatError) << name;
        // Screens catch database failures as DatabaseError.
        EXPECT_THROW(run(), DatabaseError) << name;
    }
}

TEST(RecordToMap, WritesColumnsInTableOrderWithNullIdForNewRecords)
{
    // Has to come before the table, because the records are built and turned into rows in its
    // initialisers. Otherwise created_at would not be the fixed moment compared below.
    FakeClock clock(kWhenValue);
    // The keys are compared as ordered lists, so adding, dropping or moving a column in a toMap
    // calls for the same change here.
    const std::pair<Row, QStringList> cases[] = {
        { AppUser {}.toMap(),
            { "id", "username", "full_name", "password_hash", "salt", "role", "active", "created_at" } },
        { Category {}.toMap(), { "id", "name", "description", "created_at" } },
        { Supplier {}.toMap(), { "id", "name", "contact", "phone", "email", "address", "created_at" } },
        { Customer {}.toMap(),
            { "id", "code", "name", "contact", "phone", "email", "address", "city", "credit_limit", "created_at" } },
        { Product {}.toMap(),
            { "id", "code", "name", "category_id", "supplier_id", "unit", "purchase_price", "sale_price", "quantity",
                "min_stock", "location", "description", "created_at", "updated_at", "barcode" } },
        { ProductBatch {}.toMap(),
            { "id", "product_id", "warehouse_id", "lot_number", "expiry_date", "quantity", "created_at" } },
        { StockMovement {}.toMap(),
            { "id", "product_id", "type", "quantity", "quantity_before", "quantity_after", "reference", "notes",
                "agent_id", "agent_name", "warehouse_id", "lot_number", "created_at" } },
        { Warehouse {}.toMap(), { "id", "code", "name", "address", "is_default", "active", "created_at" } },
        { PurchaseOrder {}.toMap(),
            { "id", "number", "supplier_id", "status", "notes", "agent_id", "agent_name", "order_date", "expected_date",
                "created_at" } },
        { PurchaseOrderLine {}.toMap(),
            { "id", "order_id", "product_id", "quantity_ordered", "quantity_received", "unit_price" } },
        { SalesOrder {}.toMap(),
            { "id", "number", "customer_id", "status", "notes", "agent_id", "agent_name", "order_date",
                "created_at" } },
        { SalesOrderLine {}.toMap(),
            { "id", "order_id", "product_id", "quantity_ordered", "quantity_shipped", "unit_price" } },
    };
    for (const auto& [map, keys] : cases) {
        EXPECT_EQ(map.keys(), keys);
        // Asking for both tells an id column that holds NULL from one that was left out.
        EXPECT_TRUE(map.contains("id") && map.isNull("id")) << keys.join(',').toStdString();
        // Order lines have no created_at column, so the stamp is checked just for the records that
        // carry one.
        if (map.contains("created_at")) {
            EXPECT_EQ(map.value("created_at").toString(), kWhen) << "new records are stamped with the clock";
        }
    }
}

TEST(RecordToMap, StoresEnumerationNamesFlagsAndDatesAsSqliteValues)
{
    // Enumerations are stored by name, flags as the integers 0 and 1, and dates as text with
    // milliseconds.
    const Row user = AppUser { .role = UserRole::admin, .active = false, .createdAt = kWhenValue }.toMap();
    EXPECT_EQ(user.value("role"), QVariant("admin"));
    EXPECT_EQ(user.value("active"), QVariant(qlonglong(0)));
    EXPECT_EQ(user.value("created_at"), QVariant(kWhen));
    EXPECT_EQ(StockMovement { .type = MovementType::returnOut }.toMap().value("type"), QVariant("returnOut"));
    EXPECT_EQ(Warehouse { .isDefault = true }.toMap().value("is_default"), QVariant(qlonglong(1)));
    // A new batch has no expiry date, which is written as a NULL column.
    EXPECT_TRUE(ProductBatch {}.toMap().isNull("expiry_date"));
    // Join columns are read but never written back.
    EXPECT_FALSE(ProductBatch::fromMap(batchRow()).toMap().contains("product_code"));
    EXPECT_FALSE(PurchaseOrder::fromMap(purchaseOrderRow()).toMap().contains("supplier_name"));
}

TEST(RecordRoundTrip, StoredRowsReadBackUnchanged)
{
    // toMap(fromMap(row)) gives the row back, minus the join columns.
    const std::pair<Row, std::function<Row(const Row&)>> cases[] = {
        { userRow(), [](const Row& r) { return AppUser::fromMap(r).toMap(); } },
        { warehouseRow(), [](const Row& r) { return Warehouse::fromMap(r).toMap(); } },
        { productRow(), [](const Row& r) { return Product::fromMap(r).toMap(); } },
        { without(without(batchRow(), "product_code"), "product_name"),
            [](const Row& r) { return ProductBatch::fromMap(r).toMap(); } },
        { lineRow(), [](const Row& r) { return PurchaseOrderLine::fromMap(r).toMap(); } },
        { without(purchaseOrderRow(), "supplier_name"),
            [](const Row& r) { return PurchaseOrder::fromMap(r).toMap(); } },
    };
    // The order lines still carry their join columns when read, to show that fromMap accepts them,
    // so those names are taken off the expected side here. Removing them from the other rows
    // changes nothing.
    for (const auto& [row, roundTrip] : cases) {
        Row expected = row;
        expected.remove("product_code");
        expected.remove("product_name");
        const Row back = roundTrip(row);
        // Goes from the stored row to the result. A column that toMap adds on top passes
        // unnoticed, while one it drops or alters is reported by name.
        for (const auto& [key, value] : expected)
            EXPECT_EQ(back.value(key), value) << key.toStdString();
    }
    // Movements are compared as records and not column by column: a row read, written and read
    // again has to equal the first reading.
    const StockMovement m = StockMovement::fromMap(movementRow());
    EXPECT_EQ(StockMovement::fromMap(m.toMap()), m);
}

TEST(RecordCopies, ChangeOnlyWhatTheyName)
{
    const Supplier s {
        .id = 4, .name = "OLD", .contact = "C", .phone = "P", .email = "E", .address = "A", .createdAt = kWhenValue
    };
    // The arguments go by position: name, contact, phone. An empty optional means "leave as it
    // is", so the contact stays "C" and cannot be cleared this way.
    const Supplier renamed = s.copyWith("NEW", std::nullopt, QStringLiteral("0600"));
    EXPECT_EQ(renamed.name, "NEW");
    EXPECT_EQ(renamed.phone, "0600");
    EXPECT_EQ(renamed.contact, "C");
    EXPECT_EQ(renamed.address, "A");
    EXPECT_EQ(renamed.id, 4);
    EXPECT_EQ(renamed.createdAt, kWhenValue);

    const Customer c {
        .id = 9, .code = "CLI-0009", .name = "A", .city = "LYON", .creditLimit = 500, .createdAt = kWhenValue
    };
    // Arguments left off at the end keep their fields too, and the code, which is not among those
    // passed, stays with the customer.
    const Customer c2 = c.copyWith("B", QStringLiteral("M. X"));
    EXPECT_EQ(c2.code, "CLI-0009");
    EXPECT_EQ(c2.city, "LYON");
    EXPECT_EQ(c2.contact, "M. X");
    EXPECT_DOUBLE_EQ(c2.creditLimit, 500);

    // For a product, copyWith takes the new quantity and the time of the change.
    const Product p = Product::fromMap(productRow());
    const QDateTime later = kWhenValue.addDays(1);
    const Product moved = p.copyWith(42, later);
    EXPECT_EQ(moved.quantity, 42);
    EXPECT_EQ(moved.updatedAt, later);
    // Putting the two old values back must give a record equal to the first, which shows that no
    // other compared field was touched.
    EXPECT_EQ(moved.copyWith(p.quantity, p.updatedAt), p);

    // copyWith takes the id here. It fills one that was NULL, and on the next line replaces the
    // stored 1 with 5.
    EXPECT_EQ(AppUser::fromMap(with(userRow(), "id", QVariant())).copyWith(12).id, 12);
    EXPECT_EQ(PurchaseOrder::fromMap(purchaseOrderRow()).copyWith(5).id, 5);
}

TEST(Enumerations, NamesAndLabels)
{
    // Each loop runs over the list of values of its enumeration, so a value added to that list is
    // checked for a name that reads back without any change here.
    for (UserRole v : userRoleValues)
        EXPECT_EQ(fromName<UserRole>(toName(v)), v);
    for (MovementType v : movementTypeValues)
        EXPECT_EQ(fromName<MovementType>(toName(v)), v);
    for (OrderStatus v : orderStatusValues)
        EXPECT_EQ(fromName<OrderStatus>(toName(v)), v);
    // Stored names need their exact spelling: "returnIn" is a movement type and "returnin" is
    // none.
    EXPECT_FALSE(fromName<MovementType>("returnin").has_value()) << "names are case-sensitive";

    // The labels are display texts, separate from the stored names. Those of movements are written
    // without accents, as in ENTREE, while order statuses below keep theirs.
    const std::pair<MovementType, const char*> movementLabels[] = {
        { MovementType::entry, "ENTREE" },
        { MovementType::exit, "SORTIE" },
        { MovementType::adjustment, "AJUSTEMENT" },
        { MovementType::transfer, "TRANSFERT" },
        { MovementType::returnIn, "RETOUR CLIENT" },
        { MovementType::returnOut, "RETOUR FOURN." },
    };
    for (const auto& [type, label] : movementLabels)
        EXPECT_EQ(toLabel(type), label);
    EXPECT_EQ(AppUser { .role = UserRole::admin }.roleLabel(), "ADMINISTRATEUR");
    EXPECT_EQ(AppUser { .role = UserRole::agent }.roleLabel(), "AGENT");
    // Order statuses are shown in French while the stored names stay English.
    const std::pair<OrderStatus, const char*> orderLabels[] = {
        { OrderStatus::draft, "BROUILLON" },
        { OrderStatus::confirmed, "CONFIRMÉE" },
        { OrderStatus::partial, "PARTIELLE" },
        { OrderStatus::completed, "TERMINÉE" },
        { OrderStatus::cancelled, "ANNULÉE" },
    };
    // Checks the label and the stored name side by side, so that a change of the French wording
    // cannot slip into what is saved.
    for (const auto& [status, label] : orderLabels) {
        EXPECT_EQ(toLabel(status), QString::fromUtf8(label));
        EXPECT_EQ(fromName<OrderStatus>(toName(status)), status);
    }
    EXPECT_EQ(PurchaseOrder { .status = OrderStatus::partial }.statusLabel(), "PARTIELLE");
    EXPECT_EQ(SalesOrder { .status = OrderStatus::cancelled }.statusLabel(), QString::fromUtf8("ANNULÉE"));
}

TEST(ProductBatchExpiry, ComparedWithTheClock)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    // With the time held still, the results depend on the offsets below and not on when the test
    // runs.
    FakeClock clock(now);
    // The two flags are separate answers and may both be true, as for a batch that expired an hour
    // ago.
    struct Case {
        const char* name;
        std::optional<QDateTime> expiry;
        bool expired;
        bool soon;
    };
    // The results for soon fit a difference cut to whole days towards zero, with 0 to 30 accepted.
    // An hour ago gives 0 days and counts, 25 hours ago gives -1 and does not; 30 days 23 hours
    // gives 30 and counts, 31 days does not. Being expired needs a date strictly before now, so a
    // batch that expires at this very moment is not expired yet.
    const Case cases[] = {
        { "no expiry", std::nullopt, false, false },
        { "expired an hour ago", now.addSecs(-3600), true, true },
        { "expired 25 hours ago", now.addSecs(-25 * 3600), true, false },
        { "expires now", now, false, true },
        // Elapsed time, whatever the clock changes in between.
        { "in 30 days 23 hours", now.addSecs((30 * 24 + 23) * 3600), false, true },
        { "in 31 days", now.addSecs(31 * 24 * 3600), false, false },
        { "next year", now.addYears(1), false, false },
    };
    for (const Case& c : cases) {
        const ProductBatch b { .productId = 1, .lotNumber = "L", .expiryDate = c.expiry };
        EXPECT_EQ(b.isExpired(), c.expired) << c.name;
        EXPECT_EQ(b.isExpiringSoon(), c.soon) << c.name;
    }
}

TEST(RowValues, KeepSqliteKindsAndOrder)
{
    // One value of each kind goes in, and Row converts it on the way: booleans and integers become
    // 64-bit integers, a float becomes a double, and a date-time becomes text. 1.5 has an exact
    // binary form, so no rounding enters.
    Row row { { "b", true }, { "i", 5 }, { "d", 1.5f }, { "t", QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123)) },
        { "n", QVariant() } };
    EXPECT_EQ(row.keys(), QStringList({ "b", "i", "d", "t", "n" }));
    EXPECT_EQ(row.value("b").typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.value("i").typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.value("d").typeId(), QMetaType::Double);
    EXPECT_EQ(row.value("t"), QVariant(kWhen));
    // A NULL value still counts as a column, unlike a name that was not inserted.
    EXPECT_TRUE(row.contains("n") && row.isNull("n"));
    EXPECT_FALSE(row.contains("x"));
    row.insert("i", 6);
    EXPECT_EQ(row.keys().indexOf("i"), 1) << "replacing keeps the position";
    EXPECT_NE(row, (Row { { "i", 6 } }));
    // QVariant's own comparison promotes numbers and would take 1 and 1.0 as equal, so Row has to
    // compare the kinds as well.
    EXPECT_NE((Row { { "a", 1 } }), (Row { { "a", 1.0 } })) << "an integer and a real differ";
}

}
