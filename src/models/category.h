#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A product category (table categories). fromMap throws FormatError (a
// DatabaseError) for a missing or mistyped required column or an unreadable
// created_at.
struct Category {
    std::optional<qint64> id {};
    QString name {};
    std::optional<QString> description {};
    QDateTime createdAt = Clock::currentDateTime();

    static Category fromMap(const Row& row);
    // id, name, description, created_at.
    Row toMap() const;

    bool operator==(const Category&) const = default;
};
