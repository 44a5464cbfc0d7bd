/*
 * Prints the start-up text one line per timer tick, then waits for a key and moves on to the right
 * screen. Keys do nothing until the last line is shown. The first one after that calls route(),
 * which gets a new widget from nextScreen() and has the Navigator put it in place of this one.
 * routing_ blocks a second run meanwhile and is cleared again after a failure, so that another key
 * can retry.
 */
#include "screens/boot_screen.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/blinking_cursor.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "platform/background_work.h"
#include "platform/errors.h"
#include "screens/auth/login_screen.h"
#include "screens/common/screen_support.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/backup/first_run_database_screen.h"
#include "services/auth_service.h"
#include "theme/dos_theme.h"

// This is display text: the "OK" endings report no test. tick() recognises the database line by
// its opening words, so a change there must be made in both places. Empty strings become blank
// rows.
const QStringList& BootScreen::bootLines()
{
    static const QStringList lines {
        QStringLiteral("TAVLO STOCK MANAGEMENT SYSTEM v2.0"),
        QStringLiteral("(C) 2024-2026 Équipe TAVLO — Tous droits réservés."),
        QString(),
        QString(),
        QString(),
        QString(),
        QString(),
        QString(),
        QStringLiteral("Initialisation du système..."),
        QStringLiteral("Vérification mémoire.................. OK"),
        QStringLiteral("Chargement base de données locale..... ..."),
        QStringLiteral("Module authentification............... OK"),
        QStringLiteral("Configuration clavier................. OK"),
        QStringLiteral("Mode plein écran...................... OK"),
        QString(),
        QStringLiteral("Appuyez sur une touche pour continuer..."),
    };
    return lines;
}

BootScreen::BootScreen(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new DosLabel(QStringLiteral("TAVLO"), DosTheme::title(32)), 0, Qt::AlignLeft);
    column->addSpacing(24);
    lines_ = new QVBoxLayout;
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(4);
    column->addLayout(lines_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("SYSTEM BOOT");
    params.statusLines = { QStringLiteral("Appuyez sur une touche pour continuer") };
    params.body = body;
    frame_ = new DosScreen(params, this);
    frame_->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &BootScreen::tick);
    timer_.start();
}

void BootScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame refuses focus, so the screen takes it itself on being shown; otherwise key presses
    // might not arrive here.
    setFocus(Qt::OtherFocusReason);
}

void BootScreen::tick()
{
    const QStringList& lines = bootLines();
    // With 16 lines, tick 16 adds the last one and the cursor, and tick 17 stops the timer.
    if (next_ >= lines.size()) {
        timer_.stop();
        return;
    }
    QString line = lines[next_];
    // On the shop's server there is no local base to load.
    if (line.startsWith(QStringLiteral("Chargement base de données locale")) && DatabaseHelper::instance().usesServer())
        line = QStringLiteral("Connexion serveur base de données..... ...");
    lines_->addWidget(new DosLabel(line, DosTheme::text()), 0, Qt::AlignLeft);
    ++next_;
    if (next_ == lines.size()) {
        cursor_ = new BlinkingCursor;
        lines_->addWidget(cursor_, 0, Qt::AlignLeft);
    }
}

void BootScreen::keyPressEvent(QKeyEvent* event)
{
    if (!DosKeys::isPress(event) || !allLinesShown()) {
        event->ignore();
        return;
    }
    event->accept();
    // A second key while the first one is still routing starts nothing.
    if (routing_)
        return;
    route();
}

const QString BootScreen::preparingLine = QStringLiteral("Mise à jour de la base, construction des index...");

// The line is added once, even if a failed start is tried again. It goes above the cursor when
// there is one, otherwise at the end.
void BootScreen::showPreparingLine()
{
    if (preparing_)
        return;
    preparing_ = new DosLabel(preparingLine, DosTheme::text());
    const int at = cursor_ ? lines_->indexOf(cursor_) : lines_->count();
    lines_->insertWidget(at, preparing_, 0, Qt::AlignLeft);
}

// Returns a new widget without a parent, which the caller must place or delete. On a server, a
// DatabaseError becomes the refusal screen; other exceptions, and those from the local file, go up
// to route(). The building callback is called just before the index work starts.
QWidget* BootScreen::nextScreen(const std::function<void()>& building)
{
    auto& db = DatabaseHelper::instance();
    if (db.usesServer()) {
        // A server is never looked for as a file: its own answer decides.
        try {
            // Connecting may take long, so both the opening and the administrator query run off
            // the interface thread.
            const bool admin = BackgroundWork::run([&db] {
                db.database();
                return db.hasAdmin();
            });
            return admin ? static_cast<QWidget*>(new LoginScreen) : new SetupAdminScreen;
        } catch (const DatabaseError& e) {
            return new FirstRunDatabaseScreen(FirstRunDatabaseScreen::Mode::ServerRefused, e.userMessage());
        }
    }
    // Tested before database() is called, so a missing file leads to the choice of a store and not
    // to an attempt to open one.
    if (!db.databaseFileExists())
        return new FirstRunDatabaseScreen;
    if (db.openNeedsBuilding()) {
        // The first start after an update builds its new indexes over the
        // whole catalogue: seconds on a large base, so off the interface
        // thread.
        if (building)
            building();
        BackgroundWork::run([&db] { db.buildForOpen(); });
    }
    db.database();
    return AuthService::instance().hasAdmin() ? static_cast<QWidget*>(new LoginScreen) : new SetupAdminScreen;
}

void BootScreen::route()
{
    routing_ = true;
    // The screen may be destroyed while nextScreen() waits for background work. The new widget has
    // no owner yet, so it is deleted in that case.
    QPointer<BootScreen> self(this);
    QWidget* next = nullptr;
    try {
        next = nextScreen([this] { showPreparingLine(); });
        if (!self) {
            delete next;
            return;
        }
    } catch (...) {
        // The boot screen stays; the next key tries again.
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (!self)
            return;
        DosDialog::error(this, QStringLiteral("Erreur"), text);
        // Cleared only once the dialog is closed, so a key pressed while it is up cannot start a
        // second run.
        if (self)
            routing_ = false;
        return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        delete next;
        routing_ = false;
        return;
    }
    // routing_ stays set on success, since this screen is being replaced and must not route again.
    nav->replace(next);
}
