#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "app.h"
#include "components/navigator.h"

// What a shot gets: the window (1280x800, a real TavloApp with its
// navigator), its own empty data folder (already set as the support folder),
// and hooks to act once the screen is shown.
struct ShotContext {
    TavloApp* app = nullptr;
    Navigator* navigator = nullptr;
    QString dataDir;

    // Runs after the screen is on top and has taken its focus, before the
    // grab: open a dialog (DosDialog::open, TavloAboutDialog::open), press keys.
    std::function<void(ShotContext&)> afterShown;

    // Sends a key press (and release) to the widget holding the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
    // Types text into the widget holding the focus.
    void type(const QString& text);
    // Lets timers, animations and deferred focus run.
    void settle(int ms = 150);
};

// Builds the screen to show (placed as the only screen of the navigator), or
// returns null when it has placed what it needs itself.
using ShotFactory = std::function<QWidget*(ShotContext&)>;

struct Shot {
    QString name;
    ShotFactory factory;
};

// A file tools/screenshots/shots_<area>.cpp registers its shots with
//   static ShotRegistrar r("main_menu", [](ShotContext& ctx) { ... return screen; });
struct ShotRegistrar {
    ShotRegistrar(const char* name, ShotFactory factory);
};

QList<Shot>& shotRegistry();
