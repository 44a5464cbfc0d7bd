/*
 * Keeps a table row as an ordered list of name and value pairs and reads typed values back out of
 * it. insert() passes each value through normalise(), so later code can tell the kinds apart by
 * type id alone. Lookups are linear scans that stop at the first match. The RowRead functions
 * fetch through Row::value(), test for NULL first and for the kind second, and report a mismatch
 * by throwing FormatError.
 */
#include "models/row.h"

#include "models/date_time.h"
#include "platform/errors.h"

Row::Row(std::initializer_list<Entry> entries)
{
    // Going through insert() normalises each value and merges repeated keys: {"a", 1}, {"b", 2},
    // {"a", 3} gives a = 3, b = 2, with a still in first place.
    for (const auto& [key, value] : entries)
        insert(key, value);
}

QVariant Row::normalise(const QVariant& value)
{
    // Typed nulls collapse into an invalid QVariant here, which is why the readers can test
    // isValid() alone. An empty string is not null and stays text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Bool:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime:
        // Uses the same formatter as toStored(), so a date gives the same text whichever way it
        // enters a row.
        return QVariant(DateTimeText::format(value.toDateTime()));
    default:
        return QVariant(value.toString());
    }
}

void Row::insert(const QString& key, const QVariant& value)
{
    QVariant stored = normalise(value);
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(stored);
            return;
        }
    }
    entries_.emplace_back(key, std::move(stored));
}

bool Row::remove(const QString& key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Erasing invalidates the iterator, so the function must return at once instead of
            // continuing the loop.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool Row::contains(const QString& key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key)
            return true;
    return false;
}

QVariant Row::value(const QString& key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key)
            return entry.second;
    return {};
}

bool Row::isNull(const QString& key) const
{
    // A missing key and a stored NULL both come back from value() as an invalid QVariant, so one
    // test covers both.
    return !value(key).isValid();
}

QStringList Row::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const auto& entry : entries_)
        out << entry.first;
    return out;
}

bool Row::operator==(const Row& other) const
{
    if (entries_.size() != other.entries_.size())
        return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto& a = entries_[i];
        const auto& b = other.entries_[i];
        // The type ids are compared as well because QVariant treats numbers of different types as
        // equal: INTEGER 1 and REAL 1.0 would otherwise match.
        if (a.first != b.first || a.second.typeId() != b.second.typeId() || a.second != b.second)
            return false;
    }
    return true;
}

QVariant toStored(const std::optional<QDateTime>& v)
{
    // An absent date becomes NULL, so a row built from it still contains the key.
    return v ? QVariant(DateTimeText::format(*v)) : QVariant();
}

namespace {

const char* kindName(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return "INTEGER";
    case QMetaType::Double:
        return "REAL";
    case QMetaType::QString:
        return "TEXT";
    case QMetaType::QByteArray:
        return "BLOB";
    default:
        return "NULL";
    }
}

[[noreturn]] void missing(const QString& key)
{
    throw FormatError(QStringLiteral("Colonne obligatoire absente ou vide: %1").arg(key));
}

[[noreturn]] void wrongKind(const QString& key, const QVariant& v, const char* expected)
{
    // Filling all three places in one arg() call keeps a "%2" inside the key from being taken for
    // a placeholder.
    throw FormatError(QStringLiteral("Colonne %1: %2 attendu, %3 trouvé")
                          .arg(key, QLatin1String(expected), QLatin1String(kindName(v))));
}

bool isInt(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong;
}
bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

}

namespace RowRead {

qint64 requiredInt(const Row& row, const QString& key)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        missing(key);
    // Nothing is converted between kinds: the text "12" in an INTEGER column throws instead of
    // reading as 12.
    if (!isInt(v))
        wrongKind(key, v, "INTEGER");
    return v.toLongLong();
}

std::optional<qint64> optionalInt(const Row& row, const QString& key)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        return std::nullopt;
    if (!isInt(v))
        wrongKind(key, v, "INTEGER");
    return v.toLongLong();
}

qint64 intOr(const Row& row, const QString& key, qint64 fallback)
{
    // The fallback replaces only NULL or a missing key; a stored 0 is kept and a value of another
    // kind still throws.
    return optionalInt(row, key).value_or(fallback);
}

QString requiredText(const Row& row, const QString& key)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        missing(key);
    if (!isText(v))
        wrongKind(key, v, "TEXT");
    return v.toString();
}

std::optional<QString> optionalText(const Row& row, const QString& key)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        return std::nullopt;
    if (!isText(v))
        wrongKind(key, v, "TEXT");
    return v.toString();
}

QString textOr(const Row& row, const QString& key, const QString& fallback)
{
    return optionalText(row, key).value_or(fallback);
}

double realOr(const Row& row, const QString& key, double fallback)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    if (isInt(v))
        return static_cast<double>(v.toLongLong());
    // wrongKind() never returns, so this path needs no return value.
    wrongKind(key, v, "REAL");
}

bool flag(const Row& row, const QString& key, bool whenNull)
{
    const QVariant v = row.value(key);
    if (!v.isValid())
        return whenNull;
    // Only 1 counts as true, so 2 and -1 read as false. Text and blobs reach the last return and
    // give false without an exception.
    if (isInt(v))
        return v.toLongLong() == 1;
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() == 1.0;
    return false;
}

QDateTime requiredDateTime(const Row& row, const QString& key)
{
    // A missing, NULL or non-text value already throws inside requiredText(), so the parse below
    // deals only with real text.
    const QString text = requiredText(row, key);
    const auto parsed = DateTimeText::parse(text);
    if (!parsed)
        throw FormatError(QStringLiteral("Colonne %1: date illisible « %2 »").arg(key, text));
    return *parsed;
}

std::optional<QDateTime> lenientDateTime(const Row& row, const QString& key)
{
    const QVariant v = row.value(key);
    // An invalid QVariant is not text either, so this single test covers missing, NULL and wrongly
    // typed values.
    if (!isText(v))
        return std::nullopt;
    return DateTimeText::parse(v.toString());
}

void checkOptionalText(const Row& row, const QString& key)
{
    // The result is dropped on purpose: the call matters for the exception it throws on a value
    // that is neither text nor NULL.
    optionalText(row, key);
}

}
