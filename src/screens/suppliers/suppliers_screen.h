#pragma once

#include <QList>
#include <optional>

#include "models/supplier.h"
#include "screens/common/catalogue_list_screen.h"

// The suppliers: a searchable list, Enter edits the selected supplier, F2
// creates one, F3 deletes the selected one after confirmation.
class SuppliersScreen : public CatalogueListScreen {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget* parent = nullptr);

    const QList<Supplier>& suppliers() const { return all_; }
    const Supplier* selectedSupplier() const;

protected:
    void addRecord() override { openForm(std::nullopt); }
    void deleteRecord() override;
    void activateRecord() override;

private:
    void load();
    void openForm(std::optional<Supplier> supplier);

    QList<Supplier> all_;
};
