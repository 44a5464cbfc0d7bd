#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/product.h"
#include "utils/record_window.h"

class DosTable;
class ProductSearch;

// The products behind a product table, read as they are shown: the model
// keeps the ordered ids of the products the current search shows (8 bytes a
// product) and reads the full records of the rows the table paints, a window
// at a time. A search whose answer takes long (one or two letters over a
// large catalogue) shows its first matches at once and completes by slices
// between frames; the table grows as they come.
//
// Every read goes through DatabaseHelper's connection on the interface
// thread; no read is proportional to the catalogue except the id list.
class ProductRows : public QObject {
    Q_OBJECT
public:
    using Format = std::function<QStringList(const Product&)>;

    explicit ProductRows(Format format, QObject* parent = nullptr);
    ~ProductRows() override;

    // The table this model fills: it is handed the row count and a provider
    // each time the rows change.
    void attach(DosTable* table);
    // Told after the shown rows changed (load, search, slices of a search).
    void setOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }

    // Reads the catalogue again with the current query. Throws what the
    // database throws; the previous rows then stay.
    void load();
    // Applies a query (the list screens' rule).
    void search(const QString& query);
    QString query() const;
    // Shows this product alone (a code scanned into the search line), with
    // `query` as the search text, until the next search; load() keeps it.
    void showOnly(qint64 id, const QString& query);
    // Runs a search still in progress to its end.
    void finish();
    bool complete() const;

    int count() const { return rows_.count(); }
    // Number of products in the catalogue, as last loaded.
    qint64 total() const { return total_; }
    QStringList row(int index);
    std::optional<Product> product(int index);
    std::optional<qint64> idAt(int index) const { return rows_.idAt(index); }
    std::optional<int> indexOfId(qint64 id) const { return rows_.indexOfId(id); }
    // The product whose code equals the typed code once upper-cased, else
    // the one whose barcode equals it (a scan), wherever it is (shown or
    // not).
    std::optional<Product> productByCode(const QString& typedCode);
    // Reads one product again (after a stock operation on it) and repaints.
    void refreshProduct(qint64 id);
    // Another seat changed products: the catalogue's count and the records
    // of the rows painted are read again (the rows, their order and the
    // search in progress stay; the table then reads only the rows in view).
    // When the count moved (products added or deleted), the search runs
    // again instead, the selection kept on its product. Throws what the
    // database throws.
    void refreshShown();

private:
    void publish();
    void continueSearch();
    void runSlices(int budgetMs);

    Format format_;
    DosTable* table_ = nullptr;
    std::function<void()> onChanged_;
    std::unique_ptr<ProductSearch> search_;
    QString query_;
    RecordWindow<Product> rows_;
    // Whether the next slice starts a new list (a new search or load).
    bool reset_ = false;
    qint64 total_ = 0;
    int generation_ = 0;
    std::optional<qint64> only_;
};
