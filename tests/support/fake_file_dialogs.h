#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "platform/native_file_dialogs.h"
#include "platform/removable_drives.h"

// Scripted file dialogs, installed for the fake's lifetime. Each picker
// returns the next answer queued for it (none when its queue is empty) and
// records the call; restoreWindow() only counts.
//
//   FakeFileDialogs dialogs;
//   dialogs.folders.push_back(tmp.path());      // next pickFolder()
//   dialogs.savePaths.push_back(QString());     // next save dialog: cancelled
//   ... run the screen ...
//   EXPECT_EQ(dialogs.calls, QStringList{"pickFolder"});
//   EXPECT_EQ(dialogs.restoreCount, 1);
class FakeFileDialogs : public NativeFileDialogs {
public:
    FakeFileDialogs();
    ~FakeFileDialogs() override;

    std::deque<std::optional<QString>> imagePaths;
    std::deque<std::optional<QString>> toolkitImagePaths;
    std::deque<std::optional<QString>> savePaths;
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<QString>> backupFiles;
    std::deque<std::optional<QString>> csvFiles;

    // When set, the next picker call throws UserError with this message
    // (and clears it): a dialog that failed instead of answering.
    std::optional<QString> errorOnNextPick;

    // "pickImagePath", "pickImagePathWithToolkit", "pickSavePath",
    // "pickFolder", "pickBackupFile", "pickCsvFile", in call order.
    QStringList calls;
    // The (initial folder, suggested name) of each save dialog.
    QList<QPair<QString, QString>> saveRequests;
    int restoreCount = 0;

    std::optional<QString> pickImagePath() override;
    std::optional<QString> pickImagePathWithToolkit() override;
    std::optional<QString> pickSavePath(const QString& initialDir, const QString& suggestedName) override;
    std::optional<QString> pickFolder() override;
    std::optional<QString> pickBackupFile() override;
    bool canPickCsvFile() const override { return true; }
    std::optional<QString> pickCsvFile() override;
    void restoreWindow() override { ++restoreCount; }

private:
    std::optional<QString> answer(const char* call, std::deque<std::optional<QString>>& queue);

    NativeFileDialogs* previous_;
};

// A fixed list of removable drives, installed for the fake's lifetime.
class FakeRemovableDrives : public RemovableDrives {
public:
    explicit FakeRemovableDrives(QStringList drives = {});
    ~FakeRemovableDrives() override;

    QStringList drives;
    int listCount = 0;
    QStringList list() override
    {
        ++listCount;
        return drives;
    }

private:
    RemovableDrives* previous_;
};
