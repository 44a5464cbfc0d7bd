/*
 * Converts a user account between its table row and the AppUser value. Reading checks the role
 * name before building anything, and writing uses the same column names, so the two must change
 * together.
 */
#include "models/app_user.h"

#include "models/date_time.h"
#include "platform/errors.h"

using namespace RowRead;

AppUser AppUser::fromMap(const Row& row)
{
    const QString roleName = requiredText(row, QStringLiteral("role"));
    const auto parsedRole = fromName<UserRole>(roleName);
    // An unknown name is refused rather than replaced by the field's default, agent: a stored
    // "Admin" throws, since names match by case.
    if (!parsedRole)
        throw FormatError(QStringLiteral("Rôle inconnu: %1").arg(roleName));
    // Designated initializers must follow the declaration order of the fields in AppUser.
    return AppUser {
        .id = optionalInt(row, QStringLiteral("id")),
        .username = requiredText(row, QStringLiteral("username")),
        .fullName = requiredText(row, QStringLiteral("full_name")),
        .role = *parsedRole,
        .passwordHash = requiredText(row, QStringLiteral("password_hash")),
        .salt = requiredText(row, QStringLiteral("salt")),
        .active = flag(row, QStringLiteral("active"), true),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row AppUser::toMap() const
{
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("username"), username },
        { QStringLiteral("full_name"), fullName },
        { QStringLiteral("password_hash"), passwordHash },
        { QStringLiteral("salt"), salt },
        { QStringLiteral("role"), toName(role) },
        { QStringLiteral("active"), active },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

AppUser AppUser::copyWith(qint64 newId) const
{
    AppUser copy = *this;
    // The id is always set afterwards, even if this user had none.
    copy.id = newId;
    return copy;
}
