/*
 * Turns CSV bytes into a plan of accepted and refused lines, then writes such a plan to the
 * database in one transaction. Reading matches header cells to known columns, then takes each
 * record through cell reading, rule checks and a comparison with the stored product; a refusal
 * thrown for a record becomes an entry of the plan and the read goes on. The same helpers build
 * the resulting product for the check and for the write, so both phases derive the same values
 * from a line. The write looks codes and names up again, since the data may have changed since the
 * plan was made, and there a single refusal ends the whole import.
 */
#include "services/product_import_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "database/database_helper.h"
#include "platform/errors.h"
#include "models/price_reader.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "services/auth_service.h"
#include "services/catalogue_service.h"
#include "services/csv_reader.h"

namespace {

// The values serve as indices into the position array of readBytes(), and columnCount is taken
// from the last one (Supplier is 10, so 11 slots). A column added after Supplier needs columnCount
// moved to it, or its index falls outside the array.
enum class Column { Code, Name, Quantity, MinStock, Unit, Purchase, Sale, Location, Barcode, Category, Supplier };
constexpr size_t columnCount = size_t(Column::Supplier) + 1;

// Names must be written in the form headerKey() gives (capitals, no accents, underscores for
// spaces), or no header cell can match them. Several names may lead to one column; their order
// here does not matter, because the order of the cells in the file decides which is used.
const QList<std::pair<QString, Column>>& columnNames()
{
    static const QList<std::pair<QString, Column>> names {
        { QStringLiteral("CODE"), Column::Code },
        { QStringLiteral("NOM"), Column::Name },
        { QStringLiteral("QUANTITE"), Column::Quantity },
        { QStringLiteral("MIN"), Column::MinStock },
        { QStringLiteral("UNITE"), Column::Unit },
        { QStringLiteral("PRIX_ACHAT"), Column::Purchase },
        { QStringLiteral("PRIX_VENTE"), Column::Sale },
        { QStringLiteral("EMPLACEMENT"), Column::Location },
        // The usual headers of French catalogues and spreadsheets.
        { QStringLiteral("REFERENCE"), Column::Code },
        { QStringLiteral("REF"), Column::Code },
        { QStringLiteral("DESIGNATION"), Column::Name },
        { QStringLiteral("LIBELLE"), Column::Name },
        { QStringLiteral("PRIX_HT"), Column::Purchase },
        { QStringLiteral("PA"), Column::Purchase },
        { QStringLiteral("PV"), Column::Sale },
        { QStringLiteral("EAN"), Column::Barcode },
        { QStringLiteral("CODE_BARRE"), Column::Barcode },
        { QStringLiteral("CODE_BARRES"), Column::Barcode },
        { QStringLiteral("GENCOD"), Column::Barcode },
        { QStringLiteral("CATEGORIE"), Column::Category },
        { QStringLiteral("FAMILLE"), Column::Category },
        { QStringLiteral("FOURNISSEUR"), Column::Supplier },
    };
    return names;
}

QString missingColumnsMessage()
{
    // The accepted names are written out by hand, so a name added to columnNames() for the code or
    // the name has to be added here too for the user to hear of it.
    return QStringLiteral("Colonnes CODE et NOM introuvables dans la première ligne du fichier. "
                          "Noms acceptés : CODE, Référence ou Réf pour le code ; NOM, Désignation ou Libellé "
                          "pour le nom.");
}

// "Quantité", "prix achat" and "PRIX_ACHAT" all name the same column (case
// and accents ignored: "Réf." is not "REF", but "réf" is).
QString headerKey(const QString& cell)
{
    // Form D splits "é" into "e" and a combining accent, which the loop below can then drop:
    // "Quantité" becomes "QUANTITE".
    const QString decomposed = cell.trimmed().normalized(QString::NormalizationForm_D);
    QString key;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Each space or hyphen gives its own underscore: "Prix achat" and "prix-achat" both become
        // "PRIX_ACHAT".
        key += (c == QLatin1Char(' ') || c == QLatin1Char('-')) ? QLatin1Char('_') : c;
    }
    return key.toUpper();
}

// A cell as text: trimmed, with line breaks inside it turned into spaces
// (the export writes them so), and without the apostrophe the export puts
// before a text a spreadsheet would read as a formula.
QString cellText(const QString& raw)
{
    QString text = raw;
    // The pair goes first, so that CR LF becomes one space; replacing LF alone beforehand would
    // leave the CR in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Trimming comes before the guard is removed, so that spaces in front of the apostrophe do not
    // keep it from being the first character.
    return CsvReader::withoutFormulaGuard(text.trimmed());
}

// Spreadsheets group thousands with spaces, no-break spaces or narrow
// no-break spaces.
QString withoutSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QChar(0x00A0) && c != QChar(0x202F))
            out += c;
    }
    return out;
}

// Thrown while one record is read and caught in readBytes(), where it refuses that record alone.
// It is unrelated to UserError, hence the two catch clauses there; its reason is shown as it
// stands and so is written without a final point.
struct LineRefused {
    QString reason;
};

// A whole number; a zero fraction ("12,00", "1500.0") is accepted because
// spreadsheets show numbers so. Empty gives 0.
qint64 readWhole(const QString& text, const QString& column, const QString& negativeReason)
{
    QString t = withoutSpaces(text);
    if (t.isEmpty())
        return 0;
    static const QRegularExpression decimalMark(QStringLiteral("[.,]"));
    // The first point or comma counts as the decimal mark. "1 500,00" splits into "1500" and "00"
    // and gives 1500; "1.500" leaves the fraction "500", which is not all zeros, and is refused.
    const qsizetype point = t.indexOf(decimalMark);
    if (point >= 0) {
        const QString fraction = t.mid(point + 1);
        // Comparing the count of zeros with the length also refuses a second mark or a letter in
        // the fraction, as in "12,0x". A mark with nothing after it ("12,") is refused as well.
        if (fraction.isEmpty() || fraction.count(QLatin1Char('0')) != fraction.size())
            throw LineRefused { QStringLiteral("Nombre entier illisible (%1): %2").arg(column, text) };
        t.truncate(point);
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    // The conversion fails both for text that is no number and for one beyond 64 bits. The pattern
    // tells them apart: twenty nines are all digits and so too large, while "12a" is unreadable.
    if (!ok) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(t).hasMatch())
            throw LineRefused { QStringLiteral("Nombre trop grand (%1): %2").arg(column, text) };
        throw LineRefused { QStringLiteral("Nombre entier illisible (%1): %2").arg(column, text) };
    }
    // Tested after the conversion, so that "-5" gets the caller's own wording for the column while
    // "-0" passes as 0.
    if (value < 0)
        throw LineRefused { negativeReason };
    // QUANTITE and MIN are both read here and so share this upper limit.
    if (value > RecordRules::maxQuantity)
        throw LineRefused { QStringLiteral("Nombre trop grand (%1): %2").arg(column, text) };
    return value;
}

// A price as the product form reads it (PriceReader). Empty gives 0.
double readPrice(const QString& text, const QString& column)
{
    const PriceReader::Result price = PriceReader::read(text);
    switch (price.status) {
    case PriceReader::Status::Ok:
        return price.value;
    case PriceReader::Status::Negative:
        throw LineRefused { QStringLiteral("Prix négatif (%1)").arg(column) };
    case PriceReader::Status::TooLarge:
        throw LineRefused { QStringLiteral("Prix trop grand (%1): %2").arg(column, text) };
    // Leaves the switch for the throw below it, where a status without a case of its own would end
    // too. No path returns without a price.
    case PriceReader::Status::Unreadable:
        break;
    }
    throw LineRefused { QStringLiteral("Prix illisible (%1): %2").arg(column, text) };
}

// A refusal of the product rules as a line's reason (without the final
// point, like the others).
QString reasonOf(const UserError& refusal)
{
    QString reason = refusal.message();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// The category and supplier a line names, as found or created; none keeps
// an existing product's.
struct Links {
    // In updated() a missing id leaves the stored link alone; in created() it gives a product
    // without that link.
    std::optional<qint64> categoryId;
    std::optional<qint64> supplierId;
};

// Categories or suppliers by name (ProductImportService::nameKey): the
// first in name order wins when two names compare equal.
struct Names {
    // Two directions are kept: ids goes from the folded name to the id, for matching cells, and
    // names from the id to the name as stored, for showing a change to the user.
    QHash<QString, qint64> ids;
    QHash<qint64, QString> names;

    // A key already present would be replaced, so callers first make sure that the name is not
    // there: namesOf() with contains(), apply() with find().
    void add(const QString& name, qint64 id)
    {
        ids.insert(ProductImportService::nameKey(name), id);
        names.insert(id, name);
    }
    std::optional<qint64> find(const QString& name) const
    {
        const auto it = ids.constFind(ProductImportService::nameKey(name));
        return it == ids.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    }
};

// A template because categories and suppliers are separate record types; it needs only an optional
// id and a name. The first record with a given key is kept, so the order of the list decides
// between "Vis" and "VIS".
template<typename Record> Names namesOf(const QList<Record>& records)
{
    Names names;
    for (const Record& r : records) {
        if (r.id && !names.ids.contains(ProductImportService::nameKey(r.name)))
            names.add(r.name, *r.id);
    }
    return names;
}

// The stored record with the file's columns applied (stock untouched).
Product updated(const Product& stored, const ProductImportService::Line& line, const Links& links)
{
    // Starting from a full copy carries over whatever the file does not set, such as the code and
    // the quantity; line.quantity is not read here. A value that is present replaces the stored
    // one even when it came from an empty cell: with a MIN column and an empty cell, a minimum of
    // 5 becomes 0.
    Product p = stored;
    p.name = line.name;
    if (line.minStock)
        p.minStock = *line.minStock;
    if (line.unit)
        p.unit = *line.unit;
    if (line.purchasePrice)
        p.purchasePrice = *line.purchasePrice;
    if (line.salePrice)
        p.salePrice = *line.salePrice;
    if (line.location) {
        // An empty cell is how the export writes both "no location" and "";
        // a product with either keeps what it has.
        const bool storedEmpty = !stored.location || stored.location->isEmpty();
        // Stored "A1" with an empty cell becomes none, and a filled cell replaces what was there.
        // With an empty cell and a stored "" nothing is assigned; turning it into none would make
        // the product differ and be written for no visible change.
        if (!(line.location->isEmpty() && storedEmpty))
            p.location = line.location->isEmpty() ? std::nullopt : line.location;
    }
    // Unlike the location, an empty barcode cell has already become none, so a stored barcode
    // cannot be erased by an import.
    if (line.barcode)
        p.barcode = line.barcode;
    if (links.categoryId)
        p.categoryId = links.categoryId;
    if (links.supplierId)
        p.supplierId = links.supplierId;
    return p;
}

// The product apply() creates for a new line, with its initial stock.
Product created(const ProductImportService::Line& line, const QDateTime& now, const Links& links)
{
    // Columns absent from the file take the defaults given here. readBytes() builds this product
    // only to check it, and write() builds it again with the time of the import.
    Product p;
    p.code = line.code;
    p.barcode = line.barcode;
    p.categoryId = links.categoryId;
    p.supplierId = links.supplierId;
    p.name = line.name;
    p.minStock = line.minStock.value_or(0);
    p.unit = line.unit.value_or(QStringLiteral("UN"));
    p.purchasePrice = line.purchasePrice.value_or(0.0);
    p.salePrice = line.salePrice.value_or(0.0);
    if (line.location && !line.location->isEmpty())
        p.location = line.location;
    p.quantity = line.quantity.value_or(0);
    p.createdAt = now;
    p.updatedAt = now;
    return p;
}

// Writes one accepted line through the catalogue's product writes, which
// check the same rules: an update that keeps the stock, or a new product
// with its initial stock journalled.
void write(const ProductImportService::Line& line, const QDateTime& now, const Links& links,
    ProductImportService::Result& result)
{
    // The product is looked up again rather than trusting line.exists, which dates from the
    // reading of the file. A line planned as new thus becomes an update if its code has been added
    // in the meantime.
    CatalogueService& catalogue = CatalogueService::instance();
    if (const std::optional<Product> stored = DatabaseHelper::instance().getProductByCode(line.code)) {
        // Counted before the comparison, so that unchanged lines are part of this number: three
        // existing products of which one is identical give updated 3 and unchanged 1.
        ++result.updated;
        Product p = updated(*stored, line, links);
        // Compared before updatedAt is set, so that the time of the import is not itself a
        // difference. An identical product is not written and keeps its old update time.
        if (p == *stored) {
            ++result.unchanged;
            return;
        }
        p.updatedAt = now;
        catalogue.updateProduct(p);
        return;
    }
    catalogue.createProduct(created(line, now, links), ProductImportService::movementNote);
    ++result.created;
}

// Prices as the screens show them; two prices that differ below the cent
// are shown in full, so that a change never reads "1,00 EUR → 1,00 EUR".
std::pair<QString, QString> priceTexts(double before, double after)
{
    // For 1.001 and 1.004 both first texts read 1,00, so the second pair is returned with the
    // shortest digits that identify each value: 1,001 and 1,004.
    const QLocale french(QLocale::French, QLocale::France);
    const QString euro = QStringLiteral("EUR");
    const QString a = french.toCurrencyString(before, euro);
    const QString b = french.toCurrencyString(after, euro);
    if (a != b)
        return { a, b };
    return { french.toCurrencyString(before, euro, QLocale::FloatingPointShortest),
        french.toCurrencyString(after, euro, QLocale::FloatingPointShortest) };
}

// The columns an import changes in a stored product, in column order.
QList<ProductImportService::Change> changesBetween(const Product& before, const Product& after)
{
    // Category and supplier are not compared here: the product holds only their ids, and a name
    // still to be created has none. readBytes() appends those two afterwards, which keeps the
    // column order.
    QList<ProductImportService::Change> changes;
    const auto add = [&](const char* column, const QString& a, const QString& b) {
        changes << ProductImportService::Change { QString::fromLatin1(column), a, b };
    };
    if (before.name != after.name)
        add("NOM", before.name, after.name);
    if (before.minStock != after.minStock)
        add("MIN", QString::number(before.minStock), QString::number(after.minStock));
    if (before.unit != after.unit)
        add("UNITE", before.unit, after.unit);
    if (before.purchasePrice != after.purchasePrice) {
        const auto [a, b] = priceTexts(before.purchasePrice, after.purchasePrice);
        add("PRIX_ACHAT", a, b);
    }
    if (before.salePrice != after.salePrice) {
        const auto [a, b] = priceTexts(before.salePrice, after.salePrice);
        add("PRIX_VENTE", a, b);
    }
    if (before.location != after.location)
        add("EMPLACEMENT", before.location.value_or(QString()), after.location.value_or(QString()));
    if (before.barcode != after.barcode)
        add("CODE_BARRE", before.barcode.value_or(QString()), after.barcode.value_or(QString()));
    return changes;
}

// A category or supplier cell: none when empty; refused when it holds a
// character no name may hold.
std::optional<QString> nameCell(const QString& text, const QString& field)
{
    // Runs of spaces are joined before the check and the storing, so a cell of spaces alone counts
    // as empty and leaves an existing link as it is.
    const QString name = text.simplified();
    if (name.isEmpty())
        return std::nullopt;
    RecordRules::checkText(name, field);
    return name;
}

// A new category is named in capitals, as the category screen names it.
QString newCategoryName(const QString& named)
{
    // Used for the plan's list, for the change shown and for the insert, so that the name the user
    // confirms is the name stored.
    return named.toUpper();
}

} // namespace

QString ProductImportService::nameKey(const QString& name)
{
    // The key serves for comparison alone and is not shown or stored. Every lookup and set of
    // names must go through it: "Vis  Acier" and "vis acier" share a key, while "Écrou" and
    // "Ecrou" do not.
    return name.simplified().toCaseFolded();
}

int ProductImportService::Plan::newCount() const
{
    // Counts by what was found when the file was read; the counts in Result come from the lookups
    // made during the write and may differ.
    return int(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return !l.exists; }));
}

int ProductImportService::Plan::updateCount() const
{
    // Taken as the remainder, so that the two counts add up to the number of accepted lines.
    return int(lines.size()) - newCount();
}

ProductImportService& ProductImportService::instance()
{
    static ProductImportService service;
    return service;
}

ProductImportService::Plan ProductImportService::readFile(const QString& path)
{
    // Only the messages use this form; the file is opened by the path as given.
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // Also true of a path that names a folder, which gets the same message as a missing file.
    if (!QFileInfo(path).isFile())
        throw UserError(QStringLiteral("Fichier introuvable: %1").arg(shown));
    if (file.size() > maxFileBytes)
        throw UserError(QStringLiteral("Fichier trop volumineux (64 Mo au plus): %1").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Impossible de lire le fichier %1 (%2).").arg(shown, file.errorString()));
    // One byte more than allowed is asked for, because the file may have grown since its size was
    // checked. Exactly maxFileBytes is accepted; one byte over shows in the length below without
    // the rest being read.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        throw UserError(QStringLiteral("Fichier trop volumineux (64 Mo au plus): %1").arg(shown));
    Plan plan = readBytes(bytes);
    plan.path = path;
    return plan;
}

ProductImportService::Plan ProductImportService::readBytes(const QByteArray& bytes)
{
    const CsvReader::Decoded decoded = CsvReader::decode(bytes);
    const QList<CsvReader::Record> records = CsvReader::parse(decoded.text, CsvReader::detectSeparator(decoded.text));
    // A blank first line can come back as one record with one empty cell, which is treated like no
    // record at all.
    if (records.isEmpty() || (records.first().cells.size() == 1 && records.first().cells.first().trimmed().isEmpty()))
        throw UserError(QStringLiteral("Fichier vide: la première ligne doit nommer les colonnes (CODE;NOM;...)."));

    // The first line of a record (from the start of the record to the start
    // of the next one) that holds bytes that are not UTF-8, or 0.
    const QList<int>& unreadableLines = decoded.unreadableLines;
    const auto unreadable = [&](qsizetype r) {
        const int next = r + 1 < records.size() ? records[r + 1].line : INT_MAX;
        const auto it = std::lower_bound(unreadableLines.begin(), unreadableLines.end(), records[r].line);
        return it != unreadableLines.end() && *it < next ? *it : 0;
    };
    // Column names that do not read could hide a column: nothing is guessed.
    if (const int line = unreadable(0))
        throw UserError(QStringLiteral("Ligne %1 : caractères illisibles (le fichier n'est pas en UTF-8).").arg(line));

    // An error in the header ends the read, since no column could be placed reliably; in a later
    // record it refuses only that record. The first letter is lowered because the text follows
    // "Ligne N:".
    if (const QString& error = records.first().error; !error.isEmpty())
        throw UserError(
            QStringLiteral("Ligne %1: %2.").arg(records.first().line).arg(error.front().toLower() + error.mid(1)));

    // Where each known column sits; the first of two same-named columns wins.
    std::array<int, columnCount> position;
    // -1 marks a column the file does not have, which is what has() tests.
    position.fill(-1);
    const auto has = [&](Column column) { return position[size_t(column)] >= 0; };
    const QStringList header = records.first().cells;
    for (int i = 0; i < header.size(); ++i) {
        const QString key = headerKey(header[i]);
        // With the header "REF;CODE;NOM", cell 0 takes the code column and cell 1, which names it
        // again, is ignored. A cell that matches no name is passed over without an error.
        for (const auto& [name, column] : columnNames()) {
            if (key == name && !has(column))
                position[size_t(column)] = i;
        }
    }
    if (!has(Column::Code) || !has(Column::Name))
        throw UserError(missingColumnsMessage());

    DatabaseHelper& db = DatabaseHelper::instance();
    Plan plan;
    plan.encoding = decoded.encoding;
    QHash<QString, int> seenOn; // code -> line of its first accepted occurrence
    QHash<QString, int> barcodeOn; // barcode -> line of its first accepted occurrence
    // Serves only to build new products for the rule check; the plan does not keep it.
    const QDateTime now = Clock::currentDateTime();
    // Loaded once for the whole file, and only when the column exists. Without the column no line
    // names a category, so the empty table is not searched.
    const Names categories = has(Column::Category) ? namesOf(db.getCategories()) : Names {};
    const Names suppliers = has(Column::Supplier) ? namesOf(db.getSuppliers()) : Names {};
    QSet<QString> newCategories;
    QSet<QString> newSuppliers;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CsvReader::Record& record = records[r];
        // A record with fewer cells than the header reads as empty in the missing places, as
        // value() gives an empty text past the end of the list. Optional columns are tested with
        // has() before this is called.
        const auto cell = [&](Column column) { return cellText(record.cells.value(position[size_t(column)])); };
        // Tested before the errors, so that a line with nothing but separators is passed over and
        // appears neither among the lines nor among the refusals.
        bool blank = true;
        for (const QString& c : record.cells)
            blank = blank && c.trimmed().isEmpty();
        if (blank)
            continue;
        if (!record.error.isEmpty()) {
            plan.refusals << Refusal { record.line, record.error };
            continue;
        }
        if (unreadable(r)) {
            plan.refusals << Refusal { record.line,
                QStringLiteral("Caractères illisibles (le fichier n'est pas en UTF-8)") };
            continue;
        }

        try {
            Line line;
            line.line = record.line;
            // Upper-cased before any check or lookup, so that "ab1" and "AB1" count as the same
            // code in the file and in the database.
            line.code = cell(Column::Code).toUpper();
            line.name = cell(Column::Name);
            if (line.code.isEmpty())
                throw LineRefused { QStringLiteral("Code manquant") };
            if (line.name.isEmpty())
                throw LineRefused { QStringLiteral("Nom manquant") };
            RecordRules::checkCode(line.code);
            RecordRules::checkName(line.name);
            if (seenOn.contains(line.code))
                throw LineRefused {
                    QStringLiteral("Code en double dans le fichier (déjà ligne %1)").arg(seenOn.value(line.code))
                };
            if (has(Column::Quantity))
                line.quantity = readWhole(
                    cell(Column::Quantity), QStringLiteral("QUANTITE"), QStringLiteral("Quantité négative"));
            if (has(Column::MinStock))
                line.minStock
                    = readWhole(cell(Column::MinStock), QStringLiteral("MIN"), QStringLiteral("Stock minimum négatif"));
            if (has(Column::Unit)) {
                const QString unit = cell(Column::Unit).toUpper();
                RecordRules::checkUnit(unit);
                // The unit is checked first, then an empty one is replaced. With a UNITE column,
                // an empty cell therefore sets "UN" on an existing product too.
                line.unit = unit.isEmpty() ? QStringLiteral("UN") : unit;
            }
            if (has(Column::Purchase))
                line.purchasePrice = readPrice(cell(Column::Purchase), QStringLiteral("PRIX_ACHAT"));
            if (has(Column::Sale))
                line.salePrice = readPrice(cell(Column::Sale), QStringLiteral("PRIX_VENTE"));
            if (has(Column::Location))
                line.location = cell(Column::Location);
            if (has(Column::Barcode)) {
                line.barcode = ProductBarcode::normalised(cell(Column::Barcode));
                ProductBarcode::check(line.barcode);
                if (line.barcode) {
                    if (barcodeOn.contains(*line.barcode))
                        throw LineRefused { QStringLiteral("Code-barres en double dans le fichier (déjà ligne %1)")
                                                .arg(barcodeOn.value(*line.barcode)) };
                    const std::optional<Product> holder = db.getProductByBarcode(*line.barcode);
                    // The product with this line's own code may hold the barcode already;
                    // otherwise an exported file could not be read back.
                    if (holder && holder->code != line.code)
                        throw UserError(ProductBarcode::takenMessage(*line.barcode));
                }
            }
            if (has(Column::Category))
                line.category = nameCell(cell(Column::Category), QStringLiteral("la catégorie"));
            if (has(Column::Supplier))
                line.supplier = nameCell(cell(Column::Supplier), QStringLiteral("le fournisseur"));
            // Names still to create link to nothing yet.
            Links links;
            if (line.category)
                links.categoryId = categories.find(*line.category);
            if (line.supplier)
                links.supplierId = suppliers.find(*line.supplier);
            if (const std::optional<Product> stored = db.getProductByCode(line.code)) {
                line.exists = true;
                const Product after = updated(*stored, line, links);
                // The rules are applied to the merged product, so values the file leaves alone are
                // checked together with the new ones.
                RecordRules::checkProductDetails(after);
                line.changes = changesBetween(*stored, after);
                const auto linkChange = [&](const char* column, const std::optional<qint64>& storedId,
                                            const Names& names, const std::optional<QString>& named,
                                            const std::optional<qint64>& found, const QString& newName) {
                    // The test on found matters: for a name not yet in the database and a product
                    // without a link both ids are none and would compare equal, hiding the change.
                    // A known name is shown as stored, an unknown one as newName.
                    if (!named || (found && found == storedId))
                        return;
                    line.changes << Change { QString::fromLatin1(column),
                        storedId ? names.names.value(*storedId) : QString(),
                        found ? names.names.value(*found) : newName };
                };
                linkChange("CATEGORIE", stored->categoryId, categories, line.category, links.categoryId,
                    newCategoryName(line.category.value_or(QString())));
                linkChange("FOURNISSEUR", stored->supplierId, suppliers, line.supplier, links.supplierId,
                    line.supplier.value_or(QString()));
            } else {
                // Checked as it would be created, with defaults and initial stock filled in.
                RecordRules::checkNewProduct(created(line, now, links));
            }
            seenOn.insert(line.code, line.line);
            if (line.barcode)
                barcodeOn.insert(*line.barcode, line.line);
            if (line.category && !links.categoryId && !newCategories.contains(nameKey(*line.category))) {
                newCategories.insert(nameKey(*line.category));
                plan.unknown.categories << newCategoryName(*line.category);
            }
            if (line.supplier && !links.supplierId && !newSuppliers.contains(nameKey(*line.supplier))) {
                newSuppliers.insert(nameKey(*line.supplier));
                plan.unknown.suppliers << *line.supplier;
            }
            plan.lines << line;
        } catch (const LineRefused& refused) {
            plan.refusals << Refusal { record.line, refused.reason };
        } catch (const UserError& refused) {
            plan.refusals << Refusal { record.line, reasonOf(refused) };
        }
    }
    return plan;
}

ProductImportService::Result ProductImportService::apply(
    const Plan& plan, const NewRecords& confirmed, BackgroundWork::Progress* progress)
{
    if (!AuthService::instance().isAdmin())
        throw UserError(QStringLiteral("Import réservé aux administrateurs."));
    if (plan.lines.isEmpty())
        throw UserError(QStringLiteral("Aucun produit à importer."));

    // Confirmed names are folded as the lookups fold them, so the caller may return them in
    // another case.
    QSet<QString> createCategories;
    for (const QString& name : confirmed.categories)
        createCategories.insert(nameKey(name));
    QSet<QString> createSuppliers;
    for (const QString& name : confirmed.suppliers)
        createSuppliers.insert(nameKey(name));
    // When no line names a category or supplier, the lock and both queries below are skipped, and
    // the two lookups are not called either.
    const bool namesLinks
        = std::any_of(plan.lines.begin(), plan.lines.end(), [](const Line& l) { return l.category || l.supplier; });

    DatabaseHelper& db = DatabaseHelper::instance();
    return db.transaction([&] {
        Result result;
        // One time for the whole import, shared by the products, categories and suppliers it
        // writes.
        const QDateTime now = Clock::currentDateTime();
        // Names are found again here: another seat may have added the
        // category or supplier since the file was read. On the server, two
        // imports naming the same new supplier take turns, so that it is
        // created once.
        Names categories;
        Names suppliers;
        if (namesLinks) {
            // The lock must come before the lists are read. Read earlier, they could miss a name
            // that another import was adding, and it would be created a second time.
            db.lockSerial(DatabaseHelper::SerialLock::CatalogueNames);
            categories = namesOf(db.getCategories());
            suppliers = namesOf(db.getSuppliers());
        }
        const auto categoryOf = [&](const QString& named) -> qint64 {
            if (const std::optional<qint64> id = categories.find(named))
                return *id;
            if (!createCategories.contains(nameKey(named)))
                throw UserError(QStringLiteral("Catégorie inconnue : %1").arg(named));
            Category category;
            category.name = newCategoryName(named);
            category.createdAt = now;
            const qint64 id = db.insertCategory(category);
            categories.add(category.name, id);
            result.createdRecords.categories << category.name;
            return id;
        };
        // Works as categoryOf does, except that a new supplier keeps the spelling of the first
        // line that names it.
        const auto supplierOf = [&](const QString& named) -> qint64 {
            if (const std::optional<qint64> id = suppliers.find(named))
                return *id;
            if (!createSuppliers.contains(nameKey(named)))
                throw UserError(QStringLiteral("Fournisseur inconnu : %1").arg(named));
            Supplier supplier;
            supplier.name = named;
            supplier.createdAt = now;
            const qint64 id = db.insertSupplier(supplier);
            suppliers.add(supplier.name, id);
            result.createdRecords.suppliers << supplier.name;
            return id;
        };
        qint64 written = 0;
        for (const Line& line : plan.lines) {
            if (progress) {
                // Cancelled passes through: the transaction is rolled back.
                progress->throwIfCancelled();
                // Reports the lines finished before this one: 0, 1 and 2 for a plan of three.
                progress->report(written++, plan.lines.size());
            }
            // The plan was checked against the same rules when the file was
            // read; should the catalogue have changed since, the refusal
            // names the line.
            try {
                // The links are resolved inside the try, so that an unknown category or supplier
                // is also reported with its line number.
                Links links;
                if (line.category)
                    links.categoryId = categoryOf(*line.category);
                if (line.supplier)
                    links.supplierId = supplierOf(*line.supplier);
                write(line, now, links, result);
            } catch (const UserError& refused) {
                // Thrown on out of the lambda, so the first refusal ends the import and the lines
                // before it are undone. The message is filled in last, so that a "%1" within it is
                // not taken for a placeholder.
                throw UserError(QStringLiteral("Ligne %1: %2").arg(line.line).arg(refused.message()));
            }
        }
        return result;
    });
}
