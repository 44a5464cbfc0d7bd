#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString supportOverride;
QString tempOverride;
}

QString AppPaths::supportDir()
{
    QString dir = supportOverride.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : supportOverride;
    QDir().mkpath(dir);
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
