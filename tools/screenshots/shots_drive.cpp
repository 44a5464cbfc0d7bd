// The Google Drive dialogs of the backup and first-run screens.

#include <QDateTime>

#include "components/dos_menu.h"
#include "components/navigator.h"
#include "sample_data.h"
#include "screens/backup/backup_screen.h"
#include "screens/backup/drive_list_dialog.h"
#include "screens/backup/first_run_database_screen.h"
#include "screens/backup/oauth_config_sheet.h"
#include "screens/main_menu_screen.h"
#include "shots.h"

namespace {

// Builds fourteen entries, newest first, each 26 hours older than the one before. As the step is
// not a whole day, the hour changes along with the date: i = 0 is 5 March 14:07:09 UTC, i = 1 is 4
// March 12:07:09, i = 2 is 3 March 10:07:09.
QList<DriveBackupFile> sampleDriveFiles()
{
    QList<DriveBackupFile> files;
    const QDateTime newest(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::UTC);
    for (int i = 0; i < 14; ++i) {
        const QDateTime when = newest.addSecs(-i * 26 * 3600);
        // The name carries the local time while the last field keeps UTC, so the names in the
        // picture depend on the machine's time zone.
        files << DriveBackupFile { QStringLiteral("id-%1").arg(i),
            QStringLiteral("tavlo_backup_") + when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"))
                + QStringLiteral(".db"),
            when };
    }
    return files;
}

// Puts both screens on the navigator itself, hence the null result.
QWidget* backupOverMainMenu(ShotContext& ctx, int selected)
{
    ctx.navigator->replaceAll(new MainMenuScreen);
    ctx.settle(100);
    auto* screen = new BackupScreen;
    ctx.navigator->push(screen);
    screen->menu()->setSelectedIndex(selected);
    return nullptr;
}

ShotRegistrar driveList("hub_backup_drive_list", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        DriveListDialog::open(c.navigator->top(), sampleDriveFiles());
        // The dialog needs time to take the focus, or the key presses below would go to another
        // widget.
        c.settle(100);
        c.press(Qt::Key_Down);
        c.press(Qt::Key_Down);
        c.settle(400);
    };
    return backupOverMainMenu(ctx, 5);
});

ShotRegistrar oauthSheet("hub_backup_oauth_sheet", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        OAuthConfigSheet::open(c.navigator->top());
        c.settle(100);
        c.type(QStringLiteral("123456789012-abcdefghijklmnop.apps.googleusercontent.com"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("GOCSPX-exemple-secret"));
    };
    return backupOverMainMenu(ctx, 3);
});

ShotRegistrar firstRunDrive("hub_first_run_drive_pick", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) {
        // The cast relies on the screen returned by this factory still being on top when the hook
        // runs.
        auto* screen = qobject_cast<FirstRunDatabaseScreen*>(c.navigator->top());
        screen->menu()->setSelectedIndex(2);
        // Only the four newest entries, i = 0 to 3.
        DriveFilePickDialog::open(screen, sampleDriveFiles().mid(0, 4));
        c.settle(100);
    };
    return new FirstRunDatabaseScreen;
});

ShotRegistrar firstRunOAuth("hub_first_run_oauth_dialog", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) {
        auto* screen = qobject_cast<FirstRunDatabaseScreen*>(c.navigator->top());
        screen->menu()->setSelectedIndex(3);
        OAuthConfigDialog::open(screen);
        c.settle(100);
    };
    return new FirstRunDatabaseScreen;
});

}
