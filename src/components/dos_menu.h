#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

// A vertical numbered menu: "► 1. ENTRY" on the selected line.
// Keys: Up/Down (no wrap), Enter runs the selected entry, Escape runs
// onEscape, digits 1…9 (not the keypad's) run that entry at once without
// moving the highlight. Everything else passes on to the screen.
// The menu takes the focus when first shown.
class DosMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;

    DosMenu(const QStringList& items, std::function<void(int)> onSelect,
        std::function<void()> onEscape, int initialIndex = 0, QWidget* parent = nullptr);

    // Gives the menu the keyboard focus when it is on screen.
    void focusMenu();

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index); // clamped
    QStringList items() const { return items_; }
    void setItems(const QStringList& items); // keeps the selection, clamped
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }

    // The text of a line as drawn ("► 1. ENTRY" or "  2. ENTRY").
    QString lineText(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void run(int index);

    QStringList items_;
    std::function<void(int)> onSelect_;
    std::function<void()> onEscape_;
    int selected_ = 0;
    bool focusedOnce_ = false;
};
