/*
 * Asks for the CSV file to import, choosing between two dialogs inside a callback that
 * pickThenRestore runs.
 */
#include "screens/reports/import_file_picker.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/app_paths.h"
#include "platform/native_file_dialogs.h"

namespace ImportFilePicker {

std::optional<QString> pick()
{
    return NativeFileDialogs::pickThenRestore([](NativeFileDialogs& dialogs) -> std::optional<QString> {
        if (dialogs.canPickCsvFile())
            return dialogs.pickCsvFile();
        const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(),
            QStringLiteral("Importer des produits TAVLO (CSV)"), AppPaths::documentsDir(),
            QStringLiteral("CSV (*.csv);;Tous (*)"));
        // Qt returns an empty string when its dialog is cancelled; it becomes none here, so
        // callers test one thing.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    });
}

}
