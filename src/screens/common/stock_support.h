#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "components/dos_form.h"
#include "models/product.h"

class DosTable;
class QWidget;

// Small pieces shared by the stock, lot, inventory, journal and order screens.
namespace StockSupport {

// A whole decimal number as typed (an optional sign, then digits). Anything
// else, or a number beyond 64 bits, throws FormatFailure with
// "Nombre invalide: " + the text.
qint64 parseWholeNumber(const QString& text);

// A price typed with a point as decimal separator; an empty text, a text
// that is not such a number (a decimal comma included) or a non-finite
// value gives 0.
double parseDecimalOrZero(const QString& text);

// A date typed as JJ/MM/AAAA (one-digit days and months accepted, four-digit
// year). Throws FormatFailure "Date invalide (JJ/MM/AAAA): " + the text.
QDate parseDate(const QString& text);

// The cells of code, name and quantity in stock of a product's row.
QStringList codeNameStockRow(const Product& product);

// The product line of the stock screens, two lines naming the product the
// next validation acts on: "Produit: " + code + " - " + name, then
// "Stock actuel: " + quantity + " " + unit.
QString productLineText(const Product& product);
inline const QString noProductText = QStringLiteral("Aucun produit sélectionné");

// quantity + " " + unit + " pour " + name: how a success message names the product.
QString quantityOfProduct(qint64 quantity, const Product& product);

// "Produit introuvable: " + the typed code.
QString unknownCodeText(const QString& typedCode);

// A frameless, transparent scroll area around `content` that scrolls
// vertically when the content is taller than the room it gets.
QWidget* verticalScroller(QWidget* content);

// A form field with its kind and starting text.
DosFormField formField(const QString& label, bool required,
    DosFormField::Keyboard keyboard = DosFormField::Keyboard::Text, const QString& initial = QString());

// The input side of a stock screen: `top` (the product or mode lines), a gap
// of `gap` pixels, then the form, with the spare height left below.
QWidget* formColumn(QWidget* top, int gap, DosForm* form);

// Gives `table` the keyboard when nothing else in the window has it, or only
// the screen or its frame does: a list that was empty when the screen opened
// could not take the focus, and once it has rows Enter and the arrows must
// reach it.
void focusTableIfIdle(DosTable* table, const QWidget* screen, const QWidget* frame);

// A row of two boxes sharing the width 3:2.
QWidget* threeTwoRow(QWidget* left, QWidget* right);

// A failure to read a typed text: its message is shown as it is.
class FormatFailure {
public:
    explicit FormatFailure(QString message)
        : message_(std::move(message))
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace StockSupport
