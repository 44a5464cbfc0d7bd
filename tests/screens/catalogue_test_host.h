#pragma once

// A window for driving one catalogue screen with keys: its own data folder
// and fixture database, a real TavloApp whose navigator holds a placeholder
// home screen under the screen tested, a dialog spy and a beep counter.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>
#include <ostream>

#include "app.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "services/auth_service.h"
#include "platform/sound_service.h"
#include "support/service_fixture.h"
#include "support/db_fixture.h"
#include "support/dialog_spy.h"
#include "support/test_support.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class CatalogueHost {
public:
    explicit CatalogueHost(bool seed = true)
        : fx(seed)
    {
        SoundService::instance().setBeepBinder([this] {
            return SoundService::BeepFunction([this](int, int) {
                ++beeps;
                return 1;
            });
        });
        app.resize(1280, 800);
        app.show();
        app.activateWindow();
        home = new QWidget;
        app.navigator()->replaceAll(home);
        settle();
    }
    ~CatalogueHost()
    {
        SoundService::instance().setBeepBinder({});
        AuthService::instance().logout(); // a test's sign-in ends with it
    }

    // Pushes the screen over the home screen and lets it take its focus.
    template <class S>
    S* open(S* screen)
    {
        app.navigator()->push(screen);
        settle();
        return screen;
    }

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
    // Presses these keys once the next layer (a dialog, a pick list) holds
    // the focus, for calls that wait in their own event loop.
    static void pressLater(const QList<int>& keys)
    {
        QTimer::singleShot(0, [keys] {
            for (int k : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        });
    }
    // Types text as key presses (accented letters too).
    void type(const QString& text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(focus(), ch.toLatin1());
            } else {
                const auto key = Qt::Key(ch.toUpper().unicode());
                QTest::sendKeyEvent(QTest::Press, focus(), key, QString(ch), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, focus(), key, QString(ch), Qt::NoModifier);
            }
        }
        settle();
    }
    // Types into the focused form field after emptying it.
    void retype(const QString& text)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            edit->clear();
        type(text);
    }
    void settle(int ms = 30) { QTest::qWait(ms); }

    // The rows of the table of a list screen, as shown.
    static QList<QStringList> rows(const DosSearchableTable* table) { return table->table()->rows(); }

    TempDataDir dir;
    DbFixture fx;
    TavloApp app;
    QWidget* home = nullptr;
    DialogSpy spy;
    int beeps = 0;
};
