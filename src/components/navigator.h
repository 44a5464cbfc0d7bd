#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <list>
#include <memory>

class QKeyEvent;

// The stack of full-window screens of one window. The top screen is shown
// and fills the navigator; the others are kept hidden underneath.
//
// While a screen opens (until its elements have taken the focus and read
// their first rows, a couple of turns of the event loop), the keys typed in
// the window are held, then handed in order to whatever has the focus: a key
// typed right after the one that opened a screen reaches the new screen.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using ResultCallback = std::function<void(QVariant result)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Places the screen on top (taking ownership); when it is popped,
    // onResult receives the result after the screen below is shown again.
    void push(QWidget* screen, ResultCallback onResult = {});
    // Removes the top screen (deleted later) and returns to the one below,
    // which gets its focus back and then the result. Does nothing on the
    // last screen.
    void pop(QVariant result = {});
    // Replaces the top screen; the callback of the replaced one is kept for
    // the new one.
    void replace(QWidget* screen);
    // Discards every screen and starts again from this one.
    void replaceAll(QWidget* screen);

    QWidget* top() const;
    int depth() const { return int(stack_.size()); }
    QList<QWidget*> screens() const;
    bool isTop(const QWidget* screen) const;
    // Whether this widget sits in (or is) the top screen.
    bool isInTop(const QWidget* widget) const;

    // The navigator that holds this widget (or the one of its window).
    static Navigator* of(QWidget* widget);

    // Tab (next) or Shift+Tab: the focus moves among the focusable elements
    // of the top screen only, wrapping around.
    bool cycleFocus(bool next);

    // Whether keys are being held for a screen that is opening.
    bool holdsInput() const { return holding_ || !held_.empty(); }

signals:
    void topChanged(QWidget* top);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> screen;
        ResultCallback onResult;
        QPointer<QWidget> lastFocus;
    };
    void showTop();
    void discard(QWidget* screen);
    void holdInput();
    void scheduleReplay();
    void replayOne();

    QList<Entry> stack_;
    bool holding_ = false;
    int holdGeneration_ = 0;
    bool replayPending_ = false;
    std::list<std::unique_ptr<QKeyEvent>> held_;
};
