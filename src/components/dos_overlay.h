#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

// A modal layer inside the window: it covers the window with the 54 % black
// veil, centres its content on it, and holds the keyboard focus until it
// closes. exec() waits in a local event loop, as QDialog::exec does.
class DosOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers context->window() (or the active window when context is null).
    explicit DosOverlay(QWidget* context);
    ~DosOverlay() override;

    // The centred content (a fixed-width box); takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the layer and gives it the focus; returns at once.
    void open();
    // Shows the layer and returns the result given to close().
    QVariant exec();
    // Removes the layer (deleted later), gives the focus back to the widget
    // that held it before, and ends exec() with this result.
    void close(const QVariant& result = {});

    bool isOpen() const { return open_; }
    void setOnClosed(std::function<void(QVariant)> onClosed) { onClosed_ = std::move(onClosed); }

    // The layer currently on top (the one holding the keyboard), if any.
    static DosOverlay* topmost();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The widget inside the layer that takes the focus (the content by default).
    virtual QWidget* focusTarget() const;

private:
    QMetaObject::Connection focusWatch_;
    void layoutContent();
    void takeFocus();

    QPointer<QWidget> content_;
    QPointer<QWidget> previousFocus_;
    std::function<void(QVariant)> onClosed_;
    QVariant result_;
    bool open_ = false;
    class QEventLoop* loop_ = nullptr;
};
