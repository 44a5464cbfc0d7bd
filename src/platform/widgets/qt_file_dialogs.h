#pragma once

#include "platform/native_file_dialogs.h"

class QWidget;

// The toolkit's own file dialogs, with the titles and filters of the
// Windows ones, for systems without PowerShell.
class QtFileDialogs : public NativeFileDialogs {
public:
    std::optional<QString> pickImagePath() override;
    // The first picker already is the toolkit's: asking again after a cancel
    // would only show the same dialog twice.
    std::optional<QString> pickImagePathWithToolkit() override;
    std::optional<QString> pickSavePath(const QString& initialDir, const QString& suggestedName) override;
    std::optional<QString> pickFolder() override;
    std::optional<QString> pickBackupFile() override;
    bool canPickCsvFile() const override { return true; }
    std::optional<QString> pickCsvFile() override;

    // The toolkit logo picker "Sélectionner le logo de la société", also the
    // fallback of the PowerShell dialogs.
    static std::optional<QString> showToolkitImagePicker();

    // The folders the dialogs open in: the user's home for the backups and
    // the logo, Documents (home when it does not exist) for an export given
    // no folder.
    static QString homeFolder();
    static QString documentsFolder();

    // The name filters, in the toolkit's syntax.
    static QString imageFilter();
    static QString csvFilter();
    static QString backupFilter();
};

// Loads the toolkit's own French texts (buttons and labels of its file and
// print dialogs) from the system's Qt translations. Answers whether they
// were found.
bool installToolkitFrenchTranslation();

// Installs the file dialogs for this system: the PowerShell ones on Windows
// (with the toolkit logo picker as their fallback), the toolkit dialogs
// elsewhere. Call once from main(). (The removable-drive listing picks its
// own way per system and needs no installing.)
void installQtFileDialogs();
