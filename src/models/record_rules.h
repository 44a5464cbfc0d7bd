#pragma once

#include <QString>

struct Product;

// What a record may hold, shared by the services that write records, the
// forms that read what the user types and the import that reads files, so
// that all of them refuse the same values.
class RecordRules {
public:
    RecordRules() = delete;

    // The largest price accepted (999 999 999 999,99): far above any real
    // price, and small enough that a total of the largest quantities stays
    // a finite number.
    static constexpr double maxPrice = 999999999999.99;
    // The largest quantity one operation may move, a stock may reach and a
    // minimum stock may be set to.
    static constexpr qint64 maxQuantity = 999'999'999;
    // In UTF-16 units, as the form fields count them. A name has no bound.
    static constexpr int maxCodeLength = 20;
    static constexpr int maxUnitLength = 12;

    static inline const QString invalidPriceMessage = QStringLiteral("Prix invalide.");
    static inline const QString priceTooLargeMessage = QStringLiteral("Prix trop grand.");
    static inline const QString invalidQuantityMessage = QStringLiteral("Quantité invalide.");
    static inline const QString quantityTooLargeMessage = QStringLiteral("Quantité trop grande.");
    // A product code is unique: "Le code \"P001\" existe déjà.".
    static QString codeTakenMessage(const QString& code);

    // Refuses (UserError) a price that is negative, not a number or infinite
    // ("Prix invalide."), or above maxPrice ("Prix trop grand.").
    static void checkPrice(double price);

    // Refuses (UserError) a stock quantity below 0 ("Quantité invalide.") or
    // above maxQuantity ("Quantité trop grande.").
    static void checkQuantity(qint64 quantity);

    // A minimum stock has the bounds of a stock (the form's field takes
    // digits only, the import refuses a negative one): same refusals as
    // checkQuantity.
    static void checkMinStock(qint64 minStock);

    // A product code: no forbidden character ("Caractère non autorisé dans
    // le code."), at most maxCodeLength ("Code trop long (20 caractères au
    // plus).").
    static void checkCode(const QString& code);
    // A product name: no forbidden character ("Caractère non autorisé dans
    // le nom.").
    static void checkName(const QString& name);
    // A unit: at most maxUnitLength ("Unité trop longue (12 caractères au
    // plus).").
    static void checkUnit(const QString& unit);

    // Everything of a product record but its stock, in this order: code,
    // name, unit, both prices, minimum stock. Throws UserError.
    static void checkProductDetails(const Product& product);
    // A product about to be created: its details and its initial stock.
    static void checkNewProduct(const Product& product);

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
