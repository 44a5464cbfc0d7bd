/*
 * Reads the numbers and dates typed on the stock screens, words the product texts they show, and
 * builds small layout pieces for them. The parsers trim the text, test it against a strict pattern
 * and only then convert it. A whole number or a date that fails is reported by throwing
 * FormatFailure, while a decimal falls back to 0. FormatFailure does not derive from
 * std::exception, so a caller must catch it by its own type.
 */
#include "screens/common/stock_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "components/dos_table.h"

namespace StockSupport {

qint64 parseWholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    // The conversion runs only on a match, so ok stays false for "12.5" or an empty text.
    // "9223372036854775808" passes the pattern but overflows 64 bits, and toLongLong then clears
    // ok itself.
    if (pattern.match(trimmed).hasMatch())
        value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        throw FormatFailure(QStringLiteral("Nombre invalide: ") + text);
    return value;
}

double parseDecimalOrZero(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return 0.0;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // "1e999" has the right form but is too large for a double, so it ends as 0 here.
    return ok && std::isfinite(value) ? value : 0.0;
}

QDate parseDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (match.hasMatch()) {
        // The captures are day, month, year and QDate takes them in reverse. "31/02/2024" fits the
        // pattern but makes an invalid date, so it falls through to the throw.
        const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
        if (date.isValid())
            return date;
    }
    throw FormatFailure(QStringLiteral("Date invalide (JJ/MM/AAAA): ") + text);
}

QString productLineText(const Product& product)
{
    return QStringLiteral("Produit: ") + product.code + QStringLiteral(" - ") + product.name + QLatin1Char('\n')
        + QStringLiteral("Stock actuel: ") + QString::number(product.quantity) + QLatin1Char(' ') + product.unit;
}

QString quantityOfProduct(qint64 quantity, const Product& product)
{
    return QString::number(quantity) + QLatin1Char(' ') + product.unit + QStringLiteral(" pour ") + product.name;
}

QString unknownCodeText(const QString& typedCode)
{
    return QStringLiteral("Produit introuvable: ") + typedCode;
}

QWidget* verticalScroller(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area becomes the parent of content and deletes it with itself.
    area->setWidget(content);
    return area;
}

DosFormField formField(const QString& label, bool required, DosFormField::Keyboard keyboard, const QString& initial)
{
    DosFormField f;
    f.label = label;
    f.required = required;
    f.keyboardType = keyboard;
    f.initialValue = initial;
    return f;
}

QStringList codeNameStockRow(const Product& p)
{
    return { p.code, p.name, QString::number(p.quantity) };
}

QWidget* formColumn(QWidget* top, int gap, DosForm* form)
{
    auto* input = new QWidget;
    auto* column = new QVBoxLayout(input);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addSpacing(gap);
    column->addWidget(form);
    column->addStretch(1);
    return input;
}

void focusTableIfIdle(DosTable* table, const QWidget* screen, const QWidget* frame)
{
    const QWidget* focus = QApplication::focusWidget();
    // A search box or form field that holds the focus keeps it, so typing is not interrupted.
    if (!focus || focus == frame || focus == screen)
        table->focusTable();
}

QWidget* threeTwoRow(QWidget* left, QWidget* right)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The numbers are stretch factors: 1000 pixels are split into 600 and 400 as long as the
    // minimum widths allow it.
    layout->addWidget(left, 3);
    layout->addWidget(right, 2);
    return row;
}

} // namespace StockSupport
