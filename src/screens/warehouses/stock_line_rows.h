#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "database/stock_lines.h"
#include "utils/record_window.h"

class DosTable;
class ProductSearch;

// The stock by warehouse behind a table: warehouses by name, and in each the
// products holding stock by name, read as they are shown. Which products a
// warehouse holds is found in slices between frames (first a pass over the
// warehouse's lines, then the catalogue in name order); the table grows as
// each warehouse is done.
class StockLineRows : public QObject {
    Q_OBJECT
public:
    explicit StockLineRows(QObject* parent = nullptr);
    ~StockLineRows() override;

    // The table shown the lines (none: the lines are kept but not shown).
    void attach(DosTable* table);
    // Told after the number of lines changed.
    void setOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }

    // Reads the lines again from the start. Throws what the database throws
    // when the warehouses cannot be read; the previous lines then stay.
    void load();
    // Runs the reading still in progress to its end.
    void finish();
    bool complete() const;

    int count() const;
    QStringList row(int index);

private:
    struct Segment {
        qint64 warehouseId = 0;
        RecordWindow<StockLine> lines;
    };

    void runSlices(int budgetMs);
    void publish();

    DosTable* table_ = nullptr;
    std::function<void()> onChanged_;
    std::vector<Segment> segments_;
    // The warehouse being read, and its search.
    size_t reading_ = 0;
    std::unique_ptr<ProductSearch> search_;
    int generation_ = 0;
};
