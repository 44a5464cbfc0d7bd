#pragma once

// True when the widget holding the keyboard focus is, or sits inside, an
// editable text field: screen shortcuts stay away from typing.
bool isTextInputFocused();
