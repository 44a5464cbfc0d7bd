#include "screens/common/product_rows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "components/dos_table.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"

namespace {

// Time given to a search per frame, first one included; products looked at
// per slice; matches that fill a screen, after which the rest waits for the
// next frame.
constexpr int kSliceBudgetMs = 8;
constexpr int kSliceRows = 1000;
constexpr qsizetype kEnoughForAScreen = 100;

Connection& connection()
{
    return DatabaseHelper::instance().database();
}

} // namespace

ProductRows::ProductRows(Format format, QObject* parent)
    : QObject(parent)
    , format_(std::move(format))
    , rows_([](const QList<qint64>& ids) { return ProductCatalogue(connection()).productsByIds(ids); })
{
}

ProductRows::~ProductRows() = default;

void ProductRows::attach(DosTable* table)
{
    table_ = table;
    publish();
}

QString ProductRows::query() const
{
    return query_;
}

void ProductRows::load()
{
    Connection& db = connection();
    if (only_) {
        ProductCatalogue catalogue(db);
        const bool exists = catalogue.productById(*only_).has_value();
        total_ = catalogue.count();
        search_.reset();
        ++generation_;
        rows_.clear();
        rows_.ids() = exists ? QList<qint64> { *only_ } : QList<qint64> {};
        publish();
        return;
    }
    auto search = std::make_unique<ProductSearch>(db);
    search->start(query_);
    const qint64 total
        = query_.trimmed().isEmpty() && search->done() ? qint64(search->ids().size()) : ProductCatalogue(db).count();
    search_ = std::move(search);
    reset_ = true;
    total_ = total;
    rows_.clear();
    ++generation_;
    runSlices(kSliceBudgetMs);
}

void ProductRows::showOnly(qint64 id, const QString& query)
{
    query_ = query;
    only_ = id;
    ++generation_;
    search_.reset();
    reset_ = false;
    rows_.clear();
    rows_.ids() = { id };
    publish();
}

void ProductRows::search(const QString& query)
{
    query_ = query;
    only_.reset();
    ++generation_;
    auto search = std::make_unique<ProductSearch>(connection());
    try {
        search->start(query);
    } catch (const std::exception&) {
        return; // the rows shown stay
    }
    search_ = std::move(search);
    reset_ = true;
    runSlices(kSliceBudgetMs);
}

void ProductRows::runSlices(int budgetMs)
{
    if (!search_)
        return;
    QElapsedTimer clock;
    clock.start();
    try {
        // At least one slice (a small catalogue is searched at once), then
        // more while the time allows and the screen is not yet full.
        const qsizetype before = search_->ids().size();
        while (!search_->step(kSliceRows) && clock.elapsed() < budgetMs
            && search_->ids().size() - before < kEnoughForAScreen) { }
    } catch (const std::exception&) {
        search_.reset(); // what was found stays shown
    }
    if (search_) {
        if (reset_) {
            rows_.ids() = search_->takeIds();
            reset_ = false;
        } else {
            rows_.ids().append(search_->takeIds());
        }
    }
    publish();
    if (search_ && !search_->done()) {
        const int generation = generation_;
        QPointer<ProductRows> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self && self->generation_ == generation)
                self->runSlices(kSliceBudgetMs);
        });
    }
}

void ProductRows::finish()
{
    if (!search_)
        return;
    search_->finish();
    runSlices(0);
}

bool ProductRows::complete() const
{
    return !search_ || search_->done();
}

void ProductRows::publish()
{
    if (table_) {
        QPointer<ProductRows> self(this);
        table_->setRowSource(count(), [self](int index) { return self ? self->row(index) : QStringList(); });
    }
    if (onChanged_) {
        auto report = onChanged_;
        report();
    }
}

std::optional<Product> ProductRows::product(int index)
{
    return rows_.at(index);
}

QStringList ProductRows::row(int index)
{
    const std::optional<Product> p = product(index);
    return p ? format_(*p) : QStringList();
}

std::optional<Product> ProductRows::productByCode(const QString& typedCode)
{
    // Codes and barcodes are unique and indexed: at most two lookups,
    // whatever the catalogue size. A product's own code comes first; a
    // barcode is matched exactly as scanned.
    DatabaseHelper& db = DatabaseHelper::instance();
    if (std::optional<Product> byCode = db.getProductByCode(typedCode.toUpper()))
        return byCode;
    return db.getProductByBarcode(typedCode);
}

void ProductRows::refreshShown()
{
    const qint64 total = ProductCatalogue(connection()).count();
    if (total != total_ && !only_) {
        // Products were added or deleted: the ids the search shows are read
        // again (a rare change, unlike stock moves), and the selection goes
        // back to the product it was on.
        const std::optional<qint64> selected = table_ ? rows_.idAt(table_->selectedIndex()) : std::nullopt;
        load();
        if (table_ && selected) {
            if (const std::optional<int> index = rows_.indexOfId(*selected))
                table_->selectRow(*index);
        }
        return;
    }
    total_ = total;
    rows_.clear();
    if (table_)
        table_->rowsChanged();
    if (onChanged_) {
        auto report = onChanged_;
        report();
    }
}

void ProductRows::refreshProduct(qint64 id)
{
    rows_.put(id, ProductCatalogue(connection()).productById(id));
    if (table_)
        table_->rowsChanged();
}
