/*
 * Exports products, stock movements, customers and warehouse stock as semicolon-separated CSV.
 * buildExport reads the rows through a connection into a CsvBuilder, whose sink receives UTF-8
 * blocks: contentOf gathers them in memory, while the file exports send them to a
 * CheckedFileWriter after a byte order mark. The in-place exports ask for a target and write at
 * once on the main connection; the prepare methods return work that owns its own reader and runs
 * later. Cancelling and failures travel as exceptions, so a file is committed only after its last
 * block was written.
 */
#include "services/export_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <limits>

#include "database/database_helper.h"
#include "database/export_lists.h"
#include "models/date_time.h"
#include "platform/errors.h"
#include "platform/app_paths.h"
#include "platform/background_work.h"
#include "platform/checked_file_writer.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"
#include "services/csv_reader.h"

namespace {

const QString kExportFolderName = QStringLiteral("TAVLO_Exports");
const QString kFileTimeFormat = QStringLiteral("yyyyMMdd_HHmmss");

// Adds one apostrophe even when some are there already: "=A1" becomes "'=A1" and "'=A1" becomes
// "''=A1". CsvReader::withoutFormulaGuard takes exactly one off, so both come back unchanged.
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
        // CR LF goes first so that the pair becomes one space; replacing LF first would leave its
        // CR behind and force quotes around the cell.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    bool quote = false;
    for (const QChar c : text) {
        // The comma is quoted too, although cells are joined with semicolons, so a reader that
        // splits on commas does not cut the text.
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
    // Each inner quote is written twice, so a"b;c comes out as "a""b;c", which CsvReader reads
    // back as one cell.
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

// Builds the lines of one export cell by cell, with the typed forms of the
// values (no per-cell conversions through QVariant). With a sink, the text
// goes out in blocks of about 64 K characters, so a large export holds one
// block, not the whole file.
class CsvBuilder {
public:
    using Sink = std::function<void(const QByteArray&)>;

    // The header goes through the same cell and line steps as the data, so its names are quoted
    // and separated alike. Without a sink all the text stays in the builder for utf8().
    explicit CsvBuilder(const QStringList& header, Sink sink = {})
        : sink_(std::move(sink))
    {
        text_.reserve(kBlock + 4096);
        for (const QString& name : header)
            text(name);
        endLine();
    }

    // Hands what is left to the sink.
    void finish()
    {
        // Blocks leave on their own only once they reach kBlock, so the last lines are lost to the
        // sink unless this is called. There is no flush on destruction: an export stopped by an
        // exception hands over nothing more.
        if (sink_ && !text_.isEmpty()) {
            sink_(text_.toUtf8());
            text_.clear();
        }
    }

    // A text cell, guarded against being read as a formula; numbers go
    // through whole() and real() and are never guarded.
    CsvBuilder& text(const QString& value)
    {
        separate();
        appendCellText(text_, guarded(value));
        return *this;
    }
    // An absent value still writes an empty cell, which keeps the later columns in place.
    CsvBuilder& text(const std::optional<QString>& value) { return text(value.value_or(QString())); }
    CsvBuilder& whole(qint64 value)
    {
        separate();
        // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room. to_chars ignores the locale and adds no digit grouping.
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
        // Tested only at a line end, so a block holds whole lines and may run past kBlock by part
        // of one. Converting here also never splits a surrogate pair between two blocks.
        if (sink_ && text_.size() >= kBlock) {
            sink_(text_.toUtf8());
            text_.clear();
        }
    }

    QByteArray utf8() const { return text_.toUtf8(); }

private:
    static constexpr qsizetype kBlock = 1 << 16;
    Sink sink_;
    void separate()
    {
        // The separator is written before a cell, not after it, so a line has no trailing
        // semicolon; endLine sets first_ again for the next line.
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
    // For "1.5e-07" the part before e is copied, then e and the sign, then the zero is skipped and
    // 7 is left. A text without an exponent is returned whole.
    const char* e = std::find(begin, end, 'e');
    QString out = QString::fromLatin1(begin, e - begin);
    if (e == end)
        return out;
    out += QLatin1Char('e');
    const char* p = e + 1;
    if (p < end && (*p == '+' || *p == '-'))
        out += QLatin1Char(*p++);
    // Stopping one character short of the end keeps a last digit even when the exponent is all
    // zeros.
    while (p + 1 < end && *p == '0')
        ++p;
    out += QString::fromLatin1(p, end - p);
    return out;
}

void makeFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so this can be called before every
    // export.
    if (!QDir().mkpath(path))
        throw UserError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

ExportService& ExportService::instance()
{
    static ExportService service;
    return service;
}

// Gives the shortest digits that read back as the same double, with a point or an exponent in
// every finite result except a few whole mantissas, which have the exponent alone: 12 gives
// "12.0", 0.1 gives "0.1" and 1e21 gives "1e+21".
QString ExportService::realText(double value)
{
    // NaN and the infinities are settled first because to_chars would spell them "nan" and "inf".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is excluded by name, as it is below 1e-6 and would otherwise be written with an
    // exponent; it gives "0.0". 0.0000015 is still written in full, while 0.00000015 becomes
    // "1.5e-7".
    if (magnitude != 0.0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        return trimExponent(buffer, end);
    }
    // Fixed form is used only below 1e21, so at most 21 digits stand before the point and the
    // buffer is large enough.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString out = QString::fromLatin1(buffer, end - buffer);
    if (!out.contains(QLatin1Char('.')))
        out += QStringLiteral(".0");
    return out;
}

// Applies the cell rules of CsvBuilder to a single QVariant, for callers that assemble lines
// themselves. A null or invalid value gives an empty cell.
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
            // Only strings are guarded: the number -5 keeps its plain minus sign, while the text
            // "-5" gets an apostrophe.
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
    // Nothing is quoted here, so the cells must already have the form csvCell gives them.
    return cells.join(QLatin1Char(';'));
}

QString ExportService::suggestedFileName(const QString& baseName)
{
    return QStringLiteral("tavlo_") + baseName + QLatin1Char('_') + Clock::currentDateTime().toString(kFileTimeFormat)
        + QStringLiteral(".csv");
}

QString ExportService::exportsFolder() const
{
    // An override, when set, replaces the documents folder; the path is only composed here, and
    // defaultDir is what creates it.
    const QString documents = documentsOverride_.isEmpty() ? AppPaths::documentsDir() : documentsOverride_;
    return QDir(documents).filePath(kExportFolderName);
}

QString ExportService::defaultDir() const
{
    const QString folder = exportsFolder();
    makeFolder(folder);
    return folder;
}

namespace {

// How often a long export looks at Escape and reports its progress.
constexpr qint64 kProgressEvery = 2000;

// Writes one export's lines through `db` into the builder's sink, reporting
// the lines written and stopping when the user pressed Escape.
void buildExport(ExportService::Kind kind, Connection& db, const CsvBuilder::Sink& sink,
    BackgroundWork::Progress& progress, const std::optional<JournalFilter>& journal = std::nullopt)
{
    qint64 lines = 0;
    // Ends every data line, but not the header. Escape is looked at on each 2000th line only, so a
    // list of 1999 lines runs to its end. A cancel throws out of the row loop and skips finish().
    const auto lineDone = [&](CsvBuilder& csv) {
        csv.endLine();
        if (++lines % kProgressEvery == 0) {
            progress.throwIfCancelled();
            progress.report(lines, progress.total());
        }
    };
    switch (kind) {
    case ExportService::Kind::Products: {
        progress.report(0, ExportLists::countProducts(db));
        CsvBuilder csv({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QUANTITE"),
                           QStringLiteral("MIN"), QStringLiteral("UNITE"), QStringLiteral("PRIX_ACHAT"),
                           QStringLiteral("PRIX_VENTE"), QStringLiteral("EMPLACEMENT"), QStringLiteral("CODE_BARRE") },
            sink);
        ExportLists::forEachProduct(db, [&](const Product& p) {
            csv.text(p.code).text(p.name).whole(p.quantity).whole(p.minStock).text(p.unit);
            // The barcode comes last: readers of the earlier columns by
            // their place are not disturbed.
            csv.real(p.purchasePrice).real(p.salePrice).text(p.location).text(p.barcode);
            lineDone(csv);
        });
        csv.finish();
        break;
    }
    case ExportService::Kind::Movements: {
        MovementJournal movements(db);
        // A query is counted only by reading the journal: its total stays unknown.
        if (!journal)
            progress.report(0, ExportLists::countRecentMovements(db, ExportService::movementLimit));
        else if (!journal->hasQuery())
            progress.report(0, movements.countUpTo(*journal, std::numeric_limits<qint64>::max()));
        CsvBuilder csv(
            { QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"), QStringLiteral("CODE"),
                QStringLiteral("PRODUIT"), QStringLiteral("QTE"), QStringLiteral("AVANT"), QStringLiteral("APRES"),
                QStringLiteral("REF"), QStringLiteral("LOT") },
            sink);
        // Shared by both sources so that filtered and recent exports have the same columns in the
        // same order.
        const auto write = [&](const StockMovement& m, const QString& code, const QString& name) {
            csv.text(DateTimeText::format(m.createdAt)).text(m.typeLabel()).text(m.agentName);
            csv.text(code).text(name);
            csv.whole(m.quantity).whole(m.quantityBefore).whole(m.quantityAfter);
            csv.text(m.reference).text(m.lotNumber);
            lineDone(csv);
        };
        if (journal) {
            movements.forEachLine(*journal, std::numeric_limits<qint64>::max(), [&](const JournalLine& l) {
                // A line without a product code or name still gets both cells, left empty.
                write(l.movement, l.productCode.value_or(QString()), l.productName.value_or(QString()));
            });
        } else {
            ExportLists::forEachRecentMovement(db, ExportService::movementLimit,
                [&](const ExportLists::LabelledMovement& l) { write(l.movement, l.productCode, l.productName); });
        }
        csv.finish();
        break;
    }
    case ExportService::Kind::Customers: {
        progress.report(0, ExportLists::countCustomers(db));
        CsvBuilder csv({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
                           QStringLiteral("TELEPHONE"), QStringLiteral("EMAIL"), QStringLiteral("VILLE") },
            sink);
        ExportLists::forEachCustomer(db, [&](const Customer& c) {
            csv.text(c.code).text(c.name).text(c.contact).text(c.phone).text(c.email).text(c.city);
            lineDone(csv);
        });
        csv.finish();
        break;
    }
    case ExportService::Kind::WarehouseStock: {
        progress.report(0, ExportLists::countStockLines(db));
        CsvBuilder csv({ QStringLiteral("ENTREPOT"), QStringLiteral("CODE"), QStringLiteral("PRODUIT"),
                           QStringLiteral("QUANTITE") },
            sink);
        ExportLists::forEachStockLine(db, [&](const WarehouseStock& line) {
            csv.text(line.warehouseCode).text(line.productCode).text(line.productName).whole(line.quantity);
            lineDone(csv);
        });
        csv.finish();
        break;
    }
    }
    // Gives the final count, since the last report in the loop may lie up to 1999 lines back.
    progress.report(lines, progress.total());
}

// Returns the text without a byte order mark, all of it in memory, and keeps its progress to
// itself, so no caller can follow or cancel it.
QByteArray contentOf(ExportService::Kind kind, const std::optional<JournalFilter>& journal = std::nullopt)
{
    QByteArray out;
    BackgroundWork::Progress progress;
    buildExport(
        kind, DatabaseHelper::instance().database(), [&](const QByteArray& block) { out += block; }, progress, journal);
    return out;
}

QString baseNameOf(ExportService::Kind kind)
{
    switch (kind) {
    case ExportService::Kind::Products:
        return QStringLiteral("produits");
    case ExportService::Kind::Movements:
        return QStringLiteral("mouvements");
    case ExportService::Kind::Customers:
        return QStringLiteral("clients");
    case ExportService::Kind::WarehouseStock:
        return QStringLiteral("stock_entrepots");
    }
    return QString();
}

// The casts are needed where char is signed, as 0xEF does not fit and braces refuse the narrowing.
// There is no terminating zero, hence the explicit length 3 where it is written.
const char kBom[] = { char(0xEF), char(0xBB), char(0xBF) };

} // namespace

QByteArray ExportService::productsContent()
{
    return contentOf(Kind::Products);
}

QByteArray ExportService::movementsContent()
{
    return contentOf(Kind::Movements);
}

QByteArray ExportService::movementsContent(const JournalFilter& filter)
{
    return contentOf(Kind::Movements, filter);
}

QByteArray ExportService::customersContent()
{
    return contentOf(Kind::Customers);
}

QByteArray ExportService::warehouseStockContent()
{
    return contentOf(Kind::WarehouseStock);
}

std::optional<QString> ExportService::exportProductsCsv()
{
    return exportInPlace(Kind::Products);
}

std::optional<QString> ExportService::exportMovementsCsv()
{
    return exportInPlace(Kind::Movements);
}

std::optional<QString> ExportService::exportCustomersCsv()
{
    return exportInPlace(Kind::Customers);
}

std::optional<QString> ExportService::exportWarehouseStockCsv()
{
    return exportInPlace(Kind::WarehouseStock);
}

std::optional<QString> ExportService::exportInPlace(Kind kind)
{
    // An empty result means the user cancelled, and it is returned before the database or any file
    // is touched.
    const std::optional<QString> target = chooseTarget(kind);
    if (!target)
        return std::nullopt;
    BackgroundWork::Progress progress;
    writeExport(kind, DatabaseHelper::instance().database(), *target, progress);
    return target;
}

void ExportService::writeExport(Kind kind, Connection& db, const QString& target, BackgroundWork::Progress& progress)
{
    CheckedFileWriter file(target);
    // The mark must be the first bytes of the file: it tells spreadsheets, and CsvReader::decode,
    // that the text is UTF-8.
    file.write(QByteArrayView(kBom, 3));
    buildExport(
        kind, db, [&](const QByteArray& block) { file.write(block); }, progress);
    // Reached only when buildExport returned normally; a cancel or a failed read or write leaves
    // before it.
    file.commit();
}

std::function<void(BackgroundWork::Progress&)> ExportService::prepareExport(Kind kind, const QString& target)
{
    // The reader is opened now, by the caller, and not when the work runs. The returned function
    // shares ownership of it, so the connection lives as long as any copy of that function, and
    // kind and target are held by value.
    std::shared_ptr<Connection> reader = DatabaseHelper::instance().openReader();
    return [kind, target, reader](BackgroundWork::Progress& progress) { writeExport(kind, *reader, target, progress); };
}

std::function<void(BackgroundWork::Progress&)> ExportService::prepareMovementsExport(
    const JournalFilter& filter, const QString& target)
{
    std::shared_ptr<Connection> reader = DatabaseHelper::instance().openReader();
    // Follows the steps of writeExport with the filter passed on. The filter is copied, so later
    // changes to the caller's one do not alter the export.
    return [filter, target, reader](BackgroundWork::Progress& progress) {
        CheckedFileWriter file(target);
        file.write(QByteArrayView(kBom, 3));
        buildExport(
            Kind::Movements, *reader, [&](const QByteArray& block) { file.write(block); }, progress, filter);
        file.commit();
    };
}

std::optional<QString> ExportService::chooseTarget(Kind kind)
{
    const QString fileName = suggestedFileName(baseNameOf(kind));
    // Creates the export folder before the dialog opens, so it exists even when the user then
    // cancels.
    const QString folder = defaultDir();

    NativeFileDialogs& dialogs = NativeFileDialogs::instance();
    std::optional<QString> chosen;
    try {
        // Three outcomes follow: a path is used, an empty string means cancelled, and no value at
        // all falls back to the suggested name in the export folder.
        chosen = dialogs.pickSavePath(folder, fileName);
    } catch (...) {
        // The window is brought back on the failure path as well, before the error goes on to the
        // caller.
        dialogs.restoreWindow();
        throw;
    }
    dialogs.restoreWindow();
    if (chosen && chosen->isEmpty())
        return std::nullopt; // cancelled: nothing is written

    QString target = chosen ? *chosen : QDir(folder).filePath(fileName);
    // The comparison ignores case: "stock" becomes "stock.csv" and "Stock.CSV" stays as it is.
    if (!target.toLower().endsWith(QStringLiteral(".csv")))
        target += QStringLiteral(".csv");
    // The chosen path may lie outside the default folder, so its own parent is created here, or a
    // UserError is thrown before any writing starts.
    makeFolder(QFileInfo(target).absolutePath());
    return target;
}
