#include "screens/reports/import_file_picker.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/app_paths.h"
#include "platform/native_file_dialogs.h"

namespace ImportFilePicker {

std::optional<QString> pick()
{
    NativeFileDialogs& dialogs = NativeFileDialogs::instance();
    std::optional<QString> chosen;
    try {
        if (dialogs.canPickCsvFile()) {
            chosen = dialogs.pickCsvFile();
        } else {
            const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(),
                QStringLiteral("Importer des produits TAVLO (CSV)"), AppPaths::documentsDir(),
                QStringLiteral("CSV (*.csv);;Tous (*)"));
            if (!path.isEmpty())
                chosen = path;
        }
    } catch (...) {
        dialogs.restoreWindow();
        throw;
    }
    dialogs.restoreWindow();
    if (chosen && chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

}
