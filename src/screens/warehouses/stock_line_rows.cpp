/*
 * Reads the stock lines of the warehouses in short slices on the event loop, so that a table can
 * show the first rows while the rest is still being found. Product ids are collected warehouse by
 * warehouse into segments; the lines themselves come through each segment's window, by way of row.
 * Each slice ends in publish, which gives the table its new row count.
 */
#include "screens/warehouses/stock_line_rows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <limits>

#include "components/dos_table.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"

namespace {

// Time given to the reading per frame; products per step of a search.
constexpr int kSliceBudgetMs = 8;
constexpr int kSliceRows = 1000;

Connection& connection()
{
    return DatabaseHelper::instance().database();
}

} // namespace

StockLineRows::StockLineRows(QObject* parent)
    : QObject(parent)
{
}

StockLineRows::~StockLineRows() = default;

void StockLineRows::attach(DosTable* table)
{
    table_ = table;
    if (table_)
        publish();
}

void StockLineRows::load()
{
    const QList<qint64> warehouses = StockLines(connection()).warehousesByName();
    std::vector<Segment> segments;
    segments.reserve(size_t(warehouses.size()));
    // The id is captured by value because the function outlives this loop.
    for (const qint64 id : warehouses)
        segments.push_back(Segment { id, RecordWindow<StockLine>([id](const QList<qint64>& products) {
                                        return StockLines(connection()).of(id, products);
                                    }) });
    segments_ = std::move(segments);
    reading_ = 0;
    search_.reset();
    ++generation_;
    runSlices(kSliceBudgetMs);
}

void StockLineRows::runSlices(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    try {
        // At least one step, then more while the frame's time allows.
        do {
            // Covers an empty list of warehouses as well as the end of the last one.
            if (reading_ >= segments_.size())
                break;
            if (!search_) {
                search_ = std::make_unique<ProductSearch>(connection());
                search_->startInWarehouse(segments_[reading_].warehouseId);
            }
            const bool done = search_->step(kSliceRows);
            segments_[reading_].lines.ids().append(search_->takeIds());
            if (done) {
                search_.reset();
                ++reading_;
            }
        } while (clock.elapsed() < budgetMs);
    } catch (const std::exception&) {
        // What was read stays shown; the next load starts again.
        search_.reset();
        // Makes complete() true, so no further slice is queued.
        reading_ = segments_.size();
    }
    publish();
    if (!complete()) {
        const int generation = generation_;
        QPointer<StockLineRows> self(this);
        // A load or finish in between raises generation_: a slice queued at 4 finds 5 and does
        // nothing.
        QTimer::singleShot(0, this, [self, generation] {
            if (self && self->generation_ == generation)
                self->runSlices(kSliceBudgetMs);
        });
    }
}

void StockLineRows::finish()
{
    ++generation_; // the slice waiting for the next frame is dropped
    // Blocks until every warehouse is read or a read fails.
    runSlices(std::numeric_limits<int>::max());
}

bool StockLineRows::complete() const
{
    return reading_ >= segments_.size();
}

int StockLineRows::count() const
{
    int n = 0;
    for (const Segment& segment : segments_)
        n += segment.lines.count();
    return n;
}

QStringList StockLineRows::row(int index)
{
    for (Segment& segment : segments_) {
        // With segments of 3 and 5 lines, index 4 becomes 1 in the second segment.
        if (index < segment.lines.count()) {
            const std::optional<StockLine> line = segment.lines.at(index);
            if (!line)
                return {};
            const WarehouseStock& s = line->line;
            return { s.warehouseCode.value_or(QString()), s.productCode.value_or(QString()),
                s.productName.value_or(QString()), QString::number(s.quantity) };
        }
        index -= segment.lines.count();
    }
    return {};
}

void StockLineRows::publish()
{
    if (table_) {
        // The table may outlive this object; it then gets empty rows.
        QPointer<StockLineRows> self(this);
        table_->setRowSource(count(), [self](int index) { return self ? self->row(index) : QStringList(); });
    }
    if (onChanged_) {
        // Called through a copy, so the callback may replace onChanged_ while it runs.
        auto report = onChanged_;
        report();
    }
}
