#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DosForm;
class DosScreen;

// The form that creates an agent account, opened over the agents list.
class AgentAddScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgentAddScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);
    void close();

    DosScreen* frame_;
    DosForm* form_;
};
