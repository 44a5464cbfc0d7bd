/*
 * Maps product lots to and from their rows and judges their expiry against the clock. Each expiry
 * test reads the clock afresh, so its answer can change while the record does not. A lot without
 * an expiry date is neither expired nor expiring soon.
 */
#include "models/product_batch.h"

#include "models/date_time.h"

using namespace RowRead;

ProductBatch ProductBatch::fromMap(const Row& row)
{
    return ProductBatch {
        .id = optionalInt(row, QStringLiteral("id")),
        .productId = requiredInt(row, QStringLiteral("product_id")),
        .warehouseId = optionalInt(row, QStringLiteral("warehouse_id")),
        .lotNumber = requiredText(row, QStringLiteral("lot_number")),
        .expiryDate = lenientDateTime(row, QStringLiteral("expiry_date")),
        .quantity = intOr(row, QStringLiteral("quantity"), 0),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
        .productCode = optionalText(row, QStringLiteral("product_code")),
        .productName = optionalText(row, QStringLiteral("product_name")),
    };
}

Row ProductBatch::toMap() const
{
    // An expiry date that could not be read is absent by now, so it is not written back.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("product_id"), qlonglong(productId) },
        { QStringLiteral("warehouse_id"), toStored(warehouseId) },
        { QStringLiteral("lot_number"), lotNumber },
        { QStringLiteral("expiry_date"), toStored(expiryDate) },
        { QStringLiteral("quantity"), qlonglong(quantity) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

bool ProductBatch::isExpired() const
{
    // An expiry equal to now is not yet expired.
    return expiryDate && *expiryDate < Clock::instance().now();
}

bool ProductBatch::isExpiringSoon() const
{
    if (!expiryDate)
        return false;
    // Whole days, truncated toward zero (C++ integer division does that).
    const qint64 days = Clock::instance().now().msecsTo(*expiryDate) / (24LL * 3600 * 1000);
    // Expired 23 hours ago gives 0 and counts as soon; 24 hours ago gives -1 and does not. At the
    // far end, 30 days and 23 hours still gives 30.
    return days >= 0 && days <= 30;
}
