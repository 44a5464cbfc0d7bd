/*
 * Declares a label that toggles its own text from a timer.
 */
#pragma once

#include <QTimer>

#include "components/dos_label.h"

// "_" that blinks: visible at start, flips every 500 ms while shown.
class BlinkingCursor : public DosLabel {
    Q_OBJECT
public:
    static constexpr int periodMs = 500;

    explicit BlinkingCursor(QWidget* parent = nullptr);
    bool cursorVisible() const { return visible_; }
    bool isTicking() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void flip();

    QTimer timer_;
    // Must agree with the "_" the constructor displays, otherwise the first flip would change
    // nothing on screen.
    bool visible_ = true;
};
