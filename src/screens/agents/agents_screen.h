#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/app_user.h"

class DosScreen;
class DosSearchableTable;
class QKeyEvent;

// Every account, for the administrator: F2 creates an agent, F3 or Enter
// switches the selected agent between active and inactive, F4 gives the
// selected agent a new password to change at the next sign-in. Accounts are
// never deleted here.
class AgentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgentsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosSearchableTable* list() const { return list_; }
    const QList<AppUser>& shownUsers() const { return shown_; }

    // Reads the accounts again and re-applies the search.
    void reload();

private:
    bool handleKey(QKeyEvent* event);
    void applyFilter();
    // The highlighted account, none when the list is empty.
    std::optional<AppUser> selectedUser() const;
    void toggleSelected();
    void addAgent();
    void resetSelectedPassword();
    void close();

    DosScreen* frame_;
    DosSearchableTable* list_;
    QList<AppUser> all_;
    QList<AppUser> shown_;
};
