#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QTimer;

// A vertical numbered menu: "► 1. ENTRY" on the selected line.
// Keys: Up/Down (no wrap), Page Up/Down by a page, Home/End to the first and
// last entries, Enter runs the selected entry, Escape runs onEscape. Digits
// (not the keypad's) run their entry without moving the highlight: at once
// when no entry number starts with that digit and another one; otherwise
// the menu waits secondDigitWaitMs for a second digit ("1" then "1" runs
// entry 11, "1" alone runs entry 1 once the wait is over, Enter ends the
// wait at once). Everything else passes on to the screen.
// The menu takes the focus when first shown.
class DosMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int pageStep = 10;
    static constexpr int secondDigitWaitMs = 600;

    DosMenu(const QStringList& items, std::function<void(int)> onSelect, std::function<void()> onEscape,
        int initialIndex = 0, QWidget* parent = nullptr);

    // Gives the menu the keyboard focus when it is on screen.
    void focusMenu();

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index); // clamped
    QStringList items() const { return items_; }
    void setItems(const QStringList& items); // keeps the selection, clamped
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }

    // Tests: a shorter wait for the second digit.
    void setSecondDigitWait(int ms);
    // The first digit typed while the menu waits for a second one (0: none).
    int pendingDigit() const { return pendingDigit_; }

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
    // A digit key 0…9: true when it was taken.
    bool typeDigit(int digit);
    // Runs the waiting first digit's entry now.
    void runPendingDigit();

    QStringList items_;
    std::function<void(int)> onSelect_;
    std::function<void()> onEscape_;
    int selected_ = 0;
    bool focusedOnce_ = false;
    int pendingDigit_ = 0;
    QTimer* digitTimer_;
};
