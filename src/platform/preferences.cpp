/*
 * Reads and writes text preferences through a QSettings object opened anew for each operation. The
 * place is the user's own TAVLO settings unless fileOverride names an INI file; every operation
 * reaches it through open(), so a change of override applies from the next call.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "platform/errors.h"

namespace {
QString fileOverride;
}

std::unique_ptr<QSettings> Preferences::open()
{
    if (!fileOverride.isEmpty())
        return std::make_unique<QSettings>(fileOverride, QSettings::IniFormat);
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TAVLO"), QStringLiteral("TAVLO"));
}

QString Preferences::value(const QString& key)
{
    // A missing key gives an empty string; contains() tells it from a stored empty one.
    return open()->value(key).toString();
}

bool Preferences::contains(const QString& key)
{
    return open()->contains(key);
}

void Preferences::setValue(const QString& key, const QString& value)
{
    auto settings = open();
    settings->setValue(key, value);
    // QSettings may delay writing, so the status shows a failed write only after sync().
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw UserError(QStringLiteral("Impossible d'enregistrer les préférences (%1).")
                            .arg(QDir::toNativeSeparators(settings->fileName())));
}

void Preferences::remove(const QString& key)
{
    auto settings = open();
    settings->remove(key);
    settings->sync();
}

QString Preferences::filePath()
{
    auto settings = open();
    if (settings->format() == QSettings::NativeFormat) {
#ifdef Q_OS_WIN
        // Native settings are in the registry here, so there is no file to name.
        return QString();
#endif
    }
    return settings->fileName();
}

void Preferences::restrictToOwner()
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The file is opened only when missing, because WriteOnly would empty an existing one.
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        throw UserError(
            QStringLiteral("Impossible de créer le fichier de préférences %1.").arg(QDir::toNativeSeparators(path)));
    file.close();
    // Replaces the whole permission set, so group and others lose access.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw UserError(
            QStringLiteral("Impossible de protéger le fichier de préférences %1.").arg(QDir::toNativeSeparators(path)));
}

void Preferences::setFileOverride(const QString& path)
{
    // An empty path goes back to the user's own settings.
    fileOverride = path;
}
