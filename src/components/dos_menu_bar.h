#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QKeyEvent;

struct DosMenuBarItem {
    QString label; // shown upper-cased
    std::function<void()> onSelect;
    QString hotkey; // one letter: with Alt while the bar is closed, alone while open
};

// The horizontal top bar of the header band. Closed until focusBar() (F10)
// opens it; Left/Right wrap, Enter or a hotkey letter runs an entry, Escape
// closes it. Every closing of an open or focused bar ends with onClose.
class DosMenuBar : public QWidget {
    Q_OBJECT
public:
    DosMenuBar(QList<DosMenuBarItem> items, const QString& hint, std::function<void()> onClose = {},
        QWidget* parent = nullptr);

    // Opens the bar on entry 0 and gives it the focus (nothing without entries).
    void focusBar();
    // Closes the bar, gives the focus back, runs onClose when it was open or focused.
    void blurBar();
    // Alt+letter while closed: runs the matching entry (closing the bar first)
    // and answers true; false without Alt, without entries or without a match.
    bool tryHotkey(const QKeyEvent* event, bool altHeld);
    // The keys of the open bar; false while closed or for anything it ignores.
    bool handleKey(const QKeyEvent* event);

    bool isOpen() const { return open_; }
    int selectedIndex() const { return selected_; }
    const QList<DosMenuBarItem>& items() const { return items_; }
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    QString hint() const { return hint_; }
    // The right-hand help text as currently shown.
    QString shownHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void selectCurrent();
    int itemAt(const QPoint& pos) const;
    QList<QRect> itemRects() const;

    QList<DosMenuBarItem> items_;
    QString hint_;
    std::function<void()> onClose_;
    QPointer<QWidget> previousFocus_;
    int selected_ = 0;
    bool open_ = false;
};
