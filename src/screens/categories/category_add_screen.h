#pragma once

#include <QMap>
#include <QWidget>

class DosForm;
class DosScreen;

// The sub-screen of the categories list that adds one category (NOM in
// capitals, optional DESCRIPTION). A refused name keeps it open with its
// values; it closes after a save or on Escape.
class CategoryAddScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoryAddScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void save(const QMap<QString, QString>& values);

    DosScreen* frame_;
    DosForm* form_;
};
