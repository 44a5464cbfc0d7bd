/*
 * Converts a supplier to and from a Row and makes edited copies of it. Both conversions must use
 * the same column names, or a value written by one is lost to the other.
 */
#include "models/supplier.h"

#include "models/date_time.h"

using namespace RowRead;

Supplier Supplier::fromMap(const Row& row)
{
    // Only name and created_at must be present; the other columns may be NULL, but still throw
    // when they hold a value that is not of their kind.
    return Supplier {
        .id = optionalInt(row, QStringLiteral("id")),
        .name = requiredText(row, QStringLiteral("name")),
        .contact = optionalText(row, QStringLiteral("contact")),
        .phone = optionalText(row, QStringLiteral("phone")),
        .email = optionalText(row, QStringLiteral("email")),
        .address = optionalText(row, QStringLiteral("address")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row Supplier::toMap() const
{
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("name"), name },
        { QStringLiteral("contact"), toStored(contact) },
        { QStringLiteral("phone"), toStored(phone) },
        { QStringLiteral("email"), toStored(email) },
        { QStringLiteral("address"), toStored(address) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

Supplier Supplier::copyWith(const QString& newName, const std::optional<QString>& newContact,
    const std::optional<QString>& newPhone, const std::optional<QString>& newEmail,
    const std::optional<QString>& newAddress) const
{
    Supplier copy = *this;
    copy.name = newName;
    // An empty string counts as given: passing "" replaces the contact with empty text, while
    // std::nullopt keeps the old one.
    if (newContact)
        copy.contact = newContact;
    if (newPhone)
        copy.phone = newPhone;
    if (newEmail)
        copy.email = newEmail;
    if (newAddress)
        copy.address = newAddress;
    return copy;
}
