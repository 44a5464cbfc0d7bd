/*
 * Opens real modal file dialogs and answers them without a user. A test first calls
 * answerNextDialog, which queues a poll on the event loop, then calls a pick method, which blocks
 * in the dialog's own loop; there the poll finds the dialog, copies its appearance into Seen and
 * accepts or rejects it. The answer must be queued before the pick, or nothing would close the
 * dialog. The last two tests check which implementation gets installed and that the main window
 * returns to full screen.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/widgets/qt_file_dialogs.h"

namespace {

// What answerNextDialog read from the dialog just before closing it. `toolkitDialog` is true when
// the native dialog is turned off, and `folderType` is the label the dialog's icon provider gives
// to a directory.
struct Seen {
    QString title;
    QStringList filters;
    QString directory;
    bool toolkitDialog = false;
    QColor window;
    QString folderType;
};

// Answers the next modal file dialog once it is shown: records what it
// looks like, then either picks `selection` and accepts, or cancels.
void answerNextDialog(Seen& seen, std::optional<QString> selection)
{
    // Lives on the heap because this function returns before the dialog opens. `seen` is captured
    // by reference, so the caller's Seen must still exist when the dialog is answered.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&seen, selection, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The first call may come before the dialog is on screen, so look again 10 ms later.
        // Answering too early would record a dialog that is not fully set up.
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(10, *poll);
            return;
        }
        seen = { dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath(),
            dialog->testOption(QFileDialog::DontUseNativeDialog), dialog->palette().color(QPalette::Window),
            dialog->iconProvider() ? dialog->iconProvider()->type(QFileInfo(dialog->directory().absolutePath()))
                                   : QString() };
        // The poll holds itself: let go once the dialog is answered (this
        // call runs on a copy the timer keeps).
        *poll = {};
        if (!selection) {
            dialog->reject();
            return;
        }
        dialog->selectFile(*selection);
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own accept() still runs, with its checks on the selected name.
        static_cast<QDialog*>(dialog)->accept();
    };
    QTimer::singleShot(0, *poll);
}

class QtFileDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QtFileDialogs dialogs;

    // Creates a one-byte file for a dialog to select and returns its full path, which the tests
    // compare with the picked one.
    QString touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return f.fileName();
    }
};

TEST_F(QtFileDialogsTest, OpenDialogsHaveTheWindowsTitlesAndFilters)
{
    const QString png = touch("logo.png");
    const QString db = touch("tavlo_backup_20250305_140709.db");
    struct Case {
        const char* title;
        QStringList filters;
        // Wrapped in a function so that the dialog opens inside the loop below, after its answer
        // is queued, and can be opened twice: once accepted, once cancelled.
        std::function<std::optional<QString>()> pick;
        QString chosen;
    };
    const Case cases[] = {
        { "Logo societe", { "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)", "Tous (*)" },
            [&] { return dialogs.pickImagePath(); }, png },
        { "Sélectionner le logo de la société", { "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)" },
            [] { return QtFileDialogs::showToolkitImagePicker(); }, png },
        { "Restaurer une sauvegarde TAVLO", { "Base TAVLO (*.db)", "Tous (*)" },
            [&] { return dialogs.pickBackupFile(); }, db },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Seen seen;
        answerNextDialog(seen, c.chosen);
        EXPECT_EQ(c.pick(), c.chosen);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.filters, c.filters);

        // The same picker, cancelled: the result is nullopt, so no earlier choice is handed back.
        answerNextDialog(seen, std::nullopt);
        EXPECT_EQ(c.pick(), std::nullopt);
    }
    // The toolkit dialogs do not ask a second time for the logo.
    EXPECT_EQ(dialogs.pickImagePathWithToolkit(), std::nullopt);
}

TEST_F(QtFileDialogsTest, FolderDialogReturnsTheFolderOrNone)
{
    QDir(dir.path()).mkdir("Sauvegardes");
    Seen seen;
    answerNextDialog(seen, dir.filePath("Sauvegardes"));
    EXPECT_EQ(dialogs.pickFolder(), dir.filePath("Sauvegardes"));
    EXPECT_EQ(seen.title, "Choisir le dossier de sauvegarde TAVLO");
    EXPECT_EQ(seen.folderType, QStringLiteral("Dossier")); // Qt's catalogue leaves "Folder"

    answerNextDialog(seen, std::nullopt);
    EXPECT_EQ(dialogs.pickFolder(), std::nullopt);
}

TEST_F(QtFileDialogsTest, SaveDialogOpensInTheGivenFolderAndTellsCancelApart)
{
    // The apostrophe and the accents must come through unchanged, both in the folder the dialog
    // opens in and in the path it returns.
    const QString folder = dir.filePath("l'été");
    QDir().mkpath(folder);
    Seen seen;
    answerNextDialog(seen, folder + "/stock");
    EXPECT_EQ(dialogs.pickSavePath(folder, "tavlo_produits_20250305_140709.csv"),
        folder + "/stock.csv"); // the default extension is added
    EXPECT_EQ(seen.title, "Enregistrer export CSV TAVLO");
    EXPECT_EQ(seen.filters, QStringList({ "CSV (*.csv)", "Tous (*)" }));
    EXPECT_EQ(seen.directory, folder);

    // A cancelled save still returns a value, where the open and folder pickers return nullopt.
    answerNextDialog(seen, std::nullopt);
    EXPECT_EQ(dialogs.pickSavePath(folder, "a.csv"), QString(""));
}

TEST_F(QtFileDialogsTest, DialogsAreTheProgramsDarkFrenchOnesAndStartInTheUsersFolders)
{
    // A window colour set just for this test: finding it in the dialog shows that the dialog
    // follows the application's palette.
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x00, 0x00, 0x33));
    // Read before setPalette below, because the palette belongs to the whole application and must
    // be put back for the tests that follow.
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark);
    const struct {
        const char* what;
        std::function<std::optional<QString>()> pick;
        QString folder;
    } cases[] = {
        { "backup folder", [&] { return dialogs.pickFolder(); }, QDir::homePath() },
        { "backup file", [&] { return dialogs.pickBackupFile(); }, QDir::homePath() },
        { "export without folder", [&] { return dialogs.pickSavePath(QString(), "a.csv"); },
            QtFileDialogs::documentsFolder() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        answerNextDialog(seen, std::nullopt);
        // The returned path is ignored: the dialog is cancelled, and what matters is what the poll
        // recorded in `seen`.
        c.pick();
        EXPECT_TRUE(seen.toolkitDialog);
        EXPECT_EQ(seen.window, QColor(0x00, 0x00, 0x33));
        EXPECT_EQ(seen.directory, QDir(c.folder).absolutePath());
    }
    QApplication::setPalette(previous);

    // The toolkit's own texts are French once its translation is loaded.
    ASSERT_TRUE(installToolkitFrenchTranslation());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Ouvrir"));
}

// The installed object is reached through NativeFileDialogs::instance(), so a dynamic_cast is what
// tells which class was chosen for the platform.
TEST(InstallQtFileDialogs, PicksTheToolkitDialogsWherePowerShellIsNotTheSystemsOwn)
{
    installQtFileDialogs();
#ifdef Q_OS_WIN
    EXPECT_NE(dynamic_cast<PowerShellFileDialogs*>(&NativeFileDialogs::instance()), nullptr);
#else
    EXPECT_NE(dynamic_cast<QtFileDialogs*>(&NativeFileDialogs::instance()), nullptr);
#endif
    // The instance is shared by the whole program; this keeps later tests from starting with the
    // one installed here.
    NativeFileDialogs::setInstance(nullptr);
}

TEST(RestoreMainWindow, BringsTheWindowBackToFullScreen)
{
    QWidget window;
    window.showNormal();
    QCoreApplication::processEvents();
    // Makes sure the window really starts out of full screen, otherwise the last check would pass
    // without restoreMainWindow doing anything. The window is not passed to that call, which has
    // to find it by itself.
    ASSERT_FALSE(window.isFullScreen());
    NativeFileDialogs::restoreMainWindow(10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isFullScreen());
}

}
