#include "components/dos_table.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include "components/dos_focus.h"
#include "components/dos_keys.h"
#include "theme/dos_theme.h"

namespace {

constexpr int kTextSize = 14;
constexpr int kFooterSize = 12;
constexpr int kCellPad = 4;
constexpr int kHeaderPadY = 4;
constexpr int kRule = 1;
constexpr int kScrollBarWidth = 4;
// Rows shown by the preferred size; the table grows when given more room.
constexpr int kPreferredRows = 12;

int headerHeight()
{
    return qCeil(kTextSize * DosTheme::lineHeightFactor) + 2 * kHeaderPadY;
}

int footerHeight()
{
    return qCeil(kFooterSize * DosTheme::lineHeightFactor) + 6;
}

} // namespace

DosTable::DosTable(const QStringList& columns, QWidget* parent)
    : QWidget(parent)
    , columns_(columns)
    , animation_(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus); // until it has rows
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    animation_->setDuration(scrollDurationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setScroll(v.toInt()); });
}

void DosTable::setColumns(const QStringList& columns)
{
    columns_ = columns;
    update();
}

void DosTable::setRows(QList<QStringList> rows)
{
    const bool wasEmpty = rows_.isEmpty();
    rows_ = std::move(rows);
    selected_ = rows_.isEmpty() ? 0 : qBound(0, selected_, int(rows_.size()) - 1);
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->stop();
    scrollTarget_ = qBound(0, scrollTarget_, maxScroll());
    scroll_ = qBound(0, scroll_, maxScroll());
    if (wasEmpty != rows_.isEmpty()) {
        updateGeometry();
        // An empty table is no stop of the Tab chain.
        setFocusPolicy(rows_.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    }
    update();
    if (rows_.isEmpty() && hasFocus())
        handOnFocus();
}

void DosTable::handOnFocus()
{
    if (onEmptied_) {
        auto action = onEmptied_;
        action();
    } else {
        DosFocus::focusFirst(DosFocus::screenOf(this));
    }
}

void DosTable::setEmptyText(const QString& text)
{
    emptyText_ = text;
    update();
}

void DosTable::setInitialIndex(int index)
{
    selected_ = rows_.isEmpty() ? 0 : qBound(0, index, int(rows_.size()) - 1);
    update();
}

void DosTable::focusTable()
{
    // An empty table shows only its text and takes no focus.
    if (isVisible() && !rows_.isEmpty())
        setFocus(Qt::OtherFocusReason);
}

void DosTable::selectRow(int index)
{
    if (rows_.isEmpty())
        return;
    move(index - selected_);
}

QString DosTable::footerText() const
{
    return QStringLiteral("Ligne %1/%2").arg(selected_ + 1).arg(rows_.size());
}

QSize DosTable::sizeHint() const
{
    if (rows_.isEmpty())
        return QSize(200, qCeil(16 * DosTheme::lineHeightFactor) + 8);
    const int shown = qMin(int(rows_.size()), kPreferredRows);
    return QSize(400, headerHeight() + kRule + shown * rowHeight + footerHeight());
}

QSize DosTable::minimumSizeHint() const
{
    if (rows_.isEmpty())
        return sizeHint();
    return QSize(120, headerHeight() + kRule + qMin(int(rows_.size()), 2) * rowHeight + footerHeight());
}

QRect DosTable::rowsRect() const
{
    // Whole rows only: the row area is a multiple of the row height, so that
    // every scroll position (all multiples of it once settled) shows no
    // sliver above and no cut row above the footer.
    const int top = headerHeight() + kRule;
    const int room = qMax(0, height() - top - footerHeight());
    const int rows = room / rowHeight;
    return QRect(0, top, width(), rows > 0 ? rows * rowHeight : room);
}

int DosTable::maxScroll() const
{
    return qMax(0, int(rows_.size()) * rowHeight - rowsRect().height());
}

void DosTable::setScroll(int offset)
{
    const int clamped = qBound(0, offset, maxScroll());
    if (clamped == scroll_)
        return;
    scroll_ = clamped;
    update();
}

void DosTable::move(int delta)
{
    if (rows_.isEmpty())
        return;
    selected_ = qBound(0, selected_ + delta, int(rows_.size()) - 1);
    update();
    scrollToSelected();
    notifySelection();
}

void DosTable::scrollToSelected()
{
    // The selected row goes to the top of the visible rows (as far as the
    // list can scroll).
    scrollTarget_ = qBound(0, selected_ * rowHeight, maxScroll());
    if (!isVisible()) {
        scroll_ = scrollTarget_;
        return;
    }
    animation_->stop();
    if (scrollTarget_ == scroll_)
        return;
    animation_->setStartValue(scroll_);
    animation_->setEndValue(scrollTarget_);
    animation_->start();
}

void DosTable::notifySelection()
{
    if (onSelectionChanged_) {
        auto report = onSelectionChanged_;
        report(selected_);
    }
}

void DosTable::keyPressEvent(QKeyEvent* event)
{
    if (rows_.isEmpty()) {
        event->ignore();
        return;
    }
    const bool press = DosKeys::isPress(event);
    switch (event->key()) {
    case Qt::Key_Up:
        if (press) {
            if (selected_ == 0 && onUpAtTop_) {
                auto action = onUpAtTop_;
                action();
            } else {
                move(-1);
            }
        }
        return;
    case Qt::Key_Down:
        if (press)
            move(1);
        return;
    case Qt::Key_PageUp:
        if (press)
            move(-pageStep);
        return;
    case Qt::Key_PageDown:
        if (press)
            move(pageStep);
        return;
    case Qt::Key_Home:
        if (press)
            move(-selected_);
        return;
    case Qt::Key_End:
        if (press)
            move(int(rows_.size()) - 1 - selected_);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Consumed even without an action: Enter on a list never falls
        // through to the screen.
        if (press && onActivate_) {
            auto action = onActivate_;
            action(selected_);
        }
        return;
    case Qt::Key_Escape:
        if (onEscape_) {
            if (press) {
                auto action = onEscape_;
                action();
            }
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void DosTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (rows_.isEmpty()) {
        painted_ = { -1, -1 };
        p.setFont(DosTheme::font(16));
        p.setPen(DosTheme::foreground);
        p.drawText(rect().adjusted(kCellPad, 4, -kCellPad, 0), Qt::AlignLeft | Qt::AlignTop, emptyText_);
        return;
    }

    const int cols = qMax(1, int(columns_.size()));
    const QRect rowsArea = rowsRect();
    const bool scrollable = maxScroll() > 0;
    const int usable = width() - markerWidth - (scrollable ? kScrollBarWidth + 2 : 0);
    const double colWidth = double(qMax(0, usable)) / cols;
    auto cellRect = [&](int col, int top, int h) {
        const int left = markerWidth + qRound(col * colWidth);
        const int right = markerWidth + qRound((col + 1) * colWidth);
        return QRect(left + kCellPad, top, right - left - 2 * kCellPad, h);
    };

    // Header, indented by the marker column so titles stand over their cells.
    const QFont headerFont = DosTheme::font(kTextSize, true);
    const QFontMetrics hfm(headerFont);
    p.setFont(headerFont);
    p.setPen(DosTheme::foreground);
    for (int c = 0; c < columns_.size(); ++c) {
        const QRect r = cellRect(c, 0, headerHeight());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, hfm.elidedText(columns_[c], Qt::ElideRight, r.width()));
    }
    p.fillRect(QRect(0, headerHeight(), width(), kRule), DosTheme::foreground);

    // Only the rows in view are drawn.
    p.save();
    p.setClipRect(rowsArea);
    const QFont cellFont = DosTheme::font(kTextSize);
    const QFontMetrics cfm(cellFont);
    p.setFont(cellFont);
    const int first = scroll_ / rowHeight;
    const int last = qMin(int(rows_.size()) - 1, (scroll_ + rowsArea.height() - 1) / rowHeight);
    for (int i = first; i <= last; ++i) {
        const int top = rowsArea.top() + i * rowHeight - scroll_;
        if (i == selected_) {
            p.fillRect(QRect(0, top, width(), rowHeight), DosTheme::highlight);
            p.setPen(DosTheme::foreground);
            p.drawText(QRect(0, top, markerWidth, rowHeight), Qt::AlignCenter, QStringLiteral("►"));
        }
        p.setPen(DosTheme::foreground);
        const QStringList& row = rows_[i];
        for (int c = 0; c < cols && c < row.size(); ++c) {
            const QRect r = cellRect(c, top, rowHeight);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, cfm.elidedText(row[c], Qt::ElideRight, r.width()));
        }
    }
    painted_ = { first, last };
    if (scrollable) {
        const int total = int(rows_.size()) * rowHeight;
        const int track = rowsArea.height();
        const int thumb = qMax(12, int(qint64(track) * track / total));
        const int y = rowsArea.top() + int(qint64(track - thumb) * scroll_ / maxScroll());
        p.fillRect(QRect(width() - kScrollBarWidth - 1, y, kScrollBarWidth, thumb), DosTheme::dimText);
    }
    p.restore();

    const QFont footerFont = DosTheme::font(kFooterSize);
    p.setFont(footerFont);
    p.setPen(DosTheme::dimText);
    p.drawText(QRect(kCellPad, rowsArea.bottom() + 1, width() - 2 * kCellPad, footerHeight()),
        Qt::AlignLeft | Qt::AlignVCenter, footerText());
}

void DosTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scroll_ = qBound(0, scroll_, maxScroll());
    scrollTarget_ = qBound(0, scrollTarget_, maxScroll());
}

void DosTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // After the first frame: take the focus when asked, then report the
    // starting selection once.
    QTimer::singleShot(0, this, [this] {
        if (autofocus_)
            focusTable();
        if (!rows_.isEmpty())
            notifySelection();
    });
}

void DosTable::wheelEvent(QWheelEvent* event)
{
    if (rows_.isEmpty()) {
        event->ignore();
        return;
    }
    animation_->stop();
    const int steps = event->angleDelta().y() / 120;
    setScroll(scroll_ - steps * 3 * rowHeight);
    scrollTarget_ = scroll_;
    event->accept();
}

int DosTable::rowAt(const QPoint& pos) const
{
    const QRect area = rowsRect();
    if (!area.contains(pos))
        return -1;
    const int row = (pos.y() - area.top() + scroll_) / rowHeight;
    return row < rows_.size() ? row : -1;
}

void DosTable::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    focusTable();
    if (row >= 0 && row != selected_) {
        selected_ = row;
        update();
        notifySelection();
    }
}

void DosTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && onActivate_) {
        auto action = onActivate_;
        action(row);
    }
}

void DosTable::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    if (rows_.isEmpty()) {
        // Given back the focus after its rows went (a dialog closing, a
        // screen coming back): it cannot use it, so it hands it on.
        QPointer<DosTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->hasFocus() && self->rows_.isEmpty())
                self->handOnFocus();
        });
    }
}

void DosTable::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
