#include "app.h"

#include "components/navigator.h"
#include "platform/alert_sound.h"
#include "theme/dos_theme.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

TavloApp::TavloApp(QWidget* parent)
    : QWidget(parent)
    , navigator_(new Navigator(this))
{
    setWindowTitle(QStringLiteral("TAVLO"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DosTheme::background);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    // Until a home screen is set the window shows its empty dark-blue background.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigator_);

    // Ctrl+Q is consumed at the root and does nothing: quitting is offered
    // only by the screens, with their confirmation.
    auto* swallow = new QAction(this);
    swallow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    swallow->setShortcutContext(Qt::WindowShortcut);
    addAction(swallow);
}

// The resources live in a static library, whose initialiser the linker
// would otherwise drop.
static void initTavloResources()
{
    Q_INIT_RESOURCE(resources);
}

void TavloApp::configureApplication(QApplication& app)
{
    initTavloResources();
    QApplication::setApplicationName(QStringLiteral("TAVLO"));
    QApplication::setApplicationDisplayName(QStringLiteral("TAVLO"));
    // The taskbar and window switcher show the logo, and the desktop matches
    // the window to the installed tavlo.desktop.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavlo"));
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
    pal.setColor(QPalette::Window, DosTheme::background);
    pal.setColor(QPalette::WindowText, white);
    pal.setColor(QPalette::Base, DosTheme::background);
    pal.setColor(QPalette::AlternateBase, QColor(0x12, 0x12, 0x12));
    pal.setColor(QPalette::Text, white);
    pal.setColor(QPalette::Button, DosTheme::background);
    pal.setColor(QPalette::ButtonText, white);
    pal.setColor(QPalette::Highlight, white);
    pal.setColor(QPalette::HighlightedText, black);
    pal.setColor(QPalette::Link, QColor(0x03, 0xDA, 0xC6));
    pal.setColor(QPalette::BrightText, QColor(0xCF, 0x66, 0x79));
    pal.setColor(QPalette::ToolTipBase, QColor(0x12, 0x12, 0x12));
    pal.setColor(QPalette::ToolTipText, white);
    pal.setColor(QPalette::PlaceholderText, QColor(0xCC, 0xCC, 0xCC));
    QApplication::setPalette(pal);

    // The core has no widgets: the platform alert sound comes from here.
    AlertSound::setPlayer([] { QApplication::beep(); });
}

void TavloApp::showOnScreen()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QStringLiteral("TAVLO"));
    showFullScreen();
    activateWindow();
    raise();
    // The top screen keeps the focus it took when it was shown; the window
    // itself takes it only while there is no screen yet.
    if (!navigator_->top())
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
