#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

// The stack of full-window screens of one window. The top screen is shown
// and fills the navigator; the others are kept hidden underneath.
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

signals:
    void topChanged(QWidget* top);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry {
        QPointer<QWidget> screen;
        ResultCallback onResult;
        QPointer<QWidget> lastFocus;
    };
    void showTop();
    void discard(QWidget* screen);

    QList<Entry> stack_;
};
