#pragma once

#include <QList>
#include <QWidget>

#include "models/supplier.h"

class DosScreen;
class DosSearchableTable;
class QKeyEvent;

// The suppliers: a searchable list, Enter edits the selected supplier, F2
// creates one, F3 deletes the selected one after confirmation.
class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget* parent = nullptr);

    const QList<Supplier>& suppliers() const { return all_; }
    const Supplier* selectedSupplier() const;
    DosScreen* frame() const { return frame_; }
    DosSearchableTable* table() const { return table_; }

private:
    void load();
    void updateSubtitle();
    void openForm(std::optional<Supplier> supplier);
    void deleteSupplier();
    bool onKey(QKeyEvent* event);

    DosScreen* frame_;
    DosSearchableTable* table_;
    QList<Supplier> all_;
};
