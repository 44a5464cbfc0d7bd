#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A catalogue product (table products). quantity is the total stock over all
// warehouses; the product is in alert when quantity <= minStock. fromMap
// throws FormatError (a DatabaseError) for a missing or mistyped required
// column or an unreadable created_at / updated_at.
struct Product {
    std::optional<qint64> id {};
    QString code {};
    QString name {};
    std::optional<qint64> categoryId {};
    std::optional<qint64> supplierId {};
    QString unit = QStringLiteral("UN");
    double purchasePrice = 0.0;
    double salePrice = 0.0;
    qint64 quantity = 0;
    qint64 minStock = 0;
    std::optional<QString> location {};
    std::optional<QString> description {};
    QDateTime createdAt = Clock::currentDateTime();
    QDateTime updatedAt = createdAt;
    // EAN-13, EAN-8, UPC-A or any other code (see ProductBarcode); none is
    // stored as NULL.
    std::optional<QString> barcode {};

    // unit NULL gives "UN"; prices NULL give 0.0 (integers read as reals);
    // quantity and min_stock NULL give 0.
    static Product fromMap(const Row& row);
    // The fifteen columns in table order (sort_key is the catalogue's).
    Row toMap() const;

    // The only way stock changes reach a product record.
    Product copyWith(qint64 newQuantity, const QDateTime& newUpdatedAt) const;

    bool isLowStock() const { return quantity <= minStock; }

    bool operator==(const Product&) const = default;
};

// A product's barcode: an EAN-13, EAN-8 or UPC-A, or any other code up to
// maxLength characters, unique among the products when present.
namespace ProductBarcode {
inline constexpr int maxLength = 32;
inline const QString invalidCheckDigitMessage = QStringLiteral("Code-barres invalide : clé de contrôle incorrecte.");
inline const QString tooLongMessage = QStringLiteral("Code-barres trop long (32 caractères au plus).");
// "Le code-barres 3017620422003 est déjà utilisé."
QString takenMessage(const QString& barcode);

// The barcode as stored: trimmed, nothing (NULL) when empty.
std::optional<QString> normalised(const std::optional<QString>& barcode);
// Whether the code is 8, 12 or 13 digits (EAN-8, UPC-A, EAN-13), the
// lengths whose last digit is a check digit.
bool hasCheckDigit(const QString& code);
// The GS1 rule on such a code: from the right, the digits before the check
// digit weigh 3, 1, 3, ...; the check digit brings the sum to a multiple
// of 10. False for a code without a check digit.
bool checkDigitIsValid(const QString& code);
// Refuses (UserError) a barcode (already normalised) holding a forbidden
// character ("Caractère non autorisé dans le code-barres."), longer than
// maxLength, or an 8, 12 or 13 digit code whose check digit is wrong.
void check(const std::optional<QString>& barcode);
}
