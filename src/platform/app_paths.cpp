#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString supportOverride;
QString tempOverride;
}

QString AppPaths::supportDir()
{
    QString dir = supportOverride.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                            : supportOverride;
    // Asked for on every use of the database: the folder is made once, not
    // looked up on the disk each time (a folder removed meanwhile is made
    // again at the next start, or by whoever writes into it).
    thread_local QString made;
    if (dir != made && QDir().mkpath(dir))
        made = dir;
    return dir;
}

QString AppPaths::documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppPaths::tempDir()
{
    if (!tempOverride.isEmpty()) {
        QDir().mkpath(tempOverride);
        return tempOverride;
    }
    return QDir::tempPath();
}

void AppPaths::setSupportDirOverride(const QString& path)
{
    supportOverride = path;
}

void AppPaths::setTempDirOverride(const QString& path)
{
    tempOverride = path;
}
