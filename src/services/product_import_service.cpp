#include "services/product_import_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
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

enum class Column { Code, Name, Quantity, MinStock, Unit, Purchase, Sale, Location };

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
    };
    return names;
}

QString missingColumnsMessage()
{
    return QStringLiteral("Colonnes CODE et NOM introuvables dans la première ligne du fichier. "
                          "Noms acceptés : CODE, Référence ou Réf pour le code ; NOM, Désignation ou Libellé "
                          "pour le nom.");
}

// "Quantité", "prix achat" and "PRIX_ACHAT" all name the same column (case
// and accents ignored: "Réf." is not "REF", but "réf" is).
QString headerKey(const QString& cell)
{
    const QString decomposed = cell.trimmed().normalized(QString::NormalizationForm_D);
    QString key;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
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
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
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
    const qsizetype point = t.indexOf(decimalMark);
    if (point >= 0) {
        const QString fraction = t.mid(point + 1);
        if (fraction.isEmpty() || fraction.count(QLatin1Char('0')) != fraction.size())
            throw LineRefused { QStringLiteral("Nombre entier illisible (%1): %2").arg(column, text) };
        t.truncate(point);
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (!ok) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(t).hasMatch())
            throw LineRefused { QStringLiteral("Nombre trop grand (%1): %2").arg(column, text) };
        throw LineRefused { QStringLiteral("Nombre entier illisible (%1): %2").arg(column, text) };
    }
    if (value < 0)
        throw LineRefused { negativeReason };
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

// The stored record with the file's columns applied (stock untouched).
Product updated(const Product& stored, const ProductImportService::Line& line)
{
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
        if (!(line.location->isEmpty() && storedEmpty))
            p.location = line.location->isEmpty() ? std::nullopt : line.location;
    }
    return p;
}

// The product apply() creates for a new line, with its initial stock.
Product created(const ProductImportService::Line& line, const QDateTime& now)
{
    Product p;
    p.code = line.code;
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
void write(const ProductImportService::Line& line, const QDateTime& now, ProductImportService::Result& result)
{
    CatalogueService& catalogue = CatalogueService::instance();
    if (const std::optional<Product> stored = DatabaseHelper::instance().getProductByCode(line.code)) {
        ++result.updated;
        Product p = updated(*stored, line);
        if (p == *stored) {
            ++result.unchanged;
            return;
        }
        p.updatedAt = now;
        catalogue.updateProduct(p);
        return;
    }
    catalogue.createProduct(created(line, now), ProductImportService::movementNote);
    ++result.created;
}

// Prices as the screens show them; two prices that differ below the cent
// are shown in full, so that a change never reads "1,00 EUR → 1,00 EUR".
std::pair<QString, QString> priceTexts(double before, double after)
{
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
    return changes;
}

} // namespace

int ProductImportService::Plan::newCount() const
{
    return int(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return !l.exists; }));
}

int ProductImportService::Plan::updateCount() const
{
    return int(lines.size()) - newCount();
}

ProductImportService& ProductImportService::instance()
{
    static ProductImportService service;
    return service;
}

ProductImportService::Plan ProductImportService::readFile(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw UserError(QStringLiteral("Fichier introuvable: %1").arg(shown));
    if (file.size() > maxFileBytes)
        throw UserError(QStringLiteral("Fichier trop volumineux (64 Mo au plus): %1").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Impossible de lire le fichier %1 (%2).").arg(shown, file.errorString()));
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

    if (const QString& error = records.first().error; !error.isEmpty())
        throw UserError(
            QStringLiteral("Ligne %1: %2.").arg(records.first().line).arg(error.front().toLower() + error.mid(1)));

    // Where each known column sits; the first of two same-named columns wins.
    std::array<int, 8> position;
    position.fill(-1);
    const auto has = [&](Column column) { return position[size_t(column)] >= 0; };
    const QStringList header = records.first().cells;
    for (int i = 0; i < header.size(); ++i) {
        const QString key = headerKey(header[i]);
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
    const QDateTime now = Clock::currentDateTime();
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CsvReader::Record& record = records[r];
        const auto cell = [&](Column column) { return cellText(record.cells.value(position[size_t(column)])); };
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
                line.unit = unit.isEmpty() ? QStringLiteral("UN") : unit;
            }
            if (has(Column::Purchase))
                line.purchasePrice = readPrice(cell(Column::Purchase), QStringLiteral("PRIX_ACHAT"));
            if (has(Column::Sale))
                line.salePrice = readPrice(cell(Column::Sale), QStringLiteral("PRIX_VENTE"));
            if (has(Column::Location))
                line.location = cell(Column::Location);
            if (const std::optional<Product> stored = db.getProductByCode(line.code)) {
                line.exists = true;
                const Product after = updated(*stored, line);
                RecordRules::checkProductDetails(after);
                line.changes = changesBetween(*stored, after);
            } else {
                RecordRules::checkNewProduct(created(line, now));
            }
            seenOn.insert(line.code, line.line);
            plan.lines << line;
        } catch (const LineRefused& refused) {
            plan.refusals << Refusal { record.line, refused.reason };
        } catch (const UserError& refused) {
            plan.refusals << Refusal { record.line, reasonOf(refused) };
        }
    }
    return plan;
}

ProductImportService::Result ProductImportService::apply(const Plan& plan, BackgroundWork::Progress* progress)
{
    if (!AuthService::instance().isAdmin())
        throw UserError(QStringLiteral("Import réservé aux administrateurs."));
    if (plan.lines.isEmpty())
        throw UserError(QStringLiteral("Aucun produit à importer."));

    DatabaseHelper& db = DatabaseHelper::instance();
    return db.transaction([&] {
        Result result;
        const QDateTime now = Clock::currentDateTime();
        qint64 written = 0;
        for (const Line& line : plan.lines) {
            if (progress) {
                // Cancelled passes through: the transaction is rolled back.
                progress->throwIfCancelled();
                progress->report(written++, plan.lines.size());
            }
            // The plan was checked against the same rules when the file was
            // read; should the catalogue have changed since, the refusal
            // names the line.
            try {
                write(line, now, result);
            } catch (const UserError& refused) {
                throw UserError(QStringLiteral("Ligne %1: %2").arg(line.line).arg(refused.message()));
            }
        }
        return result;
    });
}
