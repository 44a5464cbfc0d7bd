#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/enums.h"
#include "models/row.h"
#include "platform/clock.h"

// A user account (table users). Value type: change a record by building a
// new one. fromMap throws FormatError (a DatabaseError) for a required column
// that is missing, NULL or of another kind, an unreadable created_at, or a
// role that is not a UserRole name.
struct AppUser {
    std::optional<qint64> id {};
    QString username {};
    QString fullName {};
    UserRole role = UserRole::agent;
    QString passwordHash {};
    QString salt {};
    bool active = true;
    QDateTime createdAt = Clock::currentDateTime();

    // active: NULL counts as 1; true only when the stored value is 1.
    static AppUser fromMap(const Row& row);
    // id, username, full_name, password_hash, salt, role, active, created_at
    // (id NULL for a new record).
    Row toMap() const;

    // The same user with the id the database assigned.
    AppUser copyWith(qint64 newId) const;

    // "ADMINISTRATEUR" or "AGENT".
    QString roleLabel() const { return toLabel(role); }
    bool isAdmin() const { return role == UserRole::admin; }

    bool operator==(const AppUser&) const = default;
};
