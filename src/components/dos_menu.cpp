/*
 * Draws a numbered vertical list and turns keys and clicks into a moved highlight or a call of the
 * select callback. A digit key goes through typeDigit, which either runs an entry at once or parks
 * the digit in pendingDigit_ while digitTimer_ runs; a second digit, Enter, another key or the
 * timeout then settles it, so the digit and the timer have to change together. Highlight moves go
 * through setSelectedIndex, which clamps, and entries start through run, which checks the range.
 * Painting and mouse hits both count rows of rowHeight from the top edge and must keep agreeing.
 */
#include "components/dos_menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "components/dos_keys.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kTextSize = 16;
constexpr int kPadX = 6;
}

DosMenu::DosMenu(const QStringList& items, std::function<void(int)> onSelect, std::function<void()> onEscape,
    int initialIndex, QWidget* parent)
    : QWidget(parent)
    , items_(items)
    , onSelect_(std::move(onSelect))
    , onEscape_(std::move(onEscape))
    , digitTimer_(new QTimer(this))
{
    digitTimer_->setSingleShot(true);
    digitTimer_->setInterval(secondDigitWaitMs);
    connect(digitTimer_, &QTimer::timeout, this, [this] {
        // The menu may have been covered by another screen meanwhile.
        if (isVisible())
            runPendingDigit();
        else
            pendingDigit_ = 0;
    });
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSelectedIndex(initialIndex);
}

void DosMenu::focusMenu()
{
    if (isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void DosMenu::setSelectedIndex(int index)
{
    // The empty list is handled apart because the upper bound would be -1, below the lower one.
    // With 5 items, index 12 becomes 4 and -3 becomes 0.
    selected_ = items_.isEmpty() ? 0 : qBound(0, index, int(items_.size()) - 1);
    update();
}

void DosMenu::setItems(const QStringList& items)
{
    items_ = items;
    // Clamps the old selection to the new list: index 7 becomes 2 when 3 items are left.
    // updateGeometry then tells the layout that the height follows a new row count.
    setSelectedIndex(selected_);
    updateGeometry();
}

QString DosMenu::lineText(int index) const
{
    if (index < 0 || index >= items_.size())
        return QString();
    const QString marker = index == selected_ ? QStringLiteral("►") : QStringLiteral(" ");
    return marker + QLatin1Char(' ') + QString::number(index + 1) + QStringLiteral(". ") + items_[index];
}

QSize DosMenu::sizeHint() const
{
    // Measured in bold, the wider case to allow for, since whichever line is selected is drawn in
    // bold.
    const QFontMetrics fm(DosTheme::font(kTextSize, true));
    int w = 0;
    for (int i = 0; i < items_.size(); ++i)
        w = qMax(w, fm.horizontalAdvance(lineText(i)));
    return QSize(w + 2 * kPadX, int(items_.size()) * rowHeight);
}

QSize DosMenu::minimumSizeHint() const
{
    return QSize(80, int(items_.size()) * rowHeight);
}

// An index outside the list is dropped silently, so Enter on an empty menu, where selected_ is 0,
// runs nothing.
void DosMenu::run(int index)
{
    if (onSelect_ && index >= 0 && index < items_.size()) {
        // The action may open a screen or even replace this one.
        auto action = onSelect_;
        action(index);
    }
}

void DosMenu::setSecondDigitWait(int ms)
{
    digitTimer_->setInterval(ms);
}

void DosMenu::runPendingDigit()
{
    digitTimer_->stop();
    // The digit is cleared before run, so an action that comes back to this menu finds nothing
    // waiting.
    const int digit = std::exchange(pendingDigit_, 0);
    if (digit > 0)
        run(digit - 1);
}

bool DosMenu::typeDigit(int digit)
{
    const int count = int(items_.size());
    if (pendingDigit_ > 0) {
        // With 1 waiting and 2 typed the number is 12: a menu of 15 runs index 11, while a menu of
        // 11 runs entry 1 and the 2 is used up.
        const int number = pendingDigit_ * 10 + digit;
        if (number <= count) {
            digitTimer_->stop();
            pendingDigit_ = 0;
            run(number - 1);
        } else {
            // No such entry: the first digit stands alone.
            runPendingDigit();
        }
        return true;
    }
    // A leading 0 or a digit past the last entry is refused, and the caller passes the key on.
    if (digit < 1 || digit > count)
        return false;
    // With 15 entries, 1 waits because 10 exists, but 2 runs at once because 20 does not. Up to 9
    // entries, no digit waits.
    if (digit * 10 > count) {
        run(digit - 1); // no entry number goes on from this digit
        return true;
    }
    pendingDigit_ = digit;
    digitTimer_->start();
    return true;
}

void DosMenu::keyPressEvent(QKeyEvent* event)
{
    if (!DosKeys::isPress(event)) {
        event->ignore();
        return;
    }
    // Digits, keypad's excepted.
    const QString label = DosKeys::keyLabel(event);
    if (label.size() == 1 && label[0] >= QLatin1Char('0') && label[0] <= QLatin1Char('9')) {
        if (typeDigit(label[0].digitValue()))
            return;
        event->ignore();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (pendingDigit_ > 0) {
        // Enter here runs the waiting digit's entry, not the highlighted one, and must return
        // before the switch below would run selected_ too.
        if (enter) {
            runPendingDigit();
            return;
        }
        // Any other key: the user moved on from the digit.
        digitTimer_->stop();
        pendingDigit_ = 0;
    }
    const int count = int(items_.size());
    switch (event->key()) {
    case Qt::Key_Up:
        setSelectedIndex(selected_ - 1);
        return;
    case Qt::Key_Down:
        setSelectedIndex(selected_ + 1);
        return;
    case Qt::Key_PageUp:
        setSelectedIndex(selected_ - pageStep);
        return;
    case Qt::Key_PageDown:
        setSelectedIndex(selected_ + pageStep);
        return;
    case Qt::Key_Home:
        setSelectedIndex(0);
        return;
    case Qt::Key_End:
        setSelectedIndex(count - 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        run(selected_);
        return;
    case Qt::Key_Escape:
        if (onEscape_) {
            // Called through a copy, so the callback may replace onEscape_ or delete the menu
            // while it runs.
            auto action = onEscape_;
            action();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void DosMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont normal = DosTheme::font(kTextSize, false);
    const QFont bold = DosTheme::font(kTextSize, true);
    p.setPen(DosTheme::foreground);
    for (int i = 0; i < items_.size(); ++i) {
        const QRect line(0, i * rowHeight, width(), rowHeight);
        const bool selected = i == selected_;
        if (selected)
            p.fillRect(line, DosTheme::highlight);
        p.setFont(selected ? bold : normal);
        const QFontMetrics fm(p.font());
        const QString text = fm.elidedText(lineText(i), Qt::ElideRight, width() - 2 * kPadX);
        p.drawText(line.adjusted(kPadX, 0, -kPadX, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void DosMenu::mousePressEvent(QMouseEvent* event)
{
    // Integer division gives the row: y = 60 with rows of 26 is index 2. A press just moves the
    // highlight; the double click runs the entry.
    const int index = int(event->position().y()) / rowHeight;
    if (index >= 0 && index < items_.size())
        setSelectedIndex(index);
    setFocus(Qt::MouseFocusReason);
}

void DosMenu::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = int(event->position().y()) / rowHeight;
    if (index >= 0 && index < items_.size())
        run(index);
}

void DosMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows leave the focus where it is, so a screen that reappears is not robbed of it.
    if (focusedOnce_)
        return;
    focusedOnce_ = true;
    // Take the focus once shown, and ask once more after the first frame.
    focusMenu();
    QTimer::singleShot(0, this, [this] { focusMenu(); });
}
