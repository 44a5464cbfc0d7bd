#pragma once

#include <QString>

// What a record may hold, shared by the services that write records and the
// forms that read what the user types, so both refuse the same values.
class RecordRules {
public:
    RecordRules() = delete;

    // The largest price accepted (999 999 999 999,99): far above any real
    // price, and small enough that a total of the largest quantities stays
    // a finite number.
    static constexpr double maxPrice = 999999999999.99;

    static inline const QString invalidPriceMessage = QStringLiteral("Prix invalide.");
    static inline const QString priceTooLargeMessage = QStringLiteral("Prix trop grand.");

    // Refuses (UserError) a price that is negative, not a number or infinite
    // ("Prix invalide."), or above maxPrice ("Prix trop grand.").
    static void checkPrice(double price);

    // True for a character a code or a name may not hold: control
    // characters (C0, DEL, C1), which break lines, files and exports, and the
    // marks that change the direction of the text around them (embeddings,
    // overrides, isolates, LRM, RLM, ALM), which make a name show as
    // something else than what it is.
    static bool isForbiddenCharacter(char16_t c);
    static bool hasForbiddenCharacter(const QString& text);

    // Refuses (UserError) a text holding a forbidden character, naming the
    // field: checkText(name, "le nom") -> "Caractère non autorisé dans le nom.".
    static void checkText(const QString& text, const QString& field);
};
