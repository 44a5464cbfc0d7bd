/*
 * Turns database rows into order, order line, summary and event records, and turns orders and
 * their lines back into rows. Reading goes through the RowRead helpers, which decide per column
 * whether a NULL throws, becomes absent or takes a default; a status also has to pass readStatus.
 * The toMap functions write under the same column names that fromMap reads but leave out the
 * joined names, so a round trip loses those. Summaries and events are only read here. The
 * OrderDetail functions work on records already in memory and touch no row.
 */
#include "models/order.h"

#include "models/date_time.h"
#include "platform/errors.h"

using namespace RowRead;

namespace {
// Shared by both order kinds and the summary, so they refuse the same status texts.
OrderStatus readStatus(const Row& row)
{
    const QString name = requiredText(row, QStringLiteral("status"));
    const auto status = fromName<OrderStatus>(name);
    // An unknown name throws instead of falling back to draft; a damaged row would otherwise pass
    // for an open order, since isOpen accepts draft.
    if (!status)
        throw FormatError(QStringLiteral("Statut de commande inconnu: %1").arg(name));
    return *status;
}
}

PurchaseOrder PurchaseOrder::fromMap(const Row& row)
{
    // Designated initialisers must follow the order in which the struct declares its fields, so
    // moving a field in the header means moving it here. Leaving one out can still compile: the
    // field then silently takes its header default, which for createdAt is a copy of orderDate
    // instead of the stored time.
    return PurchaseOrder {
        .id = optionalInt(row, QStringLiteral("id")),
        .number = requiredText(row, QStringLiteral("number")),
        .supplierId = optionalInt(row, QStringLiteral("supplier_id")),
        .status = readStatus(row),
        .notes = optionalText(row, QStringLiteral("notes")),
        .agentId = optionalInt(row, QStringLiteral("agent_id")),
        .agentName = textOr(row, QStringLiteral("agent_name"), QStringLiteral("INCONNU")),
        .orderDate = requiredDateTime(row, QStringLiteral("order_date")),
        .expectedDate = lenientDateTime(row, QStringLiteral("expected_date")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
        .supplierName = optionalText(row, QStringLiteral("supplier_name")),
    };
}

Row PurchaseOrder::toMap() const
{
    // The status goes out through toName, not toLabel, because readStatus parses names and would
    // reject a label. supplier_name is left out because it comes from a join. An expected_date
    // that fromMap could not read is already absent here, so writing the record back does not
    // restore the old text.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("number"), number },
        { QStringLiteral("supplier_id"), toStored(supplierId) },
        { QStringLiteral("status"), toName(status) },
        { QStringLiteral("notes"), toStored(notes) },
        { QStringLiteral("agent_id"), toStored(agentId) },
        { QStringLiteral("agent_name"), agentName },
        { QStringLiteral("order_date"), DateTimeText::format(orderDate) },
        { QStringLiteral("expected_date"), toStored(expectedDate) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

PurchaseOrder PurchaseOrder::copyWith(qint64 newId) const
{
    // Copies the whole record, the joined supplierName included, and replaces only the id. Since
    // operator== compares the id too, the copy differs from its source unless both ids are the
    // same.
    PurchaseOrder copy = *this;
    copy.id = newId;
    return copy;
}

PurchaseOrderLine PurchaseOrderLine::fromMap(const Row& row)
{
    // A line needs its order, its product and an ordered quantity, so a NULL there throws. A NULL
    // quantity_received counts as nothing received: with 10 ordered, remaining() gives 10.
    return PurchaseOrderLine {
        .id = optionalInt(row, QStringLiteral("id")),
        .orderId = requiredInt(row, QStringLiteral("order_id")),
        .productId = requiredInt(row, QStringLiteral("product_id")),
        .quantityOrdered = requiredInt(row, QStringLiteral("quantity_ordered")),
        .quantityReceived = intOr(row, QStringLiteral("quantity_received"), 0),
        .unitPrice = realOr(row, QStringLiteral("unit_price"), 0.0),
        .productCode = optionalText(row, QStringLiteral("product_code")),
        .productName = optionalText(row, QStringLiteral("product_name")),
    };
}

Row PurchaseOrderLine::toMap() const
{
    // The product's code and name belong to products and are not written with the line.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("order_id"), qlonglong(orderId) },
        { QStringLiteral("product_id"), qlonglong(productId) },
        { QStringLiteral("quantity_ordered"), qlonglong(quantityOrdered) },
        { QStringLiteral("quantity_received"), qlonglong(quantityReceived) },
        { QStringLiteral("unit_price"), unitPrice },
    };
}

SalesOrder SalesOrder::fromMap(const Row& row)
{
    // Reads like a purchase order, with the customer in place of the supplier and no expected
    // date. An absent customer_id is accepted, but a number, a valid status and both dates are
    // required.
    return SalesOrder {
        .id = optionalInt(row, QStringLiteral("id")),
        .number = requiredText(row, QStringLiteral("number")),
        .customerId = optionalInt(row, QStringLiteral("customer_id")),
        .status = readStatus(row),
        .notes = optionalText(row, QStringLiteral("notes")),
        .agentId = optionalInt(row, QStringLiteral("agent_id")),
        .agentName = textOr(row, QStringLiteral("agent_name"), QStringLiteral("INCONNU")),
        .orderDate = requiredDateTime(row, QStringLiteral("order_date")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
        .customerName = optionalText(row, QStringLiteral("customer_name")),
    };
}

Row SalesOrder::toMap() const
{
    // These keys have to stay in step with those in fromMap; customer_name is read there but not
    // written here.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("number"), number },
        { QStringLiteral("customer_id"), toStored(customerId) },
        { QStringLiteral("status"), toName(status) },
        { QStringLiteral("notes"), toStored(notes) },
        { QStringLiteral("agent_id"), toStored(agentId) },
        { QStringLiteral("agent_name"), agentName },
        { QStringLiteral("order_date"), DateTimeText::format(orderDate) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

SalesOrder SalesOrder::copyWith(qint64 newId) const
{
    // Only the id changes; the number, dates and status stay those of the source order.
    SalesOrder copy = *this;
    copy.id = newId;
    return copy;
}

SalesOrderLine SalesOrderLine::fromMap(const Row& row)
{
    // A NULL quantity_shipped reads as 0, so the whole ordered quantity still counts as remaining.
    return SalesOrderLine {
        .id = optionalInt(row, QStringLiteral("id")),
        .orderId = requiredInt(row, QStringLiteral("order_id")),
        .productId = requiredInt(row, QStringLiteral("product_id")),
        .quantityOrdered = requiredInt(row, QStringLiteral("quantity_ordered")),
        .quantityShipped = intOr(row, QStringLiteral("quantity_shipped"), 0),
        .unitPrice = realOr(row, QStringLiteral("unit_price"), 0.0),
        .productCode = optionalText(row, QStringLiteral("product_code")),
        .productName = optionalText(row, QStringLiteral("product_name")),
    };
}

Row SalesOrderLine::toMap() const
{
    // Each quantity is written as it stands; remaining() is computed on demand and has no column.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("order_id"), qlonglong(orderId) },
        { QStringLiteral("product_id"), qlonglong(productId) },
        { QStringLiteral("quantity_ordered"), qlonglong(quantityOrdered) },
        { QStringLiteral("quantity_shipped"), qlonglong(quantityShipped) },
        { QStringLiteral("unit_price"), unitPrice },
    };
}

OrderSummary OrderSummary::fromMap(const Row& row)
{
    // party_name is one column name for supplier and customer alike, so the same code reads
    // summaries of both kinds, and the result does not say which kind it is. The count, quantity
    // and amount turn NULL into 0, which is what an SQL SUM over no rows yields.
    return OrderSummary {
        .id = optionalInt(row, QStringLiteral("id")),
        .number = requiredText(row, QStringLiteral("number")),
        .partyName = optionalText(row, QStringLiteral("party_name")),
        .status = readStatus(row),
        .agentName = textOr(row, QStringLiteral("agent_name"), QStringLiteral("INCONNU")),
        .orderDate = requiredDateTime(row, QStringLiteral("order_date")),
        .firstProduct = optionalText(row, QStringLiteral("first_product")),
        .lineCount = intOr(row, QStringLiteral("line_count"), 0),
        .quantity = intOr(row, QStringLiteral("quantity"), 0),
        .amount = realOr(row, QStringLiteral("amount"), 0.0),
    };
}

OrderEvent OrderEvent::fromMap(const Row& row)
{
    // The event word is kept as text and not checked against a list, unlike a status. Product and
    // quantity stay optional, so an event without a quantity can be told from one with quantity 0.
    return OrderEvent {
        .event = requiredText(row, QStringLiteral("event")),
        .productId = optionalInt(row, QStringLiteral("product_id")),
        .productCode = optionalText(row, QStringLiteral("product_code")),
        .quantity = optionalInt(row, QStringLiteral("quantity")),
        .note = optionalText(row, QStringLiteral("note")),
        .agentId = optionalInt(row, QStringLiteral("agent_id")),
        .agentName = textOr(row, QStringLiteral("agent_name"), QStringLiteral("INCONNU")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

double OrderDetail::total() const
{
    double sum = 0.0;
    // amount() uses the ordered quantity, not the part already received or shipped. Ten at 2.50
    // with four done, plus three at 1.00, total 28.00. No lines give 0.0, and the sum is not
    // rounded.
    for (const OrderLineView& line : lines)
        sum += line.amount();
    return sum;
}

bool OrderDetail::isOpen() const
{
    // Lists the open states by name, so a status added to the enum counts as closed until it is
    // added here.
    return status == OrderStatus::draft || status == OrderStatus::confirmed || status == OrderStatus::partial;
}
