#include "screens/common/product_finder.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "components/dos_keys.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"

namespace {

// A key pressed in a line, seen before the line's owner acts on it (the
// form moving to the next field); `consume` keeps it from going further.
class KeyWatch : public QObject {
public:
    KeyWatch(
        QLineEdit* field, std::function<bool(const QKeyEvent*)> matches, std::function<void()> action, bool consume)
        : QObject(field)
        , matches_(std::move(matches))
        , action_(std::move(action))
        , consume_(consume)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (matches_(key)) {
                if (DosKeys::isPress(key))
                    action_();
                if (consume_)
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(const QKeyEvent*)> matches_;
    std::function<void()> action_;
    bool consume_;
};

} // namespace

ProductFinder::ProductFinder(const QStringList& columns, ProductRows::Format format, QObject* parent)
    : QObject(parent)
    , list_(new DosSearchableTable(columns))
    , rows_(new ProductRows(std::move(format), this))
{
    list_->setSearchHint(QStringLiteral("Code, nom, emplacement…"));
    list_->setEmptyText(QStringLiteral("Aucune donnée."));
    // The form beside the table starts with the focus (CODE PRODUIT).
    list_->setFocusSearchWhenShown(false);
    list_->setOnActivate([this](int index) { choose(index); });
    list_->setOnChanged([this](const QString& query) { rows_->search(query); });
    list_->searchBar()->setOnEnter([this](const QString& text) { return enterInSearch(text); });
    rows_->attach(list_->table());
    // CODE, NOM, STOCK: the name gets the room.
    if (columns.size() == 3)
        list_->table()->setColumnWeights({ 3, 7, 3 });
}

DosTable* ProductFinder::table() const
{
    return list_->table();
}

void ProductFinder::setOnEscape(std::function<void()> f)
{
    list_->setOnEscape(f);
    // The stock screens have no key handler of their own: Escape typed in
    // the search line closes the screen as it does from the table.
    new KeyWatch(
        list_->searchBar()->field(), [](const QKeyEvent* key) { return key->key() == Qt::Key_Escape; }, std::move(f),
        true);
}

void ProductFinder::attachCodeField(QLineEdit* field, std::function<bool()> byCode)
{
    codeReplace_ = new DosReplaceOnType(field);
    new KeyWatch(
        field, [](const QKeyEvent* key) { return DosKeys::isEnter(key); },
        [this, byCode = std::move(byCode)] {
            if (byCode())
                codeReplace_->arm();
        },
        false);
}

void ProductFinder::armCodeField()
{
    if (codeReplace_)
        codeReplace_->arm();
}

bool ProductFinder::enterInSearch(const QString& text)
{
    std::optional<Product> scanned;
    if (!text.trimmed().isEmpty()) {
        try {
            scanned = rows_->productByCode(text.trimmed());
        } catch (const std::exception&) {
            // not found while the catalogue cannot be read
        }
    }
    if (scanned && scanned->id) {
        rows_->showOnly(*scanned->id, text);
        list_->table()->selectRow(0);
        list_->searchBar()->replaceOnNextType();
        if (onChosen_)
            onChosen_(*scanned);
        return true;
    }
    if (list_->table()->rowCount() == 0)
        return false;
    choose(list_->table()->selectedIndex());
    return true;
}

void ProductFinder::choose(int index)
{
    const std::optional<Product> product = rows_->product(index);
    if (product && onChosen_)
        onChosen_(*product);
}
