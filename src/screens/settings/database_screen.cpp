/*
 * Lets the user choose between the local file and a PostgreSQL server, and carries out the switch.
 * What is typed goes through typedSettings() into a ServerSettings, which is validated and then
 * either probed in the background or saved and handed to DatabaseHelper. Testing, saving and going
 * back to the file all run through runner_, so they share one busy state. Both kinds of switch end
 * in restartOnStore(), which signs out and replaces the navigator's screens. Since a dialog or a
 * wait can outlast the screen, the methods that open one watch it through a QPointer.
 */
#include "screens/settings/database_screen.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/server_probe.h"
#include "platform/background_work.h"
#include "platform/errors.h"
#include "screens/boot_screen.h"
#include "screens/common/catalogue_support.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/seat_service.h"
#include "theme/dos_theme.h"

using CatalogueSupport::closeScreen;
using CatalogueSupport::fillWith;
using CatalogueSupport::textField;

namespace {

QWidget* gap(int height)
{
    // Created without a parent: the layout it is added to hands it to the widget that owns the
    // layout.
    auto* spacer = new QWidget;
    spacer->setFixedHeight(height);
    return spacer;
}

} // namespace

DatabaseScreen::DatabaseScreen(Origin origin, QWidget* parent)
    : QWidget(parent)
    , origin_(origin)
    , runner_(this, BusyRunner::Text::Message)
{
    // At start-up nobody can be signed in yet, so the administrator test applies only when the
    // screen is opened from the menu.
    const bool allowed = origin == Origin::StartUp || AuthService::instance().isAdmin();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    storeLine_ = new DosLabel(QString(), DosTheme::text().bolded());
    column->addWidget(new DosLabel(QStringLiteral("Base en service :"), DosTheme::dim()));
    column->addWidget(storeLine_);
    column->addWidget(gap(16));

    QList<DosFormField> fields { textField(kHost, QString(), true), textField(kPort, QStringLiteral("5432"), true),
        textField(kBase, QStringLiteral("tavlo"), true), textField(kUser, QStringLiteral("tavlo")) };
    // Five digits are enough for the highest port, 65535, but also let 70000 through: this limit
    // alone does not make a port valid.
    fields[1].digitsOnly = true;
    fields[1].maxLength = 5;
    DosFormField password = textField(kPassword);
    password.obscure = true;
    fields << password;
    DosFormField ssl = textField(kSslMode, QStringLiteral("prefer"));
    ssl.hint = QStringLiteral("F5: choisir");
    fields << ssl;
    form_ = new DosForm(fields, QStringLiteral("ENREGISTRER ET SE CONNECTER [F10]"));
    // The submitted map is ignored: save() reads the form again through typedSettings(), so F3 and
    // F10 work from the same trimmed values.
    form_->setOnSubmit([this](QMap<QString, QString>) { runner_.run([this] { save(); }); });
    form_->setOnCancel([this] { close(); });
    // The first column holds libpq's own sslmode keywords, which must stay exactly as spelled;
    // only the second column is wording for the reader and may be changed freely.
    CatalogueSupport::attachPicker(
        form_, kSslMode, QStringLiteral("MODE SSL"), { QStringLiteral("MODE"), QStringLiteral("CHIFFREMENT") }, [] {
            return QList<CatalogueSupport::PickChoice> {
                { QStringLiteral("prefer"), { QStringLiteral("prefer"), QStringLiteral("si le serveur le propose") },
                    QString() },
                { QStringLiteral("require"), { QStringLiteral("require"), QStringLiteral("toujours") }, QString() },
                { QStringLiteral("verify-full"),
                    { QStringLiteral("verify-full"), QStringLiteral("toujours, certificat et nom vérifiés") },
                    QString() },
            };
        });
    column->addWidget(form_);
    column->addWidget(gap(12));
    resultLine_ = new DosLabel(QString(), DosTheme::text());
    // Error sentences can be longer than the box is wide, so this line wraps.
    resultLine_->setWordWrap(true);
    column->addWidget(resultLine_);
    column->addWidget(gap(12));
    seatsTitle_ = new DosLabel(QStringLiteral("Postes connectés :"), DosTheme::dim());
    column->addWidget(seatsTitle_);
    seatsNote_ = new DosLabel(QString(), DosTheme::text());
    column->addWidget(seatsNote_);
    // However many programs are connected, the list keeps the room left
    // and scrolls.
    seats_ = new DosTable({ QStringLiteral("POSTE"), QStringLiteral("UTILISATEUR"), QStringLiteral("DEPUIS") });
    seats_->setColumnWeights({ 3, 2, 2 });
    seats_->setEmptyText(QStringLiteral("Aucun poste."));
    seats_->setMinimumHeight(DosTable::rowHeight * 4);
    // Escape pressed in the table comes here rather than to handleKey(), so the busy test is
    // repeated to keep both routes alike.
    seats_->setOnEscape([this] {
        if (!runner_.isBusy())
            close();
    });
    column->addWidget(seats_, 1);

    DosScreen::Params params;
    params.title = QStringLiteral("BASE DE DONNÉES");
    params.subtitle = QStringLiteral("Fichier local ou serveur PostgreSQL partagé par plusieurs postes");
    params.statusLines = { statusLine };
    params.body = new DosBox(QStringLiteral("CONNEXION AU SERVEUR"), content, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    // F3 and F8 act from the fields too, where the frame does not hear them.
    for (int i = 0; i < form_->fieldCount(); ++i)
        form_->editor(i)->installEventFilter(this);

    // Closing waits for the event loop because the constructor is still running and the caller has
    // not yet received the screen. Passing this as the timer's context drops the call if the
    // screen is destroyed first. Returning before fill() means that no setting is read and no seat
    // is listed for a user who is not allowed in.
    if (!allowed) {
        frame_->setEnabled(false);
        content->hide();
        QTimer::singleShot(0, this, [this] { closeScreen(this); });
        return;
    }
    fill();
}

QString DatabaseScreen::storeInUse() const
{
    return storeLine_->text();
}

QString DatabaseScreen::result() const
{
    return resultLine_->text();
}

// Called once, at the end of the constructor. With neither a saved server nor one in use, it
// returns before touching the form, which then keeps the constructor's defaults (port 5432, base
// and user "tavlo", mode "prefer").
void DatabaseScreen::fill()
{
    const DatabaseHelper& helper = DatabaseHelper::instance();
    if (helper.usesServer())
        storeLine_->setText(
            QStringLiteral("Serveur PostgreSQL : ") + StoreSettings::describeConnection(helper.serverConnection()));
    else
        storeLine_->setText(QStringLiteral("Fichier local : ") + helper.getDatabasePath());

    // The saved server, else the one in use (named by the environment or
    // the command line; its password stays where it was given).
    std::optional<StoreSettings::ServerSettings> server = StoreSettings::load();
    if (!server && helper.usesServer()) {
        server = StoreSettings::fromConnectionText(helper.serverConnection());
        if (server)
            server->password.clear();
    }
    // Must stay ahead of the early return below: the seats part has to be set up on the local file
    // too, where there may be no server to show.
    fillSeats();
    if (!server)
        return;
    form_->setValues({
        { kHost, server->host },
        { kPort, QString::number(server->port) },
        { kBase, server->database },
        { kUser, server->user },
        { kPassword, server->password },
        { kSslMode, server->sslMode },
    });
    form_->markLoaded();
}

QString DatabaseScreen::seatsNote() const
{
    // isHidden() is true only when the line itself was hidden. isVisible() would also be false
    // while the screen is not on display yet, and the note would be lost.
    return seatsNote_->isHidden() ? QString() : seatsNote_->text();
}

// Leaves the seats part in one of three states: nothing at start-up, the note alone on the local
// file, the table alone on a server. The list is a snapshot taken when the screen opens.
void DatabaseScreen::fillSeats()
{
    // At start-up nobody is signed in yet, and the server may be the
    // very thing to set right: no list.
    if (origin_ == Origin::StartUp) {
        seatsTitle_->hide();
        seatsNote_->hide();
        seats_->hide();
        return;
    }
    if (!DatabaseHelper::instance().usesServer()) {
        seatsNote_->setText(QStringLiteral("Poste unique (fichier local)."));
        seatsNote_->show();
        seats_->hide();
        return;
    }
    seatsNote_->hide();
    seats_->show();
    // Declared outside the try so that setRows() runs after a failure too: when connectedSeats()
    // throws, the rows are empty and the table shows the error as its empty text.
    QList<QStringList> rows;
    try {
        for (const SeatList::Seat& seat : SeatService::connectedSeats()) {
            QString host = seat.host.isEmpty() ? QStringLiteral("-") : seat.host;
            // The ellipsis counts in the limit: a name of 28 characters stays whole, one of 30
            // becomes its first 27 plus the ellipsis.
            if (host.size() > kHostShown)
                host = host.left(kHostShown - 1) + QChar(0x2026);
            rows << QStringList { host, seat.userName.isEmpty() ? QStringLiteral("-") : seat.userName,
                seat.since ? seat.since->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-") };
        }
        seats_->setEmptyText(QStringLiteral("Aucun poste."));
    } catch (const DatabaseError& e) {
        // The form stays usable: it is how a broken server is set right.
        seats_->setEmptyText(e.userMessage());
    } catch (const UserError& e) {
        seats_->setEmptyText(e.message());
    }
    seats_->setRows(rows);
}

// Does not judge the values: an empty or unreadable port simply becomes 0. Callers must run
// validate() before they use the result.
StoreSettings::ServerSettings DatabaseScreen::typedSettings() const
{
    StoreSettings::ServerSettings server;
    server.host = form_->value(kHost).trimmed();
    bool ok = false;
    const QString port = form_->value(kPort).trimmed();
    server.port = port.toInt(&ok);
    if (!ok)
        server.port = 0; // refused by validate() with the port's sentence
    server.database = form_->value(kBase).trimmed();
    server.user = form_->value(kUser).trimmed();
    server.password = form_->value(kPassword); // as typed: spaces may belong to it
    server.sslMode = form_->value(kSslMode).trimmed();
    return server;
}

bool DatabaseScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3 || key->key() == Qt::Key_F8) {
            // The key is swallowed even when isPress() turns it down, so an editor never receives
            // F3 or F8 in any form.
            if (DosKeys::isPress(key))
                handleKey(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DatabaseScreen::handleKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F3:
        runner_.run([this] { testConnection(); });
        return true;
    case Qt::Key_F8:
        runner_.run([this] { useLocalFile(); });
        return true;
    // Escape counts as handled even while work is running; it just does not close the screen then.
    case Qt::Key_Escape:
        if (!runner_.isBusy())
            close();
        return true;
    default:
        return false;
    }
}

void DatabaseScreen::setResult(const QString& text, bool failure)
{
    resultLine_->setText(text);
    resultLine_->setTextStyle(failure ? DosTheme::text(DosTheme::errorColor) : DosTheme::text().bolded());
}

// Tries the typed values without saving them or changing the store in use. Validation comes first,
// so a badly filled field is reported without opening a connection.
void DatabaseScreen::testConnection()
{
    QPointer<DatabaseScreen> self(this);
    StoreSettings::ServerSettings server = typedSettings();
    try {
        server.validate();
    } catch (const UserError& e) {
        setResult(e.message(), true);
        return;
    }
    setResult(QStringLiteral("Connexion en cours..."), false);
    // Built here and captured by value: the work runs on another thread, which must not read the
    // form's widgets.
    const QString conninfo = server.toConnectionText();
    try {
        // A server that does not answer keeps the connection waiting for
        // seconds: never on the interface thread.
        const QString version = BackgroundWork::run([conninfo] { return ServerProbe::check(conninfo); });
        if (self)
            setResult(QStringLiteral("Connexion réussie : PostgreSQL ") + version, false);
    } catch (const DatabaseError& e) {
        // The French sentence only: libpq's own text is English.
        if (self)
            setResult(e.userMessage(), true);
    }
}

// The order matters: the settings are stored, the server becomes the store in use, the local base
// is offered to it, and only then does the program restart on it. The server is not tested first;
// a refusal shows up on the next screen.
void DatabaseScreen::save()
{
    StoreSettings::ServerSettings server = typedSettings();
    try {
        server.validate();
    } catch (const UserError& e) {
        setResult(e.message(), true);
        form_->showError(e.message());
        return;
    }
    StoreSettings::save(server);
    DatabaseHelper::instance().useServer(server.toConnectionText());
    offerLocalBase();
    restartOnStore();
}

void DatabaseScreen::offerLocalBase()
{
    QPointer<DatabaseScreen> self(this);
    BackupService& backup = BackupService::instance();
    try {
        if (!backup.canMoveLocalBaseToServer())
            return;
    } catch (const DatabaseError&) {
        return; // the next screen says why the server refused
    }
    // getDatabasePath() still names the local file here, although the server is already in use.
    if (!DosDialog::confirm(this, QStringLiteral("Base locale"),
            QStringLiteral("La base du serveur est vide.\nY envoyer la base locale de cet ordinateur ?\n")
                + DatabaseHelper::instance().getDatabasePath()))
        return;
    // The screen may have gone while the question was open; nothing is sent in that case.
    if (!self)
        return;
    backup.moveLocalBaseToServer();
    DosDialog::info(this, QStringLiteral("Base locale"), QStringLiteral("Base locale envoyée au serveur."));
}

// The question comes before any change, so answering no leaves the saved server and the store in
// use as they were.
void DatabaseScreen::useLocalFile()
{
    QPointer<DatabaseScreen> self(this);
    const QString path = DatabaseHelper::instance().getDatabasePath();
    if (!DosDialog::confirm(this, QStringLiteral("Fichier local"),
            QStringLiteral("Travailler sur le fichier local de cet ordinateur ?\n") + path))
        return;
    if (!self)
        return;
    StoreSettings::clear();
    DatabaseHelper::instance().useLocalFile();
    restartOnStore();
}

void DatabaseScreen::restartOnStore()
{
    QPointer<DatabaseScreen> self(this);
    // Whoever was signed in belongs to the store just left.
    AuthService::instance().logout();
    setResult(QStringLiteral("Connexion en cours..."), false);
    // The new screen has no owner until the navigator takes it, which is why both early exits
    // below delete it.
    QWidget* next = BootScreen::nextScreen();
    if (!self) {
        delete next;
        return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        delete next;
        return;
    }
    // This screen is among those replaced, so no member may be used after this call.
    nav->replaceAll(next);
}

// Hides QWidget::close(), which is not virtual: calls inside this class leave through the
// navigator helper, while a call through a QWidget pointer still gets Qt's own.
void DatabaseScreen::close()
{
    closeScreen(this);
}
