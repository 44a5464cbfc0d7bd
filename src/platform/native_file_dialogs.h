#pragma once

#include <QString>
#include <functional>
#include <optional>

// The file and folder pickers the program shows over its full-screen window:
// the logo image, the CSV export target, the backup folder and the backup file
// to restore. One implementation runs the Windows dialogs through PowerShell,
// another shows the toolkit's own dialogs; tests install a scripted fake.
//
// Every picker waits for the user without blocking the interface. After any
// picker the caller runs restoreWindow() (also when the picker threw).
class NativeFileDialogs {
public:
    virtual ~NativeFileDialogs() = default;

    // Open-file dialog "Logo societe" for an image; none when nothing was chosen.
    virtual std::optional<QString> pickImagePath() = 0;

    // The logo's second chance: the toolkit's own picker "Sélectionner le logo
    // de la société", shown when pickImagePath() gave none. Implementations
    // whose first picker already is the toolkit's return none here, so the
    // user is not asked twice.
    virtual std::optional<QString> pickImagePathWithToolkit() = 0;

    // Save dialog "Enregistrer export CSV TAVLO" opened in `initialDir` with
    // `suggestedName`: the chosen path; "" when the user cancelled; none when
    // the dialog could not be shown (the caller then uses its default path).
    virtual std::optional<QString> pickSavePath(const QString& initialDir, const QString& suggestedName) = 0;

    // Folder browser "Choisir le dossier de sauvegarde TAVLO"; none when
    // nothing was chosen.
    virtual std::optional<QString> pickFolder() = 0;

    // Open-file dialog "Restaurer une sauvegarde TAVLO" for a backup file;
    // none when nothing was chosen.
    virtual std::optional<QString> pickBackupFile() = 0;

    // Open-file dialog "Importer des produits TAVLO (CSV)" for a CSV file;
    // none when nothing was chosen. Shown only by dialogs that answer true
    // to canPickCsvFile(); for the others the caller shows the toolkit's
    // own picker.
    virtual bool canPickCsvFile() const { return false; }
    virtual std::optional<QString> pickCsvFile() { return std::nullopt; }

    // Brings the program's window back after a dialog: a short pause, full
    // screen again if it left it, shown and focused. Errors are ignored.
    virtual void restoreWindow();

    // The dialogs in use. Until one is installed, the PowerShell dialogs
    // (which give none at once where PowerShell is missing).
    static NativeFileDialogs& instance();
    // Installs dialogs (not owned); nullptr goes back to the default.
    static void setInstance(NativeFileDialogs* dialogs);

    // The restore step itself, for callers without dialogs at hand.
    static void restoreMainWindow(int delayMs = 150);

    // Runs `pick` with the dialogs in use, then brings the window back
    // whatever it did (a throw goes on after the restore); an empty path
    // counts as none.
    static std::optional<QString> pickThenRestore(
        const std::function<std::optional<QString>(NativeFileDialogs&)>& pick);
};
