#pragma once

#include <QString>
#include <optional>

#include "models/company_profile.h"

// The company profile and its logo. The logo's image, type and picked file
// name are kept in the data (so backups, restores and the server carry it);
// the logo folder (<support>/tavlo/assets) holds a cache copy of it, named
// "company_logo_" + milliseconds since the epoch + the picked file's
// extension in lower case, written again from the data when missing or
// different.
class CompanyService {
public:
    static CompanyService& instance();

    // The stored profile, or the empty one when none was ever saved. With a
    // logo in the data, logoPath names its cache file (rebuilt here when
    // missing or different).
    CompanyProfile getProfile();
    void saveProfile(const CompanyProfile& profile);

    // The logo folder, created with its parents when missing.
    QString logoDirectory();

    // Lets the user pick an image (the logo dialog, then the toolkit's
    // picker as second chance) and makes it the logo: the saved profile, or
    // none when nothing was picked. The window is brought back afterwards in
    // every case. Throws UserError for an unsupported format, a missing file,
    // an image that does not decode whole (or is over 8000 pixels a side or
    // 20 MB) or a failed copy; the profile and the current logo are then
    // unchanged.
    std::optional<CompanyProfile> pickAndSetLogo();

    // Makes the image at `path` the logo (the steps after the picking).
    // Neither the picked file nor the current logo is removed before the
    // new copy exists and the profile naming it is saved.
    CompanyProfile setLogoFromFile(const QString& path);

    // Clears the logo path and deletes the file it named when that is a logo
    // this service stored (company_logo_<digits>.<ext> in the logo folder,
    // links and ".." resolved); any other file is left alone. The saved
    // profile.
    CompanyProfile removeLogo();

    // The name to show for the logo at `logoPath`: the name of the file the
    // user picked when this program stored the copy, else the copy's own
    // file name.
    QString logoDisplayName(const QString& logoPath);

    // The extensions accepted for a logo (lower case, with the dot).
    static const QStringList& logoExtensions();

private:
    CompanyService() = default;
    // The cache file of the stored logo row: `current` when it is a copy of
    // ours holding the same bytes, else a file written from the row; none
    // when it cannot be written.
    std::optional<QString> logoCache(const Row& logo, const QString& current);
    std::optional<QString> pickImagePath();
    // The real path of `path` when it is a logo file this service stored.
    std::optional<QString> ownLogoFile(const QString& path);
    void restoreFullscreenFocus();
};
