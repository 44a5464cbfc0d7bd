#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

class QSaveFile;

// Writes one file whole or not at all. The bytes go to a temporary file
// beside the target, which takes the target's name only once every write,
// the final flush and the file's error state were found sound. Any failure
// throws UserError and leaves no partial file and an earlier file of that
// name as it was: on a full disk "Le disque est plein : le fichier n'a pas
// été enregistré.", otherwise "Impossible d'écrire le fichier <path> (<reason>)."
//
//   CheckedFileWriter out(path);   // UserError when it cannot be created
//   out.write(header);
//   out.write(body);
//   out.commit();                  // UserError on any failure
//
// A writer destroyed without commit() discards what it wrote. Needed because
// QSaveFile::commit() alone reports success when only its final flush failed
// (a small file on a full disk).
class CheckedFileWriter {
public:
    explicit CheckedFileWriter(const QString& path);
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    const QString& path() const { return path_; }

    // Appends `data`; after a failure every call throws.
    void write(QByteArrayView data);
    // Gives the file its name; after it the writer takes no more bytes.
    void commit();

    // The whole file in one call.
    static void writeFile(const QString& path, QByteArrayView content);

    static QString diskFullMessage();

    // Tests: the writers opened from now on meet a full disk at their
    // `failingWrite`th write (1 for the first; a write is at most 16 KiB of
    // the bytes given), or with 0 at the flush before the commit, where a
    // small file's buffered bytes reach the disk. std::nullopt ends it.
    static void simulateFullDiskForTests(std::optional<int> failingWrite);

private:
    [[noreturn]] void fail(bool diskFull, const QString& reason);
    void failFromFile(bool writing);

    QString path_;
    std::unique_ptr<QSaveFile> file_;
    std::optional<int> simulatedFault_;
    int writes_ = 0;
};
