/*
 * Turns a failure code and its raw text into what the user reads. toString() chooses between the
 * raw text alone, a French sentence alone, and the sentence with the raw text as detail; the
 * sentences come from frenchSentence(). That function narrows step by step: exact server codes,
 * then the primary SQLite code, then words in the message, and last a general sentence.
 */
#include "platform/errors.h"

#include <sqlite3.h>

QString DatabaseError::toString() const
{
    if (code_ == 0)
        return message_;
    // The server's own failures carry libpq's text, which names the server
    // and its address: the French sentence says it all.
    if (code_ >= ServerUnreachable)
        return userMessage();
    return userMessage() + QStringLiteral("\nDétail : ") + message_;
}

QString DatabaseError::frenchSentence(int code, const QString& message)
{
    switch (code) {
    case ServerUnreachable:
        return QStringLiteral("Le serveur de base de données ne répond pas.");
    case ConnectionLost:
        return QStringLiteral("Connexion au serveur perdue : l'opération n'a pas été enregistrée.");
    case ServerTimeout:
        return QStringLiteral("Le serveur de base de données a mis trop de temps à répondre : l'opération n'a pas été "
                              "enregistrée.");
    case ServerAccessDenied:
        return QStringLiteral("Accès refusé par le serveur de base de données.");
    case ServerNotTavlo:
        return QStringLiteral("Cette base de données du serveur n'est pas une base TAVLO.");
    case ServerNoDatabase:
        return QStringLiteral("Cette base de données n'existe pas sur le serveur.");
    case ServerNewerSchema:
        return QStringLiteral("Cette base de données a été créée par une version plus récente de TAVLO.");
    default:
        break;
    }
    // SQLite keeps the primary result code in the low byte and the variant above it:
    // SQLITE_CONSTRAINT_UNIQUE is 2067 (0x813), and 0x13 is 19, SQLITE_CONSTRAINT. Server codes
    // must be matched before this, because their low byte is 1 and would read as the generic
    // SQLITE_ERROR.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return QStringLiteral("Le disque est plein : l'opération n'a pas pu être enregistrée.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de données est occupée par un autre programme. Réessayez dans un instant.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("La base de données est en lecture seule : l'opération n'a pas pu être enregistrée.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Le fichier de la base de données est endommagé.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Le fichier de la base de données ne peut pas être ouvert.");
    case SQLITE_IOERR:
        return QStringLiteral("Erreur de lecture ou d'écriture sur le disque.");
    case SQLITE_TOOBIG:
        return QStringLiteral("Valeur trop grande pour être enregistrée.");
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            // SQLite names the columns as table.column, so the leading dot keeps ".name" from
            // matching inside "users.username". When several columns are named, the first test
            // that matches decides: "t.name, t.code" gives the sentence about the code.
            if (message.contains(QLatin1String(".username")))
                return QStringLiteral("Ce nom d'utilisateur est déjà utilisé.");
            if (message.contains(QLatin1String(".code")))
                return QStringLiteral("Ce code est déjà utilisé.");
            if (message.contains(QLatin1String(".name")))
                return QStringLiteral("Ce nom est déjà utilisé.");
            if (message.contains(QLatin1String(".number")))
                return QStringLiteral("Ce numéro est déjà utilisé.");
            return QStringLiteral("Cette valeur est déjà utilisée.");
        }
        if (code == SQLITE_CONSTRAINT_NOTNULL)
            return QStringLiteral("Une valeur obligatoire manque ou n'est pas valable.");
        // CHECK and foreign key failures end here, as does a bare 19 without its extended part.
        return QStringLiteral("Cette opération n'est pas permise par la base de données.");
    default:
        break;
    }
    // SQLite reports these under the generic SQLITE_ERROR, so only the message text tells them
    // apart.
    if (message.contains(QLatin1String("no such table")) || message.contains(QLatin1String("no such column")))
        return QStringLiteral("La base de données est incomplète ou d'une autre version que ce programme.");
    if (message.contains(QLatin1String("integer overflow")))
        return QStringLiteral("Nombre trop grand pour être calculé.");
    return QStringLiteral("Erreur de la base de données.");
}
