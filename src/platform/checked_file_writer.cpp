#include "platform/checked_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>

#include "platform/errors.h"

namespace {

// The size of Qt's write buffer: larger pieces go to the system as they
// come, so a full disk met part-way stops the file at the piece it hits, and
// a simulated one can do the same.
constexpr qsizetype kPiece = 16 * 1024;

constexpr int kNoFault = -1;
std::atomic<int> simulatedFault { kNoFault };

} // namespace

CheckedFileWriter::CheckedFileWriter(const QString& path)
    : path_(path)
    , file_(std::make_unique<QSaveFile>(path))
{
    if (const int fault = simulatedFault.load(); fault != kNoFault)
        simulatedFault_ = fault;
    if (!file_->open(QIODevice::WriteOnly))
        failFromFile(false);
}

// An uncommitted QSaveFile removes its temporary file when destroyed.
CheckedFileWriter::~CheckedFileWriter() = default;

QString CheckedFileWriter::diskFullMessage()
{
    return QStringLiteral("Le disque est plein : le fichier n'a pas été enregistré.");
}

void CheckedFileWriter::simulateFullDiskForTests(std::optional<int> failingWrite)
{
    simulatedFault.store(failingWrite ? std::max(0, *failingWrite) : kNoFault);
}

void CheckedFileWriter::write(QByteArrayView data)
{
    if (!file_)
        fail(false, QStringLiteral("fichier déjà fermé"));
    for (qsizetype at = 0; at < data.size(); at += kPiece) {
        const QByteArrayView piece = data.sliced(at, std::min(kPiece, data.size() - at));
        if (simulatedFault_ && ++writes_ == *simulatedFault_)
            fail(true, QString());
        // A disk that fills up takes part of a write without an error; the
        // rest, written again, meets the error.
        for (qsizetype done = 0; done < piece.size();) {
            const qint64 written = file_->write(piece.data() + done, piece.size() - done);
            if (written <= 0)
                failFromFile(true);
            done += written;
        }
    }
}

void CheckedFileWriter::commit()
{
    if (!file_)
        fail(false, QStringLiteral("fichier déjà fermé"));
    if (simulatedFault_ == 0)
        fail(true, QString());
    // commit() flushes too but does not report a failed flush: do it first.
    if (!file_->flush() || file_->error() != QFileDevice::NoError)
        failFromFile(true);
    if (!file_->commit())
        failFromFile(true);
    file_.reset();
}

void CheckedFileWriter::writeFile(const QString& path, QByteArrayView content)
{
    CheckedFileWriter out(path);
    out.write(content);
    out.commit();
}

void CheckedFileWriter::failFromFile(bool writing)
{
    // Qt reports "no space left" as a resource error on writes (on opening,
    // that error means too many open files); where the system says less,
    // the free space of the volume tells.
    const QStorageInfo volume(QFileInfo(path_).absolutePath());
    const bool full = (writing && file_->error() == QFileDevice::ResourceError)
        || (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < kPiece);
    fail(full, file_->errorString());
}

void CheckedFileWriter::fail(bool diskFull, const QString& reason)
{
    file_.reset(); // the temporary file goes; the target was never touched
    if (diskFull)
        throw UserError(diskFullMessage());
    throw UserError(
        QStringLiteral("Impossible d'écrire le fichier %1 (%2).").arg(QDir::toNativeSeparators(path_), reason));
}
