/*
 * Replaces the native file dialogs and the drive list with scripted versions. Each picker passes
 * its name and its own queue to answer(), which logs the call, throws a planned error or takes the
 * next answer. Both fakes put back the instance they replaced, so nested fakes must be destroyed
 * in reverse order of creation.
 */
#include "fake_file_dialogs.h"

#include "platform/errors.h"

std::optional<QString> FakeFileDialogs::answer(const char* call, std::deque<std::optional<QString>>& queue)
{
    // Logged before the error check, so a call that throws still appears in calls.
    calls << QString::fromLatin1(call);
    if (errorOnNextPick) {
        const QString message = *errorOnNextPick;
        // The error is used once and the queue is left alone, so the following call gets the
        // answer that was waiting.
        errorOnNextPick.reset();
        throw UserError(message);
    }
    if (queue.empty())
        return std::nullopt;
    std::optional<QString> next = queue.front();
    queue.pop_front();
    return next;
}

FakeFileDialogs::FakeFileDialogs()
    : previous_(&NativeFileDialogs::instance())
{
    NativeFileDialogs::setInstance(this);
}

FakeFileDialogs::~FakeFileDialogs()
{
    NativeFileDialogs::setInstance(previous_);
}

std::optional<QString> FakeFileDialogs::pickImagePath()
{
    return answer("pickImagePath", imagePaths);
}

std::optional<QString> FakeFileDialogs::pickImagePathWithToolkit()
{
    return answer("pickImagePathWithToolkit", toolkitImagePaths);
}

std::optional<QString> FakeFileDialogs::pickSavePath(const QString& initialDir, const QString& suggestedName)
{
    saveRequests << qMakePair(initialDir, suggestedName);
    return answer("pickSavePath", savePaths);
}

std::optional<QString> FakeFileDialogs::pickFolder()
{
    return answer("pickFolder", folders);
}

std::optional<QString> FakeFileDialogs::pickBackupFile()
{
    return answer("pickBackupFile", backupFiles);
}

std::optional<QString> FakeFileDialogs::pickCsvFile()
{
    return answer("pickCsvFile", csvFiles);
}

FakeRemovableDrives::FakeRemovableDrives(QStringList list)
    : drives(std::move(list))
    , previous_(&RemovableDrives::instance())
{
    RemovableDrives::setInstance(this);
}

FakeRemovableDrives::~FakeRemovableDrives()
{
    RemovableDrives::setInstance(previous_);
}
