/*
 * Shows a titled box with a table and, when a search function is given, a search line, and answers
 * with the index of the chosen row. pickFrom puts the box in a DosOverlay and waits in exec;
 * activating a row or pressing Escape leads to finish, which closes the overlay with the index or
 * with an invalid QVariant for "cancelled". With a search, each query goes to search_ and the
 * selection returns to row 0, so the index refers to the table as it stands when the box closes.
 */
#include "components/dos_pick_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "components/dos_search_bar.h"
#include "components/dos_table.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBorder = 2;
constexpr int kPadding = 16;
// Without a search, 40 rows give a height of 12 rows, 5 give 5 and none gives 1; with a search the
// height is 12 rows from the start.
constexpr int kShownRows = 12;
}

DosPickList::DosPickList(
    const QString& title, const QStringList& columns, const Fill& fill, int initial, QWidget* parent, Search search)
    : QWidget(parent)
    , table_(new DosTable(columns))
    , search_(std::move(search))
{
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(table_);
    setFixedWidth(boxWidth);
    // Filled before anything else is set up, because the row count decides the height below.
    fill(table_);
    // A list that filters keeps its height whatever the query leaves.
    const int shown = search_ ? kShownRows : qBound(1, table_->rowCount(), kShownRows);
    table_->setOnActivate([this](int index) { finish(index); });
    table_->setOnEscape([this] { finish(std::nullopt); });
    // bar_ is tested when the callback runs, since it is created further down and just for lists
    // with a search.
    table_->setOnEmptied([this] {
        if (bar_)
            bar_->focusSearch();
    });
    if (search_) {
        bar_ = new DosSearchBar;
        bar_->setHint(QStringLiteral("Code, nom…"));
        bar_->setOnChanged([this](const QString& query) {
            auto report = search_;
            report(query);
            table_->selectRow(0);
        });
        bar_->setOnMoveDown([this] { table_->focusTable(); });
        bar_->setOnEnter([this](const QString&) {
            // Enter in the search line takes the row selected in the table. If the query left no
            // rows, the box stays open.
            if (table_->rowCount() > 0)
                finish(table_->selectedIndex());
            return true;
        });
        table_->setOnUpAtTop([this] { bar_->focusSearch(); });
    }
    // Whole rows: the list is exactly as high as the rows it shows.
    table_->setFixedHeight(
        table_->minimumSizeHint().height() + (shown - qMin(table_->rowCount(), 2)) * DosTable::rowHeight);

    table_->selectRow(initial);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBorder + kPadding, kBorder + kPadding, kBorder + kPadding, kBorder + kPadding);
    column->setSpacing(0);
    column->addWidget(new DosLabel(title.toUpper(), DosTheme::title(18)));
    column->addSpacing(12);
    if (bar_) {
        column->addWidget(bar_);
        column->addSpacing(6);
    }
    column->addWidget(table_);
    // A widget instead of layout spacing, so setHint can hide the gap together with the hint.
    hintGap_ = new QWidget;
    hintGap_->setFixedHeight(8);
    column->addWidget(hintGap_);
    hint_ = new DosLabel(QStringLiteral("↑↓: Choisir | ENTREE: Valider | ECHAP: Annuler"), DosTheme::dim(12));
    column->addWidget(hint_);
}

void DosPickList::setHint(const QString& hint)
{
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
    hintGap_->setVisible(!hint.isEmpty());
}

// Capturing rows by reference works because the main constructor calls fill once, before it
// returns, and does not keep it.
DosPickList::DosPickList(
    const QString& title, const QStringList& columns, QList<QStringList> rows, int initial, QWidget* parent)
    : DosPickList(
        title, columns, [&rows](DosTable* table) { table->setRows(std::move(rows)); }, initial, parent)
{
}

std::optional<int> DosPickList::pick(
    QWidget* context, const QString& title, const QStringList& columns, QList<QStringList> rows, int initial)
{
    if (rows.isEmpty())
        return std::nullopt;
    return pickFrom(
        context, title, columns, [&rows](DosTable* table) { table->setRows(std::move(rows)); }, initial);
}

std::optional<int> DosPickList::pickFrom(
    QWidget* context, const QString& title, const QStringList& columns, const Fill& fill, int initial, Search search)
{
    auto* list = new DosPickList(title, columns, fill, initial, nullptr, std::move(search));
    // The list has no parent yet and must be deleted by hand here. From setContent on, the overlay
    // owns it.
    if (list->table()->rowCount() == 0) {
        delete list;
        return std::nullopt;
    }
    auto* overlay = new DosOverlay(context);
    overlay->setContent(list);
    const QVariant result = overlay->exec();
    // Cancelling has to be told apart from row 0, because toInt would give 0 for both.
    if (!result.isValid())
        return std::nullopt;
    return result.toInt();
}

void DosPickList::finish(std::optional<int> answer)
{
    // The parent is the overlay once setContent has run; under another parent this does nothing.
    if (auto* overlay = qobject_cast<DosOverlay*>(parentWidget()))
        overlay->close(answer ? QVariant(*answer) : QVariant());
}

void DosPickList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    table_->focusTable();
}

void DosPickList::keyPressEvent(QKeyEvent* event)
{
    // Nothing leaks to the screen under the list.
    event->accept();
    if (!DosKeys::isPress(event))
        return;
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt); // typed in the search line
        return;
    }
    // A character typed on the table starts (or goes on with) the search.
    const QString text = event->text();
    // Keys such as Backspace can carry text too, but not printable text, and shortcuts with Ctrl,
    // Alt or Meta are left out, so neither starts a search.
    if (bar_ && !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        bar_->focusSearch();
        bar_->field()->insert(text);
        // Takes the same steps as the bar's change callback, so the table matches the query
        // including the inserted text.
        auto report = search_;
        report(bar_->query());
        table_->selectRow(0);
    }
}

void DosPickList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    // The pen is centred on the rectangle's line, so half its width is taken off each side to keep
    // the 2-pixel border inside the widget.
    p.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}
