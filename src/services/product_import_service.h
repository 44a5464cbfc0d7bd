#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/record_rules.h"
#include "platform/background_work.h"
#include "services/csv_reader.h"

// Imports a product catalogue from a CSV file in the products export's
// format: the header line names the columns (CODE and NOM required;
// QUANTITE, MIN, UNITE, PRIX_ACHAT, PRIX_VENTE and EMPLACEMENT optional, in
// any order, case and accents ignored; the usual French headers are read
// too: Référence or Réf for CODE, Désignation or Libellé for NOM, Prix HT or
// PA for PRIX_ACHAT, PV for PRIX_VENTE; EAN, CODE_BARRE, CODE_BARRES or
// GENCOD for the barcode; CATEGORIE or FAMILLE for the category and
// FOURNISSEUR for the supplier, both by name); ";" or "," between cells; UTF-8 with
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
// A barcode is checked as the product form checks it (ProductBarcode); one
// held by another product, or by an earlier line of the file, refuses its
// line. A category or a supplier is found by its name, case and runs of
// spaces ignored; a name no record has is a new one, listed in the plan,
// and created by apply() only when the caller confirms it (categories are
// named in capitals, as the category screen names them). An empty barcode,
// category or supplier cell leaves an existing product's value as it is.
//
// Reading the file writes nothing: it gives the plan (new products,
// products to update, refused lines with their reason, the categories and
// suppliers to create). apply() then writes every accepted line in one
// transaction, or nothing, through CatalogueService's product writes, the
// confirmed categories and suppliers being created in the same
// transaction. A new product gets its quantity in the default warehouse
// through an adjustment movement noted "Import CSV"; an existing product
// (same code) keeps its stock and takes the other columns the file has.
class ProductImportService {
public:
    static ProductImportService& instance();

    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
    static inline const QString movementNote = QStringLiteral("Import CSV");

    // What an accepted line changes in an existing product: the column and
    // its values before and after, as the user reads them.
    struct Change {
        // "NOM", "MIN", "UNITE", "PRIX_ACHAT", "PRIX_VENTE", "EMPLACEMENT",
        // "CODE_BARRE", "CATEGORIE" or "FOURNISSEUR"
        QString column;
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
        // None for no column or an empty cell; names as the file writes
        // them, spaces trimmed and runs of spaces made one.
        std::optional<QString> barcode;
        std::optional<QString> category;
        std::optional<QString> supplier;
        bool exists = false; // a product had this code when the file was read
        QList<Change> changes; // for an existing product, in column order
    };
    struct Refusal {
        int line = 0;
        QString reason;
    };
    // Categories and suppliers to create, by name, in file order (each
    // name once, as its first line writes it; categories in capitals).
    struct NewRecords {
        QStringList categories;
        QStringList suppliers;
        bool isEmpty() const { return categories.isEmpty() && suppliers.isEmpty(); }
        bool operator==(const NewRecords&) const = default;
    };
    struct Plan {
        QString path;
        CsvReader::Encoding encoding = CsvReader::Encoding::Utf8;
        QList<Line> lines; // in file order
        QList<Refusal> refusals;
        NewRecords unknown; // named by accepted lines, found in no record
        int newCount() const;
        int updateCount() const;
    };
    struct Result {
        int created = 0;
        int updated = 0; // lines of existing products
        int unchanged = 0; // of which nothing differed (not written)
        NewRecords createdRecords; // as stored
    };

    // Reads and checks the file against the database; writes nothing.
    // Throws UserError for a file that cannot be read as a whole (missing,
    // too large, empty, no CODE or NOM column, a header line that is not
    // UTF-8 in a UTF-8 file or whose quotes cannot be read, a quote left
    // open that the rest of the file cannot be read past).
    Plan readFile(const QString& path);
    Plan readBytes(const QByteArray& bytes);

    // Writes the accepted lines in one transaction. Administrators only
    // (UserError otherwise). Whether a code exists, and which category or
    // supplier a name finds, are decided again inside the transaction.
    // A category or supplier found in no record is created when `confirmed`
    // names it (as plan.unknown does; case and spaces ignored); otherwise
    // the import is refused ("Ligne N: Fournisseur inconnu : X" /
    // "... Catégorie inconnue : X") and nothing is written.
    // With `progress`, reports the lines written and stops on Escape
    // (Cancelled): the one transaction is rolled back, nothing is written.
    Result apply(const Plan& plan, const NewRecords& confirmed, BackgroundWork::Progress* progress = nullptr);
    // The same, creating nothing.
    Result apply(const Plan& plan, BackgroundWork::Progress* progress = nullptr)
    {
        return apply(plan, NewRecords {}, progress);
    }

    // How names of categories and suppliers are compared: case ignored,
    // spaces at the ends and in runs ignored, accents kept.
    static QString nameKey(const QString& name);

private:
    ProductImportService() = default;
};
