#pragma once

#include <functional>

#include "platform/native_file_dialogs.h"
#include "platform/powershell.h"

// The Windows dialogs, each shown by a short Windows Forms script over a
// hidden owner form so that it opens in front of the full-screen window.
class PowerShellFileDialogs : public NativeFileDialogs {
public:
    using ToolkitPicker = std::function<std::optional<QString>()>;

    // `toolkitImagePicker` serves pickImagePathWithToolkit(); without it that
    // operation gives none.
    explicit PowerShellFileDialogs(PowerShell powerShell = PowerShell(), ToolkitPicker toolkitImagePicker = {});

    std::optional<QString> pickImagePath() override;
    std::optional<QString> pickImagePathWithToolkit() override;
    std::optional<QString> pickSavePath(const QString& initialDir, const QString& suggestedName) override;
    std::optional<QString> pickFolder() override;
    std::optional<QString> pickBackupFile() override;
    bool canPickCsvFile() const override { return true; }
    std::optional<QString> pickCsvFile() override;

    // The scripts, exposed for tests.
    static QString imageScript();
    static QString saveScript(const QString& initialDir, const QString& suggestedName);
    static QString folderScript();
    static QString backupFileScript();
    static QString csvFileScript();

    // Printed by the save dialog's script when the user cancels.
    static const char* const cancelledMarker;

private:
    PowerShell powerShell_;
    ToolkitPicker toolkitImagePicker_;
};
