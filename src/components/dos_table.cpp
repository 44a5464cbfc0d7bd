/*
 * Draws a scrolling list of rows by hand, with header, selection marker, scroll bar and footer,
 * and turns keys, wheel and mouse into selection and scroll changes. Rows come either from a
 * stored list or from a provider asked per index; rowCount() and rowCells() hide which one is in
 * use. Keys change the selection through move(), which clamps, repaints, scrolls and reports. The
 * scroll offset is in pixels within 0..maxScroll() and has to be clamped again whenever the rows
 * or the size change.
 */
#include "components/dos_table.h"

#include <algorithm>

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

int DosTable::headerBand() const
{
    // A list whose columns have no titles (a plain list of choices) has no header.
    const bool titled = std::any_of(columns_.begin(), columns_.end(), [](const QString& c) { return !c.isEmpty(); });
    // A result of 0 moves the rows up to the top edge, since rowsRect() starts at this height.
    return titled ? headerHeight() + kRule : 0;
}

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
    // Read before the old rows go: afterRowsReplaced() compares it with the new state to see
    // whether the table became empty or stopped being so.
    const bool wasEmpty = rowCount() == 0;
    provider_ = {};
    sourceCount_ = 0;
    rows_ = std::move(rows);
    afterRowsReplaced(wasEmpty);
}

void DosTable::setRowSource(int count, RowProvider row)
{
    const bool wasEmpty = rowCount() == 0;
    rows_.clear();
    // rowCount() tests provider_ to tell the two modes apart, so a null function is swapped for
    // one that returns no cells; left null, the count would be ignored.
    provider_ = row ? std::move(row) : RowProvider([](int) { return QStringList(); });
    sourceCount_ = qMax(0, count);
    afterRowsReplaced(wasEmpty);
}

void DosTable::rowsChanged()
{
    update();
}

QList<QStringList> DosTable::rows() const
{
    if (!provider_)
        return rows_;
    // Asks the provider for every row, so on a large source this costs far more than a paint.
    QList<QStringList> all;
    all.reserve(sourceCount_);
    for (int i = 0; i < sourceCount_; ++i)
        all.append(provider_(i));
    return all;
}

QStringList DosTable::rowCells(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    return provider_ ? provider_(index) : rows_[index];
}

void DosTable::afterRowsReplaced(bool wasEmpty)
{
    const bool empty = rowCount() == 0;
    // The selection keeps its index where it can: with 5 new rows, 8 becomes 4 and 3 stays 3.
    selected_ = empty ? 0 : qBound(0, selected_, rowCount() - 1);
    // A running animation still aims at an offset of the old list and would move scroll_ again
    // after the clamp below.
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->stop();
    scrollTarget_ = qBound(0, scrollTarget_, maxScroll());
    scroll_ = qBound(0, scroll_, maxScroll());
    if (wasEmpty != empty) {
        // The size hints take another form for an empty table, so the layout has to ask again.
        updateGeometry();
        // An empty table is no stop of the Tab chain.
        setFocusPolicy((rowCount() == 0) ? Qt::NoFocus : Qt::StrongFocus);
    }
    update();
    // Changing the policy does not take away a focus already held, so it is handed on here. This
    // comes last because the callback may refill the table and re-enter this function.
    if ((rowCount() == 0) && hasFocus())
        handOnFocus();
}

void DosTable::handOnFocus()
{
    if (onEmptied_) {
        // Called through a copy, so that a callback which replaces onEmptied_ does not destroy the
        // function while it runs. The other callbacks are called the same way.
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
    // The clamp uses the current rows, so they must be set first: on an empty table any index
    // becomes 0.
    selected_ = rowCount() == 0 ? 0 : qBound(0, index, rowCount() - 1);
    update();
}

void DosTable::focusTable()
{
    // An empty table shows only its text and takes no focus.
    if (isVisible() && rowCount() > 0)
        setFocus(Qt::OtherFocusReason);
}

void DosTable::selectRow(int index)
{
    if (rowCount() == 0)
        return;
    // move() takes a distance, not an index. Selecting the current row again gives 0, which still
    // scrolls to it and reports.
    move(index - selected_);
}

QString DosTable::footerText() const
{
    return QStringLiteral("Ligne %1/%2").arg(selected_ + 1).arg(rowCount());
}

QSize DosTable::sizeHint() const
{
    if (rowCount() == 0)
        return QSize(200, qCeil(16 * DosTheme::lineHeightFactor) + 8);
    const int shown = qMin(rowCount(), kPreferredRows);
    // At most 12 rows count: 12 * 28 = 336 pixels, plus the header band and the footer.
    return QSize(400, headerBand() + shown * rowHeight + footerHeight());
}

QSize DosTable::minimumSizeHint() const
{
    if (rowCount() == 0)
        return sizeHint();
    return QSize(120, headerBand() + qMin(rowCount(), 2) * rowHeight + footerHeight());
}

QRect DosTable::rowsRect() const
{
    // Whole rows only: the row area is a multiple of the row height, so that
    // every scroll position (all multiples of it once settled) shows no
    // sliver above and no cut row above the footer.
    const int top = headerBand();
    const int room = qMax(0, height() - top - footerHeight());
    const int rows = room / rowHeight;
    // With 300 pixels of room, 300 / 28 gives 10 rows and a height of 280; the spare 20 end up
    // below the footer, which is drawn right under the rows. When not even one row fits, the raw
    // room is kept so that part of a row still shows.
    return QRect(0, top, width(), rows > 0 ? rows * rowHeight : room);
}

int DosTable::maxScroll() const
{
    // 20 rows in an area of 280 pixels: 560 - 280 = 280. A list that fits gives 0.
    return qMax(0, rowCount() * rowHeight - rowsRect().height());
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
    if (rowCount() == 0)
        return;
    // Page Down from row 95 of 100 asks for 105 and lands on 99.
    selected_ = qBound(0, selected_ + delta, rowCount() - 1);
    update();
    scrollToSelected();
    notifySelection();
}

void DosTable::scrollToSelected()
{
    // The selected row goes to the top of the visible rows (as far as the
    // list can scroll).
    scrollTarget_ = qBound(0, selected_ * rowHeight, maxScroll());
    // A hidden table jumps straight to the target, so it is already in place when it appears.
    if (!isVisible()) {
        scroll_ = scrollTarget_;
        return;
    }
    // Stopped first, so the new run starts from where the list stands now, even halfway through an
    // earlier scroll.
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
    if (rowCount() == 0) {
        // An ignored key goes on to the parent widget, so the screen can still use it.
        event->ignore();
        return;
    }
    // When this is false, the arrow, paging, Home, End and Enter keys do nothing but still return
    // accepted, so they do not leak to the parent.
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
            move(rowCount() - 1 - selected_);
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
        // Without a handler, Escape falls to the ignore() below and reaches the parent.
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
    if (rowCount() == 0) {
        // The pair -1, -1 stands for no row painted.
        painted_ = { -1, -1 };
        p.setFont(DosTheme::font(16));
        p.setPen(DosTheme::foreground);
        p.drawText(rect().adjusted(kCellPad, 4, -kCellPad, 0), Qt::AlignLeft | Qt::AlignTop, emptyText_);
        return;
    }

    // At least one column, so a table built without any still paints the first cell of each row.
    const int cols = qMax(1, int(columns_.size()));
    const QRect rowsArea = rowsRect();
    const bool scrollable = maxScroll() > 0;
    const int usable = width() - markerWidth - (scrollable ? kScrollBarWidth + 2 : 0);
    // Column edges by their weights (equal unless set).
    QList<int> edges { 0 };
    // Running sums: weights 3 and 1 give edges 0, 3, 4, so the first column ends at three quarters
    // of the usable width. Counting a weight below 1 as 1 keeps the last edge above 0 for the
    // divisions in cellRect.
    for (int c = 0; c < cols; ++c)
        edges.append(edges.last() + qMax(1, weights_.value(c, 1)));
    // Neighbouring columns round the same edge, so they meet without gap or overlap before the
    // padding is taken off.
    auto cellRect = [&](int col, int top, int h) {
        const int left = markerWidth + qRound(double(qMax(0, usable)) * edges[col] / edges.last());
        const int right = markerWidth + qRound(double(qMax(0, usable)) * edges[col + 1] / edges.last());
        return QRect(left + kCellPad, top, right - left - 2 * kCellPad, h);
    };

    // Header, indented by the marker column so titles stand over their cells.
    const QFont headerFont = DosTheme::font(kTextSize, true);
    const QFontMetrics hfm(headerFont);
    p.setFont(headerFont);
    p.setPen(DosTheme::foreground);
    if (headerBand() > 0) {
        for (int c = 0; c < columns_.size(); ++c) {
            const QRect r = cellRect(c, 0, headerHeight());
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, hfm.elidedText(columns_[c], Qt::ElideRight, r.width()));
        }
        p.fillRect(QRect(0, headerHeight(), width(), kRule), DosTheme::foreground);
    }

    // Only the rows in view are drawn.
    p.save();
    // In the middle of a scroll the outer rows stick out of the area; the clip keeps them off the
    // header and footer.
    p.setClipRect(rowsArea);
    const QFont cellFont = DosTheme::font(kTextSize);
    const QFontMetrics cfm(cellFont);
    p.setFont(cellFont);
    const int first = scroll_ / rowHeight;
    // The - 1 leaves out a row that starts just below the area: for 280 pixels at offset 0, 279 /
    // 28 = 9, ten rows in all. At offset 42 the range is 1 to 11, both ends cut.
    const int last = qMin(rowCount() - 1, (scroll_ + rowsArea.height() - 1) / rowHeight);
    for (int i = first; i <= last; ++i) {
        const int top = rowsArea.top() + i * rowHeight - scroll_;
        if (i == selected_) {
            p.fillRect(QRect(0, top, width(), rowHeight), DosTheme::highlight);
            p.setPen(DosTheme::foreground);
            p.drawText(QRect(0, top, markerWidth, rowHeight), Qt::AlignCenter, QStringLiteral("►"));
        }
        p.setPen(DosTheme::foreground);
        const QStringList row = rowCells(i);
        // A row with too few cells leaves the remaining columns blank; cells beyond the columns
        // are not drawn.
        for (int c = 0; c < cols && c < row.size(); ++c) {
            const QRect r = cellRect(c, top, rowHeight);
            // Cut in the middle: names that differ only at their end
            // ("… 10W", "… 13W") stay apart.
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, cfm.elidedText(row[c], Qt::ElideMiddle, r.width()));
        }
    }
    painted_ = { first, last };
    if (scrollable) {
        const int total = rowCount() * rowHeight;
        const int track = rowsArea.height();
        const int thumb = qMax(12, int(qint64(track) * track / total));
        // The products are 64-bit because long lists outgrow int: a track of 1000 pixels times an
        // offset of 2,800,000 (100,000 rows) is 2.8 billion. maxScroll() cannot be 0 here, as
        // scrollable is true.
        const int y = rowsArea.top() + int(qint64(track - thumb) * scroll_ / maxScroll());
        p.fillRect(QRect(width() - kScrollBarWidth - 1, y, kScrollBarWidth, thumb), DosTheme::dimText);
    }
    // Lifts the clip, which would otherwise hide the footer.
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
    // A taller table has less to scroll, so an offset that was valid before may now lie past the
    // end.
    scroll_ = qBound(0, scroll_, maxScroll());
    scrollTarget_ = qBound(0, scrollTarget_, maxScroll());
}

void DosTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the table reappears; only the first one takes focus and
    // reports.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // After the first frame: take the focus when asked, then report the
    // starting selection once.
    QTimer::singleShot(0, this, [this] {
        if (autofocus_)
            focusTable();
        if (rowCount() > 0)
            notifySelection();
    });
}

void DosTable::wheelEvent(QWheelEvent* event)
{
    if (rowCount() == 0) {
        event->ignore();
        return;
    }
    // A running animation would overwrite the wheel's offset at its next step.
    animation_->stop();
    const int steps = event->angleDelta().y() / 120;
    // One notch of 120 moves three rows, 84 pixels; turning the wheel up gives a positive delta
    // and lowers the offset.
    setScroll(scroll_ - steps * 3 * rowHeight);
    // The wheel leaves the selection alone, so the selected row may go out of view until the next
    // key brings it back.
    scrollTarget_ = scroll_;
    event->accept();
}

int DosTable::rowAt(const QPoint& pos) const
{
    const QRect area = rowsRect();
    if (!area.contains(pos))
        return -1;
    // A click 30 pixels into the area at offset 56 gives 86 / 28 = row 3. Below the last row of a
    // short list the result is -1.
    const int row = (pos.y() - area.top() + scroll_) / rowHeight;
    return row < rowCount() ? row : -1;
}

void DosTable::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    focusTable();
    // Unlike move(), a click does not scroll, so the row stays under the pointer for a double
    // click.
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
    if (rowCount() == 0) {
        // Given back the focus after its rows went (a dialog closing, a
        // screen coming back): it cannot use it, so it hands it on.
        QPointer<DosTable> self(this);
        // Focus and rows are checked again when the queued call runs, since either may have
        // changed by then.
        QTimer::singleShot(0, this, [self] {
            if (self && self->hasFocus() && self->rowCount() == 0)
                self->handOnFocus();
        });
    }
}

void DosTable::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
