#pragma once

#include <QString>
#include <stdexcept>

// A refusal of the rules, carrying the French message shown to the user.
// Its text form (what screens show) is "Exception: " + message.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    const QString& message() const { return message_; }
    QString toString() const { return QStringLiteral("Exception: ") + message_; }

private:
    QString message_;
};

// A failure of the database itself, carrying SQLite's own message and
// result code. Its text form (what screens show) is a French sentence for
// the failure, with SQLite's text kept as a detail line.
class DatabaseError : public std::runtime_error {
public:
    // The server store's own failures, beyond the file's result codes.
    enum ServerCode : int {
        ServerUnreachable = 0x10001, // no answer, or no server there
        ConnectionLost = 0x10101, // lost in the middle of an operation
        ServerTimeout = 0x10201, // a statement over the time allowed
        ServerAccessDenied = 0x10301, // password or rights refused
        ServerNotTavlo = 0x10401, // a database this program did not make
        ServerNoDatabase = 0x10501, // no database of that name on the server
        ServerNewerSchema = 0x10601, // made by a newer version of the program
    };

    explicit DatabaseError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString())
        , message_(message)
        , code_(code)
    {
    }
    const QString& message() const { return message_; }
    int code() const { return code_; }
    // The French sentence for this failure (see frenchSentence).
    QString userMessage() const { return frenchSentence(code_, message_); }
    // userMessage, then "Détail : " + SQLite's message on a second line.
    // A failure raised by the program with its own French text (code 0) is
    // shown as it is.
    QString toString() const;

    // The French sentence for an SQLite failure: a full disk, a file locked
    // by another program, a read-only file, a damaged file, a value already
    // used (UNIQUE), a missing table, a number too large; a general sentence
    // otherwise.
    static QString frenchSentence(int code, const QString& message);

private:
    QString message_;
    int code_;
};

// A stored row that cannot be turned into a record: a required column is
// missing or of the wrong type, a date cannot be read, or an enumeration name
// is unknown. It is a database failure, so code that catches DatabaseError
// also catches it.
class FormatError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};
