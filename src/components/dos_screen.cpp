#include "components/dos_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_status_bar.h"
#include "components/header.h"
#include "theme/dos_theme.h"
#include "utils/focus_utils.h"

namespace {

// The type-ahead search line counts as a text field for typing, but function
// keys and Escape typed there still belong to the screen.
bool typeAheadPassesKey(const QKeyEvent* event)
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->property("dosTypeAhead").toBool())
        return false;
    return DosKeys::isFunctionKey(event) || event->key() == Qt::Key_Escape;
}

} // namespace

DosScreen::DosScreen(QWidget* parent)
    : DosScreen(Params {}, parent)
{
}

DosScreen::DosScreen(const Params& params, QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
    , header_(new Header(params.title, params.subtitle, params.menuBar, this))
    , statusBar_(new DosStatusBar(params.statusLines, this))
    , onKey_(params.onKey)
    , captureKeys_(params.captureKeys)
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(header_);
    layout_->addStretch(1);
    // Takes what a body that cannot grow leaves, so the bands keep their height.
    layout_->addStretch(0);
    layout_->addWidget(statusBar_);
    if (params.body)
        setBody(params.body);
}

void DosScreen::setTitle(const QString& title)
{
    header_->setTitle(title);
}

void DosScreen::setSubtitle(const QString& subtitle)
{
    header_->setSubtitle(subtitle);
}

void DosScreen::setBody(QWidget* body)
{
    // The body sits between the two bands (index 1); a stretch holds the
    // place while there is none.
    QLayoutItem* old = layout_->takeAt(1);
    if (old) {
        if (old->widget() && old->widget() != body)
            old->widget()->deleteLater();
        delete old;
    }
    body_ = body;
    if (body) {
        body->setParent(this);
        layout_->insertWidget(1, body, 1);
        if (isVisible())
            body->show();
    } else {
        layout_->insertStretch(1, 1);
    }
}

void DosScreen::setStatusLines(const QStringList& lines)
{
    statusBar_->setLines(lines);
}

void DosScreen::setOnKey(KeyHandler onKey)
{
    onKey_ = std::move(onKey);
}

void DosScreen::setCaptureKeys(bool capture)
{
    captureKeys_ = capture;
}

void DosScreen::setMenuBar(DosMenuBar* bar)
{
    header_->setMenuBar(bar);
}

QString DosScreen::title() const
{
    return header_->title();
}

QString DosScreen::subtitle() const
{
    return header_->subtitle();
}

DosScreen* DosScreen::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<DosScreen*>(w))
            return screen;
    }
    return nullptr;
}

bool DosScreen::routeKey(QKeyEvent* event)
{
    if (!capturesKeys() || !DosKeys::isPress(event))
        return false;
    if (isTextInputFocused() && !typeAheadPassesKey(event))
        return false;
    return onKey_(event);
}

void DosScreen::keyPressEvent(QKeyEvent* event)
{
    QPointer<DosScreen> self(this);
    const bool handled = routeKey(event);
    if (!self)
        return;
    if (handled)
        event->accept();
    else
        event->ignore();
}

void DosScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A screen with its own keys claims the focus once it is shown, unless
    // one of its elements (menu, table, form) has already taken it.
    QTimer::singleShot(0, this, [this] {
        if (!capturesKeys() || !isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus))
            return;
        setFocus(Qt::OtherFocusReason);
    });
}

void DosScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
}
