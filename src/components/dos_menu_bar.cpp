/*
 * Draws one row of entries with a hint at the right and runs an entry by arrows and Enter, by
 * hotkey or by click. focusBar opens the bar and remembers the focused widget; blurBar closes it,
 * hands the focus back and then calls onClose_. Running an entry copies its callback, goes through
 * blurBar and calls the copy last, so focus changes made by the action are not undone by the
 * closing. itemRects places the entries for both painting and clicks, and splitLabel supplies the
 * same text pieces for measuring and drawing.
 */
#include "components/dos_menu_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/dos_keys.h"
#include "theme/dos_theme.h"

namespace {

constexpr int kItemSize = 14;
constexpr int kHintSize = 11;
constexpr int kPadY = 4;
const QString kSeparator = QStringLiteral("│");
const QString kOpenHint = QStringLiteral("←→ Entrée  Esc");

// The pieces of one entry: before the hotkey, the hotkey, after it. Without a
// hotkey found in the label, everything is in `before`.
struct LabelParts {
    QString before;
    QString hot;
    QString after;
};

// Both strings are upper-cased first and the first match counts: label "Fichier" with hotkey "c"
// gives " FI", "C" and "HIER ". The outer blanks belong to the entry, so they widen its highlight
// and its click area.
LabelParts splitLabel(const DosMenuBarItem& item)
{
    const QString label = item.label.toUpper();
    const QString hotkey = item.hotkey.toUpper();
    // Searching for an empty string would match at position 0, so a missing hotkey is turned into
    // "not found" here.
    const int at = hotkey.isEmpty() ? -1 : label.indexOf(hotkey);
    if (at < 0)
        return { QLatin1Char(' ') + label + QLatin1Char(' '), QString(), QString() };
    return { QLatin1Char(' ') + label.left(at), hotkey, label.mid(at + hotkey.size()) + QLatin1Char(' ') };
}

} // namespace

DosMenuBar::DosMenuBar(QList<DosMenuBarItem> items, const QString& hint, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , items_(std::move(items))
    , hint_(hint)
    , onClose_(std::move(onClose))
{
    // Never in the Tab chain: the bar is opened only by focusBar or a click.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DosMenuBar::focusBar()
{
    if (items_.isEmpty())
        return;
    open_ = true;
    selected_ = 0;
    QWidget* focus = QApplication::focusWidget();
    // When the bar already has the focus, the widget remembered earlier is kept; otherwise blurBar
    // would later hand the focus back to the bar itself.
    if (focus != this)
        previousFocus_ = focus;
    // The NoFocus policy blocks Tab and clicks, not a direct setFocus call.
    setFocus(Qt::OtherFocusReason);
    update();
}

void DosMenuBar::blurBar()
{
    // Both states are read before anything changes, because they decide at the end whether
    // onClose_ runs. Calling blurBar on a closed bar without focus therefore reports nothing.
    const bool wasOpen = open_;
    const bool hadFocus = hasFocus();
    if (wasOpen)
        open_ = false;
    if (hadFocus) {
        // previousFocus_ is a QPointer and reads as null once its widget is deleted. If that
        // widget is gone or hidden, the bar simply drops the focus.
        if (previousFocus_ && previousFocus_->isVisible())
            previousFocus_->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
    update();
    if ((wasOpen || hadFocus) && onClose_) {
        auto action = onClose_;
        action();
    }
}

bool DosMenuBar::tryHotkey(const QKeyEvent* event, bool altHeld)
{
    if (!altHeld || items_.isEmpty())
        return false;
    const QString label = DosKeys::keyLabel(event);
    // Keys with a longer or empty label, such as named keys, cannot be hotkeys.
    if (label.size() != 1)
        return false;
    const QString key = label.toUpper();
    for (const DosMenuBarItem& item : items_) {
        if (item.hotkey.toUpper() == key) {
            // Copied before blurBar, whose onClose_ call runs outside code. An entry without a
            // callback still closes the bar and counts as handled.
            auto action = item.onSelect;
            blurBar();
            if (action)
                action();
            return true;
        }
    }
    return false;
}

bool DosMenuBar::handleKey(const QKeyEvent* event)
{
    if (!open_ || !DosKeys::isPress(event) || items_.isEmpty())
        return false;
    const int n = int(items_.size());
    switch (event->key()) {
    case Qt::Key_Left:
        // In C++ the remainder of a negative number is negative, so n is added back: from entry 0
        // of 4, -1 becomes 3.
        selected_ = ((selected_ - 1) % n + n) % n;
        update();
        return true;
    case Qt::Key_Right:
        selected_ = (selected_ + 1) % n;
        update();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        selectCurrent();
        return true;
    case Qt::Key_Escape:
        blurBar();
        return true;
    default:
        break;
    }
    // While the bar is open the letter works without Alt. A letter that matches nothing answers
    // false, and keyPressEvent then lets the event travel to the parent.
    const QString label = DosKeys::keyLabel(event);
    if (label.size() != 1)
        return false;
    const QString key = label.toUpper();
    for (int i = 0; i < n; ++i) {
        if (items_[i].hotkey.toUpper() == key) {
            // Set first, because selectCurrent takes the entry to run from selected_.
            selected_ = i;
            selectCurrent();
            return true;
        }
    }
    return false;
}

void DosMenuBar::selectCurrent()
{
    if (items_.isEmpty())
        return;
    auto action = items_[selected_].onSelect;
    blurBar();
    if (action)
        action();
}

QString DosMenuBar::shownHint() const
{
    return open_ ? kOpenHint : hint_;
}

QList<QRect> DosMenuBar::itemRects() const
{
    QList<QRect> rects;
    // Entries are measured in bold and separators in the regular face, as paintEvent draws them; a
    // different font on one side would shift the clicks away from the text.
    const QFontMetrics fm(DosTheme::font(kItemSize, true));
    const QFontMetrics sepFm(DosTheme::font(kItemSize, false));
    int x = 1;
    for (const DosMenuBarItem& item : items_) {
        const LabelParts parts = splitLabel(item);
        const int w = fm.horizontalAdvance(parts.before + parts.hot + parts.after);
        rects << QRect(x, 1, w, height() - 2);
        // Entries 60 and 50 wide with a separator of 8 start at x = 1 and x = 69. The separator's
        // gap belongs to no entry, so itemAt answers -1 there.
        x += w + sepFm.horizontalAdvance(kSeparator);
    }
    return rects;
}

int DosMenuBar::itemAt(const QPoint& pos) const
{
    const QList<QRect> rects = itemRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(pos))
            return i;
    }
    return -1;
}

QSize DosMenuBar::sizeHint() const
{
    if (items_.isEmpty())
        return QSize(0, 0);
    // One text line, the padding above and below, and 2 pixels for the rules that paintEvent draws
    // along both edges.
    const int h = qCeil(kItemSize * DosTheme::lineHeightFactor) + 2 * kPadY + 2;
    int w = 0;
    const QFontMetrics fm(DosTheme::font(kItemSize, true));
    for (const DosMenuBarItem& item : items_) {
        const LabelParts parts = splitLabel(item);
        w += fm.horizontalAdvance(parts.before + parts.hot + parts.after) + 12;
    }
    // Uses hint_ rather than shownHint(), so opening the bar does not change its preferred width.
    w += QFontMetrics(DosTheme::font(kHintSize)).horizontalAdvance(hint_) + 16;
    return QSize(w, h);
}

QSize DosMenuBar::minimumSizeHint() const
{
    const QSize s = sizeHint();
    return QSize(qMin(s.width(), 200), s.height());
}

void DosMenuBar::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

void DosMenuBar::paintEvent(QPaintEvent*)
{
    if (items_.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(rect(), DosTheme::panel);
    p.fillRect(QRect(0, 0, width(), 1), DosTheme::foreground);
    p.fillRect(QRect(0, height() - 1, width(), 1), DosTheme::foreground);

    const QFont bold = DosTheme::font(kItemSize, true);
    QFont underlined = bold;
    underlined.setUnderline(true);
    const QFontMetrics fm(bold);
    const QList<QRect> rects = itemRects();
    for (int i = 0; i < items_.size(); ++i) {
        const QRect r = rects[i];
        if (open_ && i == selected_)
            p.fillRect(r, DosTheme::highlight);
        const LabelParts parts = splitLabel(items_[i]);
        // The pieces of a label are drawn separately, so they share one baseline, centred by hand:
        // a font height of 17 in a rectangle of 25 starts 4 pixels down.
        const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        int x = r.left();
        p.setFont(bold);
        p.setPen(DosTheme::foreground);
        p.drawText(x, baseline, parts.before);
        x += fm.horizontalAdvance(parts.before);
        // Without a hotkey the whole label was already drawn as the first piece.
        if (!parts.hot.isEmpty()) {
            p.setFont(underlined);
            p.setPen(DosTheme::accent);
            p.drawText(x, baseline, parts.hot);
            x += fm.horizontalAdvance(parts.hot);
            p.setFont(bold);
            p.setPen(DosTheme::foreground);
            p.drawText(x, baseline, parts.after);
        }
        if (i + 1 < items_.size()) {
            const QFont sepFont = DosTheme::font(kItemSize, false);
            p.setFont(sepFont);
            p.setPen(DosTheme::dimText);
            p.drawText(QRect(r.right() + 1, r.top(), QFontMetrics(sepFont).horizontalAdvance(kSeparator), r.height()),
                Qt::AlignCenter, kSeparator);
        }
    }
    p.setFont(DosTheme::font(kHintSize));
    p.setPen(DosTheme::dimText);
    // The hint gets what is left after the last entry, and is cut at its left end when that is too
    // narrow.
    const int left = rects.isEmpty() ? 0 : rects.last().right() + 16;
    const QRect hintRect(left, 1, width() - left - 8, height() - 2);
    p.drawText(hintRect, Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(p.font()).elidedText(shownHint(), Qt::ElideLeft, hintRect.width()));
}

void DosMenuBar::mousePressEvent(QMouseEvent* event)
{
    const int index = itemAt(event->position().toPoint());
    if (index < 0)
        return;
    selected_ = index;
    // Marks the bar open even if it was closed, so blurBar sees an open bar and calls onClose_ for
    // a click as well.
    open_ = true;
    auto action = items_[index].onSelect;
    blurBar();
    if (action)
        action();
}
