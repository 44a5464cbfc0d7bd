#include "services/csv_reader.h"

#include <QStringDecoder>

#include "models/errors.h"

namespace {

// Length of the valid UTF-8 sequence starting at data[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
qsizetype utf8SequenceLength(QByteArrayView data, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(data[k]); };
    const unsigned char lead = at(i);
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    qsizetype length = 0;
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
    if (i + length > data.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

CsvReader::Decoded CsvReader::decode(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data = data.sliced(3);

    Decoded decoded;
    bool multiByte = false;     // a valid UTF-8 sequence beyond ASCII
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
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            undefinedIn1252 = true;
        if (const qsizetype length = utf8SequenceLength(data, i)) {
            multiByte = true;
            i += length;
            continue;
        }
        if (decoded.unreadableLines.isEmpty() || decoded.unreadableLines.last() != line)
            decoded.unreadableLines << line;
        ++i;
    }

    if (bom || decoded.unreadableLines.isEmpty() || multiByte || undefinedIn1252) {
        decoded.text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(data);
        return decoded;
    }

    // Windows-1252: Latin-1 except for 0x80-0x9F (euro sign, curly quotes,
    // oe ligature...). The five bytes it leaves undefined never get here.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    decoded.encoding = Encoding::Windows1252;
    decoded.unreadableLines.clear();
    decoded.text.reserve(data.size());
    for (const char byte : data) {
        const auto b = static_cast<unsigned char>(byte);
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
    const auto refuse = [](int line, const char* what) {
        throw UserError(QStringLiteral("Ligne %1: %2").arg(line).arg(QString::fromUtf8(what)));
    };

    QList<Record> records;
    Record record { 1, {} };
    QString cell;
    int line = 1;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool pending = n > 0; // a record has started and is not yet stored
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            // A quoted cell: up to the closing quote; "" is one quote.
            const int openedOn = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = text[i];
                if (q == QLatin1Char('"')) {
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
            if (!closed)
                refuse(openedOn, "guillemets non refermés.");
            // After the closing quote: a separator, a line end or the end.
            if (i < n && text[i] != separator && text[i] != QLatin1Char('\n')
                && !(text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')))
                refuse(line, "texte après des guillemets fermants.");
            continue;
        }
        if (c == separator) {
            record.cells << cell;
            cell.clear();
            ++i;
            continue;
        }
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))) {
            record.cells << cell;
            cell.clear();
            records << record;
            i += c == QLatin1Char('\n') ? 1 : 2;
            ++line;
            record = Record { line, {} };
            pending = i < n;
            continue;
        }
        if (c == QLatin1Char('"'))
            refuse(line, "guillemet dans une cellule sans guillemets.");
        cell += c;
        ++i;
    }
    if (pending) {
        record.cells << cell;
        records << record;
    }
    return records;
}
