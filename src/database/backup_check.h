#pragma once

#include <QString>
#include <optional>

// Decides whether a file may replace the live database. A candidate is
// accepted only when, opened read-only, it
//   - is an SQLite file that passes "PRAGMA integrity_check";
//   - declares a schema version from 1 up (versions above the current one
//     are read as the current one) and has every table of that version;
//   - defines each of its tables, indexes and triggers exactly as the
//     program does (SQL compared token by token, so spacing, quoting and
//     the case of keywords do not count). A table of an older version may
//     lack the columns the upgrade adds, and a table may lack a foreign key
//     (they are not enforced); an extra column or constraint, another
//     index or trigger body is refused: the next stock entry would fail;
//   - holds no table, index, view or trigger that the program does not
//     create (a planted trigger would run on the next stock entry).
// An index may be absent: it only speeds reads, and the restore makes it
// again (DatabaseHelper::stageBackupFile). What the program adds when a
// file opens (the products' sort key column, the list indexes, the search
// index with its tables and triggers) may be absent too; the search index then comes whole or not at
// all. Reads the file only; safe to call from any
// thread.
class BackupCheck {
public:
    // Nothing when the file is acceptable, otherwise the French sentence
    // telling the user why it is refused.
    static std::optional<QString> problem(const QString& path);
    // The first part of problem, reading only the file's first bytes: the
    // file exists, is large enough and starts as an SQLite file does.
    static std::optional<QString> fileProblem(const QString& path);

    static inline const QString missingMessage = QStringLiteral("Fichier de sauvegarde introuvable.");
    static inline const QString invalidMessage = QStringLiteral("Fichier de sauvegarde invalide ou vide.");
    static inline const QString damagedMessage
        = QStringLiteral("Fichier de sauvegarde endommagé : le contrôle d'intégrité a échoué.");
    static inline const QString notTavloMessage = QStringLiteral("Ce fichier n'est pas une sauvegarde TAVLO.");
};
