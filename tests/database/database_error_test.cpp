/*
 * Checks the text a DatabaseError shows to the user: a French sentence chosen from the failure,
 * then the database's own message as a detail line. The first test builds its errors by hand from
 * SQLite codes and messages. The second provokes a real duplicate and a missing table through the
 * helper, and has to hold for a file as well as for a server, whose message is longer.
 */
#include <sqlite3.h>

#include "db_test_util.h"
#include "platform/errors.h"

namespace {

class DatabaseErrorTest : public DatabaseTest { };

// What the screens show for the failures a user meets: a French sentence,
// then SQLite's own text as a detail line.
TEST_F(DatabaseErrorTest, CommonFailuresReadInFrench)
{
    // The code alone does not settle each case. SQLITE_ERROR is SQLite's general code, so the
    // words about the missing table matter, and a UNIQUE failure is told by its column:
    // users.username speaks of the user name, customers.code further down of the code.
    const std::pair<DatabaseError, QString> cases[] = {
        { DatabaseError("database or disk is full", SQLITE_FULL),
            "Le disque est plein : l'opération n'a pas pu être enregistrée." },
        { DatabaseError("database is locked", SQLITE_BUSY),
            "La base de données est occupée par un autre programme. Réessayez dans un instant." },
        { DatabaseError("attempt to write a readonly database", SQLITE_READONLY),
            "La base de données est en lecture seule : l'opération n'a pas pu être enregistrée." },
        { DatabaseError("database disk image is malformed", SQLITE_CORRUPT),
            "Le fichier de la base de données est endommagé." },
        { DatabaseError("file is not a database", SQLITE_NOTADB), "Le fichier de la base de données est endommagé." },
        { DatabaseError("UNIQUE constraint failed: users.username", SQLITE_CONSTRAINT_UNIQUE),
            "Ce nom d'utilisateur est déjà utilisé." },
        { DatabaseError("no such table: users", SQLITE_ERROR),
            "La base de données est incomplète ou d'une autre version que ce programme." },
    };
    for (const auto& [error, sentence] : cases) {
        SCOPED_TRACE(error.message().toStdString());
        EXPECT_EQ(error.toString(), sentence + "\nDétail : " + error.message());
    }
    // The program's own French messages are shown as they are.
    EXPECT_EQ(DatabaseError("Fermeture de la base impossible pendant une transaction").toString(),
        "Fermeture de la base impossible pendant une transaction");
}

TEST_F(DatabaseErrorTest, ARealDuplicateCodeNamesTheCode)
{
    // Outside the try block, so a failure of this first insert is not taken for the expected
    // duplicate.
    helper().insertCustomer(Customer { .code = "CLI-0001", .name = "A" });
    try {
        helper().insertCustomer(Customer { .code = "CLI-0001", .name = "B" });
        // Without this line the test would pass if the duplicate were accepted, since no exception
        // would mean no check.
        FAIL() << "duplicate accepted";
    } catch (const DatabaseError& e) {
        // The server adds its own words after the file's.
        const QString detail = "Ce code est déjà utilisé.\nDétail : UNIQUE constraint failed: customers.code";
        // On a server the text goes on with a parenthesis whose content is not fixed here, so just
        // the beginning is compared; on a file it must match in full.
        if (TestStore::onServer())
            EXPECT_TRUE(e.toString().startsWith(detail + " (")) << qPrintable(e.toString());
        else
            EXPECT_EQ(e.toString(), detail);
    }
    try {
        helper().database().query("SELECT * FROM nulle_part");
        FAIL();
    } catch (const DatabaseError& e) {
        // The detail line differs between a file and a server, so the sentence alone is checked.
        EXPECT_TRUE(e.toString().startsWith("La base de données est incomplète")) << e.toString().toStdString();
    }
}

}
