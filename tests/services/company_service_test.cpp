/*
 * Exercises the company profile as a value, then the service that saves it and manages its logo. A
 * test queues answers in the fake dialogs or hands over a file, the service copies the image into
 * the logo folder under a name built from the clock, and the test compares the profile, the folder
 * and the stored image row. The fixture gives a test its own data folder, database, dialogs and
 * clock around a service that is a singleton. Refusal tests record the state before the attempt
 * and expect to find it unchanged, so a valid logo is set first.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

#include "support/db_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/full_disk.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "models/company_profile.h"
#include "platform/errors.h"
#include "services/company_service.h"

namespace {

// A profile counts as configured only with a name that is not blank after trimming, while a print
// identity needs just one printable line or a logo path. The lines come out in a fixed order, and
// blank fields leave no line at all.
TEST(CompanyProfileTest, DerivedValuesFollowTheTrimmedFields)
{
    struct Case {
        const char* what;
        CompanyProfile profile;
        bool configured;
        bool identity;
        QStringList lines;
    };
    const QDateTime t(QDate(2025, 1, 2), QTime(3, 4, 5));
    // In the second case the name "   " trims to nothing, so the profile is not configured, yet "
    // 0555 12 34 " still yields the line "Tél: 0555 12 34" and therefore an identity. The logo
    // case has an identity with no lines. The full case shows that address, city and website carry
    // no label.
    const QList<Case> cases {
        { "empty", CompanyProfile { .updatedAt = t }, false, false, {} },
        { "blank name, a phone", CompanyProfile { .companyName = "   ", .phone = " 0555 12 34 ", .updatedAt = t },
            false, true, { "Tél: 0555 12 34" } },
        { "blanks only",
            CompanyProfile { .companyName = " ", .address = "  ", .city = "\t", .email = " ", .updatedAt = t }, false,
            false, {} },
        { "logo path only", CompanyProfile { .logoPath = "/x/logo.png", .updatedAt = t }, false, true, {} },
        { "everything",
            CompanyProfile { .companyName = " ACME ",
                .address = " 1 rue A ",
                .city = "Alger / DZ",
                .phone = "021",
                .email = "a@b.dz",
                .taxId = "RC-9",
                .website = "acme.dz",
                .updatedAt = t },
            true, true, { "1 rue A", "Alger / DZ", "Tél: 021", "Email: a@b.dz", "NIF/RC: RC-9", "acme.dz" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.profile.isConfigured(), c.configured);
        EXPECT_EQ(c.profile.hasPrintIdentity(), c.identity);
        EXPECT_EQ(c.profile.infoLines(), c.lines);
    }
}

TEST(CompanyProfileTest, MapRoundTripKeepsNullsAndEmptyTexts)
{
    // An empty address sits beside a null city so that a conversion turning one into the other
    // would break the round trip. Phone, email, tax id and website are left at their defaults.
    const CompanyProfile profile { .companyName = "ACME",
        .address = "",
        .city = std::nullopt,
        .logoPath = "/a/b.png",
        .updatedAt = QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10, 11)) };
    const Row map = profile.toMap();
    // The lists are compared in order, so toMap must keep this column sequence and must emit a key
    // even for a field that holds no value.
    EXPECT_EQ(map.keys(),
        (QStringList { "id", "company_name", "address", "city", "phone", "email", "tax_id", "website", "logo_path",
            "updated_at" }));
    // The profile above sets no id; the map supplies 1 by itself.
    EXPECT_EQ(map.value("id").toLongLong(), 1);
    // The time is built with 11 milliseconds, which must be written as three digits, .011, to
    // survive the trip back.
    EXPECT_EQ(map.value("updated_at").toString(), QString("2025-06-07T08:09:10.011"));
    EXPECT_EQ(CompanyProfile::fromMap(map), profile);
    // The path is cleared by passing true as the third argument along with the null path; the
    // other fields are carried over.
    const CompanyProfile cleared = profile.copyWith(profile.updatedAt.addSecs(1), std::nullopt, true);
    EXPECT_FALSE(cleared.logoPath.has_value());
    EXPECT_EQ(cleared.companyName, "ACME");
}

// The helpers write their sample files to a folder apart from the service's own, so the contents
// of the logo folder come from the service or from a test that writes there on purpose.
class CompanyServiceTest : public ::testing::Test {
protected:
    QString assets() const { return service.logoDirectory(); }

    // A small image file outside the logo folder.
    QString imageFile(const QString& name)
    {
        const QString path = outside.filePath(name);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The format is given explicitly, so the bytes are PNG whatever the name's extension:
        // imageFile("b.webp") makes a PNG inside a .webp file.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // A larger picture of random pixels: its file takes several writes.
    QString noisyImageFile(const QString& name, const char* format)
    {
        const QString path = outside.filePath(name);
        QImage image(160, 120, QImage::Format_RGB32);
        // The fixed seed makes the same pixels on each run, so sizes and chunk contents do not
        // vary between runs.
        QRandomGenerator random(7);
        // Random pixels hardly compress. The raw data is 160 x 120 x 3 = 57600 bytes, which keeps
        // the PNG well above the 20000 bytes the full disk test requires.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate());
        // In a PNG this text becomes a tEXt chunk, which the damaged checksum test looks up by
        // that name. Without it the search would find nothing.
        image.setText(QStringLiteral("Auteur"), QStringLiteral("TAVLO"));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    QString fileWith(const QString& name, const QByteArray& bytes)
    {
        const QString path = outside.filePath(name);
        // The file is closed, and its buffer written out, when f goes out of scope, before the
        // caller uses the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened records a failure but does not stop the test; the caller
        // then gets an empty array.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    // Sorting by name lets the tests compare whole lists: a logo comes first, then its ".nom"
    // note, then names such as keep_me.png.
    QStringList logoFiles() const { return QDir(assets()).entryList(QDir::Files, QDir::Name); }

    // Members are built in this order and destroyed in reverse, so the temporary data folder and
    // the clock exist before the database fixture and outlast it.
    TempDataDir dir;
    QTemporaryDir outside;
    FakeClock clock { QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)) };
    DbFixture fx;
    FakeFileDialogs dialogs;
    CompanyService& service = CompanyService::instance();
};

TEST_F(CompanyServiceTest, WithoutARowTheProfileIsEmptyAndASaveCreatesIt)
{
    // Starts from a table with no row, whatever the fixture put there, so that reading has to cope
    // with its absence and saving has to insert.
    fx.db.database().execute("DELETE FROM company_settings");
    const CompanyProfile empty = service.getProfile();
    EXPECT_EQ(empty.companyName, "");
    // The equality relies on the clock standing still between the read and this line.
    EXPECT_EQ(empty.updatedAt, clock.now());
    EXPECT_FALSE(empty.hasPrintIdentity());

    CompanyProfile profile { .companyName = "ACME", .phone = "021", .updatedAt = clock.now() };
    service.saveProfile(profile);
    EXPECT_EQ(service.getProfile(), profile);
    profile.companyName = "ACME SARL";
    service.saveProfile(profile);
    EXPECT_EQ(service.getProfile().companyName, "ACME SARL");
    // The second save must have updated the row made by the first; an insert each time would give
    // 2 here.
    EXPECT_EQ(fx.db.database().scalar("SELECT COUNT(*) FROM company_settings").toLongLong(), 1);
    EXPECT_EQ(assets(), QDir(dir.path()).filePath("tavlo/assets"));
}

TEST_F(CompanyServiceTest, UpperCasePngBecomesTheOnlyLogoAndTheOlderOnesGo)
{
    QDir(assets()).mkpath(".");
    // The old logos differ in extension, and the last has neither number nor extension, yet all
    // three must go. keep_me.png does not follow the naming and must stay.
    for (const char* old : { "company_logo_1.png", "company_logo_2.jpg", "company_logo" }) {
        QFile f(QDir(assets()).filePath(QString::fromLatin1(old)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile other(QDir(assets()).filePath("keep_me.png"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString picked = imageFile("LOGO.PNG");
    dialogs.imagePaths.push_back(picked);

    const auto profile = service.pickAndSetLogo();

    ASSERT_TRUE(profile.has_value());
    // The copy's name is the prefix, the clock in milliseconds and the extension in lower case, so
    // LOGO.PNG ends in ".png".
    const QString expected
        = QDir(assets()).filePath(QStringLiteral("company_logo_%1.png").arg(clock.now().toMSecsSinceEpoch()));
    EXPECT_EQ(profile->logoPath, expected);
    EXPECT_EQ(service.getProfile().logoPath, expected);
    // Beside the copy, the name the user picked, which the screens show.
    EXPECT_EQ(logoFiles(),
        (QStringList { QFileInfo(expected).fileName(), QFileInfo(expected).fileName() + ".nom", "keep_me.png" }));
    EXPECT_EQ(service.logoDisplayName(expected), "LOGO.PNG");
    EXPECT_FALSE(QImage(expected).isNull());
    // The picked file is copied, not moved.
    EXPECT_TRUE(QFile::exists(picked));
    // Once the first picker gives a path, the toolkit picker is not asked.
    EXPECT_EQ(dialogs.calls, QStringList { "pickImagePath" });
    EXPECT_EQ(dialogs.restoreCount, 1);
}

// The source here is itself the logo that the replacement deletes, so the new copy must be
// complete before the old files are removed.
TEST_F(CompanyServiceTest, PickingTheCurrentLogoAgainKeepsALogo)
{
    dialogs.imagePaths.push_back(imageFile("a.png"));
    const QString first = *service.pickAndSetLogo()->logoPath;
    // One second later the name differs by 1000 milliseconds; without this step source and
    // destination would be the same path.
    clock.advanceSecs(1);
    dialogs.imagePaths.push_back(first);

    const QString second = *service.pickAndSetLogo()->logoPath;

    EXPECT_NE(second, first);
    EXPECT_EQ(logoFiles(), (QStringList { QFileInfo(second).fileName(), QFileInfo(second).fileName() + ".nom" }));
    EXPECT_FALSE(QImage(second).isNull());
}

TEST_F(CompanyServiceTest, RefusedPicksChangeNothing)
{
    dialogs.imagePaths.push_back(imageFile("a.png"));
    const CompanyProfile before = *service.pickAndSetLogo();
    const QStringList filesBefore = logoFiles();

    struct Case {
        QString path;
        QString message;
    };
    const QString tiff = outside.filePath("scan.tiff");
    // Creates an empty but existing file, so its refusal can only come from the extension.
    QFile(tiff).open(QIODevice::WriteOnly);
    // The second path names no existing file and still gets the format message, which shows that
    // the extension is checked before existence. Only absent.jpg, with an accepted extension,
    // reaches the missing file message.
    const QList<Case> cases {
        { tiff, "Format non supporté. Utilisez PNG, JPG ou BMP." },
        { outside.filePath("noext"), "Format non supporté. Utilisez PNG, JPG ou BMP." },
        { outside.filePath("absent.jpg"), "Fichier logo introuvable." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs.imagePaths.push_back(c.path);
        try {
            service.pickAndSetLogo();
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // These checks sit after the try block, so they also run when the expected error did not
        // come.
        EXPECT_EQ(service.getProfile(), before);
        EXPECT_EQ(logoFiles(), filesBefore);
    }
}

TEST_F(CompanyServiceTest, AFullDiskKeepsTheCurrentLogoAndTheProfile)
{
    dialogs.imagePaths.push_back(imageFile("a.png"));
    const CompanyProfile before = *service.pickAndSetLogo();
    const auto logosBefore = folderContents(assets());
    const QString picked = noisyImageFile("grand.png", "PNG");
    // The copy has to need several writes; with a tiny file a failure at a later write would never
    // be reached.
    ASSERT_GT(QFileInfo(picked).size(), 20000); // several writes long
    for (const FullDiskCase& c : fullDiskCases()) {
        SCOPED_TRACE(c.what);
        // A later clock gives the attempted copy another name than the current logo, so a leftover
        // partial file would show up as an extra entry.
        clock.advanceSecs(5);
        SimulatedFullDisk disk(c.failingWrite);
        expectDiskFullRefusal([&] { service.setLogoFromFile(picked); });
        EXPECT_EQ(service.getProfile(), before);
        EXPECT_EQ(folderContents(assets()), logosBefore);
        EXPECT_TRUE(QFile::exists(picked));
    }
}

TEST_F(CompanyServiceTest, OnlyAWholeImageWithinTheLimitsBecomesTheLogo)
{
    dialogs.imagePaths.push_back(imageFile("a.png"));
    service.pickAndSetLogo();

    const QByteArray png = readAll(noisyImageFile("bon.png", "PNG"));
    const QByteArray jpeg = readAll(noisyImageFile("bon.jpg", "JPEG"));
    // A PNG chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. If the
    // type starts at 100 and the length is 10, the CRC begins at 100 + 4 + 10 = 114. The type must
    // occur in the bytes, since a failed search is not handled.
    const auto withChunkCrcFlipped = [&](const char* type) {
        QByteArray bytes = png;
        const qsizetype at = bytes.indexOf(type);
        const qsizetype length = qFromBigEndian<quint32>(bytes.constData() + at - 4);
        // Flipping one bit of the CRC leaves the chunk's data intact, so only a reader that
        // verifies checksums can notice.
        bytes[at + 4 + length] = char(bytes[at + 4 + length] ^ 0x01);
        return bytes;
    };
    // One flat colour keeps these files tiny, so a refusal comes from the pixel dimensions and not
    // from the file size.
    const auto wide = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    // A readable PNG padded with zeros to 20971521 bytes, one more than 20 x 1024 x 1024, so that
    // the size is what sets it apart.
    QByteArray huge = png;
    huge.resize(20 * 1024 * 1024 + 1, '\0');
    const QString text = fileWith("notes.txt", "bonjour\n");
    // The link's own name ends in .png while its target is plain text, so the name alone must not
    // be enough.
    ASSERT_TRUE(QFile::link(text, outside.filePath("lien.png")));

    struct Case {
        const char* what;
        QString path;
        bool accepted;
    };
    // Taking 12 bytes off the end removes exactly the closing IEND chunk (4 length, 4 type, no
    // data, 4 CRC), so the pixels are all there and the file must still be refused. The 8000 and
    // 8001 cases show that the limit itself is allowed.
    const QList<Case> cases {
        { "truncated PNG", fileWith("coupe.png", png.left(png.size() / 2)), false },
        { "PNG without its end", fileWith("sans_fin.png", png.left(png.size() - 12)), false },
        { "bad CRC in the pixels", fileWith("crc_idat.png", withChunkCrcFlipped("IDAT")), false },
        { "bad CRC in a text chunk", fileWith("crc_texte.png", withChunkCrcFlipped("tEXt")), false },
        { "truncated JPEG", fileWith("coupe.jpg", jpeg.left(jpeg.size() / 2)), false },
        { "text named .png", fileWith("texte.png", "bonjour\n"), false },
        { "empty file", fileWith("vide.png", QByteArray()), false },
        { "link to a text file", outside.filePath("lien.png"), false },
        { "8001 pixels wide", fileWith("large.png", wide(8001, 1)), false },
        { "8001 pixels high", fileWith("haut.png", wide(1, 8001)), false },
        { "over 20 MB", fileWith("lourd.png", huge), false },
        { "good PNG", fileWith("logo.png", png), true },
        { "good JPEG", fileWith("logo.jpeg", jpeg), true },
        { "8000 pixels wide", fileWith("limite.png", wide(8000, 1)), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new second per case gives each accepted logo a new name, which the path comparison
        // further down depends on.
        clock.advanceSecs(1);
        const CompanyProfile current = service.getProfile();
        if (!c.accepted) {
            const auto logos = folderContents(assets());
            try {
                service.setLogoFromFile(c.path);
                ADD_FAILURE() << "accepted";
                // An image wrongly accepted has changed the profile, so the "nothing changed"
                // checks are skipped for it.
                continue;
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), "Image illisible : choisissez un fichier PNG ou JPEG valide.");
            }
            EXPECT_TRUE(service.getProfile() == current);
            EXPECT_TRUE(folderContents(assets()) == logos);
            continue;
        }
        const CompanyProfile taken = service.setLogoFromFile(c.path);
        ASSERT_TRUE(taken.logoPath);
        EXPECT_NE(taken.logoPath, current.logoPath);
        // The stored copy is the picked file byte for byte; the image is not encoded again.
        EXPECT_EQ(readAll(*taken.logoPath), readAll(c.path));
        EXPECT_FALSE(QImage(*taken.logoPath).isNull());
    }
}

TEST_F(CompanyServiceTest, CancellingBothPickersChangesNothing)
{
    const CompanyProfile before = service.getProfile();
    // A queued null stands for a dialog the user closed without choosing.
    dialogs.imagePaths.push_back(std::nullopt);
    dialogs.toolkitImagePaths.push_back(std::nullopt);

    EXPECT_FALSE(service.pickAndSetLogo().has_value());

    EXPECT_EQ(dialogs.calls, (QStringList { "pickImagePath", "pickImagePathWithToolkit" }));
    // The window is restored once for the whole pick, although two dialogs were shown.
    EXPECT_EQ(dialogs.restoreCount, 1);
    EXPECT_EQ(service.getProfile(), before);
}

TEST_F(CompanyServiceTest, TheToolkitPickerIsTheSecondChance)
{
    dialogs.imagePaths.push_back(std::nullopt);
    dialogs.toolkitImagePaths.push_back(imageFile("b.webp"));
    const auto profile = service.pickAndSetLogo();
    ASSERT_TRUE(profile.has_value());
    // The extension follows the picked name, even though imageFile put PNG data in that file.
    EXPECT_TRUE(profile->logoPath->endsWith(".webp"));
}

TEST_F(CompanyServiceTest, AFailingPickerStillBringsTheWindowBack)
{
    dialogs.errorOnNextPick = "Dialogue indisponible";
    EXPECT_THROW(service.pickAndSetLogo(), UserError);
    EXPECT_EQ(dialogs.restoreCount, 1);
}

TEST_F(CompanyServiceTest, RemoveLogoOnlyForgetsAFileItDidNotStore)
{
    // A restored or hostile base may name any file as the logo.
    const QDir logos(assets());
    const QString victim = fileWith("precieux.txt", "ne pas effacer");
    // The ".." makes this path start with the logo folder as text while pointing outside it, so
    // comparing prefixes would not be enough.
    const QString besideTheFolder = logos.filePath("../company_logo_7.png"); // a logo's name, one folder up
    const QString foreign = logos.filePath("keep_me.png");
    // Begins like a stored logo but ends in .bak, so the name has to match as a whole.
    const QString nearName = logos.filePath("company_logo_6.png.bak");
    // This name and place are those of a real logo, and only its being a link sets it apart.
    const QString link = logos.filePath("company_logo_5.png");
    for (const QString& copy : { besideTheFolder, foreign, nearName })
        ASSERT_TRUE(QFile::copy(victim, copy));
    ASSERT_TRUE(QFile::link(victim, link));

    for (const QString& path : { victim, besideTheFolder, foreign, nearName, link }) {
        SCOPED_TRACE(path.toStdString());
        // Writes the path straight into the profile, as no pick would do, so the service meets a
        // file it never copied.
        service.saveProfile(service.getProfile().copyWith(clock.now(), path));

        const CompanyProfile after = service.removeLogo();

        EXPECT_FALSE(after.logoPath.has_value());
        EXPECT_FALSE(service.getProfile().logoPath.has_value());
        // All the files are read again on each turn, so a deletion that hits a neighbour, or
        // follows the link to its target, is caught as well.
        for (const QString& kept : { victim, besideTheFolder, foreign, nearName })
            EXPECT_EQ(readAll(kept), "ne pas effacer") << kept.toStdString();
        // Looks at the link itself; an existence test would follow it to the target.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

TEST_F(CompanyServiceTest, TheShownLogoNameIsThePickedOneOnlyForItsOwnCopy)
{
    dialogs.imagePaths.push_back(imageFile("Logo Boutique été.png"));
    const QString logo = *service.pickAndSetLogo()->logoPath;
    EXPECT_EQ(service.logoDisplayName(logo), "Logo Boutique été.png");
    // The name travels with the image in the data: the note beside the copy
    // is no longer needed.
    QFile::remove(logo + ".nom");
    EXPECT_EQ(service.logoDisplayName(logo), "Logo Boutique été.png");

    // Without a logo in the data (a copy older than that), the note gives
    // the name. A note that is missing, or that names a path, shows the copy's name;
    // so does a path outside the logo folder.
    DatabaseHelper::instance().saveCompanyLogoRow({});
    // The copy's own name, company_logo_ with its number, is what is shown when no picked name can
    // be used.
    const QString stored = QFileInfo(logo).fileName();
    for (const QByteArray& note : { QByteArray("../../etc/passwd"), QByteArray("a\\b.png"), QByteArray() }) {
        QFile f(logo + ".nom");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(note);
        // Closing writes the buffered note to disk before the service reads it.
        f.close();
        EXPECT_EQ(service.logoDisplayName(logo), stored) << note.constData();
    }
    QFile::remove(logo + ".nom");
    EXPECT_EQ(service.logoDisplayName(logo), stored);
    EXPECT_EQ(service.logoDisplayName(imageFile("ailleurs.png")), "ailleurs.png");
}

// The image lives in the data; the logo folder is a cache of it, written
// again when its file is missing (another seat, a new data folder) or holds
// something else.
TEST_F(CompanyServiceTest, TheLogoFolderIsACacheOfTheLogoInTheData)
{
    const QString picked = noisyImageFile("Enseigne.png", "PNG");
    dialogs.imagePaths.push_back(picked);
    const QString first = *service.pickAndSetLogo()->logoPath;
    const QByteArray image = readAll(picked);
    // The row must hold the picked bytes themselves, their type and the original name, since those
    // are what the folder is rebuilt from.
    const auto stored = fx.db.getCompanyLogoRow();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value("image").toByteArray(), image);
    EXPECT_EQ(stored->value("image_type").toString(), "png");
    EXPECT_EQ(stored->value("file_name").toString(), "Enseigne.png");
    // The copy made at the pick is the cache as it stands.
    EXPECT_EQ(service.getProfile().logoPath, first);
    EXPECT_EQ(logoFiles(), QStringList({ QFileInfo(first).fileName(), QFileInfo(first).fileName() + ".nom" }));

    // Three ways to spoil the cache: the folder gone, the file gone, and the file replaced by
    // another valid image. The last can only be noticed by comparing contents.
    const auto changes = std::initializer_list<std::function<void()>> {
        [&] { QDir(assets()).removeRecursively(); },
        [&] { QFile::remove(first); },
        [&] {
            QFile f(first);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(readAll(imageFile("autre.png")));
        },
    };
    for (const auto& change : changes) {
        change();
        // Reading the profile is what triggers the repair, and the path is taken from the result
        // rather than assumed to equal the first one.
        const CompanyProfile profile = service.getProfile();
        ASSERT_TRUE(profile.logoPath.has_value());
        EXPECT_EQ(readAll(*profile.logoPath), image);
        EXPECT_EQ(service.logoDisplayName(*profile.logoPath), "Enseigne.png");
        // A second read keeps the rebuilt file.
        EXPECT_EQ(service.getProfile().logoPath, profile.logoPath);
    }

    // Removing the logo takes it out of the data too.
    service.removeLogo();
    EXPECT_FALSE(fx.db.getCompanyLogoRow().has_value());
    EXPECT_FALSE(service.getProfile().logoPath.has_value());
}

TEST_F(CompanyServiceTest, RemoveLogoDeletesTheFileAndClearsThePath)
{
    dialogs.imagePaths.push_back(imageFile("a.png"));
    const QString logo = *service.pickAndSetLogo()->logoPath;

    const CompanyProfile after = service.removeLogo();

    EXPECT_FALSE(after.logoPath.has_value());
    EXPECT_FALSE(service.getProfile().logoPath.has_value());
    EXPECT_FALSE(QFile::exists(logo));
    // An empty list means the ".nom" note was deleted along with the image.
    EXPECT_TRUE(logoFiles().isEmpty());
    // Again, with no logo left: nothing to delete, still fine.
    EXPECT_FALSE(service.removeLogo().logoPath.has_value());
}

} // namespace
