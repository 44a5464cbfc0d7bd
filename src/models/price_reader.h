#pragma once

#include <QString>

// Reads a price as people type it and as spreadsheets save money cells:
// "12,50", "12.50", "1 234,50" (the thousands grouped by a plain, a
// no-break U+00A0 or a narrow no-break U+202F space), "1.234,50" or
// "1,234.50" (the last mark is the decimal one, the other groups by three),
// "1.5e-7" (the exponent form a text of a very small number takes), and a
// trailing "€" or "EUR" ("1 234,50 €", "12,50 EUR"). Empty or blank text is
// 0. The one price reader: the forms and the import accept the same texts.
class PriceReader {
public:
    PriceReader() = delete;

    enum class Status {
        Ok,
        Unreadable, // not a price at all
        Negative, // a price with a minus sign
        TooLarge, // above RecordRules::maxPrice
    };
    struct Result {
        Status status = Status::Unreadable;
        double value = 0.0; // when Ok
        bool ok() const { return status == Status::Ok; }
    };

    static Result read(const QString& text);

    // How a form refuses a text read() does not take as a price (whatever
    // the status): "Prix invalide: " + the text as typed.
    static QString typedRefusal(const QString& text);
};
