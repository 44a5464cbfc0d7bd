#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Reads CSV text as spreadsheets read it: cells between double quotes may
// hold separators, line breaks and doubled quotes; lines end with LF or
// CR LF; a quote inside a cell that does not start with one is part of its
// text (Equerre "renforcee"). What cannot be read without guessing is
// reported with its line number: a record with text after a closing quote
// is marked with an error, and so is a record whose quoted cell never
// closes when the next line starts a well-formed record (the rest of the
// file then reads from there); otherwise the file is refused.
class CsvReader {
public:
    struct Record {
        int line = 0; // the file line on which the record starts (from 1)
        QStringList cells;
        // Why this record cannot be trusted ("" when it can), in the words
        // of a refused import line: "Guillemets non refermés", "Texte après
        // des guillemets fermants". Its cells are then what could be read.
        QString error;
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
    // A quote left open refuses the whole text (UserError "Ligne n:
    // guillemets non refermés.") when it opens in the first record or when
    // the line after it does not start a record that reads cleanly with as
    // many cells as the first record or the last good one (blank lines
    // skipped); the record is only marked otherwise.
    static QList<Record> parse(const QString& text, QChar separator);

    // A spreadsheet turns a text cell starting with "=", "+", "-", "@", a tab
    // or a CR into a formula. The export writes such a text with one
    // apostrophe in front (the usual guard); texts that already start with
    // apostrophes before such a character get one more, so that removing
    // one on import always gives the text back.
    static bool startsLikeFormula(const QString& text);
    // The text with the guard's apostrophe removed, when it has one.
    static QString withoutFormulaGuard(const QString& cell);

private:
    // One record from text[start]: where the next one starts, and where a
    // quote that never closes opened (quoteStart -1 when none did).
    struct RecordRead {
        Record record;
        qsizetype end = 0;
        int endLine = 0;
        qsizetype quoteStart = -1;
        int quoteLine = 0;
    };
    static RecordRead readRecord(const QString& text, qsizetype start, int line, QChar separator);
    static bool isBlank(const Record& record);
};
