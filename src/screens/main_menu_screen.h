#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/about_dialog.h"
#include "models/row.h"

class DosLabel;
class DosMenu;
class DosMenuBar;
class ChangeFollower;
class DosScreen;
class QKeyEvent;

// The hub: the numbered module list, the dashboard of key figures and the
// top bar. Every other screen opens from here; when one closes, the figures
// are reloaded and the module list gets the focus back.
class MainMenuScreen : public QWidget {
    Q_OBJECT
public:
    // One entry of the module list or of the top bar.
    struct Entry {
        enum class Place { List, Bar };
        enum class Action { OpenScreen, Logout, Quit, About };

        Place place = Place::List;
        QString label;
        Action action = Action::OpenScreen;
        // Opens the entry's screen; empty while that screen does not exist,
        // which hides the entry.
        std::function<QWidget*()> factory;
        bool adminOnly = false;
        QString hotkey; // bar entries
        QString statusName; // bar entries, as the status line names them

        bool available() const { return action != Action::OpenScreen || bool(factory); }
    };

    // Every entry, in display order (see the table in the .cpp).
    static const QList<Entry>& entries();
    // The about box's contact lines: the company sheet's own details (the
    // box leaves out blank ones). A sheet that cannot be read gives none.
    static TavloAboutDialog::Lines aboutLines();

    static inline const QString logoutLabel = QStringLiteral("DÉCONNEXION");
    static inline const QString quitLabel = QStringLiteral("QUITTER TAVLO");

    // The dashboard figures, in display order: label and map key.
    struct Figure {
        QString label;
        QString key;
        bool money = false;
        bool alertAboveZero = false;
    };
    static const QList<Figure>& figures();

    // Money in the fr_FR currency format with "EUR"; "..." for none.
    static QString formatValue(const QVariant& value);

    explicit MainMenuScreen(QWidget* parent = nullptr);

    // Up to this many products the figures are read at once; above, they are
    // read off the interface thread and the dashboard shows "..." until they
    // arrive, so that the menu is usable at once and never shows old figures
    // as current. Tests lower it to follow the second path.
    static inline qint64 synchronousFiguresLimit = 20000;
    // True while figures are being read off the interface thread.
    bool figuresPending() const { return kpisPending_; }

    DosScreen* frame() const { return frame_; }
    DosMenu* menu() const { return menu_; }
    DosMenuBar* menuBar() const { return bar_; }
    // The module list as shown to the signed-in user.
    QStringList menuItems() const;
    // The bar's entries as shown to the signed-in user.
    QStringList barItems() const;
    // A figure as shown, and whether it is drawn in the alert colour.
    QString figureText(const QString& key) const;
    bool figureInAlert(const QString& key) const;

private:
    QList<const Entry*> shownEntries(Entry::Place place) const;
    bool handleKey(QKeyEvent* event);
    void onSelect(int index);
    void runEntry(const Entry& entry);
    void openScreen(QWidget* screen);
    void openAndRestore(const Entry& entry);
    // quiet: an automatic reload, whose failure shows "..." without a message.
    void loadKpis(bool quiet = false);
    void kpisArrived(int generation, const std::optional<Row>& kpis, const QString& failure, bool quiet);
    void kpisFailed(const QString& message, bool quiet);
    void logout();
    void quit();
    void restoreMenuFocus();
    void refresh();
    int indexOf(const QString& label) const;
    QStringList statusLines() const;

    DosScreen* frame_;
    DosMenu* menu_;
    DosMenuBar* bar_;
    QList<const Entry*> listEntries_;
    QList<DosLabel*> valueLabels_;
    DosLabel* agentLabel_;
    std::optional<Row> kpis_;
    bool kpisPending_ = false;
    int kpiGeneration_ = 0;
    ChangeFollower* follower_ = nullptr;
};
