#include "screens/products/product_rows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "components/dos_table.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"

namespace {

// Records kept for painting; a table shows a few dozen rows at a time.
constexpr int kCacheLimit = 4096;
// Rows read around a row that is not in the cache.
constexpr int kWindowBefore = 32;
constexpr int kWindowAfter = 96;
// Time given to a search per frame, first one included; products looked at
// per slice; matches that fill a screen, after which the rest waits for the
// next frame.
constexpr int kSliceBudgetMs = 8;
constexpr int kSliceRows = 1000;
constexpr qsizetype kEnoughForAScreen = 100;

SqliteDb& connection()
{
    return DatabaseHelper::instance().database();
}

} // namespace

ProductRows::ProductRows(Format format, QObject* parent)
    : QObject(parent)
    , format_(std::move(format))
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
    SqliteDb& db = connection();
    auto search = std::make_unique<ProductSearch>(db);
    search->start(query_);
    const qint64 total = query_.trimmed().isEmpty() && search->done() ? qint64(search->ids().size())
                                                                       : ProductCatalogue(db).count();
    search_ = std::move(search);
    reset_ = true;
    total_ = total;
    cache_.clear();
    ++generation_;
    runSlices(kSliceBudgetMs);
}

void ProductRows::search(const QString& query)
{
    query_ = query;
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
            && search_->ids().size() - before < kEnoughForAScreen) {
        }
    } catch (const std::exception&) {
        search_.reset(); // what was found stays shown
    }
    if (search_) {
        if (reset_) {
            ids_ = search_->takeIds();
            reset_ = false;
        } else {
            ids_.append(search_->takeIds());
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

std::optional<qint64> ProductRows::idAt(int index) const
{
    if (index < 0 || index >= ids_.size())
        return std::nullopt;
    return ids_[index];
}

std::optional<int> ProductRows::indexOfId(qint64 id) const
{
    const qsizetype at = ids_.indexOf(id);
    return at < 0 ? std::nullopt : std::optional<int>(int(at));
}

void ProductRows::fetchAround(int index)
{
    if (cache_.size() > kCacheLimit)
        cache_.clear();
    const int from = qMax(0, index - kWindowBefore);
    const int to = qMin(count(), index + kWindowAfter);
    QList<qint64> wanted;
    wanted.reserve(to - from);
    for (int i = from; i < to; ++i)
        if (!cache_.contains(ids_[i]))
            wanted.append(ids_[i]);
    try {
        for (Product& p : ProductCatalogue(connection()).productsByIds(wanted))
            cache_.insert(p.id.value_or(0), std::move(p));
    } catch (const std::exception&) {
        // the rows stay blank until the next read succeeds
    }
}

std::optional<Product> ProductRows::product(int index)
{
    const std::optional<qint64> id = idAt(index);
    if (!id)
        return std::nullopt;
    if (!cache_.contains(*id))
        fetchAround(index);
    const auto it = cache_.constFind(*id);
    if (it == cache_.constEnd())
        return std::nullopt;
    return *it;
}

QStringList ProductRows::row(int index)
{
    const std::optional<Product> p = product(index);
    return p ? format_(*p) : QStringList();
}

std::optional<Product> ProductRows::productByCode(const QString& typedCode)
{
    // Codes are unique and indexed: one lookup, whatever the catalogue size.
    return DatabaseHelper::instance().getProductByCode(typedCode.toUpper());
}

void ProductRows::refreshProduct(qint64 id)
{
    std::optional<Product> fresh = ProductCatalogue(connection()).productById(id);
    if (fresh)
        cache_.insert(id, std::move(*fresh));
    else
        cache_.remove(id);
    if (table_)
        table_->rowsChanged();
}
