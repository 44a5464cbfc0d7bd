#pragma once

#include <QList>

class QWidget;

// The kit's focus chain. Tab and Shift+Tab cycle among the focusable
// elements of the top screen only (search line, table, form fields, menu);
// the window never holds the focus, and an element that can no longer hold
// it (a table that has lost its last row) hands it to the first element of
// its screen.
namespace DosFocus {

// The screen (a direct child of a Navigator) that holds this widget, or null.
QWidget* screenOf(QWidget* widget);

// The elements of the screen that Tab visits, in reading order: visible,
// enabled, taking the focus by Tab; a table without rows is left out.
QList<QWidget*> chainOf(QWidget* screen);

// Moves the focus to the next (or previous) element of the screen's chain,
// wrapping around; from outside the chain it goes to the first (or last).
// With nothing to visit, the screen's frame takes the focus so that its own
// keys still act. Answers whether the focus is now inside the screen.
bool cycle(QWidget* screen, bool next);

// Gives the focus to the first element of the screen's chain, or to its
// frame when it has none.
void focusFirst(QWidget* screen);

} // namespace DosFocus
