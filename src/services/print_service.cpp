#include "services/print_service.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <zint.h>

#include "database/database_helper.h"
#include "database/export_lists.h"
#include "models/company_profile.h"
#include "models/product.h"
#include "platform/background_work.h"
#include "platform/clock.h"
#include "platform/document_printer.h"
#include "services/company_service.h"

namespace {

// Documents are laid out in 1200-dpi units; sizes below are in points.
constexpr double unit = PagedDocument::unitsPerInch / 72.0;

double dev(double points)
{
    return points * unit;
}

QFont makeCourier(double sizePt, bool bold)
{
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies({ QStringLiteral("Courier New"), QStringLiteral("Courier") });
#else
    // Nimbus Mono PS or Liberation Mono stand in for Courier, metric for metric.
    font.setFamilies({ QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"), QStringLiteral("Courier New"),
        QStringLiteral("Liberation Mono") });
#endif
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(sizePt);
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

// One size and weight of the document font with its measures in layout
// units. A report measures millions of cells: the advances of the
// characters met are kept, so that a cell that plainly fits on one line
// needs no text layout.
struct Face {
    QFont font;
    QFontMetricsF metrics;
    double ascent;
    double height;
    QHash<char16_t, double> advances;

    explicit Face(const QFont& f)
        : font(f)
        , metrics(f, PagedDocument::measuringDevice())
        , ascent(metrics.ascent())
        , height(metrics.height())
    {
    }

    // The width of a text without line breaks and outside the surrogate
    // range, else nothing.
    std::optional<double> simpleWidth(const QString& text)
    {
        double width = 0;
        for (const QChar c : text) {
            if (c.isSurrogate() || c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return std::nullopt;
            auto it = advances.constFind(c.unicode());
            if (it == advances.constEnd())
                it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            width += it.value();
        }
        return width;
    }
};

Face& face(double sizePt, bool bold)
{
    // Kept to the end of the process: fonts must not outlive the application
    // object at exit.
    static auto* faces = new std::map<std::pair<qint64, bool>, std::unique_ptr<Face>>;
    auto& slot = (*faces)[{ qRound64(sizePt * 1000), bold }];
    if (!slot)
        slot = std::make_unique<Face>(makeCourier(sizePt, bold));
    return *slot;
}

// `text` wrapped to `width` over at most maxLines lines; what does not fit
// is cut off.
QStringList wrapLines(const QString& text, double sizePt, bool bold, int maxLines, double width)
{
    QStringList result;
    if (text.isEmpty() || maxLines <= 0)
        return result;
    width = std::max(1.0, width);
    Face& f = face(sizePt, bold);
    // Well inside the width, the layout below would give one line.
    if (const auto natural = f.simpleWidth(text); natural && *natural <= width * 0.98) {
        result << text.trimmed();
        return result;
    }
    QTextLayout layout(text, f.font, PagedDocument::measuringDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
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

    QStringList lines(double width) const { return wrapLines(text, sizePt, bold, maxLines, width); }

    double lineHeight() const { return face(sizePt, bold).height; }

    double height(double width) const { return lineHeight() * double(std::max<qsizetype>(1, lines(width).size())); }

    double naturalWidth() const { return face(sizePt, bold).metrics.horizontalAdvance(text); }

    // Paints from the top-left corner; returns the height used.
    double paint(QPainter& painter, double x, double y, double width) const
    {
        const QStringList all = lines(width);
        const double lh = lineHeight();
        painter.setFont(PagedDocument::deviceFont(face(sizePt, bold).font, painter));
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
    const QRectF target(
        box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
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
        identity.lines
            = { QStringLiteral("Gestion de stock professionnelle"), QStringLiteral("Stock Management System") };
    } else {
        identity.name = profile.isConfigured() ? profile.companyName : QStringLiteral("TAVLO");
        identity.lines = profile.infoLines();
    }
    return identity;
}

// The page a document is drawn on: the format's paper, no margins.
QPageLayout fullPage(const QPageSize& size, QPageLayout::Orientation orientation)
{
    QPageLayout page(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    page.setMode(QPageLayout::FullPageMode);
    return page;
}

// The rows of a report's table, in order, as the cells to print.
class TableRows {
public:
    virtual ~TableRows() = default;
    // Hands the rows from index `from` on, at most `count` of them, to f.
    virtual void read(qint64 from, qint64 count, const std::function<void(const QStringList& cells)>& f) = 0;
    // See PagedDocument::openOnThisThread.
    virtual std::shared_ptr<void> openOnThisThread() { return {}; }
};

// Rows held by the caller (a list of records and how each prints).
class ListRows : public TableRows {
public:
    ListRows(qint64 size, std::function<QStringList(qint64 index)> cellsAt)
        : size_(size)
        , cellsAt_(std::move(cellsAt))
    {
    }

    void read(qint64 from, qint64 count, const std::function<void(const QStringList&)>& f) override
    {
        const qint64 end = std::min(size_, from + count);
        for (qint64 i = std::max<qint64>(0, from); i < end; ++i)
            f(cellsAt_(i));
    }

private:
    qint64 size_;
    std::function<QStringList(qint64)> cellsAt_;
};

// Every product of the database by name, read as a stream each time: a
// catalogue of any size costs one row of memory. Every thousandth row's key
// is kept as it goes by, so that a page deep in the report (the preview's
// last page) starts its reading there, not at the first product.
class CatalogueRows : public TableRows {
public:
    explicit CatalogueRows(std::function<QStringList(const Product&)> cells)
        : cells_(std::move(cells))
    {
    }

    std::shared_ptr<void> openOnThisThread() override { return std::make_shared<DatabaseHelper::WorkerConnection>(); }

    void read(qint64 from, qint64 count, const std::function<void(const QStringList&)>& f) override
    {
        // Leaves the stream once the rows asked for were handed over.
        struct Enough { };
        const qint64 end = from + count;
        const auto start = checkpoints_.upper_bound(from);
        qint64 index = 0;
        const auto visit = [&](const Product& product, const ExportLists::ProductPlace& place) {
            if (index >= end)
                throw Enough {};
            if (index % kCheckpointEvery == 0)
                checkpoints_.try_emplace(index, place);
            if (index++ >= from)
                f(cells_(product));
        };
        try {
            std::optional<ExportLists::ProductPlace> place;
            if (start != checkpoints_.begin()) {
                index = std::prev(start)->first;
                place = std::prev(start)->second;
            }
            ExportLists::forEachProductFrom(DatabaseHelper::instance().database(), place, visit);
        } catch (const Enough&) {
        }
    }

private:
    static constexpr qint64 kCheckpointEvery = 1000;
    std::function<QStringList(const Product&)> cells_;
    // Row index → the place of the product there.
    std::map<qint64, ExportLists::ProductPlace> checkpoints_;
};

// A report: company header and title bar on the first page, the compact
// title bar on later pages, the content flowing down the pages, and
// "Page N / M" at the foot of each page. The content is a few blocks (a
// text, a gap, the table's header row) and then the table's rows; no block
// is ever split over two pages. The pages are counted once, keeping only
// where each begins, and their rows are read again when they are painted.
class Report : public PagedDocument {
public:
    Report(const QPageLayout& format, const QString& title, const QDateTime& printedAt)
        : format_(format)
        , title_(title)
        , printedAt_(printedAt)
        , identity_(readIdentity())
    {
        // The page format's own margins only set the scale; the report
        // then uses the scale's margin on all four sides.
        scale_ = PdfScale::forFormat(format);
        page_ = fullPage(format.pageSize(), format.orientation());
        const QRectF full = page_.fullRect(QPageLayout::Point);
        pageWidth_ = full.width();
        pageHeight_ = full.height();
        left_ = dev(scale_.margin);
        top_ = dev(scale_.margin);
        width_ = dev(pageWidth_ - 2 * scale_.margin);
        bottom_ = dev(pageHeight_ - scale_.margin);
    }

    const PdfScale& scale() const { return scale_; }
    // The available width in points (page width less the scale's margins).
    double availableWidthPt() const { return pageWidth_ - 2 * scale_.margin; }

    void addText(const TextBlock& text)
    {
        blocks_.push_back(Block {
            text.height(width_), [text](QPainter& p, double x, double y, double w) { text.paint(p, x, y, w); } });
    }

    void addGap(double points) { blocks_.push_back(Block { dev(points), {} }); }

    // A column `chars` characters wide (its padding added) instead of a
    // share of the width, so that a code of that length is never cut.
    static constexpr double charsColumn(int chars) { return -double(chars); }

    // Columns share the full width in proportion to `flex`; a negative flex
    // is a column of that many characters (charsColumn). The header row
    // comes at the top of the table and again at the top of every page
    // the table goes on to.
    void addTable(const QList<double>& flex, const QStringList& headers, std::shared_ptr<TableRows> rows)
    {
        const double charWidth = face(scale_.smallSize, false).metrics.horizontalAdvance(QLatin1Char('M'));
        double fixed = 0;
        double total = 0;
        for (double f : flex) {
            if (f < 0)
                fixed += -f * charWidth + 2 * dev(cellPaddingPt) + dev(1);
            else
                total += f;
        }
        const double shared = std::max(0.0, width_ - fixed);
        widths_.clear();
        for (double f : flex)
            widths_ << (f < 0 ? -f * charWidth + 2 * dev(cellPaddingPt) + dev(1) : shared * f / total);
        tableHeader_ = layoutRow(headers, true);
        blocks_.push_back(Block { tableHeader_.height,
            [this](QPainter& p, double, double y, double) { paintRow(p, y, tableHeader_, true); } });
        rows_ = std::move(rows);
    }

    // Counts the pages; called once the content is set.
    void paginate()
    {
        const double footer = dev(6) + footerText(1, 1).lineHeight();
        const double firstRoom = bottom_ - top_ - footer - headerHeight(0);
        const double laterRoom = bottom_ - top_ - footer - headerHeight(1);
        pages_ = { Page {} };
        double used = 0;
        qint64 row = 0;
        const auto place = [&](double height, bool isRow) {
            const Page& page = pages_.back();
            const bool empty = page.blockEnd == page.blockBegin && page.rows == 0;
            const double room = pages_.size() == 1 ? firstRoom : laterRoom;
            if (!empty && used + height > room) {
                // A page that goes on with the table's rows starts with its
                // header row again.
                pages_.push_back(Page { page.blockEnd, page.blockEnd, row, 0, isRow });
                used = isRow ? tableHeader_.height : 0;
            }
            used += height;
        };
        for (const Block& block : blocks_) {
            place(block.height, false);
            ++pages_.back().blockEnd;
        }
        if (rows_) {
            // Inside a long work, the counting says how far it is and stops
            // on Escape.
            BackgroundWork::Progress* progress = BackgroundWork::currentProgress();
            rows_->read(0, std::numeric_limits<qint64>::max(), [&](const QStringList& cells) {
                if (progress && row % kProgressEvery == 0) {
                    progress->throwIfCancelled();
                    progress->report(row, progress->total());
                }
                place(layoutRow(cells, false).height, true);
                ++pages_.back().rows;
                ++row;
            });
        }
    }

    QPageLayout pageLayout() const override { return page_; }
    int pageCount() const override { return int(pages_.size()); }
    std::shared_ptr<void> openOnThisThread() override { return rows_ ? rows_->openOnThisThread() : nullptr; }
    QString title() const override { return title_; }

    bool isLaidOutFor(const QPageLayout& format) const override
    {
        return format.pageSize().isEquivalentTo(format_.pageSize()) && format.orientation() == format_.orientation()
            && qFuzzyCompare(PdfScale::forFormat(format).margin, scale_.margin)
            && qFuzzyCompare(PdfScale::forFormat(format).titleSize, scale_.titleSize);
    }

    void paintPage(QPainter& painter, int index) override
    {
        if (index < 0 || index >= pageCount())
            return;
        const Page& page = pages_[size_t(index)];
        double y = beginPage(painter, index);
        if (rows_ && page.rows > 0) {
            rows_->read(page.firstRow, page.rows, [&](const QStringList& cells) {
                const CellRow row = layoutRow(cells, false);
                paintRow(painter, y, row, false);
                y += row.height;
            });
        }
        paintFooter(painter, index + 1, pageCount());
    }

    // One read of the rows for the whole document.
    void paintAll(QPainter& painter, const std::function<void()>& newPage) override
    {
        const int count = pageCount();
        int index = 0;
        double y = beginPage(painter, 0);
        const auto nextPage = [&] {
            paintFooter(painter, index + 1, count);
            newPage();
            ++index;
            y = beginPage(painter, index);
        };
        qint64 total = 0;
        for (const Page& page : pages_)
            total += page.rows;
        qint64 onPage = 0;
        if (rows_ && total > 0) {
            rows_->read(0, total, [&](const QStringList& cells) {
                while (onPage >= pages_[size_t(index)].rows && index + 1 < count) {
                    nextPage();
                    onPage = 0;
                }
                if (onPage >= pages_[size_t(index)].rows)
                    return;
                const CellRow row = layoutRow(cells, false);
                paintRow(painter, y, row, false);
                y += row.height;
                ++onPage;
            });
        }
        while (index + 1 < count)
            nextPage();
        paintFooter(painter, index + 1, count);
    }

private:
    struct Block {
        double height = 0; // layout units
        std::function<void(QPainter&, double x, double y, double width)> paint;
    };
    // A page's content: blocks [blockBegin, blockEnd), then `rows` rows
    // from index firstRow.
    struct Page {
        int blockBegin = 0;
        int blockEnd = 0;
        qint64 firstRow = 0;
        qint64 rows = 0;
        // The page begins with the rows of a table begun on an earlier page.
        bool repeatsHeader = false;
    };
    // A table row: the lines of each cell and the row's height.
    struct CellRow {
        QList<QStringList> cells;
        double height = 0;
    };

    static constexpr double cellPaddingPt = 3;
    static constexpr qint64 kProgressEvery = 1000;

    CellRow layoutRow(const QStringList& cells, bool header) const
    {
        const double padding = dev(cellPaddingPt);
        const double lh = face(scale_.smallSize, header).height;
        CellRow row;
        row.cells.reserve(widths_.size());
        double height = 0;
        for (int c = 0; c < widths_.size(); ++c) {
            row.cells << wrapLines(cells.value(c), scale_.smallSize, header, header ? 2 : 4, widths_[c] - 2 * padding);
            height = std::max(height, lh * double(std::max<qsizetype>(1, row.cells.last().size())));
        }
        row.height = height + 2 * padding;
        return row;
    }

    void paintRow(QPainter& p, double y, const CellRow& row, bool header) const
    {
        const double padding = dev(cellPaddingPt);
        Face& f = face(scale_.smallSize, header);
        QPen border(grey(117));
        border.setWidthF(dev(0.4));
        p.setFont(PagedDocument::deviceFont(f.font, p));
        double left = left_;
        for (int c = 0; c < widths_.size(); ++c) {
            const QRectF cell(left, y, widths_[c], row.height);
            if (header)
                p.fillRect(cell, grey(224));
            const QStringList& lines = row.cells[c];
            double top = y + (row.height - f.height * double(std::max<qsizetype>(1, lines.size()))) / 2;
            p.setPen(Qt::black);
            for (QString line : lines) {
                // As one line of text: no line breaks.
                line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
                p.drawText(QPointF(left + padding, top + f.ascent), line);
                top += f.height;
            }
            p.setPen(border);
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
            left += widths_[c];
        }
    }

    // Paints the page's header and its blocks; returns where its rows begin.
    double beginPage(QPainter& painter, int index) const
    {
        const Page& page = pages_[size_t(index)];
        double y = top_ + paintPageHeader(painter, index, top_);
        for (int b = page.blockBegin; b < page.blockEnd; ++b) {
            const Block& block = blocks_[size_t(b)];
            if (block.paint)
                block.paint(painter, left_, y, width_);
            y += block.height;
        }
        if (page.repeatsHeader) {
            paintRow(painter, y, tableHeader_, true);
            y += tableHeader_.height;
        }
        return y;
    }

    // ---- Company header -------------------------------------------------------

    int nameWidthChars() const { return std::clamp(int(std::floor(availableWidthPt() / 9.0)), 18, 48); }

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

    double identityColumnWidth() const { return identity_.logo.isNull() ? width_ : width_ - dev(scale_.logoSize + 10); }

    double identityHeight() const
    {
        const double columnWidth = identityColumnWidth();
        double column = nameText().height(columnWidth);
        for (const TextBlock& text : infoTexts())
            column += text.height(columnWidth);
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
        const double dateWidth = dateText().naturalWidth() + dev(2);
        const double row = std::max(titleText(compact).height(width_ - dateWidth), dateText().lineHeight());
        return row + (compact ? dev(4 + 16 + 6) : dev(4 + 16 + 8));
    }

    double paintTitleBar(QPainter& painter, double y, bool compact) const
    {
        const double dateWidth = dateText().naturalWidth() + dev(2);
        const TextBlock title = titleText(compact);
        const TextBlock date = dateText();
        const double titleHeight = title.height(width_ - dateWidth);
        const double row = std::max(titleHeight, date.lineHeight());
        // Bottom edges aligned.
        title.paint(painter, left_, y + row - titleHeight, width_ - dateWidth);
        date.paint(painter, left_ + width_ - dateWidth, y + row - date.lineHeight(), dateWidth);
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
        return TextBlock { QStringLiteral("Page %1 / %2").arg(page).arg(pages), scale_.smallSize, false, 1,
            Qt::AlignRight };
    }

    void paintFooter(QPainter& painter, int page, int pages) const
    {
        const TextBlock footer = footerText(page, pages);
        footer.paint(painter, left_, bottom_ - footer.lineHeight(), width_);
    }

    QPageLayout format_;
    QString title_;
    QDateTime printedAt_;
    Identity identity_;
    PdfScale scale_;
    QPageLayout page_;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
    double bottom_ = 0;
    std::vector<Block> blocks_;
    QList<double> widths_;
    CellRow tableHeader_;
    std::shared_ptr<TableRows> rows_;
    std::vector<Page> pages_;
};

QString wholeNumber(qint64 value)
{
    return QString::number(value);
}

// The characters of a code column: the longest code of the report, at
// least the header's, at most the longest a code column holds uncut.
int codeColumnChars(qsizetype longestCode)
{
    constexpr int widest = 20;
    return int(std::clamp<qsizetype>(longestCode, 4, widest));
}

// How a product prints in a product table for a report of that width.
std::function<QStringList(const Product&)> productCells(const Report& report, int codeChars)
{
    const int nameMax = std::clamp(int(std::floor(report.availableWidthPt() / 14.0)), 12, 36);
    return [nameMax, codeChars](const Product& p) {
        return QStringList {
            PrintService::clip(p.code, codeChars),
            PrintService::clip(p.name, nameMax),
            wholeNumber(p.quantity),
            wholeNumber(p.minStock),
            PrintService::clip(p.unit, 6),
            PrintService::clip(p.location, 10),
            PrintService::clip(PrintService::formatMoney(p.purchasePrice), 12),
            PrintService::clip(PrintService::formatMoney(double(p.quantity) * p.purchasePrice), 12),
        };
    };
}

void addProductTable(Report& report, std::shared_ptr<TableRows> rows, int codeChars)
{
    report.addTable({ Report::charsColumn(codeChars), 28, 7, 6, 7, 10, 14, 14 },
        { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QTÉ"), QStringLiteral("MIN"),
            QStringLiteral("UNITÉ"), QStringLiteral("EMPL."), QStringLiteral("P.ACHAT"), QStringLiteral("VALEUR") },
        std::move(rows));
}

// The products given as a product table of the report.
void addProductList(Report& report, const QList<Product>& products)
{
    qsizetype longest = 0;
    for (const Product& p : products)
        longest = std::max(longest, p.code.trimmed().size());
    const int codeChars = codeColumnChars(longest);
    addProductTable(report,
        std::make_shared<ListRows>(products.size(),
            [products, cells = productCells(report, codeChars)](qint64 i) { return cells(products[qsizetype(i)]); }),
        codeChars);
}

// The stock report's content above its table.
void addStockSummary(Report& report, const Row& summary)
{
    const auto count
        = [&summary](const char* key) { return QString::number(summary.value(QLatin1String(key)).toLongLong()); };
    const QString line = QStringLiteral("Produits: ") + count("total_products") + QStringLiteral("  |  Qté: ")
        + count("total_quantity") + QStringLiteral("  |  Valeur: ")
        + PrintService::formatMoney(summary.value(QStringLiteral("total_value")).toDouble())
        + QStringLiteral("  |  Alertes: ") + count("low_stock_count");
    report.addText(TextBlock { line, report.scale().bodySize, false, 3 });
    report.addGap(10);
}

// ---- Barcode ---------------------------------------------------------------------

// What a label's symbol encodes: the product's barcode when it has one, as
// the symbol retail scanners expect (EAN-13, EAN-8, UPC-A) when its check
// digit holds, any other code as Code 128; without a barcode, the product
// code as Code 128.
struct LabelSymbol {
    int symbology = BARCODE_CODE128;
    // What the symbol reads as, printed under it.
    QString data;
    // What zint is given for it.
    QString input;
};

LabelSymbol labelSymbol(const Product& product)
{
    const std::optional<QString> barcode = ProductBarcode::normalised(product.barcode);
    if (!barcode)
        return { BARCODE_CODE128, product.code, product.code };
    if (ProductBarcode::checkDigitIsValid(*barcode)) {
        // Zint's EAN takes 13 digits as an EAN-13 (its check digit
        // verified), but 8 as an EAN-13 to complete: an EAN-8 is given
        // without its check digit, which zint adds back (the same, as it
        // holds).
        if (barcode->size() == 8)
            return { BARCODE_EANX, *barcode, barcode->left(7) };
        return { barcode->size() == 12 ? BARCODE_UPCA : BARCODE_EANX, *barcode, *barcode };
    }
    return { BARCODE_CODE128, *barcode, *barcode };
}

// Paints the symbol filling `box` (quiet zones included: ten modules on each
// side for Code 128, eleven for EAN and UPC). Nothing is painted when the
// data cannot be encoded; returns whether the symbol was painted.
bool paintSymbol(QPainter& painter, const LabelSymbol& label, const QRectF& box)
{
    if (label.input.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return false;
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol)
        return false;
    symbol->symbology = label.symbology;
    symbol->input_mode = UNICODE_MODE;
    // The text under the bars is the label's own (its font, its size).
    symbol->show_hrt = 0;
    symbol->whitespace_width = label.symbology == BARCODE_CODE128 ? 10 : 11;
    symbol->height = 50;
    const QByteArray data = label.input.toUtf8();
    const int status
        = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    const bool painted = status < ZINT_ERROR && ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector
        && symbol->vector->width > 0;
    if (painted) {
        const zint_vector* vector = symbol->vector;
        const double sx = box.width() / double(vector->width);
        painter.save();
        painter.fillRect(box, Qt::white);
        for (const zint_vector_rect* rect = vector->rectangles; rect; rect = rect->next) {
            if (rect->colour != -1 && rect->colour != 7)
                continue;
            painter.fillRect(
                QRectF(box.left() + double(rect->x) * sx, box.top(), double(rect->width) * sx, box.height()),
                Qt::black);
        }
        painter.restore();
    }
    ZBarcode_Delete(symbol);
    return painted;
}

// A product label: one page of the format's size held between 140 x 80
// and 320 x 200 points.
class Label : public PagedDocument {
public:
    Label(const QPageLayout& format, const Product& product)
        : product_(product)
        , identity_(readIdentity())
    {
        size_ = labelSize(format);
        page_ = fullPage(QPageSize(size_, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait);
    }

    static QSizeF labelSize(const QPageLayout& format)
    {
        const QRectF handed = format.fullRect(QPageLayout::Point);
        return QSizeF(std::clamp(handed.width(), 140.0, 320.0), std::clamp(handed.height(), 80.0, 200.0));
    }

    QPageLayout pageLayout() const override { return page_; }
    int pageCount() const override { return 1; }
    QString title() const override { return product_.code; }
    bool isLaidOutFor(const QPageLayout& format) const override { return labelSize(format) == size_; }

    void paintPage(QPainter& painter, int index) override
    {
        if (index != 0)
            return;
        // The company's name when it has one, "TAVLO" otherwise; the brand
        // logo stands in when no company logo was loaded.
        const double widthPt = size_.width();
        const double heightPt = size_.height();
        const PdfScale scale = PdfScale::forAvailableWidth(widthPt - 16);
        const double left = dev(8);
        const double width = dev(widthPt - 16);
        const double top = dev(8);
        const double bottom = dev(heightPt - 8);

        // Identity row, centred vertically.
        const bool logo = !identity_.logo.isNull();
        const double logoBox = logo ? dev(24) : 0;
        const double columnX = left + (logo ? dev(24 + 6) : 0);
        const double columnWidth = width - (logo ? dev(24 + 6) : 0);
        const TextBlock nameText { PrintService::clip(identity_.name, 28), scale.smallSize, true, 1 };
        const TextBlock tagline { QStringLiteral("Gestion de stock professionnelle"), 0.85 * scale.smallSize, false,
            1 };
        double column = nameText.height(columnWidth);
        if (!identity_.hasIdentity)
            column += tagline.height(columnWidth);
        const double row = std::max(column, logoBox);
        if (logo)
            paintImageCentred(painter, identity_.logo, QRectF(left, top + (row - logoBox) / 2, logoBox, logoBox));
        double y = top + (row - column) / 2;
        y += nameText.paint(painter, columnX, y, columnWidth);
        if (!identity_.hasIdentity)
            tagline.paint(painter, columnX, y, columnWidth);
        y = top + row + dev(4);

        const TextBlock codeText { product_.code, scale.titleSize, true, 1 };
        y += codeText.paint(painter, left, y, width);
        const TextBlock productText { PrintService::clip(product_.name, 36), scale.bodySize, false, 2 };
        y += productText.paint(painter, left, y, width);

        const TextBlock quantity { QStringLiteral("Qté: %1 %2").arg(product_.quantity).arg(product_.unit),
            scale.smallSize, false, 1 };
        const double quantityTop = bottom - quantity.lineHeight();
        quantity.paint(painter, left, quantityTop, width);

        // The flexible space holds the symbol, its text under the bars
        // when there is room for both.
        const LabelSymbol symbol = labelSymbol(product_);
        const TextBlock symbolText { symbol.data, scale.smallSize, false, 1, Qt::AlignHCenter };
        QRectF space(left, y + dev(3), width, quantityTop - y - dev(6));
        const double textRoom = symbolText.lineHeight() + dev(2);
        const bool withText = space.height() > textRoom + dev(8);
        if (withText)
            space.setHeight(space.height() - textRoom);
        if (space.height() > dev(8) && paintSymbol(painter, symbol, space) && withText)
            symbolText.paint(painter, left, space.bottom() + dev(2), width);
    }

private:
    Product product_;
    Identity identity_;
    QSizeF size_;
    QPageLayout page_;
};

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
    return QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

QString PrintService::clip(const std::optional<QString>& value, int max)
{
    const QString text = value.value_or(QString()).trimmed();
    if (text.size() <= max)
        return text;
    if (max <= 1)
        return QString(QChar(0x2026));
    // Cut in the middle: names that differ only at their end ("… 10W",
    // "… 13W") stay apart.
    const int kept = max - 1;
    const int head = (kept + 1) / 2;
    return text.left(head) + QChar(0x2026) + text.right(kept - head);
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

namespace {

// Escape pressed while a document was being laid out: nothing is printed.
struct LayoutCancelled { };

// Lays a document out through `runLayout`, with a connection of the
// worker's own: a large catalogue takes a while to read, the window keeps
// drawing the progress, and Escape stops it (LayoutCancelled).
PrintService::Document layOutOnWorker(const PrintService::LayoutRunner& runLayout,
    const std::function<PrintService::Document()>& build, qint64 expectedTotal)
{
    PrintService::Document document;
    const bool done = runLayout(
        [&](BackgroundWork::Progress&) {
            DatabaseHelper::WorkerConnection own;
            document = build();
        },
        expectedTotal);
    if (!done)
        throw LayoutCancelled {};
    return document;
}

}

bool PrintService::runInBackground(const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal)
{
    return BackgroundWork::runWithProgress(
        work, [](qint64, qint64) {}, expectedTotal);
}

PrintOutcome PrintService::printStockReport(const LayoutRunner& runLayout)
{
    const Row summary = DatabaseHelper::instance().getStockSummary();
    const QDateTime printedAt = Clock::currentDateTime();
    const qint64 products = summary.value(QStringLiteral("total_products")).toLongLong();
    try {
        return DocumentPrinter::instance().layoutAndPrint(
            [&](const QPageLayout& format) {
                return layOutOnWorker(
                    runLayout, [&] { return stockReportDocument(format, summary, printedAt); }, products);
            },
            jobName(), defaultPageFormat(), fileName(QStringLiteral("rapport_stock"), printedAt));
    } catch (const LayoutCancelled&) {
        return {}; // nothing was printed
    }
}

PrintOutcome PrintService::printLowStockReport(const LayoutRunner& runLayout)
{
    const QDateTime printedAt = Clock::currentDateTime();
    // Read once, on the first layout's worker (a large catalogue holds
    // many of them), kept for a second layout on other paper.
    std::optional<QList<Product>> products;
    try {
        return DocumentPrinter::instance().layoutAndPrint(
            [&](const QPageLayout& format) {
                return layOutOnWorker(
                    runLayout,
                    [&] {
                        if (!products)
                            products = DatabaseHelper::instance().getLowStockProducts();
                        if (auto* progress = BackgroundWork::currentProgress())
                            progress->report(0, products->size());
                        return lowStockReportDocument(format, *products, printedAt);
                    },
                    0);
            },
            jobName(), defaultPageFormat(), fileName(QStringLiteral("alertes_stock"), printedAt));
    } catch (const LayoutCancelled&) {
        return {};
    }
}

PrintOutcome PrintService::printMovementsReport(
    const QList<StockMovement>& movements, const QHash<qint64, Product>& productsById)
{
    const QDateTime printedAt = Clock::currentDateTime();
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return movementsReportDocument(format, movements, productsById, printedAt); },
        jobName(), defaultPageFormat(), fileName(QStringLiteral("journal"), printedAt));
}

PrintOutcome PrintService::printMovementsReport(const JournalFilter& filter)
{
    const QList<JournalLine> lines
        = MovementJournal(DatabaseHelper::instance().database()).lines(filter, journalLineLimit);
    return printMovementsReport(MovementJournal::movementsOf(lines), MovementJournal::productsOf(lines));
}

PrintOutcome PrintService::printProductLabel(const Product& product)
{
    return DocumentPrinter::instance().layoutAndPrint(
        [&](const QPageLayout& format) { return productLabelDocument(format, product); }, jobName(),
        defaultPageFormat(), labelFileName(product.code));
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

PrintService::Document PrintService::stockReportDocument(
    const QPageLayout& format, const Row& summary, const QDateTime& printedAt) const
{
    auto report = std::make_shared<Report>(format, QStringLiteral("RAPPORT DE STOCK"), printedAt);
    addStockSummary(*report, summary);
    const int codeChars = codeColumnChars(ExportLists::longestProductCode(DatabaseHelper::instance().database()));
    addProductTable(*report, std::make_shared<CatalogueRows>(productCells(*report, codeChars)), codeChars);
    report->paginate();
    return report;
}

PrintService::Document PrintService::stockReportDocument(
    const QPageLayout& format, const QList<Product>& products, const Row& summary, const QDateTime& printedAt) const
{
    auto report = std::make_shared<Report>(format, QStringLiteral("RAPPORT DE STOCK"), printedAt);
    addStockSummary(*report, summary);
    addProductList(*report, products);
    report->paginate();
    return report;
}

PrintService::Document PrintService::lowStockReportDocument(
    const QPageLayout& format, const QList<Product>& products, const QDateTime& printedAt) const
{
    auto report = std::make_shared<Report>(format, QStringLiteral("ALERTES STOCK BAS"), printedAt);
    if (products.isEmpty())
        report->addText(TextBlock { QStringLiteral("Aucune alerte."), report->scale().bodySize, false, 1 });
    else
        addProductList(*report, products);
    report->paginate();
    return report;
}

PrintService::Document PrintService::movementsReportDocument(const QPageLayout& format,
    const QList<StockMovement>& movements, const QHash<qint64, Product>& productsById, const QDateTime& printedAt) const
{
    auto report = std::make_shared<Report>(format, QStringLiteral("JOURNAL DES MOUVEMENTS"), printedAt);
    const double available = report->availableWidthPt();
    const int p = std::clamp(int(std::floor(available / 18.0)), 10, 28);
    const int g = std::clamp(int(std::floor(available / 28.0)), 8, 18);
    qsizetype longest = 0;
    for (const StockMovement& m : movements) {
        if (const auto product = productsById.constFind(m.productId); product != productsById.constEnd())
            longest = std::max(longest, product->code.trimmed().size());
    }
    const int codeChars = codeColumnChars(longest);
    const auto cells = [movements, productsById, p, g, codeChars](qint64 i) {
        const StockMovement& m = movements[qsizetype(i)];
        const auto product = productsById.constFind(m.productId);
        const bool known = product != productsById.constEnd();
        return QStringList {
            clip(formatDate(m.createdAt), 16),
            clip(m.typeLabel(), 12),
            clip(m.agentName, g),
            known ? clip(product->code, codeChars) : QString(),
            known ? clip(product->name, p) : QString(),
            wholeNumber(m.quantity),
            wholeNumber(m.quantityBefore),
            wholeNumber(m.quantityAfter),
        };
    };
    report->addTable({ 16, 12, 14, Report::charsColumn(codeChars), 22, 7, 8, 8 },
        { QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"), QStringLiteral("CODE"),
            QStringLiteral("PRODUIT"), QStringLiteral("QTÉ"), QStringLiteral("AVANT"), QStringLiteral("APRÈS") },
        std::make_shared<ListRows>(movements.size(), cells));
    report->paginate();
    return report;
}

PrintService::Document PrintService::productLabelDocument(const QPageLayout& format, const Product& product) const
{
    return std::make_shared<Label>(format, product);
}

QByteArray PrintService::stockReportPdf(
    const QPageLayout& format, const QList<Product>& products, const Row& summary, const QDateTime& printedAt) const
{
    return pdfBytes(*stockReportDocument(format, products, summary, printedAt));
}

QByteArray PrintService::lowStockReportPdf(
    const QPageLayout& format, const QList<Product>& products, const QDateTime& printedAt) const
{
    return pdfBytes(*lowStockReportDocument(format, products, printedAt));
}

QByteArray PrintService::movementsReportPdf(const QPageLayout& format, const QList<StockMovement>& movements,
    const QHash<qint64, Product>& productsById, const QDateTime& printedAt) const
{
    return pdfBytes(*movementsReportDocument(format, movements, productsById, printedAt));
}

QByteArray PrintService::productLabelPdf(const QPageLayout& format, const Product& product) const
{
    return pdfBytes(*productLabelDocument(format, product));
}
