#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// A keyboard-driven table that paints only the rows in view.
// Keys (presses only): Up/Down by one, Page Up/Down by 10, Home/End, all
// clamped; Up on the first row runs onUpAtTop when given; Enter runs
// onActivate (and is consumed even without one); Escape runs onEscape.
// Without rows it shows the empty text, takes no keys and no focus: a table
// that loses its last row while focused hands the focus on (setOnEmptied).
class DosTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int markerWidth = 24;
    static constexpr int pageStep = 10;
    static constexpr int scrollDurationMs = 100;

    explicit DosTable(const QStringList& columns = {}, QWidget* parent = nullptr);

    void setColumns(const QStringList& columns);
    QStringList columns() const { return columns_; }
    // Relative widths of the columns (a missing one counts 1); equal by default.
    void setColumnWeights(QList<int> weights)
    {
        weights_ = std::move(weights);
        update();
    }
    // Replaces the rows; the selection is clamped into the new range (0 when
    // empty) without scrolling or reporting.
    void setRows(QList<QStringList> rows);
    // Large lists: the table holds no rows, only their number, and asks
    // `row` for the cells of the rows it paints. Same clamping as setRows.
    // Call it again (or rowsChanged) when the rows behind it change.
    using RowProvider = std::function<QStringList(int)>;
    void setRowSource(int count, RowProvider row);
    // The rows behind the table changed in place (same number): repaint.
    void rowsChanged();
    // Every row's cells (from the provider when there is one).
    QList<QStringList> rows() const;
    QStringList rowCells(int index) const;
    int rowCount() const { return provider_ ? sourceCount_ : int(rows_.size()); }

    void setOnActivate(std::function<void(int)> f) { onActivate_ = std::move(f); }
    void setOnEscape(std::function<void()> f) { onEscape_ = std::move(f); }
    void setOnSelectionChanged(std::function<void(int)> f) { onSelectionChanged_ = std::move(f); }
    void setOnUpAtTop(std::function<void()> f) { onUpAtTop_ = std::move(f); }
    // Where the focus goes when the table loses its last row while holding
    // it; by default the first focusable element of its screen.
    void setOnEmptied(std::function<void()> f) { onEmptied_ = std::move(f); }
    void setEmptyText(const QString& text);
    QString emptyText() const { return emptyText_; }
    // Starting selection, applied before the first frame.
    void setInitialIndex(int index);
    // Take the focus when first shown (plain tables; not inside a searchable table).
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }

    // Gives the table the keyboard focus (only when it has rows and is on screen).
    void focusTable();

    int selectedIndex() const { return selected_; }
    // Moves the selection as a key would: clamps, scrolls, reports.
    void selectRow(int index);
    // The footer as drawn: "Ligne n/N".
    QString footerText() const;

    // Scroll position of the row list in pixels (its animation target while moving).
    int scrollTarget() const { return scrollTarget_; }
    int scrollOffset() const { return scroll_; }
    // First and last row indices painted by the last paint.
    QPair<int, int> paintedRange() const { return painted_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Height of the column titles and their rule; none when no column has a title.
    int headerBand() const;
    void afterRowsReplaced(bool wasEmpty);
    void move(int delta);
    void handOnFocus();
    void scrollToSelected();
    void notifySelection();
    void setScroll(int offset);
    int maxScroll() const;
    QRect rowsRect() const;
    int rowAt(const QPoint& pos) const;

    QStringList columns_;
    QList<int> weights_;
    QList<QStringList> rows_;
    RowProvider provider_;
    int sourceCount_ = 0;
    std::function<void(int)> onActivate_;
    std::function<void()> onEscape_;
    std::function<void(int)> onSelectionChanged_;
    std::function<void()> onUpAtTop_;
    std::function<void()> onEmptied_;
    QString emptyText_ = QStringLiteral("Aucune donnée.");
    int selected_ = 0;
    int scroll_ = 0;
    int scrollTarget_ = 0;
    bool autofocus_ = false;
    bool shownOnce_ = false;
    QVariantAnimation* animation_;
    mutable QPair<int, int> painted_ { -1, -1 };
};
