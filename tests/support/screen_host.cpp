/*
 * Drives a real TavloApp window with synthetic keys. The constructor clears the shared services'
 * state, puts counters behind the beep and quit hooks, then shows the window and its home screen.
 * Key helpers send to the focused widget and let the event loop run through settle(), except
 * pressLater(), which queues its keys.
 */
#include "support/screen_host.h"

#include <QLineEdit>
#include <QTimer>

#include "components/dos_form.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "platform/sound_service.h"
#include "screens/common/screen_support.h"
#include "services/auth_service.h"
#include "support/service_fixture.h"

ScreenHost::ScreenHost(HostBase base, const QString& user)
{
    // These singletons outlive a host, so a session or database left by an earlier test would
    // carry over.
    AuthService::instance().logout();
    DatabaseHelper::instance().closeDatabase();
    if (base != HostBase::None)
        database(base == HostBase::Seeded);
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
    home = new QWidget;
    app.navigator()->replaceAll(home);
    settle();
    if (!user.isEmpty() && base == HostBase::Seeded)
        signInAs(user);
}

ScreenHost::~ScreenHost()
{
    // Both hooks captured this host and must be cleared before it goes.
    ScreenSupport::setQuitHandlerForTests({});
    SoundService::instance().setBeepBinder({});
    AuthService::instance().logout(); // a test's sign-in ends with it
}

DbFixture& ScreenHost::database(bool seed)
{
    // Destroys the previous fixture first, so references returned earlier become invalid.
    fx.emplace(seed);
    return *fx;
}

QString ScreenHost::databasePath() const
{
    return DatabaseHelper::instance().getDatabasePath();
}

QWidget* ScreenHost::focus() const
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : const_cast<TavloApp*>(&app);
}

void ScreenHost::press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(focus(), Qt::Key(key), modifiers);
    settle();
}

void ScreenHost::pressLater(const QList<int>& keys)
{
    // The zero timer fires when an event loop next runs, so call this before the call that blocks.
    // Focus is looked up for each key, and some widget must hold it.
    QTimer::singleShot(0, [keys] {
        for (int k : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
    });
}

void ScreenHost::type(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(focus(), ch.toLatin1());
        } else {
            // Qt's key codes for Latin-1 letters equal their capitals' code points: "é" (U+00E9)
            // gives key 0xC9, while the text sent stays "é".
            const auto key = Qt::Key(ch.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, focus(), key, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focus(), key, QString(ch), Qt::NoModifier);
        }
    }
    settle();
}

void ScreenHost::retype(const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        edit->clear();
    type(text);
}

void ScreenHost::retypeField(DosForm* form, const QString& label, const QString& text)
{
    // With equal labels the last one gets the focus; with no match the text goes to whatever
    // already has it.
    for (int i = 0; i < form->fieldCount(); ++i)
        if (form->field(i).label == label)
            form->focusField(i);
    settle();
    retype(text);
}

void ScreenHost::fill(const QStringList& values)
{
    // An empty value sends only Enter, leaving that field as it was.
    for (const QString& v : values) {
        type(v);
        press(Qt::Key_Return);
    }
}

QList<QStringList> ScreenHost::rows(const DosSearchableTable* table)
{
    return table->table()->rows();
}
