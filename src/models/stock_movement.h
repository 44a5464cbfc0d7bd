#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/enums.h"
#include "models/row.h"
#include "platform/clock.h"

// One entry of the movement journal (table stock_movements). quantityBefore
// and quantityAfter are the product's total stock around the movement.
// fromMap throws FormatError (a DatabaseError) for a missing or mistyped
// required column or an unreadable created_at; an unknown type name reads as
// adjustment, a NULL agent_name as "INCONNU".
struct StockMovement {
    std::optional<qint64> id {};
    qint64 productId = 0;
    MovementType type = MovementType::adjustment;
    qint64 quantity = 0;
    qint64 quantityBefore = 0;
    qint64 quantityAfter = 0;
    std::optional<QString> reference {};
    std::optional<QString> notes {};
    std::optional<qint64> agentId {};
    QString agentName = QStringLiteral("INCONNU");
    std::optional<qint64> warehouseId {};
    std::optional<QString> lotNumber {};
    QDateTime createdAt = Clock::currentDateTime();

    static StockMovement fromMap(const Row& row);
    // The thirteen columns in the order of the fields above.
    Row toMap() const;

    // "ENTREE", "SORTIE", ... (no accents).
    QString typeLabel() const { return toLabel(type); }

    bool operator==(const StockMovement&) const = default;
};
