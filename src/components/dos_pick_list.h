#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class DosLabel;
class DosOverlay;
class DosTable;

// A modal pick list over the screen: a titled framed box holding a table,
// Up/Down/Page Up/Page Down/Home/End to move, Enter chooses the row, Escape
// cancels. Used by the id fields of the forms (F5).
class DosPickList : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 620;

    // Hands the list's table its rows (setRows, or a row source whose rows
    // are read as they are painted).
    using Fill = std::function<void(DosTable*)>;

    DosPickList(const QString& title, const QStringList& columns, const Fill& fill, int initial,
        QWidget* parent = nullptr);
    DosPickList(const QString& title, const QStringList& columns, QList<QStringList> rows, int initial,
        QWidget* parent = nullptr);

    // Shows the list and waits; the chosen row index, or nothing on Escape
    // (or when there are no rows).
    static std::optional<int> pick(QWidget* context, const QString& title, const QStringList& columns,
        QList<QStringList> rows, int initial = 0);
    // The same over rows given by `fill`; nothing when it gives none.
    static std::optional<int> pickFrom(QWidget* context, const QString& title, const QStringList& columns,
        const Fill& fill, int initial = 0);

    DosTable* table() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::optional<int> answer);

    DosTable* table_;
};
