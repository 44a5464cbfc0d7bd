#include "platform/file_identity.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    // No access right is asked for: reading the identity needs none, and a
    // file another program holds open can still be asked. Folders need
    // FILE_FLAG_BACKUP_SEMANTICS to be opened at all.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return FileIdentity(info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow));
#else
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity(quint64(info.st_dev), quint64(info.st_ino));
#endif
}

bool FileIdentity::sameFile(const QString& a, const QString& b)
{
    const auto first = of(a);
    return first && first == of(b);
}
