#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "components/dos_pick_list.h"
#include "services/google_drive_service.h"

class DosOverlay;

// A modal list of the backups on Google Drive (the backup screen's
// restore), on the kit's pick list: each line shows the file's label; Up
// and Down move the selection (no wrap), Enter returns the selected file,
// Escape none.
class DriveListDialog : public DosPickList {
    Q_OBJECT
public:
    static constexpr int boxWidth = 640;

    static std::optional<DriveBackupFile> pick(QWidget* context, const QList<DriveBackupFile>& files);
    // Shows it and returns at once; `done` gets the answer (screenshots, tests).
    static DosOverlay* open(QWidget* context, const QList<DriveBackupFile>& files,
        std::function<void(std::optional<DriveBackupFile>)> done = {});

    explicit DriveListDialog(const QList<DriveBackupFile>& files, QWidget* parent = nullptr);

    int selectedIndex() const;
    QString title() const { return title_; }
    QStringList lines() const;

protected:
    // The first-run variant: its own title and key hint.
    DriveListDialog(const QString& title, const QString& hint, const QList<DriveBackupFile>& files, QWidget* parent);
    static std::optional<DriveBackupFile> runModal(QWidget* context, DriveListDialog* dialog);
    static DosOverlay* openModal(
        QWidget* context, DriveListDialog* dialog, std::function<void(std::optional<DriveBackupFile>)> done);

private:
    QList<DriveBackupFile> files_;
    QString title_;
};

// The list of the first-run screen: titled "SAUVEGARDES GOOGLE DRIVE",
// with the hint "ENTRÉE: Charger | ECHAP: Annuler" under it.
class DriveFilePickDialog : public DriveListDialog {
    Q_OBJECT
public:
    static std::optional<DriveBackupFile> pick(QWidget* context, const QList<DriveBackupFile>& files);
    static DosOverlay* open(QWidget* context, const QList<DriveBackupFile>& files,
        std::function<void(std::optional<DriveBackupFile>)> done = {});

    explicit DriveFilePickDialog(const QList<DriveBackupFile>& files, QWidget* parent = nullptr);
};
