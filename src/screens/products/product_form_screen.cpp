/*
 * Shows a product as a form of labelled text fields and turns the typed texts back into a Product
 * for CatalogueService to create or update. fieldsFor() supplies the texts, both when the screen
 * is built and when an edited product is read again, and save() takes them back under the same
 * labels. product_ decides between creating and editing, and is also the version an update is
 * compared with. A refusal because that version is out of date sets stale_, which turns F5 from
 * the list key into a reload until reloadProduct() succeeds. Conversion and service failures are
 * caught in save() and shown in a dialog, leaving the form open.
 */
#include "screens/products/product_form_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <cmath>
#include <stdexcept>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/header.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "platform/errors.h"
#include "models/price_reader.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "screens/common/catalogue_support.h"
#include "platform/sound_service.h"
#include "services/catalogue_service.h"
#include "theme/dos_theme.h"

using namespace CatalogueSupport;

namespace {

// The labels double as keys: save() looks up the typed texts by them, reloadProduct() writes
// values back by them and the pickers find their field by them. They must stay distinct, and a
// lookup under a label the form does not have yields an empty text, not an error.
const QString kCode = QStringLiteral("CODE");
const QString kName = QStringLiteral("DESIGNATION");
const QString kQuantity = QStringLiteral("QUANTITE INITIALE");
const QString kMinStock = QStringLiteral("STOCK MINIMUM");
const QString kUnit = QStringLiteral("UNITE");
const QString kCategory = QStringLiteral("ID CATEGORIE");
const QString kSupplier = QStringLiteral("ID FOURNISSEUR");
const QString kPurchase = QStringLiteral("PRIX ACHAT");
const QString kSale = QStringLiteral("PRIX VENTE");
const QString kLocation = QStringLiteral("EMPLACEMENT");
const QString kDescription = QStringLiteral("DESCRIPTION");
const QString kBarcode = QStringLiteral("CODE-BARRES");

DosFormField field(const QString& label, const QString& initial,
    DosFormField::Keyboard keyboard = DosFormField::Keyboard::Text, bool digitsOnly = false)
{
    DosFormField f = textField(label, initial);
    f.keyboardType = keyboard;
    f.digitsOnly = digitsOnly;
    return f;
}

// With no product the fields get the defaults of a new one, otherwise the stored values as text.
// reloadProduct() calls this again and matches by label, so the set of fields may depend on
// whether a product is given but not on its contents.
QList<DosFormField> fieldsFor(const std::optional<Product>& product)
{
    using K = DosFormField::Keyboard;
    const bool edit = product.has_value();
    QList<DosFormField> fields;

    DosFormField code = field(kCode, edit ? product->code : QString());
    code.required = true;
    code.maxLength = RecordRules::maxCodeLength;
    fields << code;

    DosFormField name = field(kName, edit ? product->name : QString());
    name.required = true;
    fields << name;

    // An existing product has no quantity field, so save() has to take its quantity from product_.
    if (!edit)
        fields << field(kQuantity, QStringLiteral("0"), K::Number, true);
    fields << field(kMinStock, edit ? QString::number(product->minStock) : QStringLiteral("0"), K::Number, true);

    DosFormField unit = field(kUnit, edit ? product->unit : QString());
    unit.maxLength = RecordRules::maxUnitLength;
    unit.hint = QStringLiteral("UN, KG, L, PCS… (vide = UN)");
    fields << unit;

    auto idText = [](const std::optional<qint64>& id) { return QString::number(id.value_or(1)); };
    fields << field(kCategory, edit ? idText(product->categoryId) : QStringLiteral("1"), K::Number, true);
    fields << field(kSupplier, edit ? idText(product->supplierId) : QStringLiteral("1"), K::Number, true);
    fields << field(
        kPurchase, edit ? ProductFormScreen::priceText(product->purchasePrice) : QStringLiteral("0"), K::Decimal);
    fields << field(kSale, edit ? ProductFormScreen::priceText(product->salePrice) : QStringLiteral("0"), K::Decimal);
    fields << field(kLocation, edit ? product->location.value_or(QString()) : QString());
    fields << field(kDescription, edit ? product->description.value_or(QString()) : QString());

    // Last, so that the fields before keep their places.
    DosFormField barcode = field(kBarcode, edit ? product->barcode.value_or(QString()) : QString());
    barcode.maxLength = ProductBarcode::maxLength;
    barcode.hint = QStringLiteral("EAN-13, EAN-8, UPC-A… (vide = aucun)");
    fields << barcode;
    return fields;
}

} // namespace

// The argument is moved into product_, so the field list is built from the member. This relies on
// product_ being declared before form_ in the class, since members are initialised in declaration
// order.
ProductFormScreen::ProductFormScreen(std::optional<Product> product, QWidget* parent)
    : QWidget(parent)
    , product_(std::move(product))
    , frame_(nullptr)
    , form_(new DosForm(fieldsFor(product_), QStringLiteral("VALIDER [ENTRÉE]")))
    , scroll_(new QScrollArea)
{
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);

    scroll_->setWidget(form_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // A thin white bar on the background, like the tables' own.
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:vertical { background: %1; width: 4px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(DosTheme::css(DosTheme::background), DosTheme::css(DosTheme::foreground)));
    // Keep the current field in view while moving through a long form.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application: focus may go to a widget outside this form, or
        // to none (null) when the application loses it. The check keeps those cases from
        // scrolling; 8 is the vertical margin in pixels.
        if (now && form_->isAncestorOf(now))
            scroll_->ensureWidgetVisible(now, 0, 8);
    });

    // The lists are still empty here, so this first subtitle holds bare headings. loadLists()
    // replaces it through frame_, and must therefore run after this assignment.
    frame_ = frameForm(this, isEdit() ? QStringLiteral("MODIFIER PRODUIT") : QStringLiteral("NOUVEAU PRODUIT"),
        QStringLiteral("F10 ou ENTREE (dernier champ): Enregistrer | F5: Liste | ECHAP: Annuler"),
        QStringLiteral("FICHE PRODUIT"), scroll_, subtitle(), true);
    // Real reference lists run long: each takes at most two lines of the
    // header, and F5 in the id fields offers the whole list.
    DosLabel* subtitleLabel = frame_->header()->subtitleLabel();
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setMaxLinesPerParagraph(2);

    loadLists();
    // Ahead of the form's own handling (F5 opens a list in the id fields).
    for (int i = 0; i < form_->fieldCount(); ++i)
        form_->editor(i)->installEventFilter(this);
    // The choices are built from categories_ when the callback runs, not now, so a picker opened
    // after a reload offers the newly read categories. Each choice carries the id as text, the
    // form in which save() reads the field.
    attachPicker(
        form_, kCategory, QStringLiteral("Catégories"), { QStringLiteral("ID"), QStringLiteral("NOM") }, [this] {
            QList<PickChoice> choices;
            for (const Category& c : categories_) {
                const QString id = QString::number(c.id.value_or(0));
                choices.append({ id, { id, c.name }, c.name });
            }
            return choices;
        });
    attachPicker(
        form_, kSupplier, QStringLiteral("Fournisseurs"), { QStringLiteral("ID"), QStringLiteral("NOM") }, [this] {
            QList<PickChoice> choices;
            for (const Supplier& s : suppliers_) {
                const QString id = QString::number(s.id.value_or(0));
                choices.append({ id, { id, s.name }, s.name });
            }
            return choices;
        });
}

void ProductFormScreen::loadLists()
{
    // Both lists are read into locals before either member changes. If the suppliers cannot be
    // read, the categories already fetched are dropped too, and pickers and subtitle keep showing
    // the same earlier pair.
    try {
        QList<Category> categories = DatabaseHelper::instance().getCategories();
        QList<Supplier> suppliers = DatabaseHelper::instance().getSuppliers();
        categories_ = std::move(categories);
        suppliers_ = std::move(suppliers);
    } catch (const std::exception&) {
        return; // the headings stay alone
    }
    frame_->setSubtitle(subtitle());
}

// One paragraph per line break: the stock (when editing), the categories, then the suppliers. Two
// categories with ids 3 and 4 give "Catégories: 3: Vis | 4: Outils". The line limit set in the
// constructor counts per paragraph, so a long category list cannot push the suppliers out.
QString ProductFormScreen::subtitle() const
{
    QStringList lines;
    if (isEdit()) {
        lines << QStringLiteral("Stock actuel: %1 %2").arg(product_->quantity).arg(product_->unit);
    }
    // One paragraph per list, cut to two lines by the header (F5 shows all).
    QStringList categories;
    for (const Category& c : categories_)
        categories << QString::number(c.id.value_or(0)) + QStringLiteral(": ") + c.name;
    lines << QStringLiteral("Catégories: ") + categories.join(QStringLiteral(" | "));
    QStringList suppliers;
    for (const Supplier& s : suppliers_)
        suppliers << QString::number(s.id.value_or(0)) + QStringLiteral(": ") + s.name;
    lines << QStringLiteral("Fournisseurs: ") + suppliers.join(QStringLiteral(" | "));
    return lines.join(QLatin1Char('\n'));
}

// Surrounding spaces are ignored: " 42 " gives 42, while "" and "4x" give nothing. save() uses
// this directly for the two ids, so an emptied id field becomes an absent id and not 0.
std::optional<qint64> ProductFormScreen::readInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 ProductFormScreen::readQuantity(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // A signed number passes here: "-5" returns -5.
    if (const std::optional<qint64> value = readInteger(t))
        return *value;
    // Digits that do not fit a 64-bit number: too large, not a typo to
    // read as 0.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // Reached when the conversion failed. 9223372036854775808, one above the 64-bit maximum,
    // matches the pattern and is reported as too large; "12a" does not match and is reported as
    // invalid.
    if (digits.match(t).hasMatch())
        throw UserError(RecordRules::quantityTooLargeMessage);
    throw UserError(RecordRules::invalidQuantityMessage);
}

double ProductFormScreen::readPrice(const QString& text)
{
    const PriceReader::Result price = PriceReader::read(text);
    // The refusal is thrown as a plain runtime_error, not a UserError. save() catches both, but
    // its test for an outdated product looks at UserError alone.
    if (!price.ok())
        throw std::runtime_error(PriceReader::typedRefusal(text).toStdString());
    return price.value;
}

QString ProductFormScreen::priceText(double value)
{
    // The shortest digits that still identify the same double are used, so 12.5 gives "12.5"
    // without padding or rounding noise. A whole number such as 10 gives "10", which the next step
    // turns into "10.0".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// All texts are converted before the service is called, so a bad price or quantity throws with
// nothing written. The QPointer becomes null if this screen is destroyed during the calls below,
// and is tested before the screen is closed or used as a dialog's parent.
void ProductFormScreen::save(const QMap<QString, QString>& values)
{
    QPointer<ProductFormScreen> self(this);
    try {
        const QDateTime now = Clock::currentDateTime();

        Product p;
        // Upper case is applied before the check for a taken code, so "ab1" is compared and stored
        // as "AB1".
        p.code = values.value(kCode).toUpper();
        p.name = values.value(kName);
        p.categoryId = readInteger(values.value(kCategory));
        p.supplierId = readInteger(values.value(kSupplier));
        const QString unit = values.value(kUnit);
        p.unit = unit.trimmed().isEmpty() ? QStringLiteral("UN") : unit.toUpper();
        p.purchasePrice = readPrice(values.value(kPurchase));
        p.salePrice = readPrice(values.value(kSale));
        // Editing never changes the stock: the service keeps what the
        // database holds.
        p.quantity = isEdit() ? product_->quantity : readQuantity(values.value(kQuantity));
        p.minStock = readQuantity(values.value(kMinStock));
        p.location = values.value(kLocation);
        p.description = values.value(kDescription);
        p.barcode = values.value(kBarcode);
        p.id = isEdit() ? product_->id : std::nullopt;
        // A new product gets the same instant for both dates; an edited one keeps its creation
        // date.
        p.createdAt = isEdit() ? product_->createdAt : now;
        p.updatedAt = now;

        CatalogueService& catalogue = CatalogueService::instance();
        if (isEdit()) {
            // Keeps the stored stock; refused when another seat edited the
            // product since it was read.
            catalogue.updateProduct(p, product_);
        } else {
            // A taken code is reported by name and leaves the form open with its texts, before any
            // creation is attempted.
            if (DatabaseHelper::instance().getProductByCode(p.code)) {
                DosDialog::error(this, QStringLiteral("Erreur"), RecordRules::codeTakenMessage(p.code));
                return;
            }
            catalogue.createProduct(p); // initial stock in the default warehouse
        }
        SoundService::instance().playSuccess();
        if (self)
            closeScreen(this, true);
    } catch (const std::exception& e) {
        if (!self)
            return;
        // The pointer form of dynamic_cast gives null for other exceptions instead of throwing.
        // The outdated case is recognised by its message text, so the service must keep throwing
        // exactly that constant.
        const auto* refusal = dynamic_cast<const UserError*>(&e);
        if (refusal && refusal->message() == CatalogueService::staleProductMessage)
            stale_ = true;
        DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
}

// Installed on each editor of the form. While stale_ is set, F5 is consumed here and cannot open a
// picker; otherwise it passes through. Auto-repeated presses are consumed without reloading, so
// holding the key reads the product once.
bool ProductFormScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (stale_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            if (!key->isAutoRepeat())
                reloadProduct();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles the same key when it reaches the screen itself instead of an editor. A press consumed by
// the filter does not arrive here, so one press cannot reload twice.
void ProductFormScreen::keyPressEvent(QKeyEvent* event)
{
    if (stale_ && event->key() == Qt::Key_F5) {
        if (!event->isAutoRepeat())
            reloadProduct();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProductFormScreen::reloadProduct()
{
    if (!product_ || !product_->id)
        return;
    QPointer<ProductFormScreen> self(this);
    try {
        const std::optional<Product> stored = DatabaseHelper::instance().getProductById(*product_->id);
        // The product no longer exists: stale_ and the typed texts are left as they are.
        if (!stored) {
            DosDialog::error(
                this, QStringLiteral("Erreur"), UserError(QStringLiteral("Produit introuvable")).toString());
            return;
        }
        // From here on the next save is compared with this newly read version, which is why
        // product_ must be replaced along with the texts.
        product_ = stored;
        stale_ = false;
        for (const DosFormField& f : fieldsFor(product_))
            form_->setValue(f.label, f.initialValue);
        form_->markLoaded();
        // This also rebuilds the subtitle, whose stock line comes from the new product_. A failed
        // list read is swallowed inside, so it does not interrupt the reload.
        loadLists();
        form_->enterField(0);
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
}
