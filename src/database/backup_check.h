#pragma once

#include <QString>
#include <optional>

// Decides whether a file may replace the live database. A candidate is
// accepted only when, opened read-only, it
//   - is an SQLite file that passes "PRAGMA integrity_check";
//   - declares a schema version from 1 up (versions above the current one
//     are read as the current one) and has every table of that version with
//     the columns the program and the upgrade need;
//   - holds no table, index, view or trigger that the program's schema does
//     not create (a planted trigger would run on the next stock entry).
// Reads the file only; safe to call from any thread.
class BackupCheck {
public:
    // Nothing when the file is acceptable, otherwise the French sentence
    // telling the user why it is refused.
    static std::optional<QString> problem(const QString& path);

    static inline const QString missingMessage = QStringLiteral("Fichier de sauvegarde introuvable.");
    static inline const QString invalidMessage = QStringLiteral("Fichier de sauvegarde invalide ou vide.");
    static inline const QString damagedMessage
        = QStringLiteral("Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué.");
    static inline const QString notTavloMessage = QStringLiteral("Ce fichier n'est pas une sauvegarde TAVLO.");
};
