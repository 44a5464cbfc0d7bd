#include "services/export_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <charconv>
#include <cmath>

#include "database/database_helper.h"
#include "database/product_catalogue.h"
#include "models/date_time.h"
#include "models/errors.h"
#include "platform/app_paths.h"
#include "platform/checked_file_writer.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"
#include "services/csv_reader.h"

namespace {

const QString kExportFolderName = QStringLiteral("TAVLO_Exports");
const QString kFileTimeFormat = QStringLiteral("yyyyMMdd_HHmmss");

QString guarded(const QString& text)
{
    return CsvReader::startsLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

// The text of one cell: line breaks become spaces (a lone CR stays), then
// quotes are added when the text holds a separator, a quote or a CR (which
// spreadsheets would read as a line end).
void appendCellText(QString& out, QString text)
{
    if (text.contains(QLatin1Char('\n'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char(',') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

// Builds the lines of one export into a single text, cell by cell, with the
// typed forms of the values (no per-cell conversions through QVariant).
class CsvBuilder {
public:
    explicit CsvBuilder(const QStringList& header)
    {
        text_.reserve(1 << 16);
        for (const QString& name : header)
            text(name);
        endLine();
    }

    // A text cell, guarded against being read as a formula; numbers go
    // through whole() and real() and are never guarded.
    CsvBuilder& text(const QString& value)
    {
        separate();
        appendCellText(text_, guarded(value));
        return *this;
    }
    CsvBuilder& text(const std::optional<QString>& value) { return text(value.value_or(QString())); }
    CsvBuilder& whole(qint64 value)
    {
        separate();
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        text_ += QLatin1StringView(buffer, end - buffer);
        return *this;
    }
    CsvBuilder& real(double value)
    {
        separate();
        text_ += ExportService::realText(value);
        return *this;
    }
    void endLine()
    {
        text_ += QLatin1Char('\n');
        first_ = true;
    }

    QByteArray utf8() const { return text_.toUtf8(); }

private:
    void separate()
    {
        if (!first_)
            text_ += QLatin1Char(';');
        first_ = false;
    }

    QString text_;
    bool first_ = true;
};

// "1e+21" and "1.5e-07" from the C library become "1e+21" and "1.5e-7":
// the exponent loses its leading zeros.
QString trimExponent(const char* begin, const char* end)
{
    const char* e = std::find(begin, end, 'e');
    QString out = QString::fromLatin1(begin, e - begin);
    if (e == end)
        return out;
    out += QLatin1Char('e');
    const char* p = e + 1;
    if (p < end && (*p == '+' || *p == '-'))
        out += QLatin1Char(*p++);
    while (p + 1 < end && *p == '0')
        ++p;
    out += QString::fromLatin1(p, end - p);
    return out;
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw UserError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

ExportService& ExportService::instance()
{
    static ExportService service;
    return service;
}

QString ExportService::realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        return trimExponent(buffer, end);
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString out = QString::fromLatin1(buffer, end - buffer);
    if (!out.contains(QLatin1Char('.')))
        out += QStringLiteral(".0");
    return out;
}

QString ExportService::csvCell(const QVariant& value)
{
    QString text;
    if (value.isNull() || !value.isValid()) {
        text = QString();
    } else {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            text = realText(value.toDouble());
            break;
        case QMetaType::QDateTime:
            text = DateTimeText::format(value.toDateTime());
            break;
        case QMetaType::QString:
            text = guarded(value.toString());
            break;
        default:
            text = value.toString();
            break;
        }
    }
    QString out;
    appendCellText(out, text);
    return out;
}

QString ExportService::csvLine(const QStringList& cells)
{
    return cells.join(QLatin1Char(';'));
}

QString ExportService::suggestedFileName(const QString& baseName)
{
    return QStringLiteral("tavlo_") + baseName + QLatin1Char('_')
        + Clock::currentDateTime().toString(kFileTimeFormat) + QStringLiteral(".csv");
}

QString ExportService::exportsFolder() const
{
    const QString documents = documentsOverride_.isEmpty() ? AppPaths::documentsDir() : documentsOverride_;
    return QDir(documents).filePath(kExportFolderName);
}

QString ExportService::defaultDir() const
{
    const QString folder = exportsFolder();
    makeFolder(folder);
    return folder;
}

QByteArray ExportService::productsContent()
{
    CsvBuilder csv({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QUANTITE"), QStringLiteral("MIN"),
        QStringLiteral("UNITE"), QStringLiteral("PRIX_ACHAT"), QStringLiteral("PRIX_VENTE"), QStringLiteral("EMPLACEMENT") });
    DatabaseHelper::instance().forEachProduct([&](const Product& p) {
        csv.text(p.code).text(p.name).whole(p.quantity).whole(p.minStock).text(p.unit);
        csv.real(p.purchasePrice).real(p.salePrice).text(p.location);
        csv.endLine();
    });
    return csv.utf8();
}

QByteArray ExportService::movementsContent()
{
    DatabaseHelper& db = DatabaseHelper::instance();
    const QList<StockMovement> movements = db.getMovements(movementLimit);

    // Only the products the movements name are read, by id, not the whole
    // catalogue: the cost follows the 5000 lines, not the catalogue's size.
    QSet<qint64> seen;
    QList<qint64> wanted;
    for (const StockMovement& m : movements) {
        if (!seen.contains(m.productId)) {
            seen.insert(m.productId);
            wanted << m.productId;
        }
    }
    QHash<qint64, std::pair<QString, QString>> products;
    for (const Product& p : ProductCatalogue(db.database()).productsByIds(wanted))
        products.insert(p.id.value_or(0), { p.code, p.name });

    CsvBuilder csv({ QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"), QStringLiteral("CODE"),
        QStringLiteral("PRODUIT"), QStringLiteral("QTE"), QStringLiteral("AVANT"), QStringLiteral("APRES"),
        QStringLiteral("REF"), QStringLiteral("LOT") });
    for (const StockMovement& m : movements) {
        const auto product = products.value(m.productId);
        csv.text(DateTimeText::format(m.createdAt)).text(m.typeLabel()).text(m.agentName);
        csv.text(product.first).text(product.second);
        csv.whole(m.quantity).whole(m.quantityBefore).whole(m.quantityAfter);
        csv.text(m.reference).text(m.lotNumber);
        csv.endLine();
    }
    return csv.utf8();
}

QByteArray ExportService::customersContent()
{
    CsvBuilder csv({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
        QStringLiteral("TELEPHONE"), QStringLiteral("EMAIL"), QStringLiteral("VILLE") });
    DatabaseHelper::instance().forEachCustomer([&](const Customer& c) {
        csv.text(c.code).text(c.name).text(c.contact).text(c.phone).text(c.email).text(c.city);
        csv.endLine();
    });
    return csv.utf8();
}

QByteArray ExportService::warehouseStockContent()
{
    CsvBuilder csv({ QStringLiteral("ENTREPOT"), QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("QUANTITE") });
    DatabaseHelper::instance().forEachStockLine([&](const WarehouseStock& s) {
        csv.text(s.warehouseCode).text(s.productCode).text(s.productName).whole(s.quantity);
        csv.endLine();
    });
    return csv.utf8();
}

std::optional<QString> ExportService::exportProductsCsv()
{
    return write(QStringLiteral("produits"), productsContent());
}

std::optional<QString> ExportService::exportMovementsCsv()
{
    return write(QStringLiteral("mouvements"), movementsContent());
}

std::optional<QString> ExportService::exportCustomersCsv()
{
    return write(QStringLiteral("clients"), customersContent());
}

std::optional<QString> ExportService::exportWarehouseStockCsv()
{
    return write(QStringLiteral("stock_entrepots"), warehouseStockContent());
}

std::optional<QString> ExportService::write(const QString& baseName, const QByteArray& content)
{
    const QString fileName = suggestedFileName(baseName);
    const QString folder = defaultDir();

    NativeFileDialogs& dialogs = NativeFileDialogs::instance();
    std::optional<QString> chosen;
    try {
        chosen = dialogs.pickSavePath(folder, fileName);
    } catch (...) {
        dialogs.restoreWindow();
        throw;
    }
    dialogs.restoreWindow();
    if (chosen && chosen->isEmpty())
        return std::nullopt; // cancelled: nothing is written

    QString target = chosen ? *chosen : QDir(folder).filePath(fileName);
    if (!target.toLower().endsWith(QStringLiteral(".csv")))
        target += QStringLiteral(".csv");
    makeFolder(QFileInfo(target).absolutePath());

    static const char bom[] = { char(0xEF), char(0xBB), char(0xBF) };
    CheckedFileWriter file(target);
    file.write(QByteArrayView(bom, 3));
    file.write(content);
    file.commit();
    return target;
}
