/*
 * Runs a throw-away PostgreSQL cluster for the test process and hands out connection texts to it.
 * The first call that needs a connection builds the single Cluster: initdb, server start, watcher
 * shell, then the tavlo role and database. Later calls reuse it, and onServer() alone starts
 * nothing.
 */
#include "support/pg_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include "database/pg_db.h"

namespace {

QString binDir()
{
    // Newest version first. initdb is what is looked for, so a folder with only client programs is
    // passed over.
    for (const char* v : { "17", "16", "15", "14", "13" }) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(QLatin1String(v));
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    return QString();
}

class Cluster {
public:
    Cluster()
    {
        const QString bin = binDir();
        if (bin.isEmpty())
            throw std::runtime_error("PostgreSQL server programs not found (package postgresql)");
        const bool root = geteuid() == 0;
        // The process id keeps test programs running side by side apart. A folder left by an
        // earlier process with the same id is removed first, since initdb refuses a data folder
        // that is not empty.
        folder_ = QDir::tempPath() + QStringLiteral("/tavlo-pg-") + QString::number(QCoreApplication::applicationPid());
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        // PostgreSQL refuses to run as root, so the postgres user must own the folder before
        // initdb creates the data in it.
        if (root)
            run({ QStringLiteral("chown"), QStringLiteral("postgres"), folder_ });
        const QString data = folder_ + QStringLiteral("/data");
        asServer({ bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-A"),
            QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
            QStringLiteral("-U"), QStringLiteral("postgres") });
        // Throw-away data need not reach the disk at each commit; a shop's
        // server does (its defaults), which a benchmark may ask for.
        const QString durability = qEnvironmentVariable("TAVLO_TEST_PG_DURABLE") == QLatin1String("1")
            ? QString()
            : QStringLiteral("-c fsync=off -c synchronous_commit=off -c full_page_writes=off ");
        // -w returns once the server accepts connections, which the PgDb below relies on. The
        // durability text ends with a space because the next -c follows %2 directly.
        asServer({ bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-o"),
            QStringLiteral("-k %1 -c listen_addresses='' %2-c max_connections=60").arg(folder_, durability),
            QStringLiteral("-l"), folder_ + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("start") });
        // One shell text serves both the destructor and the watcher. Immediate mode skips the
        // shutdown checkpoint, as the data is deleted anyway, and the ";" lets rm run even when
        // the server is already stopped.
        stop_ = QStringLiteral("%1 %2/pg_ctl -D %3 -m immediate stop >/dev/null 2>&1; rm -rf %4")
                    .arg(root ? QStringLiteral("runuser -u postgres --") : QString(), bin, data, folder_);
        // Stops the cluster when this process is gone, however it ended.
        QProcess::startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(stop_) });
        PgDb admin(superuser());
        admin.exec(QStringLiteral("CREATE ROLE tavlo LOGIN"));
        admin.exec(QStringLiteral("CREATE DATABASE tavlo OWNER tavlo"));
    }
    ~Cluster() { std::system(stop_.toUtf8().constData()); }

    QString superuser() const { return QStringLiteral("host=%1 dbname=postgres user=postgres").arg(folder_); }
    QString tavlo() const { return QStringLiteral("host=%1 dbname=tavlo user=tavlo").arg(folder_); }
    const QString& folder() const { return folder_; }

private:
    static void run(const QStringList& command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        // A program that cannot start, takes over two minutes, crashes or exits non-zero ends
        // here. Merged channels put its stderr in the message.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                         .arg(command.join(' '), QString::fromLocal8Bit(p.readAll()))
                                         .toStdString());
    }
    static void asServer(QStringList command)
    {
        if (geteuid() == 0)
            command = QStringList {
                QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")
            } + command;
        run(command);
    }

    QString folder_;
    QString stop_;
};

Cluster& cluster()
{
    // Built on first use and destroyed at normal exit. If the constructor throws, the next call
    // tries again.
    static Cluster instance;
    return instance;
}

} // namespace

namespace TestStore {

bool onServer()
{
    static const bool server = qEnvironmentVariable("TAVLO_TEST_STORE") == QLatin1String("postgres");
    return server;
}

QString serverConnection()
{
    return cluster().tavlo();
}

QString superuserConnection()
{
    return cluster().superuser();
}

QString socketFolder()
{
    return cluster().folder();
}

QString freshServerDatabase()
{
    PgDb db(cluster().tavlo());
    // CASCADE takes the tables and whatever depends on them. A session still holding locks on the
    // old tables makes this wait, so a test must end its transactions first.
    db.exec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"));
    return cluster().tavlo();
}

} // namespace TestStore
