#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString supportOverride;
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
    return QDir::tempPath();
}

void AppPaths::setSupportDirOverride(const QString& path)
{
    supportOverride = path;
}
