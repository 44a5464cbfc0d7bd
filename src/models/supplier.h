#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A supplier (table suppliers). fromMap throws FormatError (a DatabaseError)
// for a missing or mistyped required column or an unreadable created_at.
struct Supplier {
    std::optional<qint64> id {};
    QString name {};
    std::optional<QString> contact {};
    std::optional<QString> phone {};
    std::optional<QString> email {};
    std::optional<QString> address {};
    QDateTime createdAt = Clock::currentDateTime();

    static Supplier fromMap(const Row& row);
    // id, name, contact, phone, email, address, created_at.
    Row toMap() const;

    // A new name; each other contact field keeps its current value when not
    // given (nothing clears it). id and createdAt never change.
    Supplier copyWith(const QString& newName, const std::optional<QString>& newContact = std::nullopt,
        const std::optional<QString>& newPhone = std::nullopt, const std::optional<QString>& newEmail = std::nullopt,
        const std::optional<QString>& newAddress = std::nullopt) const;

    bool operator==(const Supplier&) const = default;
};
