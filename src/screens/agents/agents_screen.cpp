/*
 * Lists the accounts in a searchable table and runs the actions on the highlighted one. Data flows
 * one way: reload() fills `all_` from the database, applyFilter() derives `shown_` and the table
 * rows from it, and selectedUser() maps the table's index back to an account through `shown_`. A
 * change of the search text re-filters the accounts in memory without reading the database, while
 * an action that alters an account goes through reload(). Keys reach the actions by two routes,
 * the frame's key handler and the table's own callbacks.
 */
#include "screens/agents/agents_screen.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/agents/agent_add_screen.h"
#include "screens/agents/agent_password_screen.h"
#include "services/auth_service.h"

namespace {

// Any role other than admin is shown as an agent.
QString roleText(const AppUser& u)
{
    return u.role == UserRole::admin ? QStringLiteral("ADMINISTRATEUR") : QStringLiteral("AGENT");
}

QString statusText(const AppUser& u)
{
    return u.active ? QStringLiteral("ACTIF") : QStringLiteral("INACTIF");
}

// The order must match the column headings given in the constructor. The search is run over these
// same texts, so it sees the role and status words as displayed rather than the stored values. An
// account without an id gets an empty first cell.
QStringList cells(const AppUser& u)
{
    return { u.id ? QString::number(*u.id) : QString(), u.username, u.fullName, roleText(u), statusText(u) };
}

} // namespace

AgentsScreen::AgentsScreen(QWidget* parent)
    : QWidget(parent)
{
    list_ = new DosSearchableTable({ QStringLiteral("ID"), QStringLiteral("IDENTIFIANT"), QStringLiteral("NOM"),
        QStringLiteral("RÔLE"), QStringLiteral("STATUT") });
    list_->setSearchHint(QStringLiteral("Identifiant, nom, rôle…"));
    list_->setEmptyText(QStringLiteral("Aucun compte. F2 pour créer un agent (l'admin apparaît ici aussi)."));
    list_->setOnChanged([this](const QString&) { applyFilter(); });
    // The row passed in is ignored, because toggleSelected() asks the table for its selected
    // index.
    list_->setOnActivate([this](int) { toggleSelected(); });
    list_->setOnEscape([this] { close(); });

    DosScreen::Params params;
    params.title = QStringLiteral("GESTION DES AGENTS");
    params.statusLines = {
        QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        QStringLiteral("F2: Nouvel agent | F3: Activer/Désactiver | F4: Mot de passe | ECHAP: Retour"),
    };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = new DosBox(QStringLiteral("LISTE DES UTILISATEURS"), list_, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Has to come last: the reload ends in applyFilter(), which uses both `list_` and `frame_`.
    reload();
}

void AgentsScreen::reload()
{
    try {
        // If the read throws, the assignment does not happen, so `all_`, `shown_` and the table
        // still agree with one another. On the first load that leaves an empty table and no
        // subtitle.
        all_ = DatabaseHelper::instance().getAllUsers();
    } catch (...) {
        // The list keeps what it showed.
        return;
    }
    applyFilter();
}

void AgentsScreen::applyFilter()
{
    const QString query = list_->query();
    shown_.clear();
    QList<QStringList> rows;
    // std::as_const keeps the range loop from detaching the implicitly shared list, which could
    // copy it.
    for (const AppUser& u : std::as_const(all_)) {
        const QStringList fields = cells(u);
        if (dosMatchesQuery(query, fields)) {
            // Account and row are appended together, so row i of the table is `shown_[i]`.
            // Filtering or sorting just one of the two would make the actions hit the wrong
            // account.
            shown_ << u;
            rows << fields;
        }
    }
    list_->setRows(rows);

    // Agents are counted over the whole list, not the filtered one. With one administrator, four
    // agents and a search matching two accounts, the subtitle starts "2/5 compte(s)" and ends "4
    // agent(s)".
    qsizetype agents = 0;
    for (const AppUser& u : std::as_const(all_))
        agents += u.role == UserRole::agent ? 1 : 0;
    frame_->setSubtitle(
        QStringLiteral("%1/%2 compte(s) — %3 agent(s)").arg(shown_.size()).arg(all_.size()).arg(agents));
}

// Answers true for the four keys it acts on, and false for other keys and for events that
// DosKeys::isPress turns down.
bool AgentsScreen::handleKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F2:
        addAgent();
        return true;
    case Qt::Key_F3:
        toggleSelected();
        return true;
    case Qt::Key_F4:
        resetSelectedPassword();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

std::optional<AppUser> AgentsScreen::selectedUser() const
{
    if (shown_.isEmpty())
        return std::nullopt;
    // The index is clamped into the list: with three accounts shown, -1 gives the first and 5
    // gives the last. The empty case has to return earlier, since the bounds would then be 0 and
    // -1.
    return shown_[qBound(0, list_->table()->selectedIndex(), int(shown_.size()) - 1)];
}

void AgentsScreen::toggleSelected()
{
    // This is a copy, so `user` stays valid even if `shown_` is rebuilt while a dialog is open.
    // The question and the write below both rest on the same `active` value.
    const std::optional<AppUser> selected = selectedUser();
    if (!selected)
        return;
    const AppUser& user = *selected;
    if (user.role == UserRole::admin) {
        DosDialog::info(this, QStringLiteral("Administrateur"),
            QStringLiteral("Le compte administrateur ne peut pas être désactivé depuis cet écran."));
        return;
    }
    const auto current = AuthService::instance().currentUser();
    // Administrators have already been turned away above, so this stops an agent from deactivating
    // the account they are signed in with. It applies only when both ids are known.
    if (current && current->id && user.id && *current->id == *user.id) {
        DosDialog::error(
            this, QStringLiteral("Impossible"), QStringLiteral("Vous ne pouvez pas désactiver votre propre compte."));
        return;
    }
    QPointer<AgentsScreen> self(this);
    const QString verb = user.active ? QStringLiteral("désactiver") : QStringLiteral("réactiver");
    const bool yes = DosDialog::confirm(this, QStringLiteral("Confirmation"),
        QStringLiteral("Voulez-vous ") + verb + QStringLiteral(" l'agent ") + user.fullName + QStringLiteral(" ?"));
    // An account without an id is never written, whatever the answer.
    if (!self || !yes || !user.id)
        return;
    try {
        DatabaseHelper::instance().setUserActive(*user.id, !user.active);
    } catch (...) {
        // Not reported: the list shows the stored state after the reload.
    }
    reload();
}

void AgentsScreen::resetSelectedPassword()
{
    const std::optional<AppUser> selected = selectedUser();
    if (!selected)
        return;
    const AppUser& user = *selected;
    // An administrator changes their own password from the system screen,
    // with the current one.
    if (user.role == UserRole::admin) {
        DosDialog::info(this, QStringLiteral("Administrateur"),
            QStringLiteral("Le mot de passe d'un administrateur se change depuis Système (F4 : Mot de passe)."));
        return;
    }
    // No reload callback is passed here, unlike in addAgent(): no column of the table depends on
    // the password.
    if (auto* nav = Navigator::of(this))
        nav->push(new AgentPasswordScreen(user));
}

void AgentsScreen::addAgent()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<AgentsScreen> self(this);
    // The callback holds a guarded pointer instead of `this`, so it does nothing if the list was
    // deleted in the meantime.
    nav->push(new AgentAddScreen, [self](const QVariant&) {
        if (self)
            self->reload();
    });
}

void AgentsScreen::close()
{
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
