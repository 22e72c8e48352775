#pragma once

// Keys pressed and the pointer moved as a user does it: through the X server's test extension, so
// that the events take the path of real ones (the server, the toolkit, the window that has the
// keyboard, its parents). Kept apart from the tests, whose other headers do not get along with the
// X headers' macros.

#include <string>

namespace xkeys {

// Moves the pointer to that point of the screen; false without a display or its test extension.
bool MovePointer(int x, int y);

// Presses and releases the key of that key symbol name ("Escape", "Return"); false without a
// display, its test extension or a key for the symbol.
bool Press(const char* keySymbol);

// Presses and releases the key while a modifier key is held ("Control_L" and "f"); false as Press.
bool PressWith(const char* modifierSymbol, const char* keySymbol);

// Presses the key down, or lets it up: a key held while something happens ("Alt_L" and "F4" held
// while the window manager closes a window, as a user's fingers hold them); false as Press.
bool Down(const char* keySymbol);
bool Up(const char* keySymbol);

// Types the printable 7-bit text key by key, with Shift held for the characters that need it;
// false as Press.
bool Type(const std::string& text);

// Presses and releases a mouse button (1 the left, 3 the right) at that point of the screen; false
// as MovePointer.
bool Click(int x, int y, unsigned button = 1);

// Presses a mouse button at that point of the screen and leaves it down, or lets it up where the
// pointer is: a button held while the program runs (a click held as a person holds it, a drag);
// false as MovePointer.
bool ButtonDown(int x, int y, unsigned button = 1);
bool ButtonUp(unsigned button = 1);

// What a window manager sends to the top-level X window `window` when the user clicks its close
// button (WM_DELETE_WINDOW); false without a display.
bool AskToClose(unsigned long window);

}  // namespace xkeys
