#include "platform/widgets/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include "platform/powershell_file_dialogs.h"

namespace {

// The dialogs open over the program's window, so they stay in front of it.
QWidget* dialogParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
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

std::optional<QString> openFile(const QString& title, const QString& filter)
{
    return nonEmpty(QFileDialog::getOpenFileName(dialogParent(), title, QString(), filter));
}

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
    return openFile(QStringLiteral("Logo societe"), imageFilter());
}

std::optional<QString> QtFileDialogs::pickImagePathWithToolkit()
{
    return std::nullopt;
}

std::optional<QString> QtFileDialogs::showToolkitImagePicker()
{
    return openFile(QStringLiteral("Sélectionner le logo de la société"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
}

std::optional<QString> QtFileDialogs::pickSavePath(const QString& initialDir,
    const QString& suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(),
        QStringLiteral("Enregistrer export CSV TAVLO"), initialDir, csvFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(suggestedName);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (!accepted)
        return QString();
    if (files.isEmpty() || files.first().isEmpty())
        return QString();
    return files.first();
}

std::optional<QString> QtFileDialogs::pickFolder()
{
    return nonEmpty(QFileDialog::getExistingDirectory(dialogParent(),
        QStringLiteral("Choisir le dossier de sauvegarde TAVLO")));
}

std::optional<QString> QtFileDialogs::pickBackupFile()
{
    return openFile(QStringLiteral("Restaurer une sauvegarde TAVLO"), backupFilter());
}

void installQtFileDialogs()
{
#ifdef Q_OS_WIN
    static PowerShellFileDialogs dialogs(PowerShell(), &QtFileDialogs::showToolkitImagePicker);
#else
    static QtFileDialogs dialogs;
#endif
    NativeFileDialogs::setInstance(&dialogs);
}
