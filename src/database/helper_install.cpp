#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

#include "database/backup_check.h"
#include "database/helper_internal.h"
#include "database/product_catalogue.h"
#include "database/sqlite_db.h"
#include "platform/file_identity.h"

using namespace HelperInternal;

namespace {

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

void removeWithSideFiles(const QString& path)
{
    for (const QString& s : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") })
        removeIfExists(path + s);
}

const QString kStagedSuffix = QStringLiteral(".restore");
const QString kPreviousSuffix = QStringLiteral(".previous");

std::function<void(const QString&)>& installStepHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void installStep(const QString& step)
{
    if (installStepHook())
        installStepHook()(step);
}

}

bool DatabaseHelper::isValidDatabaseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    if (file.read(16) != header)
        return false;
    file.close();
    try {
        // immutable: no lock, no side file, nothing written beside the file.
        const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        SqliteDb db(uri, SqliteDb::Mode::ReadOnly);
        const auto rows = db.query(QStringLiteral("PRAGMA quick_check"));
        return rows.size() == 1 && rows.first().entries().front().second.toString() == QStringLiteral("ok");
    } catch (const DatabaseError&) {
        return false;
    }
}

void DatabaseHelper::installFromBackupFile(const QString& path)
{
    installStagedFile(stageBackupFile(path));
}

namespace {

const QString kLiveFileMessage = QStringLiteral("Ce fichier est la base en service : choisissez une sauvegarde.");

// How long reading a candidate waits for a program that is writing it.
constexpr int kCandidateWaitMs = 10000;

QString sqliteUri(const QString& path, const QString& options)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QLatin1Char('?')
        + options;
}

// Copies the database at uri into target (created) with the online backup
// API: one read transaction's view of it.
void backupFrom(const QString& uri, const QString& target)
{
    SqliteDb from(uri, SqliteDb::Mode::ReadOnly);
    from.setBusyTimeout(kCandidateWaitMs);
    SqliteDb to(target);
    to.setBusyTimeout(kCandidateWaitMs);
    // A fresh file of ours, thrown away if anything stops: no rollback
    // journal (the copy is still flushed to disk once, at its commit).
    to.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    from.backupInto(to);
}

// Copies the candidate and its journal files as they lie, then lets SQLite
// fold the journal into the copy (replaying a write-ahead log, rolling back
// an unfinished transaction), in our own folder.
void copyFilesThenFold(const QString& source, const QString& target)
{
    for (const QString& s : { QString(), QStringLiteral("-wal"), QStringLiteral("-journal") }) {
        if (!QFileInfo::exists(source + s))
            continue;
        QFile file(source + s);
        if (!file.copy(target + s))
            throw UserError(QStringLiteral("Copie de la sauvegarde impossible : %1").arg(file.errorString()));
    }
    SqliteDb copy(target);
    copy.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    copy.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

struct FileState {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { true, info.size(), info.lastModified() };
}

// Takes a consistent copy of the chosen file into target without writing
// beside the chosen file when that can be avoided: SQLite's read-only
// connections make a -wal and a -shm beside a file in WAL mode and leave
// them there.
void takeCandidate(const QString& source, const QString& target)
{
    QByteArray header;
    {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            header = file.read(100);
    }
    // Bytes 18 and 19 hold 2 in a file in WAL mode.
    const bool walMode = header.size() == 100 && header.at(18) == 2;
    const bool hasWal = QFileInfo::exists(source + QStringLiteral("-wal"));
    const bool hasShm = QFileInfo::exists(source + QStringLiteral("-shm"));
    // A log without its index: no program has the file open (one that has
    // keeps the -shm), so the files as they lie are one state.
    if (walMode && hasWal && !hasShm) {
        copyFilesThenFold(source, target);
        return;
    }
    try {
        if (walMode && !hasWal) {
            // Nothing is pending in a log: the file alone is the database,
            // read without locks or side files. A program that opens it
            // meanwhile makes a -wal or changes the file: then it is read
            // again as below.
            const FileState before = fileState(source);
            backupFrom(sqliteUri(source, QStringLiteral("immutable=1")), target);
            if (!QFileInfo::exists(source + QStringLiteral("-wal")) && fileState(source) == before)
                return;
            removeWithSideFiles(target);
        }
        backupFrom(sqliteUri(source, QStringLiteral("mode=ro")), target);
    } catch (const DatabaseError& e) {
        const int code = e.code() & 0xFF;
        if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY)
            throw;
        // A folder where no -shm can be made, or an unfinished transaction
        // that only a writer can roll back: work on a copy of the files.
        removeWithSideFiles(target);
        copyFilesThenFold(source, target);
    }
}

// The catalogue's search index is drawn from the products. One that does not
// match them (emptied, or damaged) is drawn again, never installed broken;
// one that still fails after that is a damaged file (SQLITE_CORRUPT).
void redrawSearchIndexIfBroken(Connection& db)
{
    if (!ProductCatalogue::hasSearchIndex(db))
        return;
    const QString check
        = QStringLiteral("INSERT INTO product_search(product_search, rank) VALUES('integrity-check', 1)");
    try {
        db.exec(check);
        return;
    } catch (const DatabaseError& e) {
        if ((e.code() & 0xFF) != SQLITE_CORRUPT)
            throw;
    }
    db.exec(QStringLiteral("INSERT INTO product_search(product_search) VALUES('rebuild')"));
    db.exec(check);
}

}

QString DatabaseHelper::stageBackupFile(const QString& path) const
{
    if (const auto problem = BackupCheck::fileProblem(path))
        throw UserError(*problem);
    const QString dbPath = getDatabasePath();
    // The live base under another name (a link, another spelling of the
    // path) would be read without its write-ahead log: its last entries
    // would be lost. On the server, the local file is not in service: it
    // may be sent there.
    if (!usesServer() && FileIdentity::sameFile(path, dbPath))
        throw UserError(kLiveFileMessage);

    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    // The copy is what gets checked and installed: the chosen file may
    // change while we work, the copy does not.
    const QString staged = dbPath + kStagedSuffix;
    removeWithSideFiles(staged);
    try {
        takeCandidate(path, staged);
    } catch (const DatabaseError& e) {
        removeWithSideFiles(staged);
        switch (e.code() & 0xFF) {
        case SQLITE_NOTADB:
            throw UserError(BackupCheck::invalidMessage);
        case SQLITE_CORRUPT:
            throw UserError(BackupCheck::damagedMessage);
        default:
            throw UserError(QStringLiteral("Copie de la sauvegarde impossible : %1").arg(e.message()));
        }
    } catch (...) {
        removeWithSideFiles(staged);
        throw;
    }
    if (const auto problem = BackupCheck::problem(staged)) {
        removeWithSideFiles(staged);
        throw UserError(*problem);
    }
    // Bring it to the current schema now, so that a file whose upgrade fails
    // is refused before the database is touched.
    try {
        auto db = openWithSchema(staged, 0);
        // An index only speeds reads, and what an older version had is not
        // known for sure: one the file lacks is made again rather than the
        // file refused (the tables are there: BackupCheck saw to it).
        createUsersTable(*db);
        createCoreTables(*db);
        redrawSearchIndexIfBroken(*db);
        db->scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const DatabaseError& e) {
        removeWithSideFiles(staged);
        if ((e.code() & 0xFF) == SQLITE_CORRUPT)
            throw UserError(BackupCheck::damagedMessage);
        throw UserError(BackupCheck::notTavloMessage + QStringLiteral("\n(mise à niveau impossible : ") + e.message()
            + QLatin1Char(')'));
    }
    return staged;
}

namespace {

const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");

QString stamp()
{
    return Clock::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// A name beside base + suffix that no file has yet.
QString freeName(const QString& base, const QString& suffix = QString())
{
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + suffix;
    return name;
}

// A write-ahead log whose database is not known holds committed data all
// the same: it is kept under a name of its own, never deleted, and never
// left where SQLite would replay it into another file.
void keepStrayLog(const QString& wal)
{
    if (QFileInfo::exists(wal))
        QFile::rename(wal, freeName(wal + QStringLiteral(".stray-") + stamp()));
}

// Puts the base set aside as "<db>.previous" back under the database's name,
// with its -wal and -shm. The install moves the base first, then its side
// files: a side file still under the database's name, with none of its
// kind beside the previous base, is the previous base's own and stays. The
// side files come back before the base, so that an interruption here is
// repaired the same way at the next start. Returns the paths that could not
// be put back.
QStringList putPreviousBack(const QString& dbPath)
{
    const QString previous = dbPath + kPreviousSuffix;
    // An empty file under the database's name was made by a program that
    // opened the database while it was aside: it and its side files are
    // not the previous base's.
    const bool foreignEmptyFile = QFileInfo::exists(dbPath);
    QStringList problems;
    for (const QString& s : { kWal, kShm }) {
        const bool aside = QFileInfo::exists(previous + s);
        if (!aside && !foreignEmptyFile)
            continue;
        if (s == kWal)
            keepStrayLog(dbPath + s);
        else
            removeIfExists(dbPath + s);
        if (aside && !QFile::rename(previous + s, dbPath + s))
            problems << QDir::toNativeSeparators(previous + s);
    }
    removeIfExists(dbPath);
    if (!QFile::rename(previous, dbPath))
        problems << QDir::toNativeSeparators(previous);
    return problems;
}

}

void DatabaseHelper::installStagedFile(const QString& staged)
{
    if (!QFileInfo::exists(staged))
        throw UserError(BackupCheck::missingMessage);
    const QString dbPath = getDatabasePath();
    const QString previous = dbPath + kPreviousSuffix;
    closeDatabase();
    installing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done { installing_ };
    installStep(QStringLiteral("closed"));

    // A leftover of an interrupted restore is the user's data: keep it.
    recoverInterruptedRestore(dbPath, false);

    bool installed = false;
    auto putBack = [&]() -> QString {
        closeDatabase();
        if (!QFileInfo::exists(previous))
            return {};
        // What lies under the database's name is the new file, with its
        // own side files.
        if (installed)
            for (const QString& s : { QString(), kWal, kShm, QStringLiteral("-journal") })
                removeIfExists(dbPath + s);
        const QStringList problems = putPreviousBack(dbPath);
        if (problems.isEmpty())
            return {};
        return QStringLiteral("La base précédente n'a pas pu être remise en place. Elle est conservée sous : %1")
            .arg(problems.join(QStringLiteral(", ")));
    };
    const QString cannotReplace
        = QStringLiteral("Impossible de remplacer la base de données : %1").arg(QDir::toNativeSeparators(dbPath));
    try {
        // The current base goes aside with its -wal and -shm as one unit:
        // the base first, then its side files (see putPreviousBack). The
        // -shm is moved rather than deleted: another program holding the
        // base open still reads it.
        if (QFileInfo::exists(dbPath)) {
            if (!QFile::rename(dbPath, previous))
                throw UserError(cannotReplace);
            installStep(QStringLiteral("base-aside"));
            for (const QString& s : { kWal, kShm })
                if (QFileInfo::exists(dbPath + s) && !QFile::rename(dbPath + s, previous + s))
                    throw UserError(cannotReplace);
        } else {
            // Side files without a base would be replayed into the new one.
            keepStrayLog(dbPath + kWal);
            removeIfExists(dbPath + kShm);
        }
        installStep(QStringLiteral("aside"));
        if (!QFile::rename(staged, dbPath))
            throw UserError(
                QStringLiteral("Impossible d'installer la sauvegarde : %1").arg(QDir::toNativeSeparators(dbPath)));
        installed = true;
        installStep(QStringLiteral("installed"));
        database();
        installStep(QStringLiteral("opened"));
    } catch (...) {
        removeWithSideFiles(staged);
        const QString back = putBack();
        if (!back.isEmpty())
            throw UserError(back);
        throw;
    }
    // Side files first: interrupted here, the previous base is still whole.
    for (const QString& s : { kWal, kShm, QString() })
        removeIfExists(previous + s);
    installStep(QStringLiteral("done"));
}

void DatabaseHelper::recoverInterruptedRestore(const QString& dbPath)
{
    recoverInterruptedRestore(dbPath, true);
}

void DatabaseHelper::recoverInterruptedRestore(const QString& dbPath, bool dropStaged)
{
    const QString previous = dbPath + kPreviousSuffix;
    if (QFileInfo::exists(previous)) {
        const QFileInfo live(dbPath);
        if (!live.exists() || live.size() == 0) {
            // The restore stopped before the new file took the name: the
            // previous base is the database.
            putPreviousBack(dbPath);
        } else {
            // The new file was in place: keep the old one, with its log,
            // under a name of its own rather than losing it to the next
            // restore. Its log goes first, as in putPreviousBack.
            const QString kept = freeName(previous + QLatin1Char('-') + stamp());
            if (QFileInfo::exists(previous + kWal))
                QFile::rename(previous + kWal, kept + kWal);
            removeIfExists(previous + kShm);
            QFile::rename(previous, kept);
        }
    } else {
        // Never left by a restore of ours, but a log is never deleted.
        keepStrayLog(previous + kWal);
        removeIfExists(previous + kShm);
    }
    if (dropStaged)
        removeWithSideFiles(dbPath + kStagedSuffix);
}

void DatabaseHelper::setInstallStepHook(std::function<void(const QString&)> hook)
{
    installStepHook() = std::move(hook);
}
