/*
 * Checks navigation from the settings screen: F3 opens the backup screen, each Escape goes back
 * one level until a single screen remains on the stack, and a key without a function changes
 * nothing.
 */
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "screens/backup/backup_screen.h"
#include "screens/settings/settings_screen.h"
#include "support/service_fixture.h"

namespace {

TEST(SettingsScreen, F3OpensTheBackupScreenAndEscapeStepsBack)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("agent"));
    auto* settings = host.open(new SettingsScreen);

    host.press(Qt::Key_A); // any other key does nothing
    EXPECT_EQ(host.top(), settings);

    host.press(Qt::Key_F3);
    ASSERT_NE(host.topAs<BackupScreen>(), nullptr);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), settings);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.nav()->depth(), 1);
}

} // namespace
