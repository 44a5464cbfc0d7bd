#pragma once

#include <QString>

class QKeyEvent;

// Small shared rules of the kit's keyboard handling.
namespace DosKeys {

// Only key presses act: releases and auto-repeats never do.
bool isPress(const QKeyEvent* event);

// Enter or numeric-keypad Enter.
bool isEnter(const QKeyEvent* event);

// F1 … F35.
bool isFunctionKey(const QKeyEvent* event);

// The key's label as a user reads it on the key cap: "A" for the A key
// (with or without Shift or Alt), "3" for the 3 key, the typed character
// for other printable keys, and a longer name ("F1", "Esc") otherwise.
// Keypad digits answer an empty text: they never count as menu digits.
QString keyLabel(const QKeyEvent* event);

} // namespace DosKeys
