#include "screens/orders/order_form_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/header.h"
#include "models/errors.h"
#include "database/database_helper.h"
#include "screens/products/catalogue_support.h"
#include "screens/products/product_picker.h"
#include "screens/stock/stock_support.h"
#include "services/order_service.h"
#include "utils/price_text.h"

#include <algorithm>

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {
const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kPrice = QStringLiteral("PRIX UNITAIRE");
const QString kNotes = QStringLiteral("NOTES");
}

OrderFormScreen::OrderFormScreen(OrderKind kind, QList<Party> parties, std::optional<Product> firstProduct, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , parties_(std::move(parties))
{
    const OrderTexts texts = OrderTexts::of(kind);
    using K = DosFormField::Keyboard;
    form_ = new DosForm(
        {
            formField(texts.partyField, true, K::Number, parties_.isEmpty() ? QString() : QString::number(parties_.first().first)),
            formField(kCode, true, K::Text, firstProduct ? firstProduct->code : QString()),
            formField(kQuantity, true, K::Number, QStringLiteral("1")),
            formField(kPrice, false, K::Text, QStringLiteral("0")),
            formField(kNotes, false),
        },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(form_);
    column->addStretch(1);

    QStringList list;
    for (const Party& party : std::as_const(parties_))
        list.append(QString::number(party.first) + QLatin1Char(':') + party.second);

    DosScreen::Params params;
    params.title = texts.formTitle;
    params.subtitle = texts.formSubtitlePrefix + list.join(QStringLiteral(" | "));
    params.statusLines = { QStringLiteral("F10: Créer | F5: Liste | ECHAP: Annuler") };
    params.body = new DosBox(texts.formBoxTitle, verticalScroller(content), true);
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    // The ids to type are read here: a long list goes on over several lines
    // rather than being cut at the window edge.
    frame_->header()->subtitleLabel()->setWordWrap(true);
    // A long list takes at most two lines; F5 in the fields shows it whole.
    frame_->header()->subtitleLabel()->setMaxLinesPerParagraph(2);

    attachPicker(form_, texts.partyField, texts.pickTitle, { QStringLiteral("ID"), QStringLiteral("NOM") }, [this] {
        QList<PickChoice> choices;
        for (const Party& party : std::as_const(parties_)) {
            const QString id = QString::number(party.first);
            choices.append({ id, { id, party.second }, party.second });
        }
        return choices;
    });
    ProductPicker::attach(form_, kCode);
}

void OrderFormScreen::submit(const QMap<QString, QString>& values)
{
    const OrderTexts texts = OrderTexts::of(kind_);
    const QString errorTitle = QStringLiteral("Erreur");
    qint64 partyId = 0;
    qint64 quantity = 0;
    std::optional<Product> product;
    try {
        partyId = parseWholeNumber(values.value(texts.partyField));
        const bool known = std::any_of(parties_.cbegin(), parties_.cend(),
            [partyId](const Party& party) { return party.first == partyId; });
        if (!known) {
            // An order must name a real supplier or customer: one that names
            // nobody could never be settled.
            DosDialog::error(this, errorTitle, texts.unknownParty + values.value(texts.partyField));
            return;
        }
        product = DatabaseHelper::instance().getProductByCode(values.value(kCode).toUpper());
        if (!product) {
            DosDialog::error(this, errorTitle,
                kind_ == OrderKind::Purchase ? UserError(QStringLiteral("Produit introuvable")).toString()
                                             : unknownCodeText(values.value(kCode)));
            return;
        }
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, errorTitle, failure.message());
        return;
    } catch (const std::exception& error) {
        DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    const std::optional<double> unitPrice = readPriceText(values.value(kPrice));
    if (!unitPrice) {
        DosDialog::error(this, errorTitle, invalidPriceText(values.value(kPrice)));
        return;
    }
    const qint64 productId = product->id.value_or(0);

    QPointer<OrderFormScreen> self(this);
    try {
        OrderService& orders = OrderService::instance();
        if (kind_ == OrderKind::Purchase)
            orders.createPurchaseOrder(partyId, productId, quantity, *unitPrice, values.value(kNotes));
        else
            orders.createSalesOrder(partyId, productId, quantity, *unitPrice, values.value(kNotes));
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("OK"), texts.created);
    if (self)
        closeScreen(this, true);
}
