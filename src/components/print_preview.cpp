#include "components/print_preview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <algorithm>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_overlay.h"
#include "components/dos_screen.h"
#include "components/long_work.h"
#include "components/navigator.h"
#include "platform/errors.h"
#include "platform/app_paths.h"
#include "platform/native_file_dialogs.h"
#include "theme/dos_theme.h"

namespace {

PrintPreview::SystemPrintStep& systemStepHook()
{
    static PrintPreview::SystemPrintStep hook;
    return hook;
}

// The style of the system dialog: the program's colours and font, and a
// visible focus so that it can be used from the keyboard alone.
QString dialogStyleSheet()
{
    const QString bg = DosTheme::css(DosTheme::background);
    const QString panel = DosTheme::css(DosTheme::panel);
    const QString hi = DosTheme::css(DosTheme::highlight);
    const QString fg = DosTheme::css(DosTheme::foreground);
    const QString accent = DosTheme::css(DosTheme::accent);
    return QStringLiteral(
        "QWidget { background: %1; color: %4; font-family: 'Courier New'; font-size: 15px; }"
        "QGroupBox { border: 1px solid %4; margin-top: 12px; padding-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %5; }"
        "QLineEdit, QComboBox, QSpinBox, QAbstractSpinBox, QTreeView, QListView, QTableView {"
        " background: %2; border: 1px solid %4; selection-background-color: %3; }"
        "QComboBox QAbstractItemView { background: %2; selection-background-color: %3; }"
        "QPushButton, QToolButton { background: %2; border: 1px solid %4; padding: 4px 12px; }"
        "QPushButton:focus, QToolButton:focus, QComboBox:focus, QLineEdit:focus, QAbstractSpinBox:focus,"
        " QCheckBox:focus, QRadioButton:focus { background: %3; border: 1px solid %5; }"
        "QPushButton:default { border: 2px solid %5; }"
        "QTabBar::tab { background: %2; padding: 4px 10px; border: 1px solid %4; }"
        "QTabBar::tab:selected { background: %3; color: %5; }")
        .arg(bg, panel, hi, fg, accent);
}

// The screen whose status band tells the progress of the printing: the
// one on top of the context's window, if any.
DosScreen* statusScreen(QWidget* context)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    QWidget* top = navigator ? navigator->top() : nullptr;
    if (!top)
        return nullptr;
    if (auto* screen = qobject_cast<DosScreen*>(top))
        return screen;
    return top->findChild<DosScreen*>();
}

// The user's print step proper: the system dialog over a printer that
// proposes the document's format (and, for a file, `fileName` in the
// Documents folder), then the document (laid out again when the format
// chosen differs) sent to that printer or file. An existing file is replaced
// only once the user agrees.
PrintOutcome runSystemPrintStep(QWidget* context, const DocumentPrinter::Layout& layout,
    const std::shared_ptr<PagedDocument>& shown, const QString& jobName, const QPageLayout& initialFormat,
    const QString& fileName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageLayout(initialFormat);
    if (!fileName.isEmpty()) {
        // Naming the file switches the printer to PDF: the system printer
        // stays the one proposed, the name waits for "print to file".
        // A new account may have no Documents folder yet: the dialog would
        // then refuse the proposed name, so the folder is made first.
        QString folder = AppPaths::documentsDir();
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::homePath();
        const QPrinter::OutputFormat format = printer.outputFormat();
        printer.setOutputFileName(QDir(folder).filePath(fileName));
        printer.setOutputFormat(format);
    }
    bool accepted = false;
    if (auto& hook = systemStepHook()) {
        accepted = hook(printer);
    } else {
        QPrintDialog dialog(&printer, context ? context->window() : nullptr);
        dialog.setWindowTitle(QStringLiteral("Imprimer"));
        dialog.setStyleSheet(dialogStyleSheet());
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        accepted = dialog.exec() == QDialog::Accepted;
        NativeFileDialogs::restoreMainWindow();
    }
    if (!accepted)
        return {};
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (toFile && QFileInfo::exists(printer.outputFileName())
        && !DosDialog::confirm(
            context, QStringLiteral("Impression"), QStringLiteral("Le fichier existe déjà. Le remplacer ?")))
        return {};
    // The document shown is printed as it is unless the paper changed.
    const QPageLayout chosen = printer.pageLayout();
    const std::shared_ptr<PagedDocument> document = shown->isLaidOutFor(chosen) ? shown : layout(chosen);
    // A long document takes a while to paint: the window keeps drawing how
    // far it is, and Escape stops it (the printer drops the job, the file
    // is not written).
    qint64 pagesSent = 0;
    const bool done = LongWork::run(statusScreen(context), QStringLiteral("Impression"), QStringLiteral("pages"),
        [&](BackgroundWork::Progress& progress) {
            const std::shared_ptr<void> opened = document->openOnThisThread();
            try {
                printDocument(*document, printer);
            } catch (const BackgroundWork::Cancelled&) {
                pagesSent = progress.done();
                throw;
            }
        });
    if (!done) {
        // A file is not written; a printer that cannot drop its job (the
        // CUPS one) prints what was sent: the user is told how much.
        if (toFile || printer.printerState() == QPrinter::Aborted || pagesSent == 0)
            return {};
        return PrintOutcome::interrupted(printer.printerName(), pagesSent, document->pageCount());
    }
    return toFile ? PrintOutcome::saved(printer.outputFileName()) : PrintOutcome::printed(printer.printerName());
}

// The page view of the preview: one page at a time, fitted to the height
// of the view at zoom 100 %, drawn when it comes into view (the last
// drawing is kept for repaints).
class PageView : public QWidget {
public:
    explicit PageView(PagedDocument* document, QWidget* parent = nullptr)
        : QWidget(parent)
        , document_(document)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(false);
    }

    int page() const { return page_; }
    int zoom() const { return zoom_; }
    void setPage(int page)
    {
        page_ = std::clamp(page, 0, std::max(0, document_->pageCount() - 1));
        scroll_ = QPoint();
        update();
    }
    void setZoom(int zoom)
    {
        zoom_ = std::clamp(zoom, 50, 400);
        update();
    }
    void scrollBy(int dx, int dy)
    {
        scroll_ += QPoint(dx, dy);
        update();
    }

    QSize sizeHint() const override { return QSize(200, 200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), DosTheme::background);
        if (document_->pageCount() <= 0)
            return;
        const QSizeF points = document_->pageLayout().fullRect(QPageLayout::Point).size();
        if (points.isEmpty())
            return;
        const double fit = std::min((height() - 16) / points.height(), (width() - 16) / points.width());
        const QSize size = (points * fit * zoom_ / 100.0).toSize();
        if (size.isEmpty())
            return;
        const QSize pixels = size * devicePixelRatioF();
        if (imagePage_ != page_ || image_.size() != pixels) {
            try {
                image_ = renderPage(*document_, page_, pixels);
            } catch (const std::exception&) {
                // A page whose content cannot be read now shows blank; the
                // print step itself reports the error.
                image_ = QImage(pixels, QImage::Format_RGB32);
                image_.fill(Qt::white);
            }
            image_.setDevicePixelRatio(devicePixelRatioF());
            imagePage_ = page_;
        }
        // Keep the page in view when it is larger than the view.
        const int maxX = std::max(0, size.width() - width() + 16);
        const int maxY = std::max(0, size.height() - height() + 16);
        scroll_.setX(std::clamp(scroll_.x(), -maxX / 2, maxX / 2));
        scroll_.setY(std::clamp(scroll_.y(), 0, maxY));
        const int x = (width() - size.width()) / 2 - scroll_.x();
        const int y = size.height() + 16 <= height() ? (height() - size.height()) / 2 : 8 - scroll_.y();
        p.setPen(QPen(DosTheme::foreground, 1));
        p.drawRect(QRect(x - 1, y - 1, size.width() + 1, size.height() + 1));
        p.drawImage(QRect(QPoint(x, y), size), image_);
    }

private:
    PagedDocument* document_;
    QImage image_;
    int imagePage_ = -1;
    int page_ = 0;
    int zoom_ = 100;
    QPoint scroll_;
};

// The preview layer's content: the text-mode frame around the page view.
// It owns the document and answers once, when it closes the layer.
class PreviewFrame : public QWidget {
public:
    PreviewFrame(
        std::shared_ptr<PagedDocument> document, const QString& title, std::function<void(PrintPreview::Answer)> done)
        : document_(std::move(document))
        , done_(std::move(done))
    {
        view_ = new PageView(document_.get());
        DosScreen::Params params;
        params.title = title;
        params.body = new DosBox(QStringLiteral("APERÇU"), view_, true);
        params.statusLines = { PrintPreview::statusLine() };
        screen_ = new DosScreen(params);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen_);
        setFocusProxy(view_);
        view_->installEventFilter(this);
        refresh();
    }

    QSize sizeHint() const override { return QSize(1 << 20, 1 << 20); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view_ || event->type() != QEvent::KeyPress)
            return QWidget::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        key->accept();
        if (DosKeys::isPress(key))
            handleKey(key->key());
        return true;
    }

private:
    void handleKey(int key)
    {
        switch (key) {
        case Qt::Key_PageDown:
            view_->setPage(view_->page() + 1);
            break;
        case Qt::Key_PageUp:
            view_->setPage(view_->page() - 1);
            break;
        case Qt::Key_Home:
            view_->setPage(0);
            break;
        case Qt::Key_End:
            view_->setPage(document_->pageCount() - 1);
            break;
        case Qt::Key_Plus:
            view_->setZoom(view_->zoom() + 25);
            break;
        case Qt::Key_Minus:
            view_->setZoom(view_->zoom() - 25);
            break;
        case Qt::Key_Up:
            view_->scrollBy(0, -40);
            break;
        case Qt::Key_Down:
            view_->scrollBy(0, 40);
            break;
        case Qt::Key_Left:
            view_->scrollBy(-40, 0);
            break;
        case Qt::Key_Right:
            view_->scrollBy(40, 0);
            break;
        case Qt::Key_Escape:
            finish(PrintPreview::Answer::Back);
            return;
        case Qt::Key_F10:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish(PrintPreview::Answer::Print);
            return;
        default:
            return;
        }
        refresh();
    }

    void refresh()
    {
        screen_->setSubtitle(QStringLiteral("Page %1 / %2 — zoom %3 %")
                                 .arg(view_->page() + 1)
                                 .arg(std::max(1, document_->pageCount()))
                                 .arg(view_->zoom()));
    }

    void finish(PrintPreview::Answer answer)
    {
        if (answered_)
            return;
        answered_ = true;
        auto done = std::move(done_);
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* overlay = qobject_cast<DosOverlay*>(w)) {
                overlay->close();
                break;
            }
        }
        if (done)
            done(answer);
    }

    std::shared_ptr<PagedDocument> document_;
    PageView* view_ = nullptr;
    DosScreen* screen_ = nullptr;
    std::function<void(PrintPreview::Answer)> done_;
    bool answered_ = false;
};

} // namespace

// ---- Document to printer --------------------------------------------------------

void printDocument(PagedDocument& document, QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // A PDF file: the document's own PDF, whole or not at all.
        savePdf(document, printer.outputFileName());
        return;
    }
    paintOnPrinter(document, printer);
}

void paintOnPrinter(PagedDocument& document, QPrinter& printer)
{
    // The pages are painted from the paper's corner, as in the PDF.
    printer.setFullPage(true);
    if (!paintDocument(document, printer, [&printer] { return printer.abort(); }))
        throw UserError(QStringLiteral("L'imprimante n'a pas pu démarrer l'impression."));
}

// ---- Preview -------------------------------------------------------------------

DosOverlay* PrintPreview::open(
    QWidget* context, std::shared_ptr<PagedDocument> document, const QString& title, std::function<void(Answer)> done)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new PreviewFrame(std::move(document), title, std::move(done)));
    overlay->open();
    return overlay;
}

PrintPreview::Answer PrintPreview::show(QWidget* context, std::shared_ptr<PagedDocument> document, const QString& title)
{
    Answer answer = Answer::Back;
    DosOverlay* overlay = open(context, std::move(document), title, [&answer](Answer a) { answer = a; });
    overlay->exec();
    return answer;
}

QString PrintPreview::statusLine()
{
    return QStringLiteral("PG.PREC/PG.SUIV: Page | +/-: Zoom | ENTREE ou F10: Imprimer | ECHAP: Retour");
}

void PrintPreview::setSystemPrintStepForTests(SystemPrintStep step)
{
    systemStepHook() = std::move(step);
}

PrintOutcome previewAndPrint(QWidget* context, const DocumentPrinter::Layout& layout, const QString& jobName,
    const QPageLayout& initialFormat, const QString& fileName)
{
    if (!context)
        context = QApplication::activeWindow();
    const std::shared_ptr<PagedDocument> document = layout(initialFormat);
    const QPointer<QWidget> guard(context);
    if (PrintPreview::show(context, document, QStringLiteral("APERÇU AVANT IMPRESSION")) != PrintPreview::Answer::Print)
        return {};
    return runSystemPrintStep(guard, layout, document, jobName, initialFormat, fileName);
}

PrintOutcome PreviewDocumentPrinter::layoutAndPrint(
    const Layout& layout, const QString& jobName, const QPageLayout& initialFormat, const QString& fileName)
{
    return previewAndPrint(nullptr, layout, jobName, initialFormat, fileName);
}

void installPreviewDocumentPrinter()
{
    static PreviewDocumentPrinter printer;
    DocumentPrinter::setInstance(&printer);
}
