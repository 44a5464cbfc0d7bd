/*
 * Shows a short text along the bottom edge of the context's window and removes it on a timer. Each
 * strip is a direct child of that window, which is how current finds it and why it goes away with
 * the window.
 */
#include "components/dos_message_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include "components/dos_label.h"
#include "theme/dos_theme.h"

DosMessageStrip* DosMessageStrip::show(QWidget* context, const QString& text, int durationMs)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // One message at a time: a new one replaces the one still shown.
    if (DosMessageStrip* old = current(context)) {
        // Hidden at once because deleteLater waits for the event loop; until then current skips it
        // as invisible.
        old->hide();
        old->deleteLater();
    }
    auto* strip = new DosMessageStrip(window, text);
    strip->place();
    // Qualified because the static show hides QWidget's own.
    strip->QWidget::show();
    strip->raise();
    // With the strip as context, the timer call is dropped if the strip is deleted first.
    QTimer::singleShot(durationMs, strip, [strip] {
        strip->hide();
        strip->deleteLater();
    });
    return strip;
}

DosMessageStrip* DosMessageStrip::current(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    const auto strips = window->findChildren<DosMessageStrip*>(Qt::FindDirectChildrenOnly);
    for (DosMessageStrip* s : strips) {
        if (s->isVisible())
            return s;
    }
    return nullptr;
}

DosMessageStrip::DosMessageStrip(QWidget* window, const QString& text)
    : QWidget(window)
    , label_(new DosLabel(text, DosTheme::text(), this))
{
    // Clicks pass through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(label_);
    window->installEventFilter(this);
}

QString DosMessageStrip::text() const
{
    return label_->text();
}

void DosMessageStrip::place()
{
    QWidget* window = parentWidget();
    const int h = sizeHint().height();
    setGeometry(0, window->height() - h, window->width(), h);
}

void DosMessageStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::panel);
}

bool DosMessageStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
