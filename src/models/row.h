#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// One table row as the database layer hands it over: column names in query
// order, each value keeping its SQLite storage class. A value is always one
// of: a null QVariant (SQL NULL), qlonglong (INTEGER), double (REAL),
// QString (TEXT) or QByteArray (BLOB).
//
// insert() normalises what it is given so that this holds: int, uint, bool
// and the other integer types become qlonglong (a bool gives 1 or 0), float
// becomes double, a QDateTime becomes its stored ISO text (see date_time.h),
// and any other type is converted to text. A missing key and a NULL value
// both read as a null QVariant; contains() tells them apart.
class Row {
public:
    using Entry = std::pair<QString, QVariant>;

    Row() = default;
    Row(std::initializer_list<Entry> entries);

    // Sets the value of a key: replaces it in place when the key is already
    // there, appends it otherwise.
    void insert(const QString& key, const QVariant& value);
    // Appends without looking for the key: for callers that know the keys
    // are distinct (the database layer reading a row). The value must
    // already be one of the five stored kinds.
    void appendUnique(const QString& key, QVariant value) { entries_.emplace_back(key, std::move(value)); }
    void reserve(qsizetype n) { entries_.reserve(size_t(n)); }
    // Removes a key; true when it was there.
    bool remove(const QString& key);

    bool contains(const QString& key) const;
    // The value of a key; a null QVariant when missing or NULL.
    QVariant value(const QString& key) const;
    QVariant operator[](const QString& key) const { return value(key); }
    // True when the key is missing or holds NULL.
    bool isNull(const QString& key) const;

    QStringList keys() const;
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Same keys in the same order with equal values of equal types.
    bool operator==(const Row& other) const;
    bool operator!=(const Row& other) const { return !(*this == other); }

    // Brings any value to one of the five stored kinds (see above).
    static QVariant normalise(const QVariant& value);

private:
    std::vector<Entry> entries_;
};

// Readers used by the records' fromMap. "Required" readers throw FormatError
// (errors.h) naming the column when it is missing, NULL or of another kind;
// optional readers give nothing for a missing or NULL column but still throw
// for a value of another kind. Real readers accept integers and reals.
namespace RowRead {
qint64 requiredInt(const Row& row, const QString& key);
std::optional<qint64> optionalInt(const Row& row, const QString& key);
// NULL or missing gives fallback.
qint64 intOr(const Row& row, const QString& key, qint64 fallback);

QString requiredText(const Row& row, const QString& key);
std::optional<QString> optionalText(const Row& row, const QString& key);
// NULL or missing gives fallback.
QString textOr(const Row& row, const QString& key, const QString& fallback);

// NULL or missing gives fallback; integers are turned into reals.
double realOr(const Row& row, const QString& key, double fallback = 0.0);

// True only when the stored value equals 1; NULL or missing gives
// whenNull.
bool flag(const Row& row, const QString& key, bool whenNull);

// Strict: required ISO 8601 text; an unreadable value throws FormatError.
QDateTime requiredDateTime(const Row& row, const QString& key);
// Lenient: NULL, missing, not text or unreadable gives nothing.
std::optional<QDateTime> lenientDateTime(const Row& row, const QString& key);

// For join columns that records accept but may not keep: text or NULL, or
// throws FormatError.
void checkOptionalText(const Row& row, const QString& key);
}

// Helpers for toMap: an optional value as a stored value (NULL when absent).
inline QVariant toStored(const std::optional<qint64>& v)
{
    return v ? QVariant(static_cast<qlonglong>(*v)) : QVariant();
}
inline QVariant toStored(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}
QVariant toStored(const std::optional<QDateTime>& v);
