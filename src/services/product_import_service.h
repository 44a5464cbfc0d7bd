#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "models/record_rules.h"
#include "platform/background_work.h"
#include "services/csv_reader.h"

// Imports a product catalogue from a CSV file in the products export's
// format: the header line names the columns (CODE and NOM required;
// QUANTITE, MIN, UNITE, PRIX_ACHAT, PRIX_VENTE and EMPLACEMENT optional, in
// any order, case and accents ignored; the usual French headers are read
// too: Référence or Réf for CODE, Désignation or Libellé for NOM, Prix HT or
// PA for PRIX_ACHAT, PV for PRIX_VENTE); ";" or "," between cells; UTF-8 with
// or without byte order mark, or Windows-1252 when the whole file reads so
// (see CsvReader::decode); LF or CR LF; prices as PriceReader reads them
// (the product form's reader). In a UTF-8 file, a line holding bytes that
// are not UTF-8 is refused; so is a line whose quotes cannot be read (see
// CsvReader::parse). A text cell's leading apostrophe written by the export
// before a formula-like text is removed.
//
// Lines are checked against RecordRules, as the product form and
// CatalogueService check them: the lines the plan accepts are the lines the
// write accepts.
//
// Reading the file writes nothing: it gives the plan (new products,
// products to update, refused lines with their reason). apply() then writes
// every accepted line in one transaction, or nothing, through
// CatalogueService's product writes. A new product gets its
// quantity in the default warehouse through an adjustment movement noted
// "Import CSV"; an existing product (same code) keeps its stock and takes
// the other columns the file has.
class ProductImportService {
public:
    static ProductImportService& instance();

    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
    static inline const QString movementNote = QStringLiteral("Import CSV");

    // What an accepted line changes in an existing product: the column and
    // its values before and after, as the user reads them.
    struct Change {
        QString column; // "NOM", "MIN", "UNITE", "PRIX_ACHAT", "PRIX_VENTE" or "EMPLACEMENT"
        QString before;
        QString after;
        bool operator==(const Change&) const = default;
    };

    // One accepted line. A column the file does not have is none.
    struct Line {
        int line = 0;
        QString code; // trimmed, upper-cased
        QString name;
        std::optional<qint64> quantity;
        std::optional<qint64> minStock;
        std::optional<QString> unit; // upper-cased; an empty cell gives "UN"
        std::optional<double> purchasePrice;
        std::optional<double> salePrice;
        std::optional<QString> location; // an empty cell gives ""
        bool exists = false; // a product had this code when the file was read
        QList<Change> changes; // for an existing product, in column order
    };
    struct Refusal {
        int line = 0;
        QString reason;
    };
    struct Plan {
        QString path;
        CsvReader::Encoding encoding = CsvReader::Encoding::Utf8;
        QList<Line> lines; // in file order
        QList<Refusal> refusals;
        int newCount() const;
        int updateCount() const;
    };
    struct Result {
        int created = 0;
        int updated = 0; // lines of existing products
        int unchanged = 0; // of which nothing differed (not written)
    };

    // Reads and checks the file against the database; writes nothing.
    // Throws UserError for a file that cannot be read as a whole (missing,
    // too large, empty, no CODE or NOM column, a header line that is not
    // UTF-8 in a UTF-8 file or whose quotes cannot be read, a quote left
    // open that the rest of the file cannot be read past).
    Plan readFile(const QString& path);
    Plan readBytes(const QByteArray& bytes);

    // Writes the accepted lines in one transaction. Administrators only
    // (UserError otherwise). Whether a code exists is decided again inside
    // the transaction.
    // With `progress`, reports the lines written and stops on Escape
    // (Cancelled): the one transaction is rolled back, nothing is written.
    Result apply(const Plan& plan, BackgroundWork::Progress* progress = nullptr);

private:
    ProductImportService() = default;
};
