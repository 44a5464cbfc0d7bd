/*
 * Converts a customer between its table row and the Customer value, and builds edited copies that
 * keep the identity of the record. Code and name are required when reading, while the contact
 * fields may be absent.
 */
#include "models/customer.h"

#include "models/date_time.h"

using namespace RowRead;

Customer Customer::fromMap(const Row& row)
{
    return Customer {
        .id = optionalInt(row, QStringLiteral("id")),
        .code = requiredText(row, QStringLiteral("code")),
        .name = requiredText(row, QStringLiteral("name")),
        .contact = optionalText(row, QStringLiteral("contact")),
        .phone = optionalText(row, QStringLiteral("phone")),
        .email = optionalText(row, QStringLiteral("email")),
        .address = optionalText(row, QStringLiteral("address")),
        .city = optionalText(row, QStringLiteral("city")),
        .creditLimit = realOr(row, QStringLiteral("credit_limit"), 0.0),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row Customer::toMap() const
{
    // creditLimit is a plain number, so a limit read from NULL is written back as 0.0.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("code"), code },
        { QStringLiteral("name"), name },
        { QStringLiteral("contact"), toStored(contact) },
        { QStringLiteral("phone"), toStored(phone) },
        { QStringLiteral("email"), toStored(email) },
        { QStringLiteral("address"), toStored(address) },
        { QStringLiteral("city"), toStored(city) },
        { QStringLiteral("credit_limit"), creditLimit },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

Customer Customer::copyWith(const QString& newName, const std::optional<QString>& newContact,
    const std::optional<QString>& newPhone, const std::optional<QString>& newEmail,
    const std::optional<QString>& newAddress, const std::optional<QString>& newCity) const
{
    // Starting from a full copy is what carries over id, code, creditLimit and createdAt.
    Customer copy = *this;
    copy.name = newName;
    // Nothing given means "keep", here and for the fields below, so this method cannot turn a
    // field back to absent. An empty text does count as given: with phone "12", passing QString()
    // as newPhone stores an empty text, while std::nullopt leaves "12".
    if (newContact)
        copy.contact = newContact;
    if (newPhone)
        copy.phone = newPhone;
    if (newEmail)
        copy.email = newEmail;
    if (newAddress)
        copy.address = newAddress;
    if (newCity)
        copy.city = newCity;
    return copy;
}
