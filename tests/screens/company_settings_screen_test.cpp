/*
 * Exercises the company profile screen from its fields to the stored profile, and the logo from
 * the file picker to the file on disk. The fixture signs in an administrator, opens the screen in
 * a ScreenHost and feeds the pickers from queues in FakeFileDialogs, so a path must be queued
 * before the key that opens a picker. Results are read in three places: the dialogs recorded by
 * the spy, the state of the screen, and the profile from CompanyService.
 */
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "components/dos_menu.h"
#include "components/dos_status_bar.h"
#include "screens/settings/company_settings_screen.h"
#include "services/auth_service.h"
#include "services/company_service.h"
#include "support/fake_file_dialogs.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

class CompanySettingsScreenTest : public ::testing::Test {
protected:
    // AuthService is a singleton that outlives the test, so a user left signed in would leak into
    // the next one. This body runs before the host and the fake dialogs are destroyed.
    ~CompanySettingsScreenTest() override { AuthService::instance().logout(); }

    // Signing in comes first, because the screen closes by itself for a user who is not an
    // administrator.
    CompanySettingsScreen* openAsAdmin()
    {
        signInAs("admin");
        return host.open(new CompanySettingsScreen);
    }

    // Writes a plain blue 60 x 30 image into the host's folder and returns its path. The content
    // is PNG whatever the name says.
    QString imageFile(const QString& name)
    {
        const QString path = QDir(host.dir.path()).filePath(name);
        QImage image(60, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    ScreenHost host;
    FakeFileDialogs dialogs;
};

TEST_F(CompanySettingsScreenTest, FieldsShowTheStoredProfileAndASaveKeepsTheLogo)
{
    // The logo path points to a file that does not exist. The screen reports it as not found, yet
    // saving another field must not erase the path.
    CompanyService::instance().saveProfile(CompanyProfile { .companyName = "ACME",
        .phone = "021",
        .logoPath = "/nulle/part/logo.png",
        .updatedAt = QDateTime::currentDateTime() });

    auto* screen = openAsAdmin();

    EXPECT_EQ(screen->frame()->title(), "INFORMATIONS SOCIÉTÉ");
    EXPECT_EQ(screen->frame()->statusBar()->lines(),
        QStringList { "F2: Menu logo | F3: Choisir logo | F4: Supprimer | F10: Enregistrer | ECHAP: Retour" });
    EXPECT_EQ(screen->form()->value("NOM SOCIETE"), "ACME");
    EXPECT_EQ(screen->form()->value("TELEPHONE"), "021");
    EXPECT_EQ(screen->logoStatus(), "Logo introuvable");
    EXPECT_FALSE(screen->logoPreviewShown());

    // Field 1 is the address. The spaces typed around the text must be gone from the saved value.
    screen->form()->focusField(1);
    host.settle();
    host.type("  12 rue des Oliviers ");
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().title, "Enregistré");
    EXPECT_EQ(
        host.spy.last().message, "Informations société mises à jour.\nElles apparaîtront sur les documents imprimés.");
    const CompanyProfile saved = CompanyService::instance().getProfile();
    EXPECT_EQ(saved.companyName, "ACME");
    EXPECT_EQ(saved.address, QString("12 rue des Oliviers"));
    EXPECT_EQ(saved.city, QString()); // an empty field stays an empty text
    EXPECT_EQ(saved.logoPath, QString("/nulle/part/logo.png"));
}

TEST_F(CompanySettingsScreenTest, AnEmptyNameIsStoppedBeforeAnythingIsSaved)
{
    auto* screen = openAsAdmin();
    const CompanyProfile before = CompanyService::instance().getProfile();
    screen->form()->focusField(0);
    host.settle();
    // Spaces alone count as an empty name. The refusal shows no dialog, and the whole profile is
    // compared to prove that nothing was written.
    host.retype("   ");
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(CompanyService::instance().getProfile(), before);
    EXPECT_EQ(host.top(), screen);
}

TEST_F(CompanySettingsScreenTest, AnAgentSeesTheScreenCloseAtOnce)
{
    signInAs("agent");
    // The screen takes itself away again, so no pointer to it is kept; only the home screen is
    // compared.
    host.app.navigator()->push(new CompanySettingsScreen);
    host.settle(60);
    EXPECT_EQ(host.top(), host.home);
    EXPECT_TRUE(host.spy.empty());
}

TEST_F(CompanySettingsScreenTest, LogoKeysChooseAndRemoveTheLogoFromAField)
{
    auto* screen = openAsAdmin();
    // F4 without a logo: nothing, not even a question.
    host.press(Qt::Key_F4);
    EXPECT_TRUE(host.spy.empty());

    dialogs.imagePaths.push_back(imageFile("acme.png"));
    host.press(Qt::Key_F3);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().title, "Logo");
    EXPECT_EQ(host.spy.last().message, "Logo enregistré avec succès.");
    EXPECT_EQ(screen->logoStatus(), "Logo: acme.png"); // the picked name, not the stored copy's
    EXPECT_TRUE(screen->logoPreviewShown());
    // Kept to check the stored file itself before and after the removal. The path is optional, and
    // reading it this way needs the logo saved just above.
    const QString stored = *CompanyService::instance().getProfile().logoPath;

    // Only the first question gets this No; the next F4 has no queued answer and is accepted.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_F4);
    EXPECT_EQ(host.spy.last().title, "Supprimer logo");
    EXPECT_TRUE(QFile::exists(stored));

    host.press(Qt::Key_F4); // yes this time
    EXPECT_EQ(host.spy.last().message, "Supprimer le logo de la société ?");
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_EQ(screen->logoStatus(), "Aucun logo");
    EXPECT_FALSE(screen->logoPreviewShown());
    // The saved logo and the two questions make three: a removal adds no message of its own.
    EXPECT_EQ(host.spy.count(), 3);
}

TEST_F(CompanySettingsScreenTest, ABrokenImageIsRefusedAndTheLogoStays)
{
    auto* screen = openAsAdmin();
    dialogs.imagePaths.push_back(imageFile("acme.png"));
    host.press(Qt::Key_F3);
    const QString status = screen->logoStatus();

    QFile png(imageFile("coupe.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadWrite));
    // Half the bytes keep the start of a PNG but lose its end, so the extension and the first
    // bytes look right and only decoding the image shows the damage.
    png.resize(png.size() / 2);
    png.close();
    dialogs.imagePaths.push_back(png.fileName());
    host.press(Qt::Key_F3);

    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, "Logo");
    EXPECT_EQ(host.spy.last().message, "Image illisible : choisissez un fichier PNG ou JPEG valide.");
    EXPECT_EQ(screen->logoStatus(), status);
    EXPECT_TRUE(screen->logoPreviewShown());
}

TEST_F(CompanySettingsScreenTest, LogoMenuRunsItsEntriesAndShowsErrorsWithoutPrefix)
{
    auto* screen = openAsAdmin();
    host.press(Qt::Key_F2);
    ASSERT_TRUE(screen->logoMenuShown());
    EXPECT_EQ(QApplication::focusWidget(), screen->logoMenu());
    // Escape closes the menu alone; the screen under it must stay.
    host.press(Qt::Key_Escape);
    EXPECT_FALSE(screen->logoMenuShown());
    EXPECT_EQ(host.top(), screen);

    host.press(Qt::Key_F2);
    const QString tiff = QDir(host.dir.path()).filePath("scan.TIFF");
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. The
    // capital extension must be refused for its format, with a message other than the one for a
    // damaged image.
    QFile(tiff).open(QIODevice::WriteOnly);
    dialogs.imagePaths.push_back(tiff);
    host.press(Qt::Key_Return); // CHOISIR / CHANGER LE LOGO
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, "Logo");
    EXPECT_EQ(host.spy.last().message, "Format non supporté. Utilisez PNG, JPG ou BMP.");
    EXPECT_EQ(screen->logoStatus(), "Aucun logo");

    // Both pickers cancelled: no message, nothing changes.
    dialogs.imagePaths.push_back(std::nullopt);
    dialogs.toolkitImagePaths.push_back(std::nullopt);
    host.press(Qt::Key_1);
    // Still the one dialog from the refused TIFF. The digit keys run entries directly, and the
    // menu has stayed open since that error.
    EXPECT_EQ(host.spy.count(), 1);

    host.press(Qt::Key_3); // RETOUR À LA FICHE
    EXPECT_FALSE(screen->logoMenuShown());
}

} // namespace
