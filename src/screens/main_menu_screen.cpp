/*
 * Shows the module menu, the top bar and a dashboard of stock figures, and opens the other
 * screens. The static table entries() feeds both the list and the bar; shownEntries() filters it
 * for the current user, and menu choices, bar items and function keys lead to runEntry().
 * loadKpis() reads the figures at once for a small base or in a worker thread for a large one, and
 * refresh() draws the result. kpis_, kpisPending_ and kpiGeneration_ hold that state and are
 * changed on the interface thread only.
 */
#include "screens/main_menu_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "components/about_dialog.h"
#include "components/dos_dialog.h"
#include "components/dos_box.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_menu_bar.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/enterprise_indicators.h"
#include "database/product_catalogue.h"
#include "models/date_time.h"
#include "platform/clock.h"
#include "screens/agents/agents_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/common/change_follower.h"
#include "screens/common/screen_support.h"
#include "screens/backup/backup_screen.h"
#include "screens/batches/batches_screen.h"
#include "screens/categories/categories_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/movements/movements_screen.h"
#include "screens/orders/purchase_orders_screen.h"
#include "screens/orders/sales_orders_screen.h"
#include "screens/products/products_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/database_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/stock/returns_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/stock_exit_screen.h"
#include "screens/stock/transfer_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/warehouses/warehouses_screen.h"
#include "services/auth_service.h"
#include "services/company_service.h"
#include "services/stock_service.h"
#include "services/store_watch.h"
#include "theme/dos_theme.h"

namespace {

using Entry = MainMenuScreen::Entry;

// The action is left at its default, and runEntry() calls the factory only under OpenScreen. The
// factory runs each time the entry is opened, so every visit gets a new screen.
Entry listScreen(const QString& label, std::function<QWidget*()> factory, bool adminOnly = false)
{
    Entry e;
    e.place = Entry::Place::List;
    e.label = label;
    e.factory = std::move(factory);
    e.adminOnly = adminOnly;
    return e;
}

Entry listAction(const QString& label, Entry::Action action)
{
    Entry e;
    e.place = Entry::Place::List;
    e.label = label;
    e.action = action;
    return e;
}

Entry barScreen(const QString& label, const QString& hotkey, const QString& statusName,
    std::function<QWidget*()> factory, bool adminOnly = false)
{
    Entry e;
    e.place = Entry::Place::Bar;
    e.label = label;
    e.hotkey = hotkey;
    e.statusName = statusName;
    e.factory = std::move(factory);
    e.adminOnly = adminOnly;
    return e;
}

// The factory stays empty because runEntry() goes by the action alone for entries that open no
// screen.
Entry barAction(const QString& label, const QString& hotkey, const QString& statusName, Entry::Action action)
{
    Entry e = barScreen(label, hotkey, statusName, nullptr);
    e.action = action;
    return e;
}

// Given as the last argument of an entry, it makes shownEntries() leave that entry out for users
// who are not administrators.
constexpr bool kAdminOnly = true;

// The function keys of the module list: key, entry it runs, name in the
// status line.
struct FunctionKey {
    // Must be one of the F keys in Qt's numbering, since statusLines() derives the printed number
    // from its distance to Qt::Key_F1.
    int key;
    // Must equal the label in entries() to the letter: indexOf() compares the texts, and a
    // mismatch leaves the key without effect and out of the status line.
    QString entry;
    QString statusName;
};

const QList<FunctionKey>& functionKeys()
{
    static const QList<FunctionKey> keys {
        { Qt::Key_F1, QStringLiteral("GESTION DES PRODUITS"), QStringLiteral("Produits") },
        { Qt::Key_F2, QStringLiteral("ENTRÉE DE STOCK"), QStringLiteral("Entrée") },
        { Qt::Key_F3, QStringLiteral("SORTIE DE STOCK"), QStringLiteral("Sortie") },
        { Qt::Key_F4, QStringLiteral("RAPPORTS / EXPORT / IMPRESSION"), QStringLiteral("Rapports") },
    };
    return keys;
}

const QString kDateFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

} // namespace

// The module list and the top bar, in display order. An entry whose factory
// is empty (nullptr) is not shown, and its function key does nothing, until
// its screen exists. To add a screen: include its header above and replace
// the nullptr on its line by a factory, for example
//     listScreen(QStringLiteral("GESTION DES PRODUITS"), [] { return new ProductsScreen; }),
TavloAboutDialog::Lines MainMenuScreen::aboutLines()
{
    CompanyProfile company;
    try {
        company = CompanyService::instance().getProfile();
    } catch (...) {
        // The about dialog still opens when the profile cannot be read, only without these lines.
        return {};
    }
    return {
        { QStringLiteral("Société"), company.companyName },
        { QStringLiteral("Num / WhatsApp"), company.phone.value_or(QString()) },
        { QStringLiteral("E-mail"), company.email.value_or(QString()) },
        { QStringLiteral("Site web"), company.website.value_or(QString()) },
    };
}

const QList<MainMenuScreen::Entry>& MainMenuScreen::entries()
{
    // Built once and never changed afterwards. listEntries_ keeps pointers to its elements, so the
    // table must stay constant and live as long as the program.
    static const QList<Entry> table {
        listScreen(QStringLiteral("GESTION DES PRODUITS"), [] { return new ProductsScreen; }),
        listScreen(QStringLiteral("CATÉGORIES"), [] { return new CategoriesScreen; }),
        listScreen(QStringLiteral("FOURNISSEURS"), [] { return new SuppliersScreen; }),
        listScreen(QStringLiteral("CLIENTS"), [] { return new CustomersScreen; }),
        listScreen(QStringLiteral("ENTREPÔTS / EMPLACEMENTS"), [] { return new WarehousesScreen; }),
        listScreen(QStringLiteral("ENTRÉE DE STOCK"), [] { return new StockEntryScreen; }),
        listScreen(QStringLiteral("SORTIE DE STOCK"), [] { return new StockExitScreen; }),
        listScreen(QStringLiteral("TRANSFERT INTER-ENTREPÔTS"), [] { return new TransferScreen; }),
        listScreen(QStringLiteral("RETOURS CLIENT / FOURNISSEUR"), [] { return new ReturnsScreen; }),
        listScreen(QStringLiteral("LOTS / PÉREMPTION"), [] { return new BatchesScreen; }),
        listScreen(QStringLiteral("COMMANDES D'ACHAT"), [] { return new PurchaseOrdersScreen; }),
        listScreen(QStringLiteral("COMMANDES DE VENTE"), [] { return new SalesOrdersScreen; }),
        listScreen(QStringLiteral("INVENTAIRE / AJUSTEMENT"), [] { return new InventoryScreen; }),
        listScreen(QStringLiteral("JOURNAL DES MOUVEMENTS"), [] { return new MovementsScreen; }),
        listScreen(QStringLiteral("RAPPORTS / EXPORT / IMPRESSION"), [] { return new ReportsScreen; }),
        listScreen(
            QStringLiteral("GESTION DES AGENTS"), [] { return new AgentsScreen; }, kAdminOnly),
        listAction(logoutLabel, Entry::Action::Logout),
        listAction(quitLabel, Entry::Action::Quit),

        barScreen(
            QStringLiteral("Société"), QStringLiteral("S"), QStringLiteral("Société"),
            [] { return new CompanySettingsScreen; }, kAdminOnly),
        barScreen(QStringLiteral("Restauration"), QStringLiteral("R"), QStringLiteral("Restauration"),
            [] { return new BackupScreen; }),
        barScreen(QStringLiteral("Système"), QStringLiteral("Y"), QStringLiteral("sYstème"),
            [] { return new SettingsScreen; }),
        barScreen(
            QStringLiteral("Base de données"), QStringLiteral("B"), QStringLiteral("Base"),
            [] { return new DatabaseScreen; }, kAdminOnly),
        barAction(QStringLiteral("À propos"), QStringLiteral("A"), QStringLiteral("À propos"), Entry::Action::About),
    };
    return table;
}

const QList<MainMenuScreen::Figure>& MainMenuScreen::figures()
{
    // The second text is the name under which the figure is looked up in kpis_. The flags after it
    // mark an amount of money and a figure that is highlighted above zero. The order here is also
    // the order of valueLabels_.
    static const QList<Figure> list {
        { QStringLiteral("Produits"), QStringLiteral("total_products") },
        { QStringLiteral("Qté totale"), QStringLiteral("total_quantity") },
        { QStringLiteral("Valeur achat"), QStringLiteral("total_value"), true },
        { QStringLiteral("Valeur vente"), QStringLiteral("total_sale_value"), true },
        { QStringLiteral("Stock bas"), QStringLiteral("low_stock_count"), false, true },
        { QStringLiteral("Ruptures"), QStringLiteral("out_of_stock_count"), false, true },
        { QStringLiteral("Lots à risque"), QStringLiteral("expiring_lots"), false, true },
        { QStringLiteral("Clients"), QStringLiteral("customers_count") },
        { QStringLiteral("Entrepôts"), QStringLiteral("warehouses_count") },
        { QStringLiteral("CA ouvertes"), QStringLiteral("open_po") },
        { QStringLiteral("CV ouvertes"), QStringLiteral("open_so") },
    };
    return list;
}

QString MainMenuScreen::formatValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("...");
    // The French format turns 1234.5 into "1 234,50 EUR".
    return QLocale(QLocale::French, QLocale::France).toCurrencyString(value.toDouble(), QStringLiteral("EUR"));
}

MainMenuScreen::MainMenuScreen(QWidget* parent)
    : QWidget(parent)
{
    // The list is fixed here for the life of the screen, by the rights of the user logged in now.
    // Menu row i is listEntries_[i], which is what onSelect() relies on.
    listEntries_ = shownEntries(Entry::Place::List);
    QStringList items;
    for (const Entry* e : listEntries_)
        items << e->label;
    // Looked up by label because the position depends on the user: with all other entries shown it
    // is 17 for an administrator and 16 for others, who lack the agents entry.
    const int quitIndex = int(items.indexOf(quitLabel));
    menu_ = new DosMenu(
        items, [this](int index) { onSelect(index); }, [this, quitIndex] { onSelect(quitIndex); });

    QList<DosMenuBarItem> barItems;
    for (const Entry* e : shownEntries(Entry::Place::Bar)) {
        // The lambda takes its own copy of the entry, so it does not depend on the loop's
        // variables.
        const Entry entry = *e;
        barItems.append(DosMenuBarItem { e->label, [this, entry] { openAndRestore(entry); }, e->hotkey });
    }
    bar_ = new DosMenuBar(
        barItems, QStringLiteral("F10: barre | ←→ Entrée | Alt+lettre"), [this] { restoreMenuFocus(); });

    // Dashboard: one line per figure, then the product and agent lines.
    auto* dashboard = new QWidget;
    auto* column = new QVBoxLayout(dashboard);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const Figure& f : figures()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new DosLabel(f.label + QLatin1Char(':'), DosTheme::text(DosTheme::foreground, 13)));
        row->addStretch(1);
        auto* value = new DosLabel(QStringLiteral("..."), DosTheme::text(DosTheme::foreground, 13, QFont::Bold));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        // Appended in the order of figures(); refresh() pairs labels and figures by index alone.
        valueLabels_ << value;
        column->addLayout(row);
    }
    column->addSpacing(8);
    column->addWidget(new DosLabel(QString(36, QChar(0x2500)), DosTheme::dim(12)));
    column->addSpacing(8);
    column->addWidget(new DosLabel(QStringLiteral("TAVLO Enterprise v2.0"), DosTheme::dim()));
    agentLabel_ = new DosLabel(QString(), DosTheme::dim(12));
    column->addWidget(agentLabel_);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area never takes the focus itself, as the keyboard belongs to the menu.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    dashboard->setAutoFillBackground(false);
    scroll->setWidget(dashboard);

    auto* body = new QWidget;
    auto* boxes = new QHBoxLayout(body);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    boxes->addWidget(new DosBox(QStringLiteral("GESTIONNAIRE DE STOCK"), menu_, true), 3);
    boxes->addWidget(new DosBox(QStringLiteral("TABLEAU DE BORD"), scroll, true), 2);

    DosScreen::Params params;
    params.title = QStringLiteral("MENU PRINCIPAL TAVLO");
    params.body = body;
    // statusLines() searches listEntries_ for the function keys, so the list must be filled before
    // this point.
    params.statusLines = statusLines();
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.menuBar = bar_;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Needs the frame, the agent label and the value labels created above. No figures have been
    // read yet, so each one shows "...".
    refresh();
    // The figures arrive after the first frame; "..." until then.
    QTimer::singleShot(0, this, [this] { loadKpis(); });
    // Another seat's work moves the figures: read again, quietly (a server
    // away shows "..." without a message over the menu).
    follower_ = new ChangeFollower(this, StoreWatch::everything(), [this] { loadKpis(true); });
}

QList<const MainMenuScreen::Entry*> MainMenuScreen::shownEntries(Entry::Place place) const
{
    const bool admin = AuthService::instance().isAdmin();
    QList<const Entry*> shown;
    for (const Entry& e : entries()) {
        // The rights are checked here only, so the menu, the bar, the function keys and the status
        // lines agree on what the user is offered.
        if (e.place == place && e.available() && (admin || !e.adminOnly))
            shown << &e;
    }
    return shown;
}

QStringList MainMenuScreen::menuItems() const
{
    return menu_->items();
}

QStringList MainMenuScreen::barItems() const
{
    QStringList labels;
    for (const DosMenuBarItem& item : bar_->items())
        labels << item.label;
    return labels;
}

QStringList MainMenuScreen::statusLines() const
{
    QStringList lines { QStringLiteral("↑↓ : Modules | ENTREE : Ouvrir | ECHAP : Quitter | F10 : Barre BIOS") };

    // The bar's hotkeys of the entries this user is offered.
    QStringList hotkeys;
    QStringList names;
    for (const Entry* e : shownEntries(Entry::Place::Bar)) {
        hotkeys << e->hotkey;
        names << e->statusName;
    }
    // For a user who is not an administrator, the bar entries left give "Alt+R/Y/A : Restauration
    // / sYstème / À propos".
    if (!hotkeys.isEmpty())
        lines << QStringLiteral("Alt+") + hotkeys.join(QLatin1Char('/')) + QStringLiteral(" : ")
                + names.join(QStringLiteral(" / "));

    QStringList fkeys;
    for (const FunctionKey& f : functionKeys()) {
        // A key is announced only if its entry is in this user's list. Qt::Key_F3 minus Qt::Key_F1
        // plus 1 gives 3, hence "F3: ".
        if (indexOf(f.entry) >= 0)
            fkeys << QStringLiteral("F%1: ").arg(f.key - Qt::Key_F1 + 1) + f.statusName;
    }
    if (!fkeys.isEmpty())
        lines << fkeys.join(QStringLiteral(" | "));
    return lines;
}

int MainMenuScreen::indexOf(const QString& label) const
{
    // Searches only the entries shown to this user, so a hidden one gives -1 just like an unknown
    // label.
    for (int i = 0; i < listEntries_.size(); ++i) {
        if (listEntries_[i]->label == label)
            return i;
    }
    return -1;
}

QString MainMenuScreen::figureText(const QString& key) const
{
    for (const Figure& f : figures()) {
        if (f.key != key)
            continue;
        // Three cases show dots: nothing read yet or the last read failed, a reload still running,
        // and a figure that is null in the row.
        if (!kpis_ || kpisPending_ || kpis_->isNull(key))
            return QStringLiteral("...");
        const QVariant value = kpis_->value(key);
        if (f.money)
            return formatValue(value);
        // A figure delivered as a double is printed as one, so 12.5 keeps its fraction; the
        // integer path below would lose it.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble());
        return QString::number(value.toLongLong());
    }
    return QStringLiteral("...");
}

bool MainMenuScreen::figureInAlert(const QString& key) const
{
    for (const Figure& f : figures()) {
        // A pending reload switches the highlight off, in step with figureText(), which shows
        // "..." at that time.
        if (f.key == key)
            return f.alertAboveZero && kpis_ && !kpisPending_ && kpis_->value(key).toLongLong() > 0;
    }
    return false;
}

void MainMenuScreen::refresh()
{
    const auto user = AuthService::instance().currentUser();
    // The question marks stand in when nobody is logged in.
    const QString name = user ? user->fullName : QStringLiteral("?");
    const QString role = user ? user->roleLabel() : QStringLiteral("?");
    frame_->setSubtitle(QStringLiteral("Connecté: ") + name + QStringLiteral(" (") + role + QStringLiteral(") — ")
        + Clock::currentDateTime().toString(kDateFormat));
    agentLabel_->setText(QStringLiteral("Agent: ") + name);

    const auto& list = figures();
    for (int i = 0; i < list.size(); ++i) {
        DosLabel* label = valueLabels_[i];
        label->setText(figureText(list[i].key));
        const QColor color = figureInAlert(list[i].key) ? DosTheme::accent : DosTheme::foreground;
        label->setTextStyle(DosTheme::text(color, 13, QFont::Bold));
    }
}

// Reads the dashboard figures again. A small base is read on the spot; a large one is handed to a
// worker whose answer comes back through kpisArrived(). With quiet set, a failure only turns the
// figures into "..." and opens no dialog. Must run on the interface thread, as it updates labels
// directly.
void MainMenuScreen::loadKpis(bool quiet)
{
    // Whatever other seats changed so far is in what is read now.
    follower_->forget();
    // Every reload takes a new number, the synchronous one included. If reload 1 is still in its
    // worker when reload 2 starts, the answer of 1 no longer matches and is dropped.
    const int generation = ++kpiGeneration_;
    qint64 size = 0;
    try {
        DatabaseHelper& helper = DatabaseHelper::instance();
        // The size is judged by the highest product id and not by counting rows, so gaps in the
        // ids count as well. A base exactly at the limit is still read here.
        size = ProductCatalogue(helper.database()).highestId();
        if (size <= synchronousFiguresLimit) {
            kpis_ = StockService::instance().getEnterpriseKpis();
            // An earlier reload may have left this set. Its answer will be dropped by the new
            // number, so it has to be cleared here or the figures just read would stay hidden.
            kpisPending_ = false;
            refresh();
            return;
        }
    } catch (...) {
        // Cleared for the same reason: the worker of an earlier reload can no longer do it.
        kpisPending_ = false;
        kpisFailed(ScreenSupport::errorMessage(std::current_exception()), quiet);
        return;
    }

    // A large base: the scans run on a connection of their own in a worker
    // thread; until they end the figures show "...", never the old ones.
    kpisPending_ = true;
    refresh();
    // The time is fixed before the worker starts, and the worker gets it as plain text.
    const QString now = DateTimeText::format(Clock::currentDateTime());
    // Only carried through the worker and tested on the interface thread. The screen is destroyed
    // there, so the worker itself could not rely on such a test; this is also why the answer is
    // posted to qApp and not to the screen.
    QPointer<MainMenuScreen> self(this);
    std::shared_ptr<Connection> reader;
    try {
        // Opened on the interface thread, so a failure can be reported at once. The shared pointer
        // in the task keeps the connection alive until the worker has finished, even if the screen
        // closes first.
        reader = DatabaseHelper::instance().openReader();
    } catch (...) {
        kpisPending_ = false;
        kpisFailed(ScreenSupport::errorMessage(std::current_exception()), quiet);
        return;
    }
    QThreadPool::globalInstance()->start([self, generation, reader, now, quiet] {
        // Stays empty when the read fails, which is how kpisArrived() tells a failure from a
        // result.
        std::optional<Row> kpis;
        QString failure;
        try {
            kpis = EnterpriseIndicators::enterpriseKpis(*reader, now);
        } catch (...) {
            // Every exception is turned into text here, since one that left the task would end the
            // program.
            failure = ScreenSupport::errorMessage(std::current_exception());
        }
        // Back on the interface thread; the screen may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, kpis, failure, quiet] {
                if (self)
                    self->kpisArrived(generation, kpis, failure, quiet);
            },
            Qt::QueuedConnection);
    });
}

void MainMenuScreen::kpisArrived(int generation, const std::optional<Row>& kpis, const QString& failure, bool quiet)
{
    // The pending flag is left alone, because it now belongs to the newer reload.
    if (generation != kpiGeneration_)
        return; // a newer reload is under way
    kpisPending_ = false;
    if (!kpis) {
        kpisFailed(failure, quiet);
        return;
    }
    kpis_ = kpis;
    refresh();
}

void MainMenuScreen::kpisFailed(const QString& message, bool quiet)
{
    // No stale figures: the dashboard shows "..." and says why.
    kpis_.reset();
    refresh();
    if (quiet)
        return;
    // The dialog comes last, when the figures and labels are already in their final state, because
    // events can be handled while it is open.
    DosDialog::error(this, QStringLiteral("Tableau de bord"),
        QStringLiteral("Les chiffres du tableau de bord n'ont pas pu être lus.\n") + message);
}

// Returns true when the key has been used up here. With the bar closed, the order is hotkeys, F10,
// function keys, then Escape. With the bar open, the bar comes first and those shortcuts are not
// examined.
bool MainMenuScreen::handleKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    if (!bar_->isOpen()) {
        if (bar_->tryHotkey(event, event->modifiers().testFlag(Qt::AltModifier)))
            return true;
        if (event->key() == Qt::Key_F10) {
            bar_->focusBar();
            return true;
        }
        for (const FunctionKey& f : functionKeys()) {
            if (event->key() == f.key) {
                const int index = indexOf(f.entry);
                // The module behind this key is not offered to this user, so the key is reported
                // as unused.
                if (index < 0)
                    return false;
                onSelect(index);
                return true;
            }
        }
        if (event->key() == Qt::Key_Escape) {
            // Escape takes the same path as the quit entry; should the label be absent, onSelect()
            // ignores the -1.
            onSelect(indexOf(quitLabel));
            return true;
        }
        return false;
    }
    if (bar_->handleKey(event))
        return true;
    // Up and Down that the bar did not use lead out of it and back to the module list.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        bar_->blurBar();
        restoreMenuFocus();
    }
    return false;
}

void MainMenuScreen::onSelect(int index)
{
    // Callers may pass the -1 of indexOf() without testing it first.
    if (index < 0 || index >= listEntries_.size())
        return;
    runEntry(*listEntries_[index]);
}

void MainMenuScreen::runEntry(const Entry& entry)
{
    switch (entry.action) {
    case Entry::Action::OpenScreen:
        // The new screen goes straight to openScreen(), which takes charge of it.
        if (entry.factory)
            openScreen(entry.factory());
        break;
    case Entry::Action::Logout:
        logout();
        break;
    case Entry::Action::Quit:
        quit();
        break;
    case Entry::Action::About: {
        // The menu screen can be destroyed while the dialog is open, so it is tested before the
        // figures are read again.
        QPointer<MainMenuScreen> self(this);
        TavloAboutDialog::show(this, aboutLines());
        if (self) {
            loadKpis();
            restoreMenuFocus();
        }
        break;
    }
    }
}

void MainMenuScreen::openScreen(QWidget* screen)
{
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        // Without a navigator nobody would take the screen over, so it is deleted here and not
        // leaked.
        delete screen;
        return;
    }
    QPointer<MainMenuScreen> self(this);
    nav->push(screen, [self](const QVariant&) {
        // The menu may have been replaced while the other screen was open. Otherwise the figures
        // are read again, whatever result that screen returned, since its work may have changed
        // them.
        if (!self)
            return;
        self->loadKpis();
        self->restoreMenuFocus();
    });
}

// Only runs the entry. The focus comes back to the menu through the callback in openScreen() or at
// the end of the about case.
void MainMenuScreen::openAndRestore(const Entry& entry)
{
    // The bar has already closed itself before running the entry.
    runEntry(entry);
}

void MainMenuScreen::logout()
{
    // The session ends before the login screen is built, so that screen starts with nobody logged
    // in.
    AuthService::instance().logout();
    // Replacing the whole stack can remove this screen too, so no member is used after this call.
    if (auto* nav = Navigator::of(this))
        nav->replaceAll(new LoginScreen);
}

void MainMenuScreen::quit()
{
    ScreenSupport::confirmQuit(this, QStringLiteral("Quitter"), QStringLiteral("Voulez-vous vraiment quitter TAVLO ?"));
}

void MainMenuScreen::restoreMenuFocus()
{
    QPointer<MainMenuScreen> self(this);
    // Deferred to the next pass of the event loop, so the key or closing screen being handled is
    // finished before the focus moves.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        Navigator* nav = Navigator::of(self);
        // Another screen may have been opened in the meantime; the menu then leaves the focus
        // where it is.
        if (nav && nav->isTop(self))
            self->menu_->focusMenu();
    });
}
