#include "services/print_service.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <zint.h>

#include "database/database_helper.h"
#include "models/company_profile.h"
#include "platform/clock.h"
#include "platform/document_printer.h"
#include "services/company_service.h"

namespace {

// The documents are drawn at 1200 dpi; sizes below are in points.
constexpr double deviceDpi = 1200.0;
constexpr double unit = deviceDpi / 72.0;

double dev(double points)
{
    return points * unit;
}

QFont courier(double sizePt, bool bold)
{
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies({ QStringLiteral("Courier New"), QStringLiteral("Courier") });
#else
    // Nimbus Mono PS or Liberation Mono stand in for Courier, metric for metric.
    font.setFamilies({ QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"),
        QStringLiteral("Courier New"), QStringLiteral("Liberation Mono") });
#endif
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(sizePt);
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

QColor grey(int component)
{
    return QColor(component, component, component);
}

// A text in one size and weight, wrapped to a width over at most maxLines
// lines; what does not fit is cut off.
struct TextBlock {
    QString text;
    double sizePt = 8.5;
    bool bold = false;
    int maxLines = 1;
    Qt::Alignment align = Qt::AlignLeft;

    QStringList lines(QPaintDevice* device, double width) const
    {
        QStringList result;
        if (text.isEmpty() || maxLines <= 0)
            return result;
        QTextLayout layout(text, courier(sizePt, bold), device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (result.size() < maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1.0, width));
            result << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }

    double lineHeight(QPaintDevice* device) const
    {
        return QFontMetricsF(courier(sizePt, bold), device).height();
    }

    double height(QPaintDevice* device, double width) const
    {
        return lineHeight(device) * double(std::max<qsizetype>(1, lines(device, width).size()));
    }

    double naturalWidth(QPaintDevice* device) const
    {
        return QFontMetricsF(courier(sizePt, bold), device).horizontalAdvance(text);
    }

    // Paints from the top-left corner; returns the height used.
    double paint(QPainter& painter, double x, double y, double width) const
    {
        QPaintDevice* device = painter.device();
        const QStringList all = lines(device, width);
        const double lh = lineHeight(device);
        painter.setFont(courier(sizePt, bold));
        painter.setPen(Qt::black);
        double top = y;
        for (const QString& line : all) {
            painter.drawText(QRectF(x, top, width, lh), int(align | Qt::AlignVCenter) | Qt::TextSingleLine, line);
            top += lh;
        }
        return lh * double(std::max<qsizetype>(1, all.size()));
    }
};

void paintRule(QPainter& painter, double x, double y, double width, double thicknessPt, int greyLevel)
{
    // A 16 pt band with the line across its middle.
    QPen pen(grey(greyLevel));
    pen.setWidthF(dev(thicknessPt));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const double middle = y + dev(8);
    painter.drawLine(QPointF(x, middle), QPointF(x + width, middle));
}

void paintImageCentred(QPainter& painter, const QImage& image, const QRectF& box)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

QImage loadCompanyLogo(const CompanyProfile& profile)
{
    const QString path = profile.logoPath.value_or(QString()).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImage image;
    if (!image.load(path))
        return {};
    return image;
}

// The company header's content.
struct Identity {
    QImage logo;
    QString name;
    QStringList lines;
    bool hasIdentity = false; // a print identity or a company logo
};

Identity readIdentity()
{
    const CompanyProfile profile = CompanyService::instance().getProfile();
    Identity identity;
    identity.logo = loadCompanyLogo(profile);
    const bool companyLogo = !identity.logo.isNull();
    identity.hasIdentity = profile.hasPrintIdentity() || companyLogo;
    if (!companyLogo)
        identity.logo = PrintService::brandLogo();
    if (!profile.hasPrintIdentity() && !companyLogo) {
        identity.name = QStringLiteral("TAVLO");
        identity.lines = { QStringLiteral("Gestion de stock professionnelle"),
            QStringLiteral("Stock Management System") };
    } else {
        identity.name = profile.isConfigured() ? profile.companyName : QStringLiteral("TAVLO");
        identity.lines = profile.infoLines();
    }
    return identity;
}

// One piece of report content laid out as a unit: it is never split over
// two pages.
struct Block {
    double height = 0; // device units
    std::function<void(QPainter&, double x, double y, double width)> paint;
};

// A report: company header and title bar on the first page, the compact
// title bar on later pages, the blocks flowing down the pages, and
// "Page N / M" at the foot of each page.
class ReportLayout {
public:
    ReportLayout(const QPageLayout& format, const QString& title, const QDateTime& printedAt)
        : title_(title)
        , printedAt_(printedAt)
        , buffer_(&bytes_)
    {
        buffer_.open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(&buffer_);
        writer_->setResolution(int(deviceDpi));
        writer_->setCreator(QStringLiteral("TAVLO"));
        writer_->setTitle(title);
        // The page format's own margins only set the scale; the report
        // then uses the scale's margin on all four sides.
        scale_ = PdfScale::forFormat(format);
        QPageLayout page(format.pageSize(), format.orientation(), QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        page.setMode(QPageLayout::FullPageMode);
        writer_->setPageLayout(page);
        const QRectF full = page.fullRect(QPageLayout::Point);
        pageWidth_ = full.width();
        pageHeight_ = full.height();
        left_ = dev(scale_.margin);
        top_ = dev(scale_.margin);
        width_ = dev(pageWidth_ - 2 * scale_.margin);
        bottom_ = dev(pageHeight_ - scale_.margin);
        identity_ = readIdentity();
    }

    const PdfScale& scale() const { return scale_; }
    QPaintDevice* device() const { return writer_.get(); }
    double contentWidth() const { return width_; }
    // The available width in points (page width less the scale's margins).
    double availableWidthPt() const { return pageWidth_ - 2 * scale_.margin; }

    void addText(const TextBlock& text)
    {
        const double height = text.height(device(), width_);
        blocks_.push_back(Block { height, [text](QPainter& p, double x, double y, double w) {
                                     text.paint(p, x, y, w);
                                 } });
    }

    void addGap(double points)
    {
        blocks_.push_back(Block { dev(points), {} });
    }

    // Columns share the full width in proportion to `flex`. The header row
    // comes once, at the top of the table.
    void addTable(const QList<double>& flex, const QStringList& headers, const QList<QStringList>& rows)
    {
        double total = 0;
        for (double f : flex)
            total += f;
        QList<double> widths;
        for (double f : flex)
            widths << width_ * f / total;
        blocks_.push_back(tableRow(widths, headers, true));
        for (const QStringList& row : rows)
            blocks_.push_back(tableRow(widths, row, false));
    }

    QByteArray finish()
    {
        const auto pages = paginate();
        QPainter painter(writer_.get());
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer_->newPage();
            double y = top_ + paintPageHeader(painter, i, y0());
            for (const Block* block : pages[i]) {
                if (block->paint)
                    block->paint(painter, left_, y, width_);
                y += block->height;
            }
            paintFooter(painter, i + 1, int(pages.size()));
        }
        painter.end();
        writer_.reset();
        buffer_.close();
        return bytes_;
    }

private:
    double y0() const { return top_; }

    Block tableRow(const QList<double>& widths, const QStringList& cells, bool header) const
    {
        const double padding = dev(3);
        QList<TextBlock> texts;
        double height = 0;
        for (int c = 0; c < widths.size(); ++c) {
            TextBlock text { cells.value(c), scale_.smallSize, header, header ? 2 : 4, Qt::AlignLeft };
            texts << text;
            height = std::max(height, text.height(device(), widths[c] - 2 * padding));
        }
        height += 2 * padding;
        return Block { height, [widths, texts, header, height, padding](QPainter& p, double x, double y, double) {
                          double left = x;
                          QPen border(grey(117));
                          border.setWidthF(dev(0.4));
                          for (int c = 0; c < widths.size(); ++c) {
                              const QRectF cell(left, y, widths[c], height);
                              if (header)
                                  p.fillRect(cell, grey(224));
                              const double inner = widths[c] - 2 * padding;
                              const double textHeight = texts[c].height(p.device(), inner);
                              p.save();
                              p.setClipRect(cell.adjusted(padding, padding, -padding, -padding));
                              texts[c].paint(p, left + padding, y + (height - textHeight) / 2, inner);
                              p.restore();
                              p.setPen(border);
                              p.setBrush(Qt::NoBrush);
                              p.drawRect(cell);
                              left += widths[c];
                          }
                      } };
    }

    // ---- Company header -------------------------------------------------------

    int nameWidthChars() const
    {
        return std::clamp(int(std::floor(availableWidthPt() / 9.0)), 18, 48);
    }

    TextBlock nameText() const
    {
        return TextBlock { PrintService::clip(identity_.name, nameWidthChars()), scale_.titleSize, true, 2 };
    }

    QList<TextBlock> infoTexts() const
    {
        QList<TextBlock> texts;
        for (const QString& line : identity_.lines.mid(0, 5))
            texts << TextBlock { PrintService::clip(line, nameWidthChars() + 12), scale_.smallSize, false, 1 };
        return texts;
    }

    double identityColumnWidth() const
    {
        return identity_.logo.isNull() ? width_ : width_ - dev(scale_.logoSize + 10);
    }

    double identityHeight() const
    {
        const double columnWidth = identityColumnWidth();
        double column = nameText().height(device(), columnWidth);
        for (const TextBlock& text : infoTexts())
            column += text.height(device(), columnWidth);
        const double logo = identity_.logo.isNull() ? 0 : dev(scale_.logoSize);
        return std::max(column, logo) + dev(6 + 16 + 6);
    }

    double paintIdentity(QPainter& painter, double y) const
    {
        double columnX = left_;
        if (!identity_.logo.isNull()) {
            paintImageCentred(painter, identity_.logo, QRectF(left_, y, dev(scale_.logoSize), dev(scale_.logoSize)));
            columnX += dev(scale_.logoSize + 10);
        }
        const double columnWidth = identityColumnWidth();
        double columnY = y + nameText().paint(painter, columnX, y, columnWidth);
        for (const TextBlock& text : infoTexts())
            columnY += text.paint(painter, columnX, columnY, columnWidth);
        const double rowHeight = std::max(columnY - y, identity_.logo.isNull() ? 0.0 : dev(scale_.logoSize));
        paintRule(painter, left_, y + rowHeight + dev(6), width_, 0.8, 97);
        return rowHeight + dev(6 + 16 + 6);
    }

    // ---- Title bar ------------------------------------------------------------

    TextBlock titleText(bool compact) const
    {
        const QString text = compact ? title_ + QStringLiteral(" — suite") : title_;
        return TextBlock { text, compact ? scale_.smallSize : scale_.headingSize, true, 2 };
    }

    TextBlock dateText() const
    {
        return TextBlock { PrintService::formatDate(printedAt_), scale_.smallSize, false, 1, Qt::AlignRight };
    }

    double titleBarHeight(bool compact) const
    {
        const double dateWidth = dateText().naturalWidth(device()) + dev(2);
        const double row = std::max(titleText(compact).height(device(), width_ - dateWidth),
            dateText().lineHeight(device()));
        return row + (compact ? dev(4 + 16 + 6) : dev(4 + 16 + 8));
    }

    double paintTitleBar(QPainter& painter, double y, bool compact) const
    {
        const double dateWidth = dateText().naturalWidth(device()) + dev(2);
        const TextBlock title = titleText(compact);
        const TextBlock date = dateText();
        const double titleHeight = title.height(device(), width_ - dateWidth);
        const double row = std::max(titleHeight, date.lineHeight(device()));
        // Bottom edges aligned.
        title.paint(painter, left_, y + row - titleHeight, width_ - dateWidth);
        date.paint(painter, left_ + width_ - dateWidth, y + row - date.lineHeight(device()), dateWidth);
        if (compact)
            paintRule(painter, left_, y + row + dev(4), width_, 0.4, 189);
        else
            paintRule(painter, left_, y + row + dev(4), width_, 0.5, 158);
        return row + (compact ? dev(4 + 16 + 6) : dev(4 + 16 + 8));
    }

    // ---- Page header and footer -----------------------------------------------

    double headerHeight(int pageIndex) const
    {
        return pageIndex == 0 ? identityHeight() + titleBarHeight(false) : titleBarHeight(true);
    }

    double paintPageHeader(QPainter& painter, int pageIndex, double y) const
    {
        if (pageIndex == 0) {
            const double identity = paintIdentity(painter, y);
            return identity + paintTitleBar(painter, y + identity, false);
        }
        return paintTitleBar(painter, y, true);
    }

    TextBlock footerText(int page, int pages) const
    {
        return TextBlock { QStringLiteral("Page %1 / %2").arg(page).arg(pages), scale_.smallSize, false, 1, Qt::AlignRight };
    }

    double footerHeight() const
    {
        return dev(6) + footerText(1, 1).lineHeight(device());
    }

    void paintFooter(QPainter& painter, int page, int pages) const
    {
        const TextBlock footer = footerText(page, pages);
        footer.paint(painter, left_, bottom_ - footer.lineHeight(device()), width_);
    }

    QList<QList<const Block*>> paginate() const
    {
        QList<QList<const Block*>> pages;
        pages.append(QList<const Block*>());
        double used = 0;
        for (const Block& block : blocks_) {
            const double room = bottom_ - top_ - footerHeight() - headerHeight(int(pages.size()) - 1);
            if (!pages.last().isEmpty() && used + block.height > room) {
                pages.append(QList<const Block*>());
                used = 0;
            }
            pages.last().append(&block);
            used += block.height;
        }
        return pages;
    }

    QString title_;
    QDateTime printedAt_;
    QByteArray bytes_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    PdfScale scale_;
    Identity identity_;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
    double bottom_ = 0;
    std::vector<Block> blocks_;
};

QString wholeNumber(qint64 value)
{
    return QString::number(value);
}

void addProductTable(ReportLayout& report, const QList<Product>& products)
{
    const int nameMax = std::clamp(int(std::floor(report.availableWidthPt() / 14.0)), 12, 36);
    QList<QStringList> rows;
    rows.reserve(products.size());
    for (const Product& p : products) {
        rows << QStringList {
            PrintService::clip(p.code, 12),
            PrintService::clip(p.name, nameMax),
            wholeNumber(p.quantity),
            wholeNumber(p.minStock),
            PrintService::clip(p.unit, 6),
            PrintService::clip(p.location, 10),
            PrintService::clip(PrintService::formatMoney(p.purchasePrice), 12),
            PrintService::clip(PrintService::formatMoney(double(p.quantity) * p.purchasePrice), 12),
        };
    }
    report.addTable({ 12, 28, 7, 6, 7, 10, 14, 14 },
        { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QTÉ"), QStringLiteral("MIN"),
            QStringLiteral("UNITÉ"), QStringLiteral("EMPL."), QStringLiteral("P.ACHAT"), QStringLiteral("VALEUR") },
        rows);
}

// ---- Barcode ---------------------------------------------------------------------

// Paints `code` as a Code 128 symbol filling `box` (quiet zones of ten
// modules on each side included). Nothing is painted when the code cannot
// be encoded.
void paintCode128(QPainter& painter, const QString& code, const QRectF& box)
{
    if (code.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol)
        return;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 10;
    symbol->height = 50;
    const QByteArray data = code.toUtf8();
    const int status = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    if (status < ZINT_ERROR && ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector
        && symbol->vector->width > 0) {
        const zint_vector* vector = symbol->vector;
        const double sx = box.width() / double(vector->width);
        painter.save();
        painter.fillRect(box, Qt::white);
        for (const zint_vector_rect* rect = vector->rectangles; rect; rect = rect->next) {
            if (rect->colour != -1 && rect->colour != 7)
                continue;
            painter.fillRect(QRectF(box.left() + double(rect->x) * sx, box.top(), double(rect->width) * sx, box.height()),
                Qt::black);
        }
        painter.restore();
    }
    ZBarcode_Delete(symbol);
}

} // namespace

// ---- Scale --------------------------------------------------------------------------

PdfScale PdfScale::forFormat(const QPageLayout& format)
{
    const QRectF full = format.fullRect(QPageLayout::Point);
    const QMarginsF m = format.margins(QPageLayout::Point);
    return forAvailableWidth(full.width() - m.left() - m.right());
}

PdfScale PdfScale::forAvailableWidth(double availableWidth)
{
    const double s = std::clamp(availableWidth / 515.0, 0.72, 1.35);
    PdfScale scale;
    scale.titleSize = 14 * s;
    scale.headingSize = 10 * s;
    scale.bodySize = 8.5 * s;
    scale.smallSize = 7.5 * s;
    scale.logoSize = std::clamp(48 * s, 28.0, 72.0);
    scale.margin = std::max(36 * s, 24.0);
    return scale;
}

// ---- Service ------------------------------------------------------------------------

PrintService& PrintService::instance()
{
    static PrintService service;
    return service;
}

QString PrintService::jobName()
{
    return QStringLiteral("Document");
}

QPageLayout PrintService::defaultPageFormat()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

QString PrintService::clip(const std::optional<QString>& value, int max)
{
    const QString text = value.value_or(QString()).trimmed();
    if (text.size() <= max)
        return text;
    return text.left(std::max(0, max - 1)) + QStringLiteral("…");
}

QString PrintService::formatMoney(double value)
{
    return QLocale(QLocale::French, QLocale::France).toCurrencyString(value, QStringLiteral("EUR"), 2);
}

QString PrintService::formatDate(const QDateTime& value)
{
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QImage PrintService::brandLogo()
{
    QImage image(QStringLiteral(":/logo.png"));
    if (image.isNull())
        image.load(QStringLiteral("logo.png"));
    return image;
}

PrintOutcome PrintService::printStockReport()
{
    auto& db = DatabaseHelper::instance();
    const QList<Product> products = db.getProducts();
    const Row summary = db.getStockSummary();
    const QDateTime printedAt = Clock::currentDateTime();
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return stockReportPdf(format, products, summary, printedAt); },
        jobName(), defaultPageFormat(), fileName(QStringLiteral("rapport_stock"), printedAt));
}

PrintOutcome PrintService::printLowStockReport()
{
    const QList<Product> products = DatabaseHelper::instance().getLowStockProducts();
    const QDateTime printedAt = Clock::currentDateTime();
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return lowStockReportPdf(format, products, printedAt); },
        jobName(), defaultPageFormat(), fileName(QStringLiteral("alertes_stock"), printedAt));
}

PrintOutcome PrintService::printMovementsReport(const QList<StockMovement>& movements,
    const QHash<qint64, Product>& productsById)
{
    const QDateTime printedAt = Clock::currentDateTime();
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return movementsReportPdf(format, movements, productsById, printedAt); },
        jobName(), defaultPageFormat(), fileName(QStringLiteral("journal"), printedAt));
}

PrintOutcome PrintService::printProductLabel(const Product& product)
{
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return productLabelPdf(format, product); },
        jobName(), defaultPageFormat(), labelFileName(product.code));
}

QString PrintService::fileName(const QString& document, const QDateTime& printedAt)
{
    return QStringLiteral("tavlo_%1_%2.pdf").arg(document, printedAt.toString(QStringLiteral("yyyyMMdd")));
}

QString PrintService::labelFileName(const QString& code)
{
    // A code may hold characters a file name cannot (or a path separator).
    QString safe;
    for (const QChar c : code.trimmed())
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    return QStringLiteral("tavlo_etiquette_%1.pdf").arg(safe.isEmpty() ? QStringLiteral("produit") : safe);
}

QByteArray PrintService::stockReportPdf(const QPageLayout& format, const QList<Product>& products,
    const Row& summary, const QDateTime& printedAt) const
{
    ReportLayout report(format, QStringLiteral("RAPPORT DE STOCK"), printedAt);
    const auto count = [&summary](const char* key) {
        return QString::number(summary.value(QLatin1String(key)).toLongLong());
    };
    const QString line = QStringLiteral("Produits: ") + count("total_products")
        + QStringLiteral("  |  Qté: ") + count("total_quantity")
        + QStringLiteral("  |  Valeur: ") + formatMoney(summary.value(QStringLiteral("total_value")).toDouble())
        + QStringLiteral("  |  Alertes: ") + count("low_stock_count");
    report.addText(TextBlock { line, report.scale().bodySize, false, 3 });
    report.addGap(10);
    addProductTable(report, products);
    return report.finish();
}

QByteArray PrintService::lowStockReportPdf(const QPageLayout& format, const QList<Product>& products,
    const QDateTime& printedAt) const
{
    ReportLayout report(format, QStringLiteral("ALERTES STOCK BAS"), printedAt);
    if (products.isEmpty())
        report.addText(TextBlock { QStringLiteral("Aucune alerte."), report.scale().bodySize, false, 1 });
    else
        addProductTable(report, products);
    return report.finish();
}

QByteArray PrintService::movementsReportPdf(const QPageLayout& format, const QList<StockMovement>& movements,
    const QHash<qint64, Product>& productsById, const QDateTime& printedAt) const
{
    ReportLayout report(format, QStringLiteral("JOURNAL DES MOUVEMENTS"), printedAt);
    const double available = report.availableWidthPt();
    const int p = std::clamp(int(std::floor(available / 18.0)), 10, 28);
    const int g = std::clamp(int(std::floor(available / 28.0)), 8, 18);
    QList<QStringList> rows;
    rows.reserve(movements.size());
    for (const StockMovement& m : movements) {
        const auto product = productsById.constFind(m.productId);
        const bool known = product != productsById.constEnd();
        rows << QStringList {
            clip(formatDate(m.createdAt), 16),
            clip(m.typeLabel(), 12),
            clip(m.agentName, g),
            known ? clip(product->code, 10) : QString(),
            known ? clip(product->name, p) : QString(),
            wholeNumber(m.quantity),
            wholeNumber(m.quantityBefore),
            wholeNumber(m.quantityAfter),
        };
    }
    report.addTable({ 16, 12, 14, 10, 22, 7, 8, 8 },
        { QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"), QStringLiteral("CODE"),
            QStringLiteral("PRODUIT"), QStringLiteral("QTÉ"), QStringLiteral("AVANT"), QStringLiteral("APRÈS") },
        rows);
    return report.finish();
}

QByteArray PrintService::productLabelPdf(const QPageLayout& format, const Product& product) const
{
    const Identity identity = readIdentity();
    // The company's name when it has one, "TAVLO" otherwise; the brand logo
    // stands in when no company logo was loaded.
    const QString name = identity.name;

    const QRectF handed = format.fullRect(QPageLayout::Point);
    const double widthPt = std::clamp(handed.width(), 140.0, 320.0);
    const double heightPt = std::clamp(handed.height(), 80.0, 200.0);
    const PdfScale scale = PdfScale::forAvailableWidth(widthPt - 16);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(int(deviceDpi));
        writer.setCreator(QStringLiteral("TAVLO"));
        writer.setTitle(product.code);
        QPageLayout page(QPageSize(QSizeF(widthPt, heightPt), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        page.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(page);

        QPainter painter(&writer);
        const double left = dev(8);
        const double width = dev(widthPt - 16);
        const double top = dev(8);
        const double bottom = dev(heightPt - 8);
        QPaintDevice* device = &writer;

        // Identity row, centred vertically.
        const bool logo = !identity.logo.isNull();
        const double logoBox = logo ? dev(24) : 0;
        const double columnX = left + (logo ? dev(24 + 6) : 0);
        const double columnWidth = width - (logo ? dev(24 + 6) : 0);
        const TextBlock nameText { clip(name, 28), scale.smallSize, true, 1 };
        const TextBlock tagline { QStringLiteral("Gestion de stock professionnelle"), 0.85 * scale.smallSize, false, 1 };
        double column = nameText.height(device, columnWidth);
        if (!identity.hasIdentity)
            column += tagline.height(device, columnWidth);
        const double row = std::max(column, logoBox);
        if (logo)
            paintImageCentred(painter, identity.logo, QRectF(left, top + (row - logoBox) / 2, logoBox, logoBox));
        double y = top + (row - column) / 2;
        y += nameText.paint(painter, columnX, y, columnWidth);
        if (!identity.hasIdentity)
            tagline.paint(painter, columnX, y, columnWidth);
        y = top + row + dev(4);

        const TextBlock codeText { product.code, scale.titleSize, true, 1 };
        y += codeText.paint(painter, left, y, width);
        const TextBlock productText { clip(product.name, 36), scale.bodySize, false, 2 };
        y += productText.paint(painter, left, y, width);

        const TextBlock quantity { QStringLiteral("Qté: %1 %2").arg(product.quantity).arg(product.unit), scale.smallSize, false, 1 };
        const double quantityTop = bottom - quantity.lineHeight(device);
        quantity.paint(painter, left, quantityTop, width);

        // The flexible space holds the code as a barcode.
        const QRectF space(left, y + dev(3), width, quantityTop - y - dev(6));
        if (space.height() > dev(8))
            paintCode128(painter, product.code, space);
        painter.end();
    }
    buffer.close();
    return bytes;
}
