#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include "models/app_user.h"

class DosForm;
class DosScreen;

// The administrator gives an agent a new password (typed twice), opened over
// the agents list; the agent must change it at the next sign-in.
class AgentPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgentPasswordScreen(const AppUser& agent, QWidget* parent = nullptr);

    static inline const QString newLabel = QStringLiteral("NOUVEAU");
    static inline const QString confirmLabel = QStringLiteral("CONFIRMATION");

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);
    void close();

    AppUser agent_;
    DosScreen* frame_;
    DosForm* form_;
};
