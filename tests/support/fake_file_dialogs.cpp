#include "fake_file_dialogs.h"

namespace {
std::optional<QString> next(std::deque<std::optional<QString>>& queue)
{
    if (queue.empty())
        return std::nullopt;
    std::optional<QString> answer = queue.front();
    queue.pop_front();
    return answer;
}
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
    calls << QStringLiteral("pickImagePath");
    return next(imagePaths);
}

std::optional<QString> FakeFileDialogs::pickImagePathWithToolkit()
{
    calls << QStringLiteral("pickImagePathWithToolkit");
    return next(toolkitImagePaths);
}

std::optional<QString> FakeFileDialogs::pickSavePath(const QString& initialDir,
    const QString& suggestedName)
{
    calls << QStringLiteral("pickSavePath");
    saveRequests << qMakePair(initialDir, suggestedName);
    return next(savePaths);
}

std::optional<QString> FakeFileDialogs::pickFolder()
{
    calls << QStringLiteral("pickFolder");
    return next(folders);
}

std::optional<QString> FakeFileDialogs::pickBackupFile()
{
    calls << QStringLiteral("pickBackupFile");
    return next(backupFiles);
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
