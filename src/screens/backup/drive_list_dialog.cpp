/*
 * Shows backups as a one-column pick list and turns the chosen row back into its file. The
 * blocking way through runModal and the callback way through openModal both put the dialog in an
 * overlay and pass its result to answerOf. Rows and files share one order, which is what makes the
 * row number a valid index into the files.
 */
#include "screens/backup/drive_list_dialog.h"

#include "components/dos_overlay.h"
#include "components/dos_table.h"

namespace {

// Gives one row per file in the given order; sorting or filtering here would make answerOf return
// the wrong file.
QList<QStringList> rowsOf(const QList<DriveBackupFile>& files)
{
    QList<QStringList> rows;
    for (const DriveBackupFile& file : files)
        rows.append({ file.label() });
    return rows;
}

// An invalid result means that nothing was chosen. The range test covers the rest: with three
// files, 2 gives the last one, while 3 or -1 gives nothing.
std::optional<DriveBackupFile> answerOf(const QList<DriveBackupFile>& files, const QVariant& result)
{
    if (!result.isValid() || result.toInt() < 0 || result.toInt() >= files.size())
        return std::nullopt;
    return files.at(result.toInt());
}

}

DriveListDialog::DriveListDialog(const QList<DriveBackupFile>& files, QWidget* parent)
    : DriveListDialog(QStringLiteral("SAUVEGARDES DRIVE"), QString(), files, parent)
{
}

DriveListDialog::DriveListDialog(
    const QString& title, const QString& hint, const QList<DriveBackupFile>& files, QWidget* parent)
    : DosPickList(title, { QString() }, rowsOf(files), 0, parent)
    , files_(files)
    , title_(title)
{
    setFixedWidth(boxWidth);
    setHint(hint);
}

int DriveListDialog::selectedIndex() const
{
    return table()->selectedIndex();
}

QStringList DriveListDialog::lines() const
{
    QStringList out;
    // value(0) yields an empty text for a row without cells, where at(0) would be out of range.
    for (const QStringList& row : table()->rows())
        out << row.value(0);
    return out;
}

std::optional<DriveBackupFile> DriveListDialog::runModal(QWidget* context, DriveListDialog* dialog)
{
    // Copied before exec(), so the answer does not depend on the dialog still existing when the
    // overlay closes.
    const QList<DriveBackupFile> files = dialog->files_;
    auto* overlay = new DosOverlay(context);
    overlay->setContent(dialog);
    return answerOf(files, overlay->exec());
}

DosOverlay* DriveListDialog::openModal(
    QWidget* context, DriveListDialog* dialog, std::function<void(std::optional<DriveBackupFile>)> done)
{
    const QList<DriveBackupFile> files = dialog->files_;
    auto* overlay = new DosOverlay(context);
    overlay->setContent(dialog);
    // The callback carries its own copy of the list, because this function has returned by the
    // time the overlay closes. Without a callback the answer is dropped.
    if (done)
        overlay->setOnClosed([done, files](const QVariant& result) { done(answerOf(files, result)); });
    overlay->open();
    return overlay;
}

std::optional<DriveBackupFile> DriveListDialog::pick(QWidget* context, const QList<DriveBackupFile>& files)
{
    return runModal(context, new DriveListDialog(files));
}

DosOverlay* DriveListDialog::open(
    QWidget* context, const QList<DriveBackupFile>& files, std::function<void(std::optional<DriveBackupFile>)> done)
{
    return openModal(context, new DriveListDialog(files), std::move(done));
}

DriveFilePickDialog::DriveFilePickDialog(const QList<DriveBackupFile>& files, QWidget* parent)
    : DriveListDialog(
        QStringLiteral("SAUVEGARDES GOOGLE DRIVE"), QStringLiteral("ENTRÉE: Charger | ECHAP: Annuler"), files, parent)
{
}

// Hides the base class's pick, so the class named in the call decides the title and the hint.
std::optional<DriveBackupFile> DriveFilePickDialog::pick(QWidget* context, const QList<DriveBackupFile>& files)
{
    return runModal(context, new DriveFilePickDialog(files));
}

DosOverlay* DriveFilePickDialog::open(
    QWidget* context, const QList<DriveBackupFile>& files, std::function<void(std::optional<DriveBackupFile>)> done)
{
    return openModal(context, new DriveFilePickDialog(files), std::move(done));
}
