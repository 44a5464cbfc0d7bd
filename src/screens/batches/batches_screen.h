#pragma once

#include <QStringList>
#include <QWidget>

#include "models/product_batch.h"
#include "utils/record_window.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// The lots in stock with their expiry dates and alerts (EXPIRÉ, BIENTÔT).
// F3 keeps only the lots expired or expiring within 30 days; F2 receives
// stock with a lot number and an expiry date. The list holds the lots' ids
// and reads the records of the rows on screen.
class BatchesScreen : public QWidget {
    Q_OBJECT
public:
    explicit BatchesScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    int lotCount() const { return lots_.count(); }
    bool alertsOnly() const { return alertsOnly_; }

    // One table row: lot, code, product, quantity, expiry (dd/MM/yyyy or
    // "-") and the alert against the clock's current time.
    static QStringList rowFor(const ProductBatch& batch);

private:
    void load();
    void updateSubtitle();
    void openEntryForm();
    bool onKey(QKeyEvent* event);
    void focusTableIfIdle();

    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    RecordWindow<ProductBatch> lots_;
    bool alertsOnly_ = false;
};
