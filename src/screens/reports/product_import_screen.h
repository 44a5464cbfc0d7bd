#pragma once

#include <QWidget>

#include "screens/common/busy_runner.h"
#include "services/product_import_service.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// What an import of products from a CSV file would do, before anything is
// written: how many products are new, how many are updated (same code) and
// what the first of them change, the file's encoding, and every refused line
// with its reason. F10 writes the accepted lines in one transaction and
// closes with the counts as result; Escape closes without writing anything.
// When the file names categories or suppliers no record has, F10 first asks
// to create them: no (or Escape) closes without writing anything.
class ProductImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductImportScreen(ProductImportService::Plan plan, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* refusalTable() const { return refusals_; }
    QStringList summaryLines() const;
    // What the first updated lines change in their products (column: before
    // → after), cut to fit the summary box; empty when no product exists.
    QStringList changeLines() const;

    // The message shown once the import is written.
    static QString doneMessage(const ProductImportService::Result& result);
    // The question F10 asks before creating the categories and suppliers
    // the file names (the first few of each).
    static QString creationQuestion(const ProductImportService::NewRecords& records);

private:
    bool handleKey(QKeyEvent* event);
    void confirm();
    void cancel();

    ProductImportService::Plan plan_;
    DosScreen* frame_;
    DosTable* refusals_;
    bool done_ = false;
    // The write runs once at a time; errors end in "Erreur".
    BusyRunner runner_;
};
