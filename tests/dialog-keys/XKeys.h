#pragma once

// Keys pressed and the pointer moved as a user does it: through the X server's test extension, so
// that the events take the path of real ones (the server, the toolkit, the window that has the
// keyboard, its parents). Kept apart from the tests, whose other headers do not get along with the
// X headers' macros.

namespace xkeys {

// Moves the pointer to that point of the screen; false without a display or its test extension.
bool MovePointer(int x, int y);

// Presses and releases the key of that key symbol name ("Escape", "Return"); false without a
// display, its test extension or a key for the symbol.
bool Press(const char* keySymbol);

}  // namespace xkeys
