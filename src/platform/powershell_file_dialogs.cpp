/*
 * Shows Windows Forms dialogs by running generated PowerShell scripts and reading the chosen path
 * from their standard output. Each script function lists the settings of its dialog and
 * dialogScript wraps them in the common frame; the matching pick method runs the result.
 * PowerShell::run gives none for a failure as well as for empty output, so a cancelled dialog
 * looks like a failed one. The save dialog alone tells them apart, by printing a marker. The
 * toolkit image picker runs no script and calls the function given to the constructor.
 */
#include "platform/powershell_file_dialogs.h"

#include <QStringList>

// Compared with trimmed output, so it must not begin or end with a space. A chosen file comes back
// as a full path and cannot equal it.
const char* const PowerShellFileDialogs::cancelledMarker = "__CANCELLED__";

namespace {

// The skeleton shared by every dialog: UTF-8 output, Windows Forms, an
// invisible top-most owner form so the dialog opens in front of the
// full-screen window, the dialog itself, and the owner closed in every case.
// `dialogLines` create and set up `$dialog`; on OK its `pathProperty` is
// printed without a line end.
QString dialogScript(const QStringList& dialogLines, const QString& pathProperty, bool writeCancelMarker)
{
    // The encoding line has its own try so that a console refusing the change does not stop the
    // dialog. $false leaves out the byte order mark. The last line opens the block whose finally
    // closes the owner form, even when the dialog lines throw.
    QStringList lines {
        QStringLiteral("try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }"),
        QStringLiteral("Add-Type -AssemblyName System.Windows.Forms"),
        QStringLiteral("Add-Type -AssemblyName System.Drawing"),
        QStringLiteral("[System.Windows.Forms.Application]::EnableVisualStyles()"),
        QStringLiteral("$owner = New-Object System.Windows.Forms.Form"),
        QStringLiteral("$owner.TopMost = $true"),
        QStringLiteral("$owner.ShowInTaskbar = $false"),
        QStringLiteral("$owner.FormBorderStyle = 'None'"),
        QStringLiteral("$owner.Opacity = 0"),
        QStringLiteral("$owner.Size = New-Object System.Drawing.Size(1, 1)"),
        QStringLiteral("$owner.StartPosition = 'Manual'"),
        QStringLiteral("$owner.Location = New-Object System.Drawing.Point(-10000, -10000)"),
        QStringLiteral("$owner.Show()"),
        QStringLiteral("try {"),
    };
    for (const QString& line : dialogLines)
        lines << QStringLiteral("  ") + line;
    // The if block is left open here: either the else branch below or the plain closing brace
    // follows. pathProperty goes into the script unquoted, so it must be a property name from this
    // code and not user text.
    lines << QStringLiteral("  if ($dialog.ShowDialog($owner) -eq [System.Windows.Forms.DialogResult]::OK) {")
          << QStringLiteral("    [Console]::Out.Write($dialog.%1)").arg(pathProperty);
    // Without this branch a cancel prints nothing, which run() reports as none.
    if (writeCancelMarker) {
        lines << QStringLiteral("  } else {")
              << QStringLiteral("    [Console]::Out.Write(%1)")
                     .arg(PowerShell::quoted(QString::fromLatin1(PowerShellFileDialogs::cancelledMarker)));
    }
    // The first brace closes the if or, when the marker is written, its else.
    lines << QStringLiteral("  }") << QStringLiteral("} finally {") << QStringLiteral("  $owner.Close()")
          << QStringLiteral("  $owner.Dispose()") << QStringLiteral("}");
    return lines.join(QLatin1Char('\n'));
}

// Builds one assignment: InitialDirectory with C:\L'atelier gives $dialog.InitialDirectory =
// 'C:\L''atelier'. Both places are filled by a single arg() call, so a "%1" inside a file name is
// kept as text; two chained calls could replace it.
QString set(const char* property, const QString& value)
{
    return QStringLiteral("$dialog.%1 = %2").arg(QLatin1String(property), PowerShell::quoted(value));
}

// Booleans need PowerShell's own $true and $false; a quoted 'False' would be a string.
QString setFlag(const char* property, bool value)
{
    return QStringLiteral("$dialog.%1 = %2")
        .arg(QLatin1String(property), value ? QStringLiteral("$true") : QStringLiteral("$false"));
}

const QString newOpenFileDialog = QStringLiteral("$dialog = New-Object System.Windows.Forms.OpenFileDialog");

}

PowerShellFileDialogs::PowerShellFileDialogs(PowerShell powerShell, ToolkitPicker toolkitImagePicker)
    : powerShell_(std::move(powerShell))
    , toolkitImagePicker_(std::move(toolkitImagePicker))
{
}

// Filter alternates labels and patterns, with semicolons between the patterns of one entry. The
// "Tous" entry lets any file through, so the path returned is not necessarily an image.
QString PowerShellFileDialogs::imageScript()
{
    return dialogScript(
        { newOpenFileDialog, set("Title", QStringLiteral("Logo societe")),
            set("Filter", QStringLiteral("Images|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|Tous|*.*")),
            setFlag("Multiselect", false), setFlag("CheckFileExists", true), setFlag("RestoreDirectory", true) },
        QStringLiteral("FileName"), false);
}

// DefaultExt and AddExtension work together: "export" typed without an extension comes back as
// "export.csv". The dialog itself asks before an existing file is chosen. FileName is both the
// suggestion going in and the answer coming out.
QString PowerShellFileDialogs::saveScript(const QString& initialDir, const QString& suggestedName)
{
    return dialogScript(
        { QStringLiteral("$dialog = New-Object System.Windows.Forms.SaveFileDialog"),
            set("Title", QStringLiteral("Enregistrer export CSV TAVLO")),
            set("Filter", QStringLiteral("CSV (*.csv)|*.csv|Tous (*.*)|*.*")), set("DefaultExt", QStringLiteral("csv")),
            setFlag("AddExtension", true), setFlag("OverwritePrompt", true), setFlag("RestoreDirectory", true),
            set("InitialDirectory", initialDir), set("FileName", suggestedName) },
        QStringLiteral("FileName"), true);
}

// This dialog type has no Title or FileName: its text goes in Description and the answer is read
// from SelectedPath.
QString PowerShellFileDialogs::folderScript()
{
    return dialogScript({ QStringLiteral("$dialog = New-Object System.Windows.Forms.FolderBrowserDialog"),
                            set("Description", QStringLiteral("Choisir le dossier de sauvegarde TAVLO")),
                            setFlag("ShowNewFolderButton", true) },
        QStringLiteral("SelectedPath"), false);
}

// The first filter entry is the one selected at opening, so *.db files show first and other names
// need "Tous".
QString PowerShellFileDialogs::backupFileScript()
{
    return dialogScript({ newOpenFileDialog, set("Title", QStringLiteral("Restaurer une sauvegarde TAVLO")),
                            set("Filter", QStringLiteral("Base TAVLO|*.db|Tous|*.*")), setFlag("Multiselect", false),
                            setFlag("CheckFileExists", true) },
        QStringLiteral("FileName"), false);
}

QString PowerShellFileDialogs::csvFileScript()
{
    return dialogScript(
        { newOpenFileDialog, set("Title", QStringLiteral("Importer des produits TAVLO (CSV)")),
            set("Filter", QStringLiteral("CSV (*.csv)|*.csv|Tous (*.*)|*.*")), setFlag("Multiselect", false),
            setFlag("CheckFileExists", true), setFlag("RestoreDirectory", true) },
        QStringLiteral("FileName"), false);
}

std::optional<QString> PowerShellFileDialogs::pickImagePath()
{
    return powerShell_.run(imageScript());
}

std::optional<QString> PowerShellFileDialogs::pickImagePathWithToolkit()
{
    // Calling an empty std::function would throw, so a missing picker is answered with none.
    if (!toolkitImagePicker_)
        return std::nullopt;
    return toolkitImagePicker_();
}

std::optional<QString> PowerShellFileDialogs::pickSavePath(const QString& initialDir, const QString& suggestedName)
{
    const std::optional<QString> output = powerShell_.run(saveScript(initialDir, suggestedName));
    // Three results leave here: an empty string for a cancel, none for a failure, otherwise the
    // path. Returning none for a cancel would make the caller save to its default path.
    if (output && *output == QLatin1String(cancelledMarker))
        return QString();
    return output;
}

std::optional<QString> PowerShellFileDialogs::pickFolder()
{
    return powerShell_.run(folderScript());
}

std::optional<QString> PowerShellFileDialogs::pickBackupFile()
{
    return powerShell_.run(backupFileScript());
}

std::optional<QString> PowerShellFileDialogs::pickCsvFile()
{
    return powerShell_.run(csvFileScript());
}
