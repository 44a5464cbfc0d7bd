/*
 * Ties a form's product code field to the catalogue in two ways. A change of text looks the code
 * up and writes a note beside the field; the pick action opens a searchable list and writes the
 * chosen product's code back. Both go through named(), so the note and the row first highlighted
 * agree on which product the text names.
 */
#include "screens/common/product_picker.h"

#include <QLineEdit>
#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_pick_list.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/product_rows.h"

namespace ProductPicker {

namespace {

std::optional<Product> named(const QString& typed)
{
    const QString code = typed.trimmed().toUpper();
    if (code.isEmpty())
        return std::nullopt;
    return DatabaseHelper::instance().getProductByCode(code);
}

void updateNote(DosForm* form, const QString& label)
{
    const QString typed = form->value(label).trimmed();
    if (typed.isEmpty()) {
        form->setFieldNote(label, QString());
        return;
    }
    try {
        const std::optional<Product> product = named(typed);
        form->setFieldNote(label, product ? product->name : QStringLiteral("introuvable"));
    } catch (const std::exception&) {
        form->setFieldNote(label, QString()); // unknown until the next read succeeds
    }
}

void pick(DosForm* form, const QString& label)
{
    // The form may be destroyed while the pick list is open; the guard then turns null and the
    // form is left alone. `rows` must outlive the list, since the lambdas below capture it by
    // reference.
    QPointer<DosForm> guard(form);
    ProductRows rows([](const Product& p) { return QStringList { p.code, p.name }; });
    int initial = 0;
    try {
        rows.load();
        if (const std::optional<Product> current = named(form->value(label))) {
            const qint64 id = current->id.value_or(0);
            // A long catalogue comes by slices: the named product may not be
            // among the first ones yet.
            if (!rows.indexOfId(id) && !rows.complete())
                rows.finish();
            initial = rows.indexOfId(id).value_or(0);
        }
    } catch (const std::exception& error) {
        DosDialog::error(form, QStringLiteral("Erreur"), CatalogueSupport::errorText(error));
        return;
    }
    const std::optional<int> chosen = DosPickList::pickFrom(
        form, QStringLiteral("Produits"), { QStringLiteral("CODE"), QStringLiteral("NOM") },
        [&rows](DosTable* table) {
            table->setColumnWeights({ 1, 3 });
            rows.attach(table);
        },
        initial, [&rows](const QString& query) { rows.search(query); });
    if (!guard || !chosen)
        return;
    // The index counts the rows of the last search, so the same `rows` resolves it: after a
    // search, 0 is the first match, not the catalogue's first product.
    const std::optional<Product> product = rows.product(*chosen);
    if (product)
        CatalogueSupport::writePicked(form, label, product->code);
}

} // namespace

void attach(DosForm* form, const QString& label)
{
    QLineEdit* editor = form->editor(label);
    if (!editor)
        return;
    QObject::connect(editor, &QLineEdit::textChanged, form, [form, label] { updateNote(form, label); });
    form->setPickAction(label, [form, label] { pick(form, label); });
    // textChanged fires only on a change, so a code already in the field gets its note here.
    updateNote(form, label);
}

} // namespace ProductPicker
