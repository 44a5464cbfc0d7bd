#include "services/company_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/database_helper.h"
#include "models/errors.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"

namespace {
const QString logoPrefix = QStringLiteral("company_logo");
}

CompanyService& CompanyService::instance()
{
    static CompanyService service;
    return service;
}

CompanyProfile CompanyService::getProfile()
{
    return DatabaseHelper::instance().getCompanyProfile();
}

void CompanyService::saveProfile(const CompanyProfile& profile)
{
    DatabaseHelper::instance().saveCompanyProfile(profile);
}

QString CompanyService::logoDirectory()
{
    const QString dir = QDir(AppPaths::supportDir()).filePath(QStringLiteral("tavlo/assets"));
    QDir().mkpath(dir);
    return dir;
}

const QStringList& CompanyService::logoExtensions()
{
    static const QStringList extensions {
        QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
        QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".webp"),
    };
    return extensions;
}

std::optional<QString> CompanyService::pickImagePath()
{
    auto& dialogs = NativeFileDialogs::instance();
    std::optional<QString> path = dialogs.pickImagePath();
    if (!path || path->isEmpty())
        path = dialogs.pickImagePathWithToolkit();
    return path;
}

void CompanyService::restoreFullscreenFocus()
{
    try {
        NativeFileDialogs::instance().restoreWindow();
    } catch (...) {
        // The window stays as it is; the logo step goes on.
    }
}

std::optional<CompanyProfile> CompanyService::pickAndSetLogo()
{
    std::optional<QString> path;
    try {
        path = pickImagePath();
    } catch (...) {
        restoreFullscreenFocus();
        throw;
    }
    restoreFullscreenFocus();
    if (!path || path->isEmpty())
        return std::nullopt;
    return setLogoFromFile(*path);
}

CompanyProfile CompanyService::setLogoFromFile(const QString& path)
{
    const QFileInfo picked(path);
    const QString suffix = picked.suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
    if (!logoExtensions().contains(extension))
        throw UserError(QStringLiteral("Format non supporté. Utilisez PNG, JPG ou BMP."));
    if (!picked.isFile())
        throw UserError(QStringLiteral("Fichier logo introuvable."));

    const QDir dir(logoDirectory());
    qint64 stamp = Clock::currentDateTime().toMSecsSinceEpoch();
    QString destination = dir.filePath(logoPrefix + QLatin1Char('_') + QString::number(stamp) + extension);
    while (QFileInfo::exists(destination)) // two picks within one millisecond
        destination = dir.filePath(logoPrefix + QLatin1Char('_') + QString::number(++stamp) + extension);

    // Copy under a temporary name first, so that a half-written file never
    // carries a logo name.
    const QString partial = destination + QStringLiteral(".part");
    QFile::remove(partial);
    QFile source(path);
    if (!source.copy(partial)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("Impossible de copier le logo: %1").arg(source.errorString()));
    }
    if (!QFile::rename(partial, destination)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("Impossible de copier le logo vers %1").arg(destination));
    }

    const CompanyProfile updated = getProfile().copyWith(Clock::currentDateTime(), destination);
    try {
        saveProfile(updated);
    } catch (...) {
        QFile::remove(destination);
        throw;
    }

    // Only now that the profile names the new copy do the earlier ones go.
    const QString keep = QFileInfo(destination).absoluteFilePath();
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(logoPrefix))
            continue;
        if (entry.absoluteFilePath() == keep)
            continue;
        QFile::remove(entry.absoluteFilePath()); // errors ignored
    }
    return updated;
}

CompanyProfile CompanyService::removeLogo()
{
    const CompanyProfile current = getProfile();
    if (current.logoPath && !current.logoPath->isEmpty() && QFileInfo::exists(*current.logoPath)) {
        if (!QFile::remove(*current.logoPath))
            throw UserError(QStringLiteral("Impossible de supprimer le logo %1").arg(*current.logoPath));
    }
    const CompanyProfile updated = current.copyWith(Clock::currentDateTime(), std::nullopt, true);
    saveProfile(updated);
    return updated;
}
