#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class DosLabel;
class DosOverlay;
class DosSearchBar;
class DosTable;

// A modal pick list over the screen: a titled framed box holding a table,
// Up/Down/Page Up/Page Down/Home/End to move, Enter chooses the row, Escape
// cancels. Used by the id fields of the forms (F5). A list given a search
// has the search line of the list screens above its table: the characters
// typed go there (from the table too) and filter the rows, Down goes into
// the table, Up on its first row comes back, and Enter in the line chooses
// the highlighted row.
class DosPickList : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 620;

    // Hands the list's table its rows (setRows, or a row source whose rows
    // are read as they are painted).
    using Fill = std::function<void(DosTable*)>;
    // Told each query typed; whoever filled the table changes its rows.
    using Search = std::function<void(const QString&)>;

    DosPickList(const QString& title, const QStringList& columns, const Fill& fill, int initial,
        QWidget* parent = nullptr, Search search = {});
    DosPickList(const QString& title, const QStringList& columns, QList<QStringList> rows, int initial,
        QWidget* parent = nullptr);

    // Shows the list and waits; the chosen row index, or nothing on Escape
    // (or when there are no rows).
    static std::optional<int> pick(
        QWidget* context, const QString& title, const QStringList& columns, QList<QStringList> rows, int initial = 0);
    // The same over rows given by `fill`; nothing when it gives none.
    static std::optional<int> pickFrom(QWidget* context, const QString& title, const QStringList& columns,
        const Fill& fill, int initial = 0, Search search = {});

    // The key hint under the list (by default "↑↓: Choisir | ENTREE:
    // Valider | ECHAP: Annuler"); empty shows none.
    void setHint(const QString& hint);

    DosTable* table() const { return table_; }
    // The search line; null for a list without a search.
    DosSearchBar* searchBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::optional<int> answer);

    DosTable* table_;
    DosSearchBar* bar_ = nullptr;
    QWidget* hintGap_;
    DosLabel* hint_;
    Search search_;
};
