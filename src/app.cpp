#include "app.h"

#include "components/navigator.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QPalette>
#include <QStyleFactory>

namespace {
const QColor kScreenBackground(0x00, 0x00, 0x33);
}

TavloApp::TavloApp(QWidget* parent)
    : QWidget(parent)
    , navigator_(new Navigator(this))
{
    setWindowTitle(QStringLiteral("TAVLO"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kScreenBackground);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    // Ctrl+Q is consumed at the root and does nothing: quitting is offered
    // only by the screens, with their confirmation.
    auto* swallow = new QAction(this);
    swallow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    swallow->setShortcutContext(Qt::WindowShortcut);
    addAction(swallow);
}

void TavloApp::configureApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("TAVLO"));
    QApplication::setApplicationDisplayName(QStringLiteral("TAVLO"));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(16);
    QApplication::setFont(font);

    // Dark scheme for what the toolkit draws itself (text fields, scroll
    // bars, message strips): primary white, secondary teal, error pink,
    // surface dark blue, background near black.
    QPalette pal;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    pal.setColor(QPalette::Window, kScreenBackground);
    pal.setColor(QPalette::WindowText, white);
    pal.setColor(QPalette::Base, kScreenBackground);
    pal.setColor(QPalette::AlternateBase, QColor(0x12, 0x12, 0x12));
    pal.setColor(QPalette::Text, white);
    pal.setColor(QPalette::Button, kScreenBackground);
    pal.setColor(QPalette::ButtonText, white);
    pal.setColor(QPalette::Highlight, white);
    pal.setColor(QPalette::HighlightedText, black);
    pal.setColor(QPalette::Link, QColor(0x03, 0xDA, 0xC6));
    pal.setColor(QPalette::BrightText, QColor(0xCF, 0x66, 0x79));
    pal.setColor(QPalette::ToolTipBase, QColor(0x12, 0x12, 0x12));
    pal.setColor(QPalette::ToolTipText, white);
    pal.setColor(QPalette::PlaceholderText, QColor(0xCC, 0xCC, 0xCC));
    QApplication::setPalette(pal);
}

void TavloApp::showOnScreen()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QStringLiteral("TAVLO"));
    showFullScreen();
    activateWindow();
    raise();
    setFocus();
}

void TavloApp::keyPressEvent(QKeyEvent* event)
{
    // The end of the key route: whatever no screen took stops here.
    event->accept();
}

void TavloApp::setHome(QWidget* home)
{
    navigator_->replaceAll(home);
}
