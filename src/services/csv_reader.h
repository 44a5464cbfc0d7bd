#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Reads CSV text as spreadsheets write it: cells between double quotes may
// hold separators, line breaks and doubled quotes; lines end with LF or
// CR LF. The reader is strict about quotes: a quote inside an unquoted cell,
// text after a closing quote or a quote left open is refused with the line
// number, because guessing there could shift every following cell.
class CsvReader {
public:
    struct Record {
        int line = 0; // the file line on which the record starts (from 1)
        QStringList cells;
    };

    // The text of a file: a leading UTF-8 byte order mark is dropped; bytes
    // that are not valid UTF-8 are read as Windows-1252 (what spreadsheets
    // write for "CSV" on Windows).
    static QString decode(const QByteArray& bytes);

    // ";" when the first line holds a semicolon outside quotes, otherwise ","
    // when it holds a comma, otherwise ";".
    static QChar detectSeparator(const QString& text);

    // Every record of the text, blank lines included (as one empty cell).
    // Throws UserError "Ligne n: ..." for misplaced or unclosed quotes.
    static QList<Record> parse(const QString& text, QChar separator);
};
