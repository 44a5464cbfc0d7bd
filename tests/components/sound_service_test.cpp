/*
 * Puts counting functions in place of the beep and the alert, then checks that the success sound
 * binds its beep once, falls back to the alert when the binding or the beep fails, and tries to
 * bind again at the next sound. The service is shared by the whole process, so what one test sets
 * would reach the next; SoundProbe resets both hooks when it goes out of scope.
 */
#include <gtest/gtest.h>

#include "components/dos_dialog.h"
#include "platform/alert_sound.h"
#include "platform/sound_service.h"
#include "support/dialog_spy.h"

namespace {

// Counts the tones and the alert sounds for its lifetime.
struct SoundProbe {
    // Frequency in hertz and duration in milliseconds, in the order played.
    QList<std::pair<int, int>> tones;
    int alerts = 0;
    int binds = 0;

    SoundProbe()
    {
        AlertSound::setPlayer([this] { ++alerts; });
    }
    ~SoundProbe()
    {
        // Both hooks may hold lambdas that point into this probe, so they must be cleared before
        // it is gone.
        SoundService::instance().setBeepBinder({});
        AlertSound::setPlayer({});
    }
    void bindWorking()
    {
        // Setting a binder must also make the service forget a beep bound earlier, or a later test
        // would still call the function of a destroyed probe.
        SoundService::instance().setBeepBinder([this] {
            ++binds;
            return SoundService::BeepFunction([this](int f, int d) {
                tones << std::pair { f, d };
                return 1;
            });
        });
    }
};

TEST(SoundService, BindsBeepOnceAndPlays880HzFor90Ms)
{
    SoundProbe probe;
    probe.bindWorking();
    SoundService::instance().playSuccess();
    SoundService::instance().playSuccess();
    EXPECT_EQ(probe.binds, 1);
    EXPECT_EQ(probe.tones, (QList<std::pair<int, int>> { { 880, 90 }, { 880, 90 } }));
    EXPECT_EQ(probe.alerts, 0);
}

TEST(SoundService, FallsBackToTheAlertAndRetriesTheBinding)
{
    SoundProbe probe;
    SoundService::instance().setBeepBinder([&] {
        ++probe.binds;
        // An empty function means the binding failed. The failure is not remembered, so two sounds
        // ask the binder twice and give two alerts.
        return SoundService::BeepFunction();
    });
    SoundService::instance().playSuccess();
    SoundService::instance().playSuccess();
    EXPECT_EQ(probe.binds, 2);
    EXPECT_EQ(probe.alerts, 2);

    // Here the binding works but the beep throws: the exception stays inside the service, and the
    // alert count goes from 2 to 3.
    SoundService::instance().setBeepBinder(
        [] { return SoundService::BeepFunction([](int, int) -> int { throw std::runtime_error("no speaker"); }); });
    EXPECT_NO_THROW(SoundService::instance().playSuccess());
    EXPECT_EQ(probe.alerts, 3);
}

TEST(SoundService, SuccessDialogBeepsFirstAndInfoDoesNot)
{
    SoundProbe probe;
    probe.bindWorking();
    DialogSpy spy;
    // The info dialog comes first, so the single tone counted at the end belongs to the success
    // dialog.
    DosDialog::info(nullptr, "Info", "x");
    EXPECT_TRUE(probe.tones.isEmpty());
    DosDialog::success(nullptr, "Succès", "Enregistré.");
    EXPECT_EQ(probe.tones.size(), 1);
    EXPECT_EQ(spy.last().kind, DosDialog::Kind::Success);
}

} // namespace
