#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "screens/backup/drive_flows.h"
#include "screens/common/busy_runner.h"

class DosLabel;
class DosMenu;
class DosScreen;
class QKeyEvent;

// Shown at start-up when there is no database yet: start with a new empty
// database, load a local backup or one from Google Drive (after configuring
// the OAuth client), or connect to the shop's server, then go on to the
// first-administrator or the login screen. Escape never leaves it; during a
// wait for Google it cancels the wait.
//
// When the chosen store is a server that refused the connection, the same
// screen says why (the French sentence only) and offers to try again, to
// change the connection or to go back to the local file.
class FirstRunDatabaseScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { NoDatabase, ServerRefused };

    static inline const QString itemNew = QStringLiteral("NOUVELLE INSTALLATION (base vide)");
    static inline const QString itemLocal = QStringLiteral("CHARGER UNE SAUVEGARDE LOCALE / USB");
    static inline const QString itemDrive = QStringLiteral("CHARGER DEPUIS GOOGLE DRIVE (EN LIGNE)");
    static inline const QString itemDriveConfig = QStringLiteral("CONFIGURER GOOGLE DRIVE (OAuth)");
    static inline const QString itemServer = QStringLiteral("SE CONNECTER À UN SERVEUR (PostgreSQL)");
    static inline const QString itemRetry = QStringLiteral("RÉESSAYER LA CONNEXION");
    static inline const QString itemLocalFile = QStringLiteral("REVENIR AU FICHIER LOCAL");
    static inline const QString itemQuit = QStringLiteral("QUITTER TAVLO");
    static inline const QString helpText = QStringLiteral(
        "Google Drive en ligne nécessite un Client OAuth\n(Google Cloud Console → Application de bureau)\n"
        "et l'API Drive activée.");

    explicit FirstRunDatabaseScreen(QWidget* parent = nullptr);
    // `refusal`: the server's French sentence (Mode::ServerRefused).
    FirstRunDatabaseScreen(Mode mode, const QString& refusal, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosMenu* menu() const { return menu_; }
    QString status() const { return status_; }
    bool isBusy() const { return runner_.isBusy(); }

private:
    bool handleKey(QKeyEvent* event);
    void onSelect(int index);
    void newInstallation();
    void loadLocalBackup();
    void loadFromDrive();
    void configureDrive();
    void openServerScreen();
    void retryServer();
    void backToLocalFile();
    void handleEscape();
    // Opens the database and replaces this screen by the first-administrator
    // or the login screen.
    void goToAuth();
    // Replaces this screen by what follows for the store now in use.
    void goToNext();
    void setStatus(const QString& status);
    DriveFlows::Status statusShower();

    DosScreen* frame_;
    DosMenu* menu_;
    DosLabel* statusLabel_;
    QWidget* busyBlock_;
    QString status_;
    // One operation at a time; errors end in the error dialog.
    BusyRunner runner_;
};
