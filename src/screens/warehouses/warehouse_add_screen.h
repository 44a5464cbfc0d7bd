#pragma once

#include <QMap>
#include <QWidget>

class DosForm;
class DosScreen;

// The sub-screen of the warehouses list that adds one warehouse (CODE in
// capitals, NOM as typed, optional ADRESSE), active and not the default one.
// A refused code is reported and keeps it open with its values.
class WarehouseAddScreen : public QWidget {
    Q_OBJECT
public:
    explicit WarehouseAddScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void save(const QMap<QString, QString>& values);

    DosScreen* frame_;
    DosForm* form_;
};
