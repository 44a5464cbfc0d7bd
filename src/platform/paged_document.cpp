/*
 * Paints a laid-out document on paged devices and turns it into PDF bytes, a PDF file or a preview
 * image. Both PDF outputs go through writePdf and paintDocument, which scales the painter and lets
 * paintAll visit the pages. For a file, the output passes through a buffering device whose
 * finish() must come last, as it commits the file. renderPage skips that path and paints one page
 * straight into an image.
 */
#include "platform/paged_document.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <optional>

#include "platform/errors.h"
#include "platform/background_work.h"
#include "platform/checked_file_writer.h"

namespace {

// Hands what the PDF writer produces to a CheckedFileWriter in blocks. A
// failure is kept (an exception must not cross the writer's code) and
// thrown once the writer is done.
class CheckedFileDevice : public QIODevice {
public:
    explicit CheckedFileDevice(CheckedFileWriter& out)
        : out_(out)
    {
    }

    void finish()
    {
        // The tail shorter than a block still waits in block_, so it is sent before the error
        // check; with an error, commit() is not reached.
        flushBlock();
        if (error_)
            std::rethrow_exception(error_);
        out_.commit();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (error_)
            return -1;
        block_.append(data, size);
        // 60000 bytes wait here; 10000 more make 70000, past 65536, and all go out in one write.
        if (block_.size() >= blockSize)
            flushBlock();
        return error_ ? -1 : size;
    }

private:
    static constexpr qsizetype blockSize = 64 * 1024;

    void flushBlock()
    {
        if (error_ || block_.isEmpty())
            return;
        try {
            out_.write(block_);
        } catch (...) {
            error_ = std::current_exception();
        }
        block_.clear();
    }

    CheckedFileWriter& out_;
    QByteArray block_;
    std::exception_ptr error_;
};

// On a 600 dpi device the factor is 600 / 1200 = 0.5: an inch of 1200 units covers 600 dots.
QTransform deviceTransform(const QPaintDevice& device)
{
    return QTransform::fromScale(
        device.logicalDpiX() / PagedDocument::unitsPerInch, device.logicalDpiY() / PagedDocument::unitsPerInch);
}

void writePdf(PagedDocument& document, QIODevice& out)
{
    QPdfWriter writer(&out);
    writer.setResolution(int(PagedDocument::unitsPerInch));
    writer.setCreator(QStringLiteral("TAVLO"));
    writer.setTitle(document.title());
    writer.setPageLayout(document.pageLayout());
    paintDocument(document, writer);
}

} // namespace

void PagedDocument::paintAll(QPainter& painter, const std::function<void()>& newPage)
{
    for (int i = 0; i < pageCount(); ++i) {
        // Called outside save() and restore(), so the transform it sets holds for the page that
        // follows.
        if (i > 0)
            newPage();
        painter.save();
        paintPage(painter, i);
        painter.restore();
    }
}

QFont PagedDocument::deviceFont(const QFont& font, const QPainter& painter)
{
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    if (dpi <= 0 || dpi == int(unitsPerInch))
        return font;
    QFont scaled = font;
    // The painter's transform shrinks text by dpi / 1200, so the size grows by the inverse: 10 pt
    // at 600 dpi becomes 20 pt, drawn at half scale.
    scaled.setPointSizeF(font.pointSizeF() * unitsPerInch / dpi);
    return scaled;
}

QPaintDevice* PagedDocument::measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 1200 / 0.0254 rounds to 47244 dots per metre, which reads back as 1200 dpi.
        const int dotsPerMeter = qRound(unitsPerInch / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

bool paintDocument(PagedDocument& document, QPagedPaintDevice& device, const std::function<bool()>& abort)
{
    BackgroundWork::Progress* progress = BackgroundWork::currentProgress();
    const qint64 pages = document.pageCount();
    qint64 painted = 0;
    if (progress)
        progress->report(0, pages);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QTransform scale = deviceTransform(device);
    painter.setTransform(scale);
    try {
        document.paintAll(painter, [&] {
            // Runs once a page is complete: three pages report 1 and 2 here, and 3 after the end.
            // A cancel throws before newPage(), so no further page is started.
            ++painted;
            if (progress) {
                progress->report(painted, pages);
                progress->throwIfCancelled();
            }
            device.newPage();
            painter.setTransform(scale);
        });
    } catch (...) {
        // Any exception comes here, not just a cancel. Once abort() has dropped the job, it is not
        // ended here.
        if (!abort || !abort())
            painter.end();
        throw;
    }
    painter.end();
    if (progress)
        progress->report(pages, pages);
    return true;
}

QByteArray pdfBytes(PagedDocument& document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePdf(document, buffer);
    buffer.close();
    return bytes;
}

void savePdf(PagedDocument& document, const QString& path)
{
    CheckedFileWriter out(path);
    CheckedFileDevice device(out);
    device.open(QIODevice::WriteOnly);
    writePdf(document, device);
    // Must follow writePdf, because ending the painter still writes the closing parts of the PDF.
    device.finish();
}

QImage renderPage(PagedDocument& document, int index, const QSize& size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (index < 0 || index >= document.pageCount())
        return image;
    // Points to layout units: a page 595 points wide gives 595 * 1200 / 72, about 9917 units.
    const QSizeF page = document.pageLayout().fullRect(QPageLayout::Point).size() * PagedDocument::unitsPerInch / 72.0;
    if (page.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Each axis has its own factor, so a size of other proportions stretches the page.
    painter.scale(image.width() / page.width(), image.height() / page.height());
    document.paintPage(painter, index);
    return image;
}
