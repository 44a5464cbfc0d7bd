#include <gtest/gtest.h>

#include "platform/errors.h"

// What a user reads when the shop's server fails: a French sentence, and
// never libpq's own text (it names the server, its address and its user).
TEST(ServerErrorText, EachServerFailureReadsInFrenchWithoutTheServersDetail)
{
    const struct {
        int code;
        const char* sentence;
    } cases[] = {
        { DatabaseError::ServerUnreachable, "Le serveur de base de données ne répond pas." },
        { DatabaseError::ConnectionLost, "Connexion au serveur perdue : l'opération n'a pas été enregistrée." },
        { DatabaseError::ServerAccessDenied, "Accès refusé par le serveur de base de données." },
        { DatabaseError::ServerNoDatabase, "Cette base de données n'existe pas sur le serveur." },
        { DatabaseError::ServerNotTavlo, "Cette base de données du serveur n'est pas une base TAVLO." },
        { DatabaseError::ServerNewerSchema,
            "Cette base de données a été créée par une version plus récente de TAVLO." },
    };
    for (const auto& c : cases) {
        const DatabaseError e(QStringLiteral("connection to server at \"db.shop\" (10.0.0.5), port 5432 failed: "
                                             "password authentication failed for user \"tavlo\""),
            c.code);
        EXPECT_EQ(e.userMessage(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(e.toString(), QString::fromUtf8(c.sentence));
        EXPECT_FALSE(e.toString().contains(QStringLiteral("10.0.0.5")));
    }
    // The file's failures keep their detail line.
    EXPECT_TRUE(DatabaseError(QStringLiteral("database is locked"), 5).toString().contains(QStringLiteral("Détail")));
}
