#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "models/product.h"

class DosOverlay;
class DosTable;

// The reorder suggestions as a scrolling table over the window, for lists
// too long for a message: code, product, stock, minimum and the amount to
// order (2 × min − stock). Arrows and Page Up/Down scroll; Enter or Escape
// closes.
class ReorderListDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 900;
    static constexpr int boxHeight = 560;

    // Shows the list over the window of `context` and returns when closed.
    static void show(QWidget* context, const QList<Product>& products);
    // Shows it and returns at once; `done` runs when it closes (screenshots).
    static DosOverlay* open(QWidget* context, const QList<Product>& products, std::function<void()> done = {});

    explicit ReorderListDialog(const QList<Product>& products, QWidget* parent = nullptr);

    DosTable* table() const { return table_; }

    // The amount to order to reach twice the minimum.
    static qint64 toOrder(const Product& p) { return 2 * p.minStock - p.quantity; }

    // The box keeps its own size (the layer centres it by its size hint).
    QSize sizeHint() const override { return { boxWidth, boxHeight }; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();

    DosTable* table_;
};
