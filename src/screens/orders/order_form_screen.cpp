/*
 * Builds an order entry form with a variable number of product lines and records the order typed
 * in it. Adding or removing a line does not edit the form in place: addLine() and removeLine()
 * collect the texts by label, adjust lineCount_ and autoPrices_ together, and buildForm() makes a
 * new DosForm from the result. The fields keep a fixed order, partner first, then code, quantity
 * and price for each line, then the notes, and currentLine() and the focus indexes count on it.
 * submit() checks the partner and all lines before it calls OrderService, and created_ keeps an
 * order from being recorded twice.
 */
#include "screens/orders/order_form_screen.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/header.h"
#include "database/database_helper.h"
#include "platform/errors.h"
#include "models/price_reader.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/product_picker.h"
#include "screens/common/stock_support.h"
#include "services/order_service.h"

#include <algorithm>

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {
const QString kNotes = QStringLiteral("NOTES");

// Index 0 gives the bare label and index 1 gives "CODE PRODUIT 2". The labels are also the keys of
// the value maps, so each line must get a different one.
QString numbered(const QString& label, int index)
{
    return index == 0 ? label : label + QLatin1Char(' ') + QString::number(index + 1);
}

// The price as the form shows it, French style ("2,50").
QString priceText(double price)
{
    // QString::number() writes a dot whatever the system locale, so the replacement always finds
    // it: 2.5 becomes "2,50". followProduct() compares this exact text with the field, so a change
    // of format here must hold for both sides.
    return QString::number(price, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}
}

QString OrderFormScreen::codeLabel(int index)
{
    return numbered(QStringLiteral("CODE PRODUIT"), index);
}

QString OrderFormScreen::quantityLabel(int index)
{
    return numbered(QStringLiteral("QUANTITE"), index);
}

QString OrderFormScreen::priceLabel(int index)
{
    return numbered(QStringLiteral("PRIX UNITAIRE"), index);
}

OrderFormScreen::OrderFormScreen(
    OrderKind kind, QList<Party> parties, std::optional<Product> firstProduct, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , parties_(std::move(parties))
{
    const OrderTexts texts = OrderTexts::of(kind);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays below the form, which buildForm() always inserts at position 0, and takes
    // up the spare height.
    column_->addStretch(1);

    QStringList list;
    // The parameter was moved into parties_ by the initialiser list, so only the member may be
    // read from here on.
    for (const Party& party : std::as_const(parties_))
        list.append(QString::number(party.first) + QLatin1Char(':') + party.second);

    DosScreen::Params params;
    params.title = texts.formTitle;
    params.subtitle = texts.formSubtitlePrefix + list.join(QStringLiteral(" | "));
    params.statusLines = { QStringLiteral(
        "F10: Créer | INSER: Ajouter une ligne | SUPPR: Retirer la ligne | F5: Liste | ECHAP: Annuler") };
    params.body = new DosBox(texts.formBoxTitle, verticalScroller(content), true);
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    // The ids to type are read here: a long list goes on over several lines
    // rather than being cut at the window edge.
    frame_->header()->subtitleLabel()->setWordWrap(true);
    // A long list takes at most two lines; F5 in the fields shows it whole.
    frame_->header()->subtitleLabel()->setMaxLinesPerParagraph(2);

    QMap<QString, QString> values {
        { texts.partyField, parties_.isEmpty() ? QString() : QString::number(parties_.first().first) },
        { codeLabel(0), firstProduct ? firstProduct->code : QString() },
        { quantityLabel(0), QStringLiteral("1") },
        { priceLabel(0), QStringLiteral("0") },
    };
    // autoPrices_ starts with the same "0" as the price field, which marks that price as not typed
    // by the user: the first product found may replace it.
    autoPrices_ = { QStringLiteral("0") };
    if (firstProduct) {
        // The same text goes to autoPrices_ and to the field, so the proposed price still follows
        // the code if the user types another one.
        autoPrices_[0] = priceText(kind == OrderKind::Purchase ? firstProduct->purchasePrice : firstProduct->salePrice);
        values[priceLabel(0)] = autoPrices_[0];
    }
    // The focus index has no effect here, since buildForm() moves the focus only when it replaces
    // an earlier form.
    buildForm(values, 0);
}

// Makes the whole form anew from texts keyed by label; a label without a value gives an empty
// field. lineCount_ must already hold the new number of lines, because it decides how many fields
// are made and how the labels are numbered.
void OrderFormScreen::buildForm(const QMap<QString, QString>& values, int focusIndex)
{
    const OrderTexts texts = OrderTexts::of(kind_);
    using K = DosFormField::Keyboard;
    QList<DosFormField> fields { formField(texts.partyField, true, K::Number, values.value(texts.partyField)) };
    for (int i = 0; i < lineCount_; ++i) {
        fields.append(formField(codeLabel(i), true, K::Text, values.value(codeLabel(i))));
        fields.append(formField(quantityLabel(i), true, K::Number, values.value(quantityLabel(i))));
        fields.append(formField(priceLabel(i), false, K::Text, values.value(priceLabel(i))));
    }
    fields.append(formField(kNotes, false, K::Text, values.value(kNotes)));

    DosForm* old = form_;
    form_ = new DosForm(fields, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> submitted) { submit(submitted); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);
    column_->insertWidget(0, form_);
    // The old form is hidden at once but deleted later: the key press that led here may still be
    // in the hands of one of its editors, and deleting that editor now would pull it away in the
    // middle of its own event.
    if (old) {
        old->hide();
        old->deleteLater();
    }

    // The choices come from parties_, the same list submit() checks the typed id against, so a
    // picked partner is always a known one.
    attachPicker(form_, texts.partyField, texts.pickTitle, { QStringLiteral("ID"), QStringLiteral("NOM") }, [this] {
        QList<PickChoice> choices;
        for (const Party& party : std::as_const(parties_)) {
            const QString id = QString::number(party.first);
            choices.append({ id, { id, party.second }, party.second });
        }
        return choices;
    });
    for (int i = 0; i < lineCount_; ++i) {
        ProductPicker::attach(form_, codeLabel(i));
        QLineEdit* code = form_->editor(codeLabel(i));
        // The line number is captured by value. It stays right because lines are renumbered only
        // by building a new form, which gets new connections.
        connect(code, &QLineEdit::textChanged, this, [this, i](const QString& text) { followProduct(i, text); });
    }
    // The filter sees a key before the editor does, which lets Insert and Delete act on lines
    // instead of on the text.
    for (int i = 0; i < form_->fieldCount(); ++i)
        form_->editor(i)->installEventFilter(this);
    // The first build leaves the focus alone. Later ones place it on the requested field, clamped
    // so that the index is always valid.
    if (old)
        form_->enterField(std::clamp(focusIndex, 0, form_->fieldCount() - 1));
}

int OrderFormScreen::currentLine() const
{
    const int index = form_->currentIndex();
    // Field 0 is the partner, the last one the notes.
    if (index < 1 || index > lineCount_ * 3)
        return -1;
    // Each line takes three fields from index 1 on. Index 5, the quantity of the second line,
    // gives (5 - 1) / 3 = 1; with two lines, index 7 is the notes field and was turned away above.
    return (index - 1) / 3;
}

bool OrderFormScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the bare key counts: Shift+Insert and Shift+Delete, the usual paste and cut, still
        // reach the editor.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            // The event is consumed even when isPress() refuses it, so the editor never gets a
            // plain Insert.
            if (DosKeys::isPress(key))
                addLine();
            return true;
        }
        // With a single line there is nothing to remove: Delete edits the text.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && currentLine() >= 0
            && lineCount_ > 1) {
            if (DosKeys::isPress(key))
                removeLine(currentLine());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The form's texts by label.
QMap<QString, QString> valuesOf(const DosForm* form)
{
    QMap<QString, QString> values;
    for (int i = 0; i < form->fieldCount(); ++i)
        values.insert(form->field(i).label, form->value(form->field(i).label));
    return values;
}
}

void OrderFormScreen::addLine()
{
    QMap<QString, QString> values = valuesOf(form_);
    // The old count is the index of the new line: with two lines already there, line is 2 and its
    // labels end in " 3". It has no code in the map, so that field starts empty.
    const int line = lineCount_++;
    values.insert(quantityLabel(line), QStringLiteral("1"));
    values.insert(priceLabel(line), QStringLiteral("0"));
    // Matches the "0" put in the price field, and keeps one entry per line.
    autoPrices_.append(QStringLiteral("0"));
    buildForm(values, 1 + line * 3);
}

void OrderFormScreen::removeLine(int line)
{
    // An order keeps at least one line.
    if (lineCount_ < 2 || line < 0 || line >= lineCount_)
        return;
    // The texts must be read before lineCount_ changes, while the form and the numbering still
    // agree.
    const QMap<QString, QString> old = valuesOf(form_);
    QMap<QString, QString> values { { OrderTexts::of(kind_).partyField, old.value(OrderTexts::of(kind_).partyField) },
        { kNotes, old.value(kNotes) } };
    int to = 0;
    for (int from = 0; from < lineCount_; ++from) {
        if (from == line)
            continue;
        values.insert(codeLabel(to), old.value(codeLabel(from)));
        values.insert(quantityLabel(to), old.value(quantityLabel(from)));
        values.insert(priceLabel(to), old.value(priceLabel(from)));
        ++to;
    }
    // The entry goes with its line: otherwise the lines after it would be compared with a
    // neighbour's price.
    autoPrices_.removeAt(line);
    --lineCount_;
    buildForm(values, 1 + std::min(line, lineCount_ - 1) * 3);
}

// Runs at each change of a code field. The price is replaced only while it is empty or still equal
// to the one last written here, and only if the code names a product; a half-typed code that
// matches nothing changes nothing.
void OrderFormScreen::followProduct(int line, const QString& code)
{
    if (line >= autoPrices_.size())
        return;
    const QString price = form_->value(priceLabel(line)).trimmed();
    if (price != autoPrices_[line] && !price.isEmpty())
        return; // typed by the user: kept
    std::optional<Product> product;
    try {
        product = DatabaseHelper::instance().getProductByCode(code.trimmed().toUpper());
    } catch (const std::exception&) {
        return; // the price stays as it is
    }
    if (!product)
        return;
    // The new price is remembered in the same form as it is written, so the next change of code
    // recognises it as automatic.
    autoPrices_[line] = priceText(kind_ == OrderKind::Purchase ? product->purchasePrice : product->salePrice);
    form_->setValue(priceLabel(line), autoPrices_[line]);
}

// Checks everything before anything is recorded. The first problem found is shown alone and ends
// the attempt, leaving the form open with its texts.
void OrderFormScreen::submit(const QMap<QString, QString>& values)
{
    // A second Enter while the confirmation closes must not create the
    // order twice.
    if (created_)
        return;
    const OrderTexts texts = OrderTexts::of(kind_);
    const QString errorTitle = QStringLiteral("Erreur");
    qint64 partyId = 0;
    QList<OrderService::LineInput> lines;
    try {
        partyId = parseWholeNumber(values.value(texts.partyField));
        const bool known = std::any_of(
            parties_.cbegin(), parties_.cend(), [partyId](const Party& party) { return party.first == partyId; });
        if (!known) {
            // An order must name a real supplier or customer: one that names
            // nobody could never be settled.
            DosDialog::error(this, errorTitle, texts.unknownParty + values.value(texts.partyField));
            return;
        }
        for (int i = 0; i < lineCount_; ++i) {
            const QString code = values.value(codeLabel(i));
            const std::optional<Product> product = DatabaseHelper::instance().getProductByCode(code.toUpper());
            if (!product) {
                DosDialog::error(this, errorTitle,
                    kind_ == OrderKind::Purchase ? UserError(QStringLiteral("Produit introuvable")).toString()
                                                 : unknownCodeText(code));
                return;
            }
            const qint64 quantity = parseWholeNumber(values.value(quantityLabel(i)));
            // A refused price is reported through the result and needs a test here, while a
            // quantity or id that is no whole number arrives as a FormatFailure below.
            const PriceReader::Result unitPrice = PriceReader::read(values.value(priceLabel(i)));
            if (!unitPrice.ok()) {
                DosDialog::error(this, errorTitle, PriceReader::typedRefusal(values.value(priceLabel(i))));
                return;
            }
            lines.append({ product->id.value_or(0), quantity, unitPrice.value });
        }
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, errorTitle, failure.message());
        return;
    } catch (const std::exception& error) {
        DosDialog::error(this, errorTitle, errorText(error));
        return;
    }

    // A dialog can outlast the screen, so the pointer is tested before the screen is used again.
    QPointer<OrderFormScreen> self(this);
    QString warning;
    try {
        OrderService& orders = OrderService::instance();
        if (kind_ == OrderKind::Purchase) {
            orders.createPurchaseOrder(partyId, lines, values.value(kNotes));
        } else {
            const SalesOrder order = orders.createSalesOrder(partyId, lines, values.value(kNotes));
            // Set as soon as the order exists, before the stock check. That check has its own try
            // block because its failure, if it reached the outer handler, would be shown as a
            // failed creation of an order that is in fact recorded.
            created_ = true;
            try {
                warning = orders.stockWarning(order.id.value_or(0));
            } catch (const std::exception&) {
                // the order is recorded; only the warning is missing
            }
        }
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    // A failed creation has already returned with the flag unset, so the user can correct the form
    // and validate again.
    created_ = true;
    if (!self)
        return;
    if (warning.isEmpty())
        DosDialog::success(this, QStringLiteral("OK"), texts.created);
    else
        DosDialog::info(this, QStringLiteral("Attention"), texts.created + QLatin1Char('\n') + warning);
    // Tested once more, because the screen may have gone while the dialog was open.
    if (self)
        closeScreen(this, true);
}
