#pragma once

#include <QMap>
#include <QWidget>
#include <optional>

#include "models/customer.h"

class DosForm;
class DosScreen;
class DosLabel;

// Creates a customer (none given) or edits one. A new customer shows the
// code it will probably get; the code actually stored is computed again at
// save time and announced in a success dialog. The code never changes once
// created. NOM is required; CONTACT, TELEPHONE, EMAIL, VILLE and ADRESSE are
// optional and an emptied field removes the stored value.
class CustomerFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomerFormScreen(std::optional<Customer> customer = std::nullopt, QWidget* parent = nullptr);

    bool isEdit() const { return customer_.has_value(); }
    // The code shown (the proposed one for a new customer).
    QString code() const { return code_; }
    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    DosLabel* codeLine() const { return codeLine_; }

private:
    void save(const QMap<QString, QString>& values);

    std::optional<Customer> customer_;
    QString code_;
    DosScreen* frame_;
    DosForm* form_;
    DosLabel* codeLine_;
};
