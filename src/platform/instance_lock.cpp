#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <algorithm>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// A lock file is a few short lines; anything longer is not one.
constexpr qint64 kMaxLockFileSize = 4096;
constexpr qsizetype kMaxHostNameLength = 255;

// Who wrote a lock file, as QLockFile writes it.
struct Holder {
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray hostId;
    QByteArray bootId;
};

QByteArray readContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxLockFileSize + 1);
}

// The writer of a lock file; nothing for a file that is not a readable lock
// (empty, cut short, garbled).
std::optional<Holder> parseHolder(const QByteArray& content)
{
    if (content.isEmpty() || content.size() > kMaxLockFileSize)
        return std::nullopt;
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    Holder holder;
    bool ok = false;
    holder.pid = lines.value(0).toLongLong(&ok);
    if (!ok || holder.pid <= 0)
        return std::nullopt;
    holder.program = QString::fromUtf8(lines.value(1));
    holder.host = QString::fromUtf8(lines.value(2));
    holder.hostId = lines.value(3);
    holder.bootId = lines.value(4);
    // A name that is not text was not written by a program.
    const bool textual = std::none_of(holder.host.cbegin(), holder.host.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::ReplacementCharacter;
    }) && holder.host.size() <= kMaxHostNameLength;
    if (!textual)
        return std::nullopt;
    return holder;
}

bool sameComputerName(const QString& host)
{
    // Computer names are not case-sensitive. On Windows QLockFile writes the
    // NetBIOS name, which is also COMPUTERNAME.
    if (host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)
        return true;
#ifdef Q_OS_WIN
    const QString netbios = qEnvironmentVariable("COMPUTERNAME");
    if (!netbios.isEmpty() && host.compare(netbios, Qt::CaseInsensitive) == 0)
        return true;
#endif
    return false;
}

// Only a lock whose name and machine id both say "this computer" is judged
// here; in any doubt (a renamed computer, two computers with one name or a
// cloned system) the user is asked, who knows.
bool writtenOnThisComputer(const Holder& holder)
{
    if (!holder.host.isEmpty() && !sameComputerName(holder.host))
        return false;
    if (!holder.hostId.isEmpty()) {
        const QByteArray ours = QSysInfo::machineUniqueId();
        if (!ours.isEmpty() && ours != holder.hostId)
            return false;
    }
    return true;
}

#ifdef Q_OS_WIN
bool processRuns(qint64 pid, const QString& program)
{
    if (pid > qint64((std::numeric_limits<DWORD>::max)())) // windows.h may define max
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // it exists, under another account
    DWORD code = 0;
    bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (runs && !program.isEmpty() && QueryFullProcessImageNameW(process, 0, image, &size)) {
        // The id was given to another program since.
        runs = QFileInfo(QString::fromWCharArray(image, int(size))).fileName().compare(program, Qt::CaseInsensitive)
            == 0;
    }
    CloseHandle(process);
    return runs;
}
#else
bool processRuns(qint64 pid, const QString& program)
{
    if (pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
#ifdef Q_OS_LINUX
    // The id may have been given to another program since: compare the
    // program's file name, as QLockFile wrote it. A process of another
    // account cannot be looked at; it counts as running.
    char target[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length > 0 && !program.isEmpty()) {
        QByteArray path(target, length);
        // A program replaced by an update while it runs.
        if (path.endsWith(" (deleted)"))
            path.chop(10);
        return QFileInfo(QFile::decodeName(path)).fileName() == program;
    }
#else
    Q_UNUSED(program);
#endif
    return true;
}
#endif

// A lock written on this computer whose program still runs in this boot.
bool runsHere(const Holder& holder)
{
    if (!holder.bootId.isEmpty()) {
        const QByteArray boot = QSysInfo::bootUniqueId();
        if (!boot.isEmpty() && boot != holder.bootId)
            return false;
    }
    return processRuns(holder.pid, holder.program);
}

bool isWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

InstanceLock::InstanceLock(const QString& dataFolder)
    : folder_(QDir(dataFolder).absolutePath())
    , path_(QDir(dataFolder).filePath(QStringLiteral("tavlo.lock")))
    , lock_(std::make_unique<QLockFile>(path_))
{
    // A lock is never stale by age: the program holds it for days.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Attempt InstanceLock::tryLock()
{
    otherComputerLock_.clear();
    if (!QDir().mkpath(folder_) || !QFileInfo(folder_).isDir())
        return { Outcome::NotWritable, {} };
    // A stale lock is removed, then the lock is tried again; another
    // program starting at the same instant may win that race, and is then
    // seen as the holder.
    for (int round = 0; round < 3; ++round) {
        if (lock_->tryLock(0))
            return { Outcome::Taken, {} };
        if (lock_->error() != QLockFile::LockFailedError)
            return { Outcome::NotWritable, {} };
        const QByteArray content = readContent(path_);
        const std::optional<Holder> holder = parseHolder(content);
        if (holder && !writtenOnThisComputer(*holder)) {
            // No use asking when the lock could not be replaced anyway.
            if (!isWritableFolder(folder_))
                return { Outcome::NotWritable, {} };
            otherComputerLock_ = content;
            return { Outcome::HeldElsewhere, holder->host };
        }
        if (holder && runsHere(*holder))
            return { Outcome::HeldHere, {} };
        // Refused while a live program holds the file.
        lock_->removeStaleLockFile();
    }
    return { isWritableFolder(folder_) ? Outcome::HeldHere : Outcome::NotWritable, {} };
}

InstanceLock::Attempt InstanceLock::takeOver()
{
    const QByteArray asked = otherComputerLock_;
    otherComputerLock_.clear();
    if (asked.isEmpty() || readContent(path_) != asked)
        return tryLock();
    if (!lock_->removeStaleLockFile() && readContent(path_) == asked) {
        // Still there: the folder refuses the change, or the other computer
        // still has the file open.
        if (!isWritableFolder(folder_))
            return { Outcome::NotWritable, {} };
        const std::optional<Holder> holder = parseHolder(asked);
        return { Outcome::HeldElsewhere, holder ? holder->host : QString() };
    }
    return tryLock();
}

bool InstanceLock::isLocked() const
{
    return lock_->isLocked();
}

void InstanceLock::unlock()
{
    lock_->unlock();
}

QString InstanceLock::refusalMessage(const Attempt& attempt) const
{
    switch (attempt.outcome) {
    case Outcome::Taken:
        return {};
    case Outcome::HeldHere:
        return alreadyRunningMessage;
    case Outcome::HeldElsewhere:
        return QStringLiteral("TAVLO est ouvert sur le poste « %1 ».\nFermez-le sur ce poste-là, puis relancez TAVLO.")
            .arg(attempt.host);
    case Outcome::NotWritable:
        break;
    }
    return QStringLiteral("Le dossier des données n'est pas accessible en écriture : ")
        + QDir::toNativeSeparators(folder_);
}

QString InstanceLock::otherComputerQuestion(const QString& host)
{
    return QStringLiteral("Les données sont marquées ouvertes sur le poste « %1 ». "
                          "Si TAVLO n'y est plus ouvert, reprendre la main ?")
        .arg(host);
}
