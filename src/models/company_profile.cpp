/*
 * Holds the enterprise's identity: its conversion to and from the settings row, and the tests that
 * decide what a document header can show. Absent and blank texts stay distinct when stored but
 * count the same for printing, because the tests trim first.
 */
#include "models/company_profile.h"

#include "models/date_time.h"

using namespace RowRead;

CompanyProfile CompanyProfile::fromMap(const Row& row)
{
    return CompanyProfile {
        .companyName = textOr(row, QStringLiteral("company_name"), QString()),
        .address = optionalText(row, QStringLiteral("address")),
        .city = optionalText(row, QStringLiteral("city")),
        .phone = optionalText(row, QStringLiteral("phone")),
        .email = optionalText(row, QStringLiteral("email")),
        .taxId = optionalText(row, QStringLiteral("tax_id")),
        .website = optionalText(row, QStringLiteral("website")),
        .logoPath = optionalText(row, QStringLiteral("logo_path")),
        .updatedAt = requiredDateTime(row, QStringLiteral("updated_at")),
    };
}

Row CompanyProfile::toMap() const
{
    // The id is a constant, not a field, so every profile written names the same row.
    return Row {
        { QStringLiteral("id"), 1 },
        { QStringLiteral("company_name"), companyName },
        { QStringLiteral("address"), toStored(address) },
        { QStringLiteral("city"), toStored(city) },
        { QStringLiteral("phone"), toStored(phone) },
        { QStringLiteral("email"), toStored(email) },
        { QStringLiteral("tax_id"), toStored(taxId) },
        { QStringLiteral("website"), toStored(website) },
        { QStringLiteral("logo_path"), toStored(logoPath) },
        { QStringLiteral("updated_at"), DateTimeText::format(updatedAt) },
    };
}

CompanyProfile CompanyProfile::copyWith(
    const QDateTime& newUpdatedAt, const std::optional<QString>& newLogoPath, bool clearLogo) const
{
    CompanyProfile copy = *this;
    copy.updatedAt = newUpdatedAt;
    // An omitted path is not "keep the current one": copyWith(date) on a profile with a logo
    // returns it without one. Pass logoPath again to keep it; clearLogo wins over a given path.
    copy.logoPath = clearLogo ? std::nullopt : newLogoPath;
    return copy;
}

bool CompanyProfile::isConfigured() const
{
    return !companyName.trimmed().isEmpty();
}

QStringList CompanyProfile::infoLines() const
{
    QStringList lines;
    const auto add = [&lines](const QString& prefix, const std::optional<QString>& value) {
        // No value becomes an empty text, so it is dropped like a blank one. A phone of " 12 34 "
        // gives "Tél: 12 34", and a phone of spaces gives no line, not a bare prefix.
        const QString text = value.value_or(QString()).trimmed();
        if (!text.isEmpty())
            lines << prefix + text;
    };
    add(QString(), address);
    add(QString(), city);
    add(QStringLiteral("Tél: "), phone);
    add(QStringLiteral("Email: "), email);
    add(QStringLiteral("NIF/RC: "), taxId);
    add(QString(), website);
    return lines;
}

bool CompanyProfile::hasPrintIdentity() const
{
    // Only the text of the logo path is tested, not whether the image exists.
    return isConfigured() || !infoLines().isEmpty() || !logoPath.value_or(QString()).trimmed().isEmpty();
}
