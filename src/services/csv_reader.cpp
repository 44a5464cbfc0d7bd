/*
 * Turns the bytes of a CSV file into records and handles the apostrophe put before formula-like
 * texts. The usual path is decode, then detectSeparator on its text, then parse with both; no
 * state is kept between calls. decode and parse both count lines by LF, so the line numbers they
 * report agree as long as parse gets the whole decoded text. parse calls readRecord for one record
 * at a time and alone decides what happens after a quote that never closes.
 */
#include "services/csv_reader.h"

#include <QStringDecoder>

#include "platform/errors.h"

namespace {

// Length of the valid UTF-8 sequence starting at data[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
qsizetype utf8SequenceLength(QByteArrayView data, qsizetype i)
{
    // Where char is signed, 0xC3 would compare as a negative number and match none of the ranges
    // below without this cast.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(data[k]); };
    const unsigned char lead = at(i);
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    qsizetype length = 0;
    // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could only encode ASCII, which is
    // overlong. 0xE0 and 0xF0 raise the lowest second byte for the same reason, 0xED keeps
    // surrogates out and 0xF4 stops at U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first so that the reads stay inside the data: E2 82 at the very end
    // gives 0, while C3 A9 gives 2.
    if (i + length > data.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

// One pass gathers the evidence and the encoding is chosen after it, since a sequence on the last
// line can still settle how the first line reads.
CsvReader::Decoded CsvReader::decode(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data = data.sliced(3);

    Decoded decoded;
    bool multiByte = false; // a valid UTF-8 sequence beyond ASCII
    bool undefinedIn1252 = false;
    int line = 1;
    for (qsizetype i = 0; i < data.size();) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            if (b == '\n')
                ++line;
            ++i;
            continue;
        }
        // These values are never UTF-8 leads, and inside a valid sequence they are skipped with
        // it, so one met here is always a stray byte.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            undefinedIn1252 = true;
        if (const qsizetype length = utf8SequenceLength(data, i)) {
            multiByte = true;
            i += length;
            continue;
        }
        // Line numbers only grow, so comparing with the last entry lists a line once, however many
        // stray bytes it has.
        if (decoded.unreadableLines.isEmpty() || decoded.unreadableLines.last() != line)
            decoded.unreadableLines << line;
        ++i;
    }

    // With E9 as the only byte beyond ASCII, no condition holds and it reads as Windows-1252; one
    // C3 A9 elsewhere keeps the file UTF-8 and E9 is reported.
    if (bom || decoded.unreadableLines.isEmpty() || multiByte || undefinedIn1252) {
        // Stateless makes a sequence cut off at the end an error at once instead of state held for
        // a next call.
        decoded.text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(data);
        return decoded;
    }

    // Windows-1252: Latin-1 except for 0x80-0x9F (euro sign, curly quotes,
    // oe ligature...). The five bytes it leaves undefined never get here.
    static const char16_t high[32] = {
        0x20AC,
        0x0081,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0x008D,
        0x017D,
        0x008F,
        0x0090,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0x009D,
        0x017E,
        0x0178,
    };
    decoded.encoding = Encoding::Windows1252;
    // Every byte has a character from here on, so the lines noted against UTF-8 no longer apply.
    decoded.unreadableLines.clear();
    decoded.text.reserve(data.size());
    for (const char byte : data) {
        const auto b = static_cast<unsigned char>(byte);
        // 0x80 takes entry 0, U+20AC; 0xE9 lies past the table and is its own code point, U+00E9.
        decoded.text += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return decoded;
}

QString CsvReader::encodingName(Encoding encoding)
{
    return encoding == Encoding::Windows1252 ? QStringLiteral("Windows-1252") : QStringLiteral("UTF-8");
}

QChar CsvReader::detectSeparator(const QString& text)
{
    // A doubled quote toggles this twice and changes nothing. A semicolon wins at once while a
    // comma is only remembered, so "a,b;c" gives a semicolon.
    bool quoted = false;
    bool comma = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('\n'))
            break;
        else if (!quoted && c == QLatin1Char(';'))
            return QLatin1Char(';');
        else if (!quoted && c == QLatin1Char(','))
            comma = true;
    }
    return comma ? QLatin1Char(',') : QLatin1Char(';');
}

QList<CsvReader::Record> CsvReader::parse(const QString& text, QChar separator)
{
    const QString unclosed = QStringLiteral("Guillemets non refermés");
    QList<Record> records;
    int goodCells = -1; // cells of the last record read cleanly
    qsizetype i = 0;
    int line = 1;
    const qsizetype n = text.size();
    while (i < n) {
        RecordRead read = readRecord(text, i, line, separator);
        if (read.quoteStart < 0) {
            // A blank line has one cell; counting it would let any one-cell line pass as well
            // formed after an open quote.
            if (read.record.error.isEmpty() && !isBlank(read.record))
                goodCells = int(read.record.cells.size());
            records << read.record;
            i = read.end;
            line = read.endLine;
            continue;
        }

        // A quote that never closes swallowed the rest of the file. Read
        // again from the line after it when that line starts a clean record
        // shaped like the others; guessing anything more could shift every
        // following cell.
        const auto refuseFile
            = [&] { throw UserError(QStringLiteral("Ligne %1: guillemets non refermés.").arg(read.record.line)); };
        // Without an earlier record there is no cell count to compare the next line with.
        if (records.isEmpty())
            refuseFile();
        // The search starts at the quote, not at the record, because earlier quoted cells of the
        // same record may hold line breaks.
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), read.quoteStart);
        const qsizetype next = lineEnd < 0 ? n : lineEnd + 1;
        const int nextLine = read.quoteLine + 1;
        qsizetype probe = next;
        int probeLine = nextLine;
        // Looks past blank lines for the first record with content. When only blank lines remain,
        // nothing is refused and the record is just marked.
        while (probe < n) {
            // No quote is left after one that never closes: what follows
            // reads as plain cells.
            const RecordRead following = readRecord(text, probe, probeLine, separator);
            if (!isBlank(following.record)) {
                const qsizetype cells = following.record.cells.size();
                if (cells != records.first().cells.size() && cells != goodCells)
                    refuseFile();
                break;
            }
            probe = following.end;
            probeLine = following.endLine;
        }
        records << Record { read.record.line, read.record.cells, unclosed };
        i = next;
        line = nextLine;
    }
    return records;
}

// Leading apostrophes are skipped, so "=1" and "'=1" both count, while "'abc", a text of
// apostrophes alone and an empty text do not.
bool CsvReader::startsLikeFormula(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            continue;
        return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
            || c == QLatin1Char('\t') || c == QLatin1Char('\r');
    }
    return false;
}

QString CsvReader::withoutFormulaGuard(const QString& cell)
{
    // Both tests are needed: "'=1" loses its apostrophe, but "'abc" keeps it because no guard was
    // added there.
    if (cell.startsWith(QLatin1Char('\'')) && startsLikeFormula(cell))
        return cell.mid(1);
    return cell;
}

bool CsvReader::isBlank(const Record& record)
{
    return record.cells.size() == 1 && record.cells.first().isEmpty();
}

CsvReader::RecordRead CsvReader::readRecord(const QString& text, qsizetype i, int line, QChar separator)
{
    RecordRead read;
    read.record.line = line;
    QString cell;
    const qsizetype n = text.size();
    // A CR ends a line only with an LF right after it; a lone CR is cell text.
    const auto lineEndAt = [&](qsizetype k) {
        return text[k] == QLatin1Char('\n')
            || (text[k] == QLatin1Char('\r') && k + 1 < n && text[k + 1] == QLatin1Char('\n'));
    };
    bool cellStart = true;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') && cellStart) {
            // A quoted cell: up to the closing quote; "" is one quote.
            cellStart = false;
            const qsizetype opened = i;
            const int openedOn = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = text[i];
                if (q == QLatin1Char('"')) {
                    // Testing for a second quote before closing is what turns "a""b" into a"b.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\n'))
                    ++line;
                cell += q;
                ++i;
            }
            if (!closed) {
                read.record.cells << cell;
                read.quoteStart = opened;
                read.quoteLine = openedOn;
                // The end is the end of the text, so the caller must use quoteStart to find where
                // to resume.
                read.end = n;
                read.endLine = line;
                return read;
            }
            // After the closing quote comes a separator, a line end or the
            // end; other text is kept but the record is not trusted.
            if (i < n && text[i] != separator && !lineEndAt(i) && read.record.error.isEmpty())
                read.record.error = QStringLiteral("Texte après des guillemets fermants");
            // cellStart stays false, so later text joins the same cell and a further quote is
            // plain: "a"b gives ab, with the error set.
            continue;
        }
        cellStart = false;
        if (c == separator) {
            read.record.cells << cell;
            cell.clear();
            cellStart = true;
            ++i;
            continue;
        }
        if (lineEndAt(i)) {
            i += c == QLatin1Char('\n') ? 1 : 2;
            ++line;
            break;
        }
        cell += c;
        ++i;
    }
    // Runs for an empty cell too, so a record has at least one cell and "a;" gives two.
    read.record.cells << cell;
    read.end = i;
    read.endLine = line;
    return read;
}
