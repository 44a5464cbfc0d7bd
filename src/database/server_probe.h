#pragma once

#include <QString>

class Connection;

// What the connection screen's test asks of a server before it is used.
class ServerProbe {
public:
    // Connects (read-only, on a connection of its own) and returns the
    // server's version ("15.18") when TAVLO can work there: a TAVLO base of
    // this version or older, or an empty database this user may create
    // tables in. Otherwise throws DatabaseError with the server's code:
    // unreachable, refused password, missing database, no rights
    // (ServerAccessDenied), a database holding someone else's tables
    // (ServerNotTavlo) or a newer TAVLO's base (ServerNewerSchema).
    static QString check(const QString& conninfo);

    // The schema version a server database holds (0: none yet), once it is
    // known to be one TAVLO may use: a newer TAVLO's base is refused
    // (ServerNewerSchema), and so is a database without TAVLO's version
    // that holds tables of its own (ServerNotTavlo), left untouched.
    static int usableVersion(Connection& db);
};
