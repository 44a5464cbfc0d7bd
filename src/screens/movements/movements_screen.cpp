/*
 * Shows the movement journal as a table whose ids are read in timed slices and whose lines are
 * fetched when a row is drawn. A change to the search text, the type or the period goes through
 * setFilter() to load(), which discards the previous walk, reads the first rows and publishes
 * them. Moving the selection near the end of what was read extends the walk. For a search,
 * zero-delay timers carry the walk on in countMore() to complete the count, and the generation
 * number stops those left from an earlier filter. Everything runs on the widget's own event loop,
 * so the budgets are what keep keys responsive.
 */
#include "screens/movements/movements_screen.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <limits>

#include "screens/common/change_follower.h"
#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_pick_list.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/common/busy_runner.h"
#include "screens/common/catalogue_support.h"
#include "services/export_service.h"
#include "services/print_service.h"

using namespace CatalogueSupport;

namespace {

// Time given to reading per event, first one included: a filter key
// answers within a frame or two whatever the journal's size.
constexpr int kReadBudgetMs = 40;
// Shorter than the reading budget because counting repeats by itself: the event loop gets a turn
// for keys and painting after each slice.
constexpr int kCountBudgetMs = 8;
// Movements read per step of a walk.
constexpr int kStepRows = 2000;

Connection& connection()
{
    return DatabaseHelper::instance().database();
}

// A text on one line cut to fit its column, in the middle as everywhere.
QString cut(const QString& text, int max)
{
    return PrintService::clip(text.simplified(), max);
}

// Groups of three digits with a plain space, as the screens write them.
QString grouped(qint64 value)
{
    // The French locale may group digits with a narrow or an ordinary no-break space; both become
    // a plain one, so 12345 reads "12 345".
    return QLocale(QLocale::French, QLocale::France)
        .toString(value)
        .replace(QChar(0x202F), QLatin1Char(' '))
        .replace(QChar(0x00A0), QLatin1Char(' '));
}

// No type means no restriction. The subtitle and the first row of the type list share this
// wording.
QString typeText(const std::optional<MovementType>& type)
{
    return type ? toLabel(*type) : QStringLiteral("TOUS TYPES");
}

} // namespace

MovementsScreen::MovementsScreen(QWidget* parent)
    : QWidget(parent)
    , rows_([](const QList<qint64>& ids) { return MovementJournal(connection()).linesByIds(ids); })
    , runner_(this)
{
    table_ = new DosSearchableTable(
        { QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"), QStringLiteral("CODE"),
            QStringLiteral("PRODUIT"), QStringLiteral("QTÉ"), QStringLiteral("AVANT"), QStringLiteral("APRÈS"),
            QStringLiteral("RÉF."), QStringLiteral("LOT"), QStringLiteral("ENTREPÔT"), QStringLiteral("NOTES") });
    // The date and the texts get room; the three quantities need little.
    table_->table()->setColumnWeights({ 14, 13, 11, 10, 15, 5, 6, 6, 11, 12, 10, 14 });
    table_->setSearchHint(QStringLiteral("code, produit, référence, agent"));
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnChanged([this](const QString& query) {
        JournalFilter next = filter_;
        next.query = query;
        setFilter(next);
    });
    table_->setOnEscape([this] { closeScreen(this); });
    // With 2000 rows read, selecting row 1900 reaches the threshold (1900 + 100) and asks for 2200
    // rows. Until load() has created a walk, the callback does nothing.
    table_->setOnSelectionChanged([this](int index) {
        // Keep a page read ahead of the selection.
        if (walk_ && !walk_->done() && index + aheadRows >= rows_.count()) {
            readUpTo(index + aheadRows + firstRows, kReadBudgetMs);
            publish();
        }
    });

    DosScreen::Params params;
    params.title = QStringLiteral("JOURNAL DES MOUVEMENTS");
    params.statusLines = { QStringLiteral("RECH> : code, produit, réf., agent | F6: Type | F7: Période"),
        QStringLiteral("F4: Imprimer le journal | F5: Exporter CSV | ECHAP: Retour") };
    params.body = new DosBox(QStringLiteral("HISTORIQUE"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    // Runs once the table and the frame exist, since publishing writes to both.
    load();
    new ChangeFollower(this, { QStringLiteral("stock_movements") }, [this] {
        // The index is taken before the reload, because load() starts again with the first rows
        // only. A selection at 500, for instance, asks for 800 rows; the time budget may end that
        // read sooner.
        const int at = table()->selectedIndex();
        reloadKeepingSelected(table(), rows_, [this, at] {
            load();
            // Read as far as before, so that the selected line is found
            // again among the lines read.
            if (at >= firstRows) {
                readUpTo(at + aheadRows + firstRows, kReadBudgetMs);
                publish();
            }
        });
    });
}

MovementsScreen::~MovementsScreen() = default;

DosTable* MovementsScreen::table() const
{
    return table_->table();
}

// Replaces the whole filter and starts reading again, even when the new filter equals the old one.
// Callers copy the current filter and change one field, so the other criteria survive.
void MovementsScreen::setFilter(const JournalFilter& filter)
{
    filter_ = filter;
    // Text typed in the search bar already matches and is not written back to it; only a query set
    // from elsewhere is.
    if (table_->query() != filter.query)
        table_->searchBar()->setQuery(filter.query);
    load();
}

void MovementsScreen::load()
{
    // Makes any counting timer still queued for the previous filter stale: it compares its
    // captured number with this one and gives up.
    ++generation_;
    failed_ = false;
    count_.reset();
    rows_.ids().clear();
    rows_.clear();
    walk_.reset();
    try {
        walk_ = std::make_unique<JournalWalk>(connection(), filter_);
        // One more than the cap is enough to tell "exactly 100 000" from "more than 100 000",
        // without counting a huge journal to its end.
        if (!filter_.hasQuery())
            count_ = MovementJournal(connection()).countUpTo(filter_, countCap + 1);
        // Handles its own read errors, so the catch below serves the opening of the walk and the
        // count. If either of those throws, no row has been read yet.
        readUpTo(firstRows, kReadBudgetMs);
    } catch (const std::exception&) {
        failed_ = true; // the screen shows what it could read
        walk_.reset();
    }
    publish();
    // A short range may already be finished by the first read; then no timer is needed.
    if (walk_ && filter_.hasQuery() && !counted()) {
        const int generation = generation_;
        QPointer<MovementsScreen> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self && self->generation_ == generation)
                self->countMore();
        });
    }
}

void MovementsScreen::readUpTo(int rows, int budgetMs)
{
    if (!walk_)
        return;
    QElapsedTimer clock;
    clock.start();
    try {
        // At least one step, then more while the time allows.
        do {
            // The clock is looked at between steps only, so a slow step can overrun the budget.
            // With a query, a step may add few ids or none, hence the loop on the number of rows
            // kept.
            walk_->step(kStepRows);
            rows_.ids().append(walk_->takeIds());
        } while (!walk_->done() && rows_.count() < rows && clock.elapsed() < budgetMs);
    } catch (const std::exception&) {
        failed_ = true;
        walk_.reset(); // what was read stays shown
    }
}

void MovementsScreen::countMore()
{
    // No row target can be reached with this maximum, so the slice ends on time, at the end of the
    // range or on a failure.
    readUpTo(std::numeric_limits<int>::max(), kCountBudgetMs);
    publish();
    // Stops once the cap is passed but keeps the walk, so that scrolling can still read further
    // rows.
    if (walk_ && !counted()) {
        const int generation = generation_;
        QPointer<MovementsScreen> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self && self->generation_ == generation)
                self->countMore();
        });
    }
}

void MovementsScreen::finishCounting()
{
    // Each pass takes at least one step or, on an error, drops the walk, which also makes
    // counted() true and ends the loop.
    while (walk_ && !counted())
        readUpTo(std::numeric_limits<int>::max(), 1000);
    publish();
}

bool MovementsScreen::counted() const
{
    if (count_)
        return true;
    // A walk dropped after a failure counts as final too, since nothing more will be read.
    return !walk_ || walk_->done() || rows_.count() > countCap;
}

QString MovementsScreen::countText() const
{
    const qint64 n = count_ ? *count_ : rows_.count();
    // Tested before counted(), so both ways of counting give the same text past the cap: a count
    // stopped at 100001 or as many ids held by a walk.
    if (n > countCap)
        return QStringLiteral("plus de 100 000 mouvements");
    if (!counted())
        return QStringLiteral("%1 mouvement(s) trouvé(s), recherche en cours…").arg(grouped(n));
    return QStringLiteral("%1 mouvement(s)").arg(grouped(n));
}

// Must follow each change to the ids: it gives the table the new row count and refreshes the
// subtitle. Cells are asked for row by row through the callback, which returns an empty row if the
// screen is gone or the line cannot be had.
void MovementsScreen::publish()
{
    QPointer<MovementsScreen> self(this);
    table_->table()->setRowSource(rows_.count(), [self](int index) {
        if (!self)
            return QStringList();
        const std::optional<JournalLine> l = self->line(index);
        return l ? cellsOf(*l) : QStringList();
    });
    updateSubtitle();
}

void MovementsScreen::updateSubtitle()
{
    QString text = countText() + QStringLiteral(" | ") + typeText(filter_.type) + QStringLiteral(" | ")
        + JournalFilter::periodLabel(filter_.period);
    if (failed_)
        text += QStringLiteral(" | lecture incomplète");
    frame_->setSubtitle(text);
}

std::optional<JournalLine> MovementsScreen::line(int index)
{
    return rows_.at(index);
}

// A missing product code or name shows "-", while a missing reference, lot, warehouse or note
// leaves its cell blank.
QStringList MovementsScreen::cellsOf(const JournalLine& line)
{
    const StockMovement& m = line.movement;
    const QString missing = QStringLiteral("-");
    return {
        m.createdAt.toString(QStringLiteral("dd/MM/yy HH:mm")),
        m.typeLabel(),
        cut(m.agentName, 11),
        cut(line.productCode.value_or(missing), 10),
        cut(line.productName.value_or(missing), 15),
        QString::number(m.quantity),
        QString::number(m.quantityBefore),
        QString::number(m.quantityAfter),
        cut(m.reference.value_or(QString()), 11),
        // The lots an exit drew on ("L23-014 (4), L23-020 (1)") or the lot of an entry.
        cut(m.lotNumber.value_or(QString()), 13),
        cut(line.warehouseCode.value_or(QString()), 10),
        cut(m.notes.value_or(QString()), 14),
    };
}

// Returns true only for keys handled here; false leaves the event to the caller.
bool MovementsScreen::onKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    if (runner_.isBusy())
        return false; // a print or an export is under way
    switch (event->key()) {
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    case Qt::Key_F4:
        printJournal();
        return true;
    case Qt::Key_F5:
        exportJournal();
        return true;
    case Qt::Key_F6:
        pickType();
        return true;
    case Qt::Key_F7:
        pickPeriod();
        return true;
    default:
        return false;
    }
}

void MovementsScreen::pickType()
{
    QPointer<MovementsScreen> self(this);
    QList<QStringList> rows { { typeText(std::nullopt) } };
    int initial = 0;
    for (const MovementType type : movementTypeValues) {
        // The size before appending is the row this type will get: 1 for the first type, as row 0
        // stands for all types.
        if (filter_.type == type)
            initial = int(rows.size());
        rows.append({ toLabel(type) });
    }
    const std::optional<int> chosen
        = DosPickList::pick(this, QStringLiteral("Type de mouvement"), { QStringLiteral("TYPE") }, rows, initial);
    // The screen may have been destroyed while the list was open, so this is checked before any
    // member is used.
    if (!self || !chosen)
        return;
    JournalFilter next = filter_;
    // Row 0 clears the type; row 3 gives movementTypeValues[2].
    next.type = *chosen == 0 ? std::nullopt : std::optional<MovementType>(movementTypeValues[size_t(*chosen - 1)]);
    setFilter(next);
}

void MovementsScreen::pickPeriod()
{
    QPointer<MovementsScreen> self(this);
    QList<QStringList> rows;
    // Rows follow the order of this list, so the chosen index leads straight back to its period,
    // with no offset.
    const QList<JournalPeriod>& periods = JournalFilter::periods();
    for (const JournalPeriod period : periods)
        rows.append({ JournalFilter::periodLabel(period) });
    const std::optional<int> chosen = DosPickList::pick(
        this, QStringLiteral("Période"), { QStringLiteral("PÉRIODE") }, rows, int(periods.indexOf(filter_.period)));
    if (!self || !chosen)
        return;
    JournalFilter next = filter_;
    next.period = periods.value(*chosen);
    setFilter(next);
}

// Prints from the filter, not from the rows read so far, so the report does not depend on how far
// the user scrolled.
void MovementsScreen::printJournal()
{
    runner_.run([this] {
        QPointer<MovementsScreen> self(this);
        const PrintOutcome outcome = PrintService::instance().printMovementsReport(filter_);
        if (self)
            DosDialog::info(this, QStringLiteral("Impression"), outcome.message());
    });
}

void MovementsScreen::exportJournal()
{
    runner_.run([this] {
        // Copied so that the preparation callback holds its own filter and needs nothing from the
        // screen.
        const JournalFilter filter = filter_;
        CatalogueSupport::exportCsv(this, frame_, ExportService::Kind::Movements, QStringLiteral("mouvements"),
            [filter](const QString& path) { return ExportService::prepareMovementsExport(filter, path); });
    });
}
