#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/backup/drive_flows.h"
#include "screens/common/busy_runner.h"

class DosLabel;
class DosMenu;
class DosScreen;
class QKeyEvent;

// Saves the database to a folder, a removable drive or Google Drive,
// configures the Google Drive client and, for an administrator, restores the
// database from a local backup file or from Google Drive. One operation runs
// at a time; the "ÉTAT" box tells how the last one went. Escape during a wait
// for the browser or the network cancels it.
class BackupScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString itemFolder = QStringLiteral("SAUVEGARDER VERS UN DOSSIER");
    static inline const QString itemUsb = QStringLiteral("SAUVEGARDER VERS LECTEUR EXTERNE (USB)");
    static inline const QString itemDrive = QStringLiteral("SAUVEGARDER VERS GOOGLE DRIVE (EN LIGNE)");
    static inline const QString itemDriveConfig = QStringLiteral("CONFIGURER GOOGLE DRIVE (OAuth)");
    static inline const QString itemRestoreLocal = QStringLiteral("RESTAURER DEPUIS FICHIER LOCAL");
    static inline const QString itemRestoreDrive = QStringLiteral("RESTAURER DEPUIS GOOGLE DRIVE");
    static inline const QString helpText
        = QStringLiteral("Google Drive API :\n1) Activer Google Drive API\n2) Créer OAuth « Application de bureau »\n"
                         "3) Configurer Client ID / Secret ici\n4) Autoriser une fois dans le navigateur");
    static inline const QString itemBack = QStringLiteral("RETOUR AU MENU");

    explicit BackupScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosMenu* menu() const { return menu_; }
    QString status() const { return status_; }
    bool isBusy() const { return runner_.isBusy(); }

    // The items offered to the signed-in user, in order.
    static QStringList menuItems();

private:
    bool handleKey(QKeyEvent* event);
    void onSelect(int index);
    void backupToFolder();
    void backupToUsb();
    void restoreLocal();
    void backupToDrive();
    void configureDrive();
    void restoreFromDrive();
    // Escape: cancels a wait for Google, closes the screen when idle.
    void escape();
    void close();
    void setStatus(const QString& status);
    DriveFlows::Status statusShower();

    DosScreen* frame_;
    DosMenu* menu_;
    DosLabel* statusLabel_;
    QWidget* busyBlock_;
    QString status_;
    // One operation at a time; errors end in the error dialog and
    // "Échec de l'opération.".
    BusyRunner runner_;
};
