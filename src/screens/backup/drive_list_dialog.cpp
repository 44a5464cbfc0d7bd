#include "screens/backup/drive_list_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBorder = 2;
constexpr int kPadding = 16;
}

DriveListDialog::DriveListDialog(const QList<DriveBackupFile>& files, QWidget* parent)
    : DriveListDialog(QStringLiteral("SAUVEGARDES DRIVE"), QString(), files, parent)
{
}

DriveListDialog::DriveListDialog(const QString& title, const QString& hint,
    const QList<DriveBackupFile>& files, QWidget* parent)
    : QWidget(parent)
    , files_(files)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(boxWidth);
    setMaximumHeight(maxHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBorder + kPadding, kBorder + kPadding, kBorder + kPadding, kBorder + kPadding);
    column->setSpacing(0);
    title_ = new DosLabel(title, DosTheme::title(18));
    column->addWidget(title_);
    column->addSpacing(8);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const DriveBackupFile& file : files) {
        auto* line = new DosLabel(file.label(), DosTheme::text().bolded());
        line->setContentsMargins(8, 4, 8, 4);
        line->setElide(true);
        lines_ << line;
        rows->addWidget(line);
    }
    rows->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setWidget(list);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    // As high as the lines, within the box's limit.
    const int linesHeight = list->sizeHint().height();
    const int chrome = 2 * (kBorder + kPadding) + title_->sizeHint().height() + 8 + (hint.isEmpty() ? 0 : 8 + 20);
    scroll_->setMinimumHeight(qMin(linesHeight, maxHeight - chrome));
    column->addWidget(scroll_, 1);
    if (!hint.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(new DosLabel(hint, DosTheme::dim(12)));
    }
    select(0);
}

QString DriveListDialog::title() const
{
    return title_->text();
}

QStringList DriveListDialog::lines() const
{
    QStringList out;
    for (DosLabel* line : lines_)
        out << line->text();
    return out;
}

std::optional<DriveBackupFile> DriveListDialog::runModal(QWidget* context, DriveListDialog* dialog)
{
    const QList<DriveBackupFile> files = dialog->files_;
    auto* overlay = new DosOverlay(context);
    overlay->setContent(dialog);
    const QVariant result = overlay->exec();
    if (result.isNull())
        return std::nullopt;
    return files.value(result.toInt());
}

DosOverlay* DriveListDialog::openModal(QWidget* context, DriveListDialog* dialog,
    std::function<void(std::optional<DriveBackupFile>)> done)
{
    const QList<DriveBackupFile> files = dialog->files_;
    auto* overlay = new DosOverlay(context);
    overlay->setContent(dialog);
    if (done) {
        overlay->setOnClosed([done, files](const QVariant& result) {
            done(result.isNull() ? std::nullopt : std::optional<DriveBackupFile>(files.value(result.toInt())));
        });
    }
    overlay->open();
    return overlay;
}

std::optional<DriveBackupFile> DriveListDialog::pick(QWidget* context, const QList<DriveBackupFile>& files)
{
    return runModal(context, new DriveListDialog(files));
}

DosOverlay* DriveListDialog::open(QWidget* context, const QList<DriveBackupFile>& files,
    std::function<void(std::optional<DriveBackupFile>)> done)
{
    return openModal(context, new DriveListDialog(files), std::move(done));
}

void DriveListDialog::select(int index)
{
    if (files_.isEmpty())
        return;
    selected_ = qBound(0, index, int(files_.size()) - 1);
    for (int i = 0; i < lines_.size(); ++i)
        lines_[i]->setFill(i == selected_ ? DosTheme::highlight : QColor());
    scroll_->ensureWidgetVisible(lines_[selected_], 0, 0);
}

void DriveListDialog::finish(std::optional<int> index)
{
    if (auto* overlay = qobject_cast<DosOverlay*>(parentWidget()))
        overlay->close(index ? QVariant(*index) : QVariant());
}

void DriveListDialog::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (!DosKeys::isPress(event))
        return;
    switch (event->key()) {
    case Qt::Key_Up:
        select(selected_ - 1);
        break;
    case Qt::Key_Down:
        select(selected_ + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(files_.isEmpty() ? std::nullopt : std::optional<int>(selected_));
        break;
    case Qt::Key_Escape:
        finish(std::nullopt);
        break;
    default:
        break;
    }
}

void DriveListDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lines have their sizes now: keep the selection in view.
    QTimer::singleShot(0, this, [this] { select(selected_); });
}

void DriveListDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    p.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}

DriveFilePickDialog::DriveFilePickDialog(const QList<DriveBackupFile>& files, QWidget* parent)
    : DriveListDialog(QStringLiteral("SAUVEGARDES GOOGLE DRIVE"),
        QStringLiteral("ENTRÉE: Charger | ECHAP: Annuler"), files, parent)
{
}

std::optional<DriveBackupFile> DriveFilePickDialog::pick(QWidget* context, const QList<DriveBackupFile>& files)
{
    return runModal(context, new DriveFilePickDialog(files));
}

DosOverlay* DriveFilePickDialog::open(QWidget* context, const QList<DriveBackupFile>& files,
    std::function<void(std::optional<DriveBackupFile>)> done)
{
    return openModal(context, new DriveFilePickDialog(files), std::move(done));
}
