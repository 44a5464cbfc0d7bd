#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// The enterprise's own identity (table company_settings, the single row with
// id 1), printed as the header of the documents and on the labels.
// fromMap throws FormatError for a missing or unreadable updated_at.
struct CompanyProfile {
    QString companyName {};
    std::optional<QString> address {};
    std::optional<QString> city {};
    std::optional<QString> phone {};
    std::optional<QString> email {};
    std::optional<QString> taxId {};
    std::optional<QString> website {};
    // Absolute path of the stored copy of the logo image.
    std::optional<QString> logoPath {};
    QDateTime updatedAt = Clock::currentDateTime();

    // company_name NULL gives "".
    static CompanyProfile fromMap(const Row& row);
    // id = 1 first, then the nine columns in the order of the fields.
    Row toMap() const;

    // A copy stamped `newUpdatedAt` whose logo is `newLogoPath`, or none when
    // clearLogo is true.
    CompanyProfile copyWith(const QDateTime& newUpdatedAt, const std::optional<QString>& newLogoPath = std::nullopt,
        bool clearLogo = false) const;

    // The name is not blank.
    bool isConfigured() const;
    // The printable contact lines (0 to 6), each trimmed and present only
    // when not blank: address, city, "Tél: " phone, "Email: " e-mail,
    // "NIF/RC: " tax number, web site.
    QStringList infoLines() const;
    // A name, a contact line or a logo path.
    bool hasPrintIdentity() const;

    bool operator==(const CompanyProfile&) const = default;
};
