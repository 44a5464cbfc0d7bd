#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A customer (table customers). fromMap throws FormatError (a DatabaseError)
// for a missing or mistyped required column or an unreadable created_at.
struct Customer {
    std::optional<qint64> id {};
    QString code {};
    QString name {};
    std::optional<QString> contact {};
    std::optional<QString> phone {};
    std::optional<QString> email {};
    std::optional<QString> address {};
    std::optional<QString> city {};
    double creditLimit = 0.0;
    QDateTime createdAt = Clock::currentDateTime();

    // credit_limit: NULL gives 0.0, an integer is read as a real.
    static Customer fromMap(const Row& row);
    // id, code, name, contact, phone, email, address, city, credit_limit,
    // created_at.
    Row toMap() const;

    // A new name; each other contact field keeps its current value when not
    // given. id, code (a customer's code never changes), creditLimit and
    // createdAt stay as they are.
    Customer copyWith(const QString& newName, const std::optional<QString>& newContact = std::nullopt,
        const std::optional<QString>& newPhone = std::nullopt, const std::optional<QString>& newEmail = std::nullopt,
        const std::optional<QString>& newAddress = std::nullopt,
        const std::optional<QString>& newCity = std::nullopt) const;

    bool operator==(const Customer&) const = default;
};
