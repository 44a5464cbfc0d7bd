#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

#include "app/program_run.h"
#include "database/sqlite_db.h"

namespace {

using namespace ProgramRunSupport;

// Keys typed into the program's window through Qt's VNC platform: the one
// way to press a key in another process without a display server.
class VncKeyboard {
public:
    // Connects to the program's screen (retrying while it starts) and goes
    // through the protocol's greeting, without a password.
    bool open(quint16 port)
    {
        const bool connected = waitFor([&] {
            socket_.connectToHost(QHostAddress::LocalHost, port);
            if (socket_.waitForConnected(1000))
                return true;
            socket_.abort();
            return false;
        });
        if (!connected)
            return false;
        QByteArray version;
        if (!read(12, version) || !version.startsWith("RFB "))
            return false;
        socket_.write(version);
        const int minor = version.mid(8, 3).toInt();
        QByteArray answer;
        if (minor >= 7) {
            QByteArray types;
            if (!read(1, answer) || answer[0] == 0 || !read(answer[0], types) || !types.contains('\x01'))
                return false;
            socket_.write("\x01", 1);
            if (minor >= 8 && (!read(4, answer) || answer != QByteArray(4, '\0')))
                return false;
        } else if (!read(4, answer) || answer != QByteArray("\0\0\0\x01", 4)) {
            return false;
        }
        socket_.write("\x01", 1); // share the screen
        QByteArray init;
        QByteArray name;
        return read(24, init) && read(qFromBigEndian<quint32>(init.constData() + 20), name);
    }

    void press(quint32 keysym)
    {
        for (const char down : { '\x01', '\x00' }) {
            QByteArray message(8, '\0');
            message[0] = 4; // key event
            message[1] = down;
            qToBigEndian(keysym, message.data() + 4);
            socket_.write(message);
        }
        socket_.waitForBytesWritten(1000);
    }

private:
    bool read(qint64 count, QByteArray& out)
    {
        out.clear();
        while (out.size() < count) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(5000))
                return false;
            out += socket_.read(count - out.size());
        }
        return true;
    }

    QTcpSocket socket_;
};

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

constexpr quint32 keyReturn = 0xff0d;

// A logout or a shutdown sends SIGTERM, a closed terminal SIGHUP, Ctrl+C
// SIGINT: each ends the program as its own quit does, so the next start
// finds every change in the database file, no journal beside it and the
// data folder free.
TEST(ExitSignals, EndOfSessionSignalsCloseTheDataAndGiveTheFolderBack)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir home;
        const QString folder = dataFolder(home.path());
        const quint16 port = freePort();
        ProgramRun run(home.path(), {}, QStringLiteral("vnc:port=%1").arg(port));
        ASSERT_TRUE(run.process.waitForStarted(10000));
        VncKeyboard keys;
        ASSERT_TRUE(keys.open(port)) << "no VNC screen on port " << port;

        // Enter leaves the boot screen once its lines are shown, then picks
        // the first-run menu's first item: a new base with its sample data.
        ASSERT_TRUE(waitFor(
            [&] {
                if (QFileInfo(folder + "/tavlo.db-wal").size() > 0)
                    return true;
                keys.press(keyReturn);
                QThread::msleep(300);
                return false;
            },
            30000))
            << "the program never created its base";
        ASSERT_TRUE(QFile::exists(folder + "/tavlo.lock"));

        ::kill(pid_t(run.process.processId()), signal);
        ASSERT_TRUE(run.process.waitForFinished(15000)) << "the program kept running";
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(folder + "/tavlo.db-wal"));
        EXPECT_FALSE(QFile::exists(folder + "/tavlo.lock"));

        SqliteDb db(folder + "/tavlo.db", SqliteDb::Mode::ReadOnly);
        EXPECT_GT(db.scalar("SELECT COUNT(*) FROM categories").toInt(), 0);
    }
}

} // namespace
