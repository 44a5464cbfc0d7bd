#pragma once

// A window for driving screens with keys, as a user would: its own data
// folder and, as asked, a fixture database; a real TavloApp whose navigator
// holds a plain home screen until a test opens or starts its screen; a
// dialog spy, a beep counter and a recorder of quit requests in place of
// the end of the program.
//
//   ScreenHost host(HostBase::Seeded, "agent"); // AGENT UN signed in
//   auto* screen = host.open(new InventoryScreen);
//   host.type("P001");
//   host.press(Qt::Key_F10);
//   EXPECT_EQ(host.spy.last().message, "...");

// What the screen tests drive and look at comes with the host: the kit's
// form, screen and tables, the services they sign in with.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <optional>
#include <ostream>

#include "app.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "platform/sound_service.h"
#include "screens/common/screen_support.h"
#include "services/auth_service.h"
#include "support/db_fixture.h"
#include "support/dialog_spy.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The database a host starts with: none (a test makes one with database(),
// or lets the screens make it), an empty fixture, or the seeded one.
enum class HostBase { None, Empty, Seeded };

class ScreenHost {
public:
    // `user` is signed in when given (on a seeded base).
    explicit ScreenHost(HostBase base = HostBase::Seeded, const QString& user = QString());
    ~ScreenHost();
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

    // A fixture database in this window's folder (seeded or empty), in place
    // of any before.
    DbFixture& database(bool seed = true);
    QString databasePath() const;

    // Starts the stack from this screen.
    template<class S> S* start(S* screen)
    {
        app.navigator()->replaceAll(screen);
        settle();
        return screen;
    }
    // Pushes the screen over the top one (the home screen at first) and
    // lets it take its focus.
    template<class S> S* open(S* screen)
    {
        app.navigator()->push(screen);
        settle();
        return screen;
    }

    Navigator* nav() const { return app.navigator(); }
    QWidget* top() const { return app.navigator()->top(); }
    template<class S> S* topAs() const { return qobject_cast<S*>(top()); }

    // The widget holding the focus, else the window.
    QWidget* focus() const;
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Presses these keys once the next layer (a dialog, a pick list) holds
    // the focus, for calls that wait in their own event loop.
    static void pressLater(const QList<int>& keys);
    // Types text as key presses (accented letters too).
    void type(const QString& text);
    // Types into the focused field after emptying it.
    void retype(const QString& text);
    // Focuses a field of the form and replaces its text as a user would.
    void retypeField(DosForm* form, const QString& label, const QString& text);
    // Types each value into the next form field (Enter moves on; the last
    // Enter submits).
    void fill(const QStringList& values);
    void settle(int ms = 30) { QTest::qWait(ms); }

    // The rows of the table of a list screen, as shown.
    static QList<QStringList> rows(const DosSearchableTable* table);

    TempDataDir dir;
    std::optional<DbFixture> fx;
    TavloApp app;
    QWidget* home = nullptr;
    DialogSpy spy;
    int beeps = 0;
    int quits = 0;
};
