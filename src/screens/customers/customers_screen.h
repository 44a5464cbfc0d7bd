#pragma once

#include <QList>
#include <optional>

#include "models/customer.h"
#include "screens/common/catalogue_list_screen.h"

// The customers: a searchable list with instant search, Enter edits the
// selected customer, F2 creates one with the next automatic code (CLI-0001,
// ...), F3 deletes the selected one after confirmation.
class CustomersScreen : public CatalogueListScreen {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);

    const QList<Customer>& customers() const { return all_; }
    const Customer* selectedCustomer() const;

protected:
    void addRecord() override { openForm(std::nullopt); }
    void deleteRecord() override;
    void activateRecord() override;

private:
    void load();
    void openForm(std::optional<Customer> customer);

    QList<Customer> all_;
};
