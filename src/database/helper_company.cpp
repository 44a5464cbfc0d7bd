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
    return CompanyProfile { .updatedAt = Clock::currentDateTime() };
}

void DatabaseHelper::saveCompanyProfile(const CompanyProfile& profile)
{
    saveCompanyProfileRow(profile.toMap());
}
