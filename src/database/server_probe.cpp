/*
 * Decides whether a server database can be used, from its schema version, its table list and this
 * user's privileges. check opens its own connection and hands it to usableVersion, whose result
 * picks the privilege query to run: 0 means the tables are still to be created. Each refusal is a
 * DatabaseError whose code tells the caller the reason, and nothing is written on the way.
 */
#include "database/server_probe.h"

#include "database/database_helper.h"
#include "database/pg_db.h"

int ServerProbe::usableVersion(Connection& db)
{
    const int version = db.userVersion();
    if (version > DatabaseHelper::schemaVersion)
        throw DatabaseError(QStringLiteral("schema version %1").arg(version), DatabaseError::ServerNewerSchema);
    // The tavlo_schema table is left out of the count, so a database holding nothing else still
    // passes as empty and yields 0.
    if (version == 0) {
        // Only an empty database becomes a TAVLO one: anything else there
        // belongs to someone else.
        const qint64 foreign = db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables "
                                                        "WHERE schemaname = current_schema() "
                                                        "AND tablename <> 'tavlo_schema'"))
                                   .toLongLong();
        if (foreign > 0)
            throw DatabaseError(
                QStringLiteral("%1 table(s) already there").arg(foreign), DatabaseError::ServerNotTavlo);
    }
    return version;
}

QString ServerProbe::check(const QString& conninfo)
{
    PgDb db(conninfo, true);
    if (usableVersion(db) == 0) {
        // The first start creates the tables: this user must be allowed to.
        if (!db.scalar(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')")).toLongLong())
            throw DatabaseError(QStringLiteral("no CREATE on the schema"), DatabaseError::ServerAccessDenied);
    } else if (!db.scalar(QStringLiteral("SELECT has_table_privilege('products', 'INSERT, UPDATE, DELETE')"))
                    .toLongLong()) {
        throw DatabaseError(QStringLiteral("no write right on products"), DatabaseError::ServerAccessDenied);
    }
    return db.serverVersion();
}
