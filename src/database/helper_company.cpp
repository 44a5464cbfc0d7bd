/*
 * Keeps the company's profile and logo, each as a single row with id 1 in its own table. The
 * profile is updated in place or inserted the first time, while the logo is deleted and written
 * anew.
 */
#include "database/database_helper.h"

#include "database/helper_internal.h"

using namespace HelperInternal;

// ---- Company profile row -------------------------------------------------------

std::optional<Row> DatabaseHelper::getCompanyProfileRow()
{
    return database().queryOne(QStringLiteral("SELECT * FROM company_settings WHERE id = 1"));
}

void DatabaseHelper::saveCompanyProfileRow(const Row& values)
{
    transaction([&] {
        Connection& db = database();
        if (db.queryOne(QStringLiteral("SELECT * FROM company_settings WHERE id = 1")))
            db.update(QStringLiteral("company_settings"), values, QStringLiteral("id = 1"), {});
        else
            db.insert(QStringLiteral("company_settings"), values);
    });
}

CompanyProfile DatabaseHelper::getCompanyProfile()
{
    if (const auto row = getCompanyProfileRow())
        return CompanyProfile::fromMap(*row);
    // With no row yet, the caller gets a default profile dated now; nothing is saved.
    return CompanyProfile { .updatedAt = Clock::currentDateTime() };
}

void DatabaseHelper::saveCompanyProfile(const CompanyProfile& profile)
{
    saveCompanyProfileRow(profile.toMap());
}

std::optional<Row> DatabaseHelper::getCompanyLogoRow()
{
    return database().queryOne(
        QStringLiteral("SELECT image, image_type, file_name, updated_at FROM company_logo WHERE id = 1"));
}

void DatabaseHelper::saveCompanyLogoRow(const Row& values)
{
    // One transaction holds the delete and the insert, so a failed insert does not cost the old
    // logo.
    transaction([&] {
        Connection& db = database();
        db.execute(QStringLiteral("DELETE FROM company_logo WHERE id = 1"));
        // Empty values mean "remove the logo": this leaves the lambda after the delete.
        if (values.isEmpty())
            return;
        Row row { { QStringLiteral("id"), 1 } };
        for (const auto& [key, value] : values)
            row.insert(key, value);
        db.insert(QStringLiteral("company_logo"), row);
    });
}
