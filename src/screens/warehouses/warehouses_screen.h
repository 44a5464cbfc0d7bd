#pragma once

#include <QList>
#include <QWidget>

#include "models/warehouse.h"

class DosBox;
class StockLineRows;
class DosScreen;
class DosTable;
class QKeyEvent;

// The warehouses: the list of every warehouse (active or not) and, after
// Tab, the stock held in each one (read as it is shown, each time the view
// opens). F2 adds a warehouse in a sub-screen. Warehouses are never edited
// or deleted here.
class WarehousesScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { List, Stock };

    explicit WarehousesScreen(QWidget* parent = nullptr);

    View view() const { return view_; }
    const QList<Warehouse>& warehouses() const { return warehouses_; }
    StockLineRows* stockLines() const { return stock_; }
    DosScreen* frame() const { return frame_; }
    DosBox* box() const { return box_; }
    DosTable* table() const { return table_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void load();
    void toggleView();
    void refresh();
    void addWarehouse();
    bool onKey(QKeyEvent* event);

    View view_ = View::List;
    QList<Warehouse> warehouses_;
    StockLineRows* stock_;
    DosScreen* frame_;
    DosBox* box_;
    DosTable* table_;
};
