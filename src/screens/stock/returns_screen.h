#pragma once

#include "screens/common/product_stock_screen.h"

class DosMenu;

// Customer returns (stock comes back) and returns to suppliers (stock goes
// out), on the default warehouse. The mode is chosen in the menu on the
// left (arrows and Enter, or its digits while it has the focus), or with F6
// (customer) and F7 (supplier) from anywhere on the screen.
class ReturnsScreen : public ProductStockScreen {
    Q_OBJECT
public:
    enum class Mode { Customer, Supplier };

    explicit ReturnsScreen(QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    DosMenu* menu() const { return menu_; }
    DosLabel* modeLine() const { return modeLine_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void submit(const QMap<QString, QString>& values) override;

private:
    void setMode(Mode mode, bool focusMenu = true);

    Mode mode_ = Mode::Customer;
    DosMenu* menu_ = nullptr;
    DosLabel* modeLine_ = nullptr;
};
