#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/google_drive_service.h"

class DosLabel;
class DosOverlay;
class QScrollArea;

// A modal, scrolling list of the backups on Google Drive (the backup
// screen's restore): each line shows the file's label; Up/Down move the
// selection (no wrap), Enter returns the selected file, Escape none.
class DriveListDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 640;
    static constexpr int maxHeight = 420;

    static std::optional<DriveBackupFile> pick(QWidget* context, const QList<DriveBackupFile>& files);
    // Shows it and returns at once; `done` gets the answer (screenshots, tests).
    static DosOverlay* open(QWidget* context, const QList<DriveBackupFile>& files,
        std::function<void(std::optional<DriveBackupFile>)> done = {});

    explicit DriveListDialog(const QList<DriveBackupFile>& files, QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    QString title() const;
    QStringList lines() const;

protected:
    // The first-run variant: its own title and a key hint under the list.
    DriveListDialog(const QString& title, const QString& hint, const QList<DriveBackupFile>& files,
        QWidget* parent);
    static std::optional<DriveBackupFile> runModal(QWidget* context, DriveListDialog* dialog);
    static DosOverlay* openModal(QWidget* context, DriveListDialog* dialog,
        std::function<void(std::optional<DriveBackupFile>)> done);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void select(int index);
    void finish(std::optional<int> index);

    QList<DriveBackupFile> files_;
    DosLabel* title_;
    QScrollArea* scroll_;
    QList<DosLabel*> lines_;
    int selected_ = 0;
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
