#include "screens/backup/path_pick_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBorder = 2;
constexpr int kPadding = 16;

QVariant toVariant(const std::optional<QString>& answer)
{
    return answer ? QVariant(*answer) : QVariant();
}
}

PathPickDialog::PathPickDialog(const QString& title, const QStringList& paths, QWidget* parent)
    : QWidget(parent)
    , paths_(paths)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(boxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBorder + kPadding, kBorder + kPadding, kBorder + kPadding, kBorder + kPadding);
    column->setSpacing(0);
    column->addWidget(new DosLabel(title, DosTheme::title(18)));
    column->addSpacing(12);
    for (const QString& path : paths) {
        auto* line = new DosLabel(path, DosTheme::text().bolded());
        line->setContentsMargins(8, 4, 8, 4);
        line->setElide(true);
        lines_ << line;
        column->addWidget(line);
    }
    select(0);
}

std::optional<QString> PathPickDialog::pick(QWidget* context, const QString& title, const QStringList& paths)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new PathPickDialog(title, paths));
    const QVariant result = overlay->exec();
    if (result.isNull())
        return std::nullopt;
    return result.toString();
}

DosOverlay* PathPickDialog::open(QWidget* context, const QString& title, const QStringList& paths,
    std::function<void(std::optional<QString>)> done)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new PathPickDialog(title, paths));
    if (done) {
        overlay->setOnClosed([done](const QVariant& result) {
            done(result.isNull() ? std::nullopt : std::optional<QString>(result.toString()));
        });
    }
    overlay->open();
    return overlay;
}

void PathPickDialog::select(int index)
{
    if (paths_.isEmpty())
        return;
    selected_ = qBound(0, index, int(paths_.size()) - 1);
    for (int i = 0; i < lines_.size(); ++i)
        lines_[i]->setFill(i == selected_ ? DosTheme::highlight : QColor());
}

void PathPickDialog::finish(std::optional<QString> answer)
{
    if (auto* overlay = qobject_cast<DosOverlay*>(parentWidget()))
        overlay->close(toVariant(answer));
}

void PathPickDialog::keyPressEvent(QKeyEvent* event)
{
    if (!DosKeys::isPress(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        select(selected_ - 1);
        break;
    case Qt::Key_Down:
        select(selected_ + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(paths_.isEmpty() ? std::nullopt : std::optional<QString>(paths_[selected_]));
        break;
    case Qt::Key_Escape:
        finish(std::nullopt);
        break;
    default:
        break;
    }
    event->accept();
}

void PathPickDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    p.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}
