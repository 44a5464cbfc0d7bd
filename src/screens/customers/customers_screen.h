#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "models/customer.h"

class DosScreen;
class DosSearchableTable;
class QKeyEvent;

// The customers: a searchable list with instant search, Enter edits the
// selected customer, F2 creates one with the next automatic code (CLI-0001,
// ...), F3 deletes the selected one after confirmation.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);

    const QList<Customer>& customers() const { return all_; }
    const Customer* selectedCustomer() const;
    DosScreen* frame() const { return frame_; }
    DosSearchableTable* table() const { return table_; }

private:
    void load();
    void updateSubtitle();
    void openForm(std::optional<Customer> customer);
    void deleteCustomer();
    bool onKey(QKeyEvent* event);

    DosScreen* frame_;
    DosSearchableTable* table_;
    QList<Customer> all_;
};
