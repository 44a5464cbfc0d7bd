#pragma once

#include <QMap>
#include <QWidget>
#include <optional>

#include "models/supplier.h"

class DosForm;
class DosScreen;

// Creates a supplier (none given) or edits one: NOM is required, CONTACT,
// TELEPHONE, EMAIL and ADRESSE are optional and an emptied field removes the
// stored value. Closes after a save (success tone) or on Escape.
class SupplierFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupplierFormScreen(std::optional<Supplier> supplier = std::nullopt, QWidget* parent = nullptr);

    bool isEdit() const { return supplier_.has_value(); }
    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void save(const QMap<QString, QString>& values);

    std::optional<Supplier> supplier_;
    DosScreen* frame_;
    DosForm* form_;
};
