/*
 * Shows modal Qt file dialogs with French titles and returns the chosen path. The pick functions
 * supply title, start folder and filter; makeDialog() builds the dialog, and run() shows it, reads
 * the selection and deletes it, so a dialog serves for one call. Most pickers report a cancel as
 * no value, while pickSavePath() keeps a cancel apart from a dialog that vanished. The two install
 * functions at the end set up the translation and the dialogs for the whole process.
 */
#include "platform/widgets/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>

#include "platform/powershell_file_dialogs.h"

namespace {

// The dialogs open over the program's window, so they stay in front of it.
QWidget* dialogParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // No window is active when another program has the focus, so the first visible top-level
    // window is taken. Popups are passed over because they are short-lived, and a child dialog is
    // destroyed with its parent.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !widget->windowFlags().testFlag(Qt::Popup))
            return widget;
    }
    return nullptr;
}

std::optional<QString> nonEmpty(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// Qt's French catalogue leaves the type of a folder ("Folder", in the
// details view) untranslated: the program names it itself.
class FrenchIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        // Drive roots keep the name Qt gives them.
        if (info.isDir() && !info.isRoot())
            return QStringLiteral("Dossier");
        return QFileIconProvider::type(info);
    }
};

// The toolkit's own dialog rather than the desktop's: it speaks French with
// the toolkit translation and wears the program's dark palette, where a
// desktop dialog would be light and in the desktop's language.
QFileDialog* makeDialog(const QString& title, const QString& folder, const QString& filter)
{
    auto* dialog = new QFileDialog(dialogParent(), title, folder, filter);
    // This comes before the other settings because Qt wants the choice of dialog made before its
    // properties change.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setPalette(QApplication::palette());
    // The dialog does not own its icon provider, so a single static one serves them all and
    // outlives each.
    static FrenchIconProvider iconProvider;
    dialog->setIconProvider(&iconProvider);
    return dialog;
}

// Runs the dialog; the selected path when accepted, "" when cancelled,
// nothing when the dialog went away.
std::optional<QString> run(QFileDialog* raw)
{
    // The nested loop in exec() can see the parent window destroyed, and the dialog with it. The
    // QPointer then turns null, where the raw pointer would dangle.
    QPointer<QFileDialog> dialog(raw);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (!accepted || files.isEmpty())
        return QString();
    return files.first();
}

std::optional<QString> openFile(const QString& title, const QString& folder, const QString& filter)
{
    QFileDialog* dialog = makeDialog(title, folder, filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Folds both endings without a file, "" for a cancel and no value for a vanished dialog, into
    // no value.
    return nonEmpty(run(dialog).value_or(QString()));
}

}

QString QtFileDialogs::homeFolder()
{
    return QDir::homePath();
}

QString QtFileDialogs::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The condition groups as (empty or missing) ? home : documents. The empty test is needed
    // because QDir("") stands for the current folder, which exists.
    return documents.isEmpty() || !QDir(documents).exists() ? homeFolder() : documents;
}

QString QtFileDialogs::imageFilter()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp);;Tous (*)");
}

QString QtFileDialogs::csvFilter()
{
    return QStringLiteral("CSV (*.csv);;Tous (*)");
}

QString QtFileDialogs::backupFilter()
{
    return QStringLiteral("Base TAVLO (*.db);;Tous (*)");
}

std::optional<QString> QtFileDialogs::pickImagePath()
{
    return openFile(QStringLiteral("Logo societe"), homeFolder(), imageFilter());
}

std::optional<QString> QtFileDialogs::pickImagePathWithToolkit()
{
    return std::nullopt;
}

std::optional<QString> QtFileDialogs::showToolkitImagePicker()
{
    return openFile(QStringLiteral("Sélectionner le logo de la société"), homeFolder(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
}

std::optional<QString> QtFileDialogs::pickSavePath(const QString& initialDir, const QString& suggestedName)
{
    QFileDialog* dialog = makeDialog(QStringLiteral("Enregistrer export CSV TAVLO"),
        initialDir.isEmpty() ? documentsFolder() : initialDir, csvFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "export" becomes "export.csv".
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(suggestedName);
    // Returned without nonEmpty(), so the caller receives "" for a cancel.
    return run(dialog);
}

std::optional<QString> QtFileDialogs::pickFolder()
{
    QFileDialog* dialog = makeDialog(QStringLiteral("Choisir le dossier de sauvegarde TAVLO"), homeFolder(), QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return nonEmpty(run(dialog).value_or(QString()));
}

std::optional<QString> QtFileDialogs::pickCsvFile()
{
    return openFile(QStringLiteral("Importer des produits TAVLO (CSV)"), documentsFolder(), csvFilter());
}

std::optional<QString> QtFileDialogs::pickBackupFile()
{
    return openFile(QStringLiteral("Restaurer une sauvegarde TAVLO"), homeFolder(), backupFilter());
}

bool installToolkitFrenchTranslation()
{
    // Set only after a successful load: later calls then return true without installing twice,
    // while a failed attempt can be repeated.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    // Owned by the application object, which must therefore exist before this call.
    auto* candidate = new QTranslator(qApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The search goes from the specific name to the general one, so qtbase_fr.qm is accepted where
    // there is no qtbase_fr_FR.qm.
    if (!candidate->load(
            QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

void installQtFileDialogs()
{
#ifdef Q_OS_WIN
    static PowerShellFileDialogs dialogs(PowerShell(), &QtFileDialogs::showToolkitImagePicker);
#else
    static QtFileDialogs dialogs;
#endif
    // Only the address is handed over, which is why the dialogs object is static.
    NativeFileDialogs::setInstance(&dialogs);
}
