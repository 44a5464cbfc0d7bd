#include "models/product.h"

#include "models/date_time.h"

using namespace RowRead;

Product Product::fromMap(const Row& row)
{
    return Product {
        .id = optionalInt(row, QStringLiteral("id")),
        .code = requiredText(row, QStringLiteral("code")),
        .name = requiredText(row, QStringLiteral("name")),
        .categoryId = optionalInt(row, QStringLiteral("category_id")),
        .supplierId = optionalInt(row, QStringLiteral("supplier_id")),
        .unit = textOr(row, QStringLiteral("unit"), QStringLiteral("UN")),
        .purchasePrice = realOr(row, QStringLiteral("purchase_price"), 0.0),
        .salePrice = realOr(row, QStringLiteral("sale_price"), 0.0),
        .quantity = intOr(row, QStringLiteral("quantity"), 0),
        .minStock = intOr(row, QStringLiteral("min_stock"), 0),
        .location = optionalText(row, QStringLiteral("location")),
        .description = optionalText(row, QStringLiteral("description")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
        .updatedAt = requiredDateTime(row, QStringLiteral("updated_at")),
    };
}

Row Product::toMap() const
{
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("code"), code },
        { QStringLiteral("name"), name },
        { QStringLiteral("category_id"), toStored(categoryId) },
        { QStringLiteral("supplier_id"), toStored(supplierId) },
        { QStringLiteral("unit"), unit },
        { QStringLiteral("purchase_price"), purchasePrice },
        { QStringLiteral("sale_price"), salePrice },
        { QStringLiteral("quantity"), qlonglong(quantity) },
        { QStringLiteral("min_stock"), qlonglong(minStock) },
        { QStringLiteral("location"), toStored(location) },
        { QStringLiteral("description"), toStored(description) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
        { QStringLiteral("updated_at"), DateTimeText::format(updatedAt) },
    };
}

Product Product::copyWith(qint64 newQuantity, const QDateTime& newUpdatedAt) const
{
    Product copy = *this;
    copy.quantity = newQuantity;
    copy.updatedAt = newUpdatedAt;
    return copy;
}
