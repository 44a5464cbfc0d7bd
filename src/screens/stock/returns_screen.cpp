#include "screens/stock/returns_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_searchable_table.h"
#include "database/database_helper.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "screens/common/catalogue_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {

const QString kQuantity = QStringLiteral("QUANTITE");
const QString kReference = QStringLiteral("REFERENCE");
const QString kNotes = QStringLiteral("NOTES");

QList<DosFormField> returnFields()
{
    return { formField(ProductStockScreen::codeField, true),
        formField(kQuantity, true, DosFormField::Keyboard::Number, QStringLiteral("1")), formField(kReference, false),
        formField(kNotes, false) };
}

} // namespace

ReturnsScreen::ReturnsScreen(QWidget* parent)
    : ProductStockScreen({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") }, codeNameStockRow,
        returnFields(), parent)
{
    menu_ = new DosMenu(
        { QStringLiteral("RETOUR CLIENT (+ stock)"), QStringLiteral("RETOUR FOURNISSEUR (- stock)") },
        [this](int index) { setMode(index == 0 ? Mode::Customer : Mode::Supplier); }, [this] { closeScreen(this); }, 0);

    modeLine_ = new DosLabel(QString(), DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    auto* lines = new QWidget;
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(8);
    linesColumn->addWidget(modeLine_);
    linesColumn->addWidget(productLine());

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The menu's longest entry and the form's fields need their width more
    // than the three-column table: every pane fits from 1280 pixels on.
    row->addWidget(new DosBox(QStringLiteral("TYPE DE RETOUR"), menu_, true), 6);
    row->addWidget(new DosBox(QStringLiteral("PRODUITS"), finder()->widget(), true), 5);
    row->addWidget(formPane(QStringLiteral("SAISIE"), lines, 8), 7);

    DosScreen::Params params;
    params.title = QStringLiteral("RETOURS");
    params.statusLines = { QStringLiteral("RECH> : taper ou scanner | F6: Retour client | F7: Retour fournisseur | "
                                          "F10: Valider | ECHAP: Retour") };
    params.body = body;
    setFrame(params);

    setMode(Mode::Customer);
    try {
        model()->load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
    showProduct();
}

void ReturnsScreen::setMode(Mode mode, bool focusMenu)
{
    const bool customer = mode == Mode::Customer;
    mode_ = mode;
    frame()->setSubtitle(customer ? QStringLiteral("Retour client (réintégration stock)")
                                  : QStringLiteral("Retour fournisseur (sortie stock)"));
    modeLine_->setText(customer ? QStringLiteral("Mode: CLIENT") : QStringLiteral("Mode: FOURNISSEUR"));
    // The highlight always shows the current mode. A choice made in the
    // menu leaves the keyboard there so that it can be changed again at
    // once; F6/F7 leave it where the user was typing.
    menu_->setSelectedIndex(customer ? 0 : 1);
    if (focusMenu)
        menu_->focusMenu();
}

void ReturnsScreen::keyPressEvent(QKeyEvent* event)
{
    // F6 and F7 cannot be typed into a field, so they switch the mode from
    // anywhere on the screen (digits would land in the code or quantity).
    if (DosKeys::isPress(event) && (event->key() == Qt::Key_F6 || event->key() == Qt::Key_F7)) {
        event->accept();
        setMode(event->key() == Qt::Key_F6 ? Mode::Customer : Mode::Supplier, false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReturnsScreen::submit(const QMap<QString, QString>& values)
{
    const std::optional<Product> chosen = productToSave(values);
    if (!chosen)
        return;
    qint64 quantity = 0;
    try {
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        refuse(failure.message());
        return;
    }

    const qint64 id = chosen->id.value_or(0);
    // The message names the product as stored now.
    std::optional<Product> found;
    try {
        found = DatabaseHelper::instance().getProductById(id);
    } catch (const std::exception&) {
    }
    const Product product = found.value_or(Product());
    const bool customer = mode_ == Mode::Customer;
    const auto write = [&] {
        StockService& stock = StockService::instance();
        if (customer)
            stock.addReturnIn(id, quantity, values.value(kNotes), values.value(kReference));
        else
            stock.addReturnOut(id, quantity, values.value(kNotes), values.value(kReference));
    };
    if (!save(write, QStringLiteral("Retour"),
            QStringLiteral("Mouvement de retour enregistré.\n") + (customer ? QStringLiteral("+") : QStringLiteral("-"))
                + quantityOfProduct(quantity, product)))
        return;
    // A fresh form for the next return: a repeated Enter finds nothing to record.
    form()->setValue(codeField, QString());
    form()->setValue(kQuantity, QString());
    form()->setValue(kReference, QString());
    form()->setValue(kNotes, QString());
    refreshRow(id);
    forgetProduct();
    readyForNext();
}
