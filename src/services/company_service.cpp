#include "services/company_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>
#include <array>

#include "database/database_helper.h"
#include "database/lot_stock_schema.h"
#include "models/date_time.h"
#include "platform/errors.h"
#include "platform/app_paths.h"
#include "platform/checked_file_writer.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"

namespace {

const QString logoPrefix = QStringLiteral("company_logo");

QString unreadableImageMessage()
{
    return QStringLiteral("Image illisible : choisissez un fichier PNG ou JPEG valide.");
}

// The CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
quint32 crc32(QByteArrayView data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Every chunk whole with its CRC right, IHDR first, up to IEND. Qt's reader
// skips an ancillary chunk whose CRC is wrong and still gives an image.
bool pngChunksSound(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype at = pngSignature.size();
    for (bool first = true;; first = false) {
        if (bytes.size() - at < 12)
            return false;
        const quint32 length = qFromBigEndian<quint32>(data + at);
        if (length > 0x7FFFFFFFu || qint64(length) > bytes.size() - at - 12)
            return false;
        const QByteArrayView typeAndData(data + at + 4, 4 + qsizetype(length));
        if (crc32(typeAndData) != qFromBigEndian<quint32>(data + at + 8 + length))
            return false;
        const QByteArrayView type = typeAndData.first(4);
        if (first && type != QByteArrayView("IHDR"))
            return false;
        if (type == QByteArrayView("IEND"))
            return true;
        at += 12 + qsizetype(length);
    }
}

// The markers from the start of image to the end of image, each segment
// whole. Qt's reader fills a cut-off JPEG with grey and calls it a success.
bool jpegComplete(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto isRestart = [](uchar m) { return m >= 0xD0 && m <= 0xD7; };
    qsizetype at = 2; // after the start of image, checked by the caller
    while (at < n) {
        if (p[at] != 0xFF)
            return false;
        while (at < n && p[at] == 0xFF) // fill bytes
            ++at;
        if (at >= n)
            return false;
        const uchar marker = p[at++];
        if (marker == 0xD9) // end of image
            return true;
        if (marker == 0x01 || isRestart(marker)) // no length
            continue;
        if (n - at < 2)
            return false;
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
        if (length < 2 || n - at < length)
            return false;
        at += length;
        if (marker == 0xDA) {
            // The coded data of a scan runs to the next marker other than a
            // stuffed 0xFF00 or a restart.
            for (;; ++at) {
                if (at + 1 >= n)
                    return false;
                if (p[at] == 0xFF && p[at + 1] != 0x00 && !isRestart(p[at + 1]))
                    break;
            }
        }
    }
    return false;
}

struct LogoImage {
    QByteArray bytes;
    QString type; // the toolkit's format name: png, jpeg, bmp...
};

// The picked image's bytes, read once: what is checked is what is copied.
// Throws UserError unless it is a whole image within the limits.
LogoImage readLogoImage(const QString& path)
{
    constexpr qint64 maxBytes = LotStockSchema::kMaxLogoBytes;
    constexpr int maxSide = LotStockSchema::kMaxLogoSide;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        throw UserError(unreadableImageMessage());
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        throw UserError(unreadableImageMessage());

    if (bytes.startsWith(pngSignature) && !pngChunksSound(bytes))
        throw UserError(unreadableImageMessage());
    if (bytes.startsWith("\xFF\xD8") && !jpegComplete(bytes))
        throw UserError(unreadableImageMessage());

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false); // the size read must be the size announced
    reader.setAllocationLimit(256); // MiB: an 8000 x 8000 image of 32-bit pixels
    const QSize size = reader.size(); // from the header, before any decoding
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        throw UserError(unreadableImageMessage());
    const QString type = QString::fromLatin1(reader.format());
    const QImage image = reader.read();
    if (image.isNull() || image.size() != size)
        throw UserError(unreadableImageMessage());
    return { bytes, type };
}

// Beside each stored copy, a small file holding the name the user picked.
QString originalNameFile(const QString& logoCopy)
{
    return logoCopy + QStringLiteral(".nom");
}

constexpr qsizetype kMaxOriginalNameBytes = 255;

// A stored logo's name as the copy makes it.
bool isLogoFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^%1_[0-9]+(%2)$")
                                                .arg(logoPrefix,
                                                    CompanyService::logoExtensions()
                                                        .join(QLatin1Char('|'))
                                                        .replace(QLatin1Char('.'), QStringLiteral("\\."))));
    return pattern.match(name).hasMatch();
}

// The extension of the cache file of a stored logo: the picked file's when
// it is one of the accepted ones, else the one of its image type.
QString cacheExtension(const QString& fileName, const QString& type)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (!suffix.isEmpty() && CompanyService::logoExtensions().contains(QLatin1Char('.') + suffix))
        return QLatin1Char('.') + suffix;
    const QString fromType = type == QLatin1String("jpeg") ? QStringLiteral(".jpg") : QLatin1Char('.') + type.toLower();
    return CompanyService::logoExtensions().contains(fromType) ? fromType : QStringLiteral(".png");
}

bool fileHolds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

constexpr Qt::CaseSensitivity pathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

} // namespace

CompanyService& CompanyService::instance()
{
    static CompanyService service;
    return service;
}

CompanyProfile CompanyService::getProfile()
{
    CompanyProfile profile = DatabaseHelper::instance().getCompanyProfile();
    if (const auto logo = DatabaseHelper::instance().getCompanyLogoRow()) {
        if (const auto cache = logoCache(*logo, profile.logoPath.value_or(QString())))
            profile.logoPath = *cache;
    }
    return profile;
}

std::optional<QString> CompanyService::logoCache(const Row& logo, const QString& current)
{
    const QByteArray bytes = logo.value(QStringLiteral("image")).toByteArray();
    if (bytes.isEmpty())
        return std::nullopt;
    // The copy this seat already has is kept while it holds the same image.
    if (const auto own = ownLogoFile(current); own && fileHolds(*own, bytes))
        return *own;
    const auto stamp = DateTimeText::parse(logo.value(QStringLiteral("updated_at")).toString());
    const QString fileName = logo.value(QStringLiteral("file_name")).toString();
    const QString path
        = QDir(logoDirectory())
              .filePath(logoPrefix + QLatin1Char('_') + QString::number(stamp ? stamp->toMSecsSinceEpoch() : 0)
                  + cacheExtension(fileName, logo.value(QStringLiteral("image_type")).toString()));
    if (fileHolds(path, bytes))
        return path;
    try {
        CheckedFileWriter::writeFile(path, bytes);
    } catch (...) {
        return std::nullopt; // the screen then says the logo is missing
    }
    return path;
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
        QStringLiteral(".png"),
        QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"),
        QStringLiteral(".bmp"),
        QStringLiteral(".gif"),
        QStringLiteral(".webp"),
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
    const LogoImage image = readLogoImage(path);

    const QDir dir(logoDirectory());
    qint64 stamp = Clock::currentDateTime().toMSecsSinceEpoch();
    QString destination = dir.filePath(logoPrefix + QLatin1Char('_') + QString::number(stamp) + extension);
    while (QFileInfo::exists(destination)) // two picks within one millisecond
        destination = dir.filePath(logoPrefix + QLatin1Char('_') + QString::number(++stamp) + extension);

    // Written under a temporary name and renamed, so that a half-written
    // file never carries a logo name.
    CheckedFileWriter::writeFile(destination, image.bytes);
    // The picked file's own name, shown instead of the copy's; without it
    // the screen shows the copy's name, so a failure here costs nothing.
    try {
        CheckedFileWriter::writeFile(originalNameFile(destination), picked.fileName().toUtf8());
    } catch (...) {
    }

    const QDateTime storedAt = QDateTime::fromMSecsSinceEpoch(stamp);
    const CompanyProfile updated = DatabaseHelper::instance().getCompanyProfile().copyWith(storedAt, destination);
    try {
        // The image goes into the data with the profile naming its copy,
        // stamped as the copy, so that this copy is the cache as it stands.
        DatabaseHelper::instance().transaction([&] {
            saveProfile(updated);
            DatabaseHelper::instance().saveCompanyLogoRow({ { QStringLiteral("image"), image.bytes },
                { QStringLiteral("image_type"), image.type }, { QStringLiteral("file_name"), picked.fileName() },
                { QStringLiteral("updated_at"), DateTimeText::format(storedAt) } });
        });
    } catch (...) {
        QFile::remove(destination);
        QFile::remove(originalNameFile(destination));
        throw;
    }

    // Only now that the profile names the new copy do the earlier ones go.
    const QString keep = QFileInfo(destination).absoluteFilePath();
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(logoPrefix))
            continue;
        if (entry.absoluteFilePath() == keep || entry.absoluteFilePath() == originalNameFile(keep))
            continue;
        QFile::remove(entry.absoluteFilePath()); // errors ignored
    }
    return updated;
}

std::optional<QString> CompanyService::ownLogoFile(const QString& path)
{
    if (path.trimmed().isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    const QFileInfo real(info.canonicalFilePath());
    const QString folder = QFileInfo(logoDirectory()).canonicalFilePath();
    if (real.filePath().isEmpty() || folder.isEmpty())
        return std::nullopt;
    if (real.absolutePath().compare(folder, pathCase) != 0 || !isLogoFileName(real.fileName()))
        return std::nullopt;
    return real.filePath();
}

QString CompanyService::logoDisplayName(const QString& logoPath)
{
    const qsizetype cut = std::max(logoPath.lastIndexOf(QLatin1Char('\\')), logoPath.lastIndexOf(QLatin1Char('/')));
    const QString stored = logoPath.mid(cut + 1);
    const auto own = ownLogoFile(logoPath);
    if (!own)
        return stored;
    // A copy of ours shows the name stored with the logo in the data; the
    // note beside the copy serves for a copy without one.
    if (const auto logo = DatabaseHelper::instance().getCompanyLogoRow()) {
        const QString name = logo->value(QStringLiteral("file_name")).toString().trimmed();
        if (!name.isEmpty() && name.size() <= kMaxOriginalNameBytes && !name.contains(QLatin1Char('/'))
            && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('\n')))
            return name;
    }
    QFile note(originalNameFile(*own));
    if (!note.open(QIODevice::ReadOnly))
        return stored;
    // A name, not a path: anything odd in the note falls back to the copy's name.
    const QString original = QString::fromUtf8(note.read(kMaxOriginalNameBytes + 1)).trimmed();
    if (original.isEmpty() || original.size() > kMaxOriginalNameBytes || original.contains(QLatin1Char('/'))
        || original.contains(QLatin1Char('\\')) || original.contains(QLatin1Char('\n')))
        return stored;
    return original;
}

CompanyProfile CompanyService::removeLogo()
{
    const CompanyProfile current = getProfile();
    // The path comes from the data, which a restored base may have set to
    // any file: only a logo this program stored is deleted, anything else is
    // just forgotten.
    if (const auto own = ownLogoFile(current.logoPath.value_or(QString()))) {
        if (!QFile::remove(*own))
            throw UserError(QStringLiteral("Impossible de supprimer le logo %1").arg(QDir::toNativeSeparators(*own)));
        QFile::remove(originalNameFile(*own));
    }
    const CompanyProfile updated = current.copyWith(Clock::currentDateTime(), std::nullopt, true);
    DatabaseHelper::instance().transaction([&] {
        saveProfile(updated);
        DatabaseHelper::instance().saveCompanyLogoRow({});
    });
    return updated;
}
