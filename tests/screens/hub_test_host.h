#pragma once

// A window for driving the way-in and hub screens with keys: its own data
// folder (with or without a fixture database), a real TavloApp and its
// navigator, a dialog spy, a beep counter and a recorder of quit requests in
// place of the end of the program.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <optional>

#include "app.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/auth/screen_support.h"
#include "services/auth_service.h"
#include "platform/sound_service.h"
#include "support/db_fixture.h"
#include "support/dialog_spy.h"
#include "support/test_support.h"

class HubHost {
public:
    HubHost()
    {
        AuthService::instance().logout();
        DatabaseHelper::instance().closeDatabase();
        SoundService::instance().setBeepBinder([this] {
            return SoundService::BeepFunction([this](int, int) {
                ++beeps;
                return 1;
            });
        });
        ScreenSupport::setQuitHandlerForTests([this] { ++quits; });
        app.resize(1280, 800);
        app.show();
        app.activateWindow();
        // Screens take their focus when shown: the window must be active first.
        if (!QTest::qWaitForWindowActive(&app))
            qWarning("the test window did not become active");
    }
    ~HubHost()
    {
        ScreenSupport::setQuitHandlerForTests({});
        SoundService::instance().setBeepBinder({});
        AuthService::instance().logout();
    }

    // A fixture database in this window's folder (seeded or empty).
    DbFixture& database(bool seed = true)
    {
        fx.emplace(seed);
        return *fx;
    }

    // Starts the stack from this screen.
    template <class S>
    S* start(S* screen)
    {
        app.navigator()->replaceAll(screen);
        settle();
        return screen;
    }
    // Places the screen over a plain home screen.
    template <class S>
    S* open(S* screen)
    {
        app.navigator()->replaceAll(new QWidget);
        app.navigator()->push(screen);
        settle();
        return screen;
    }

    Navigator* nav() const { return app.navigator(); }
    QWidget* top() const { return app.navigator()->top(); }
    template <class S>
    S* topAs() const { return qobject_cast<S*>(top()); }

    QWidget* focus() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : const_cast<TavloApp*>(&app);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), Qt::Key(key), modifiers);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(focus(), text);
        settle();
    }
    // Types each value into the next form field (Enter moves on; the last
    // Enter submits).
    void fill(const QStringList& values)
    {
        for (const QString& v : values) {
            type(v);
            press(Qt::Key_Return);
        }
    }
    void settle(int ms = 30) { QTest::qWait(ms); }

    QString databasePath() const { return DatabaseHelper::instance().getDatabasePath(); }

    TempDataDir dir;
    std::optional<DbFixture> fx;
    TavloApp app;
    DialogSpy spy;
    int beeps = 0;
    int quits = 0;
};
