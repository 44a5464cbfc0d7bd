#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include "models/product.h"
#include "models/stock_movement.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// The journal of the 200 newest stock movements, newest first, as it was
// when the screen opened; F4 prints it.
class MovementsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int movementLimit = 200;

    explicit MovementsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    const QList<StockMovement>& movements() const { return movements_; }

private:
    void load();
    bool onKey(QKeyEvent* event);
    // F4: the journal as loaded, through the print step.
    void printJournal();

    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    QList<StockMovement> movements_;
    QHash<qint64, Product> productsById_;
};
