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

// A failure of the database itself, carrying SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString())
        , message_(message)
        , code_(code)
    {
    }
    const QString& message() const { return message_; }
    int code() const { return code_; }
    QString toString() const { return message_; }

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
