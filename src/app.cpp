#include "app.h"

#include "components/dos_dialog.h"
#include "components/dos_focus.h"
#include "components/dos_keys.h"
#include "components/dos_overlay.h"
#include "components/navigator.h"
#include "platform/alert_sound.h"
#include "platform/instance_lock.h"
#include "platform/widgets/qt_file_dialogs.h"
#include "screens/auth/session_guard.h"
#include "theme/dos_theme.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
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
    // The window never takes the focus: the top screen's elements hold it.
    setFocusPolicy(Qt::NoFocus);
    // A held Tab moves the focus once, as every other key acts once.
    qApp->installEventFilter(this);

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

    // The seat's session follows the shared store: other seats' changes,
    // a restore made elsewhere, a session ended under the screens.
    new SessionGuard(navigator_, this);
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

    // The toolkit's own texts (file and print dialogs) in French, like the
    // program's.
    installToolkitFrenchTranslation();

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
    // The top screen keeps the focus it took when it was shown.
}

bool TavloApp::takeOverLockOfOtherComputer(InstanceLock& lock, const QString& host)
{
    // Taking over the lock of a program still open there would let two
    // programs write the same data: Enter alone must not do it.
    if (!DosDialog::confirmDestructive(
            this, QStringLiteral("Données ouvertes ailleurs"), InstanceLock::otherComputerQuestion(host)))
        return false;

    const InstanceLock::Attempt attempt = lock.takeOver();
    if (attempt.outcome == InstanceLock::Outcome::Taken)
        return true;
    DosDialog::error(this, QStringLiteral("TAVLO"), lock.refusalMessage(attempt));
    return false;
}

void TavloApp::keyPressEvent(QKeyEvent* event)
{
    // The end of the key route: whatever no screen took stops here. A key
    // that reaches the window because nothing in the top screen holds the
    // focus is not lost: the screen takes the focus and gets the key.
    event->accept();
    QWidget* top = navigator_->top();
    if (!top || !top->isVisible() || !DosKeys::isPress(event) || DosOverlay::topmost())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == top || top->isAncestorOf(focus)))
        return;
    DosFocus::focusFirst(top);
    QWidget* now = QApplication::focusWidget();
    if (!now || !top->isAncestorOf(now))
        return;
    QKeyEvent again(event->type(), event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(now, &again);
}

bool TavloApp::focusNextPrevChild(bool next)
{
    // Tab pressed while the window itself had the keyboard.
    navigator_->cycleFocus(next);
    return true;
}

bool TavloApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (tab && key->isAutoRepeat() && widget && widget->window() == this)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TavloApp::setHome(QWidget* home)
{
    navigator_->replaceAll(home);
}
