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

    enum class Encoding { Utf8, Windows1252 };
    struct Decoded {
        QString text;
        Encoding encoding = Encoding::Utf8;
        // The lines (from 1, in order) holding bytes that are not UTF-8;
        // each such byte reads as U+FFFD. Always empty for Windows-1252.
        QList<int> unreadableLines;
    };

    // The text of a file. A leading UTF-8 byte order mark is dropped and
    // means UTF-8. The whole file is read as Windows-1252 (what spreadsheets
    // write for "CSV" on Windows) only when it is not UTF-8 and could not be
    // UTF-8 at all: no valid multi-byte UTF-8 sequence anywhere and none of
    // the bytes Windows-1252 leaves undefined. Otherwise it is UTF-8 and the
    // lines with stray bytes are reported, so that one bad byte never changes
    // how every other line reads.
    static Decoded decode(const QByteArray& bytes);

    // "UTF-8" or "Windows-1252".
    static QString encodingName(Encoding encoding);

    // ";" when the first line holds a semicolon outside quotes, otherwise ","
    // when it holds a comma, otherwise ";".
    static QChar detectSeparator(const QString& text);

    // Every record of the text, blank lines included (as one empty cell).
    // Throws UserError "Ligne n: ..." for misplaced or unclosed quotes.
    static QList<Record> parse(const QString& text, QChar separator);
};
