// Keys and the pointer through the X server's test extension (XKeys.h).

#include "tests/support/XKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace xkeys {
namespace {

// Runs act on a connection of its own with the test extension, and waits until the server has
// taken what it sent.
template <class Act>
bool WithDisplay(Act act) {
  // Each call opens a connection of its own to the display named by the environment, apart from
  // the one the toolkit draws through, and closes it before returning.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  // act runs only when the extension answered, so the lambdas below may call XTest without
  // checking for it.
  bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && act(display);
  // The XTest calls only put requests in the connection's buffer. The round trip makes the server
  // work through them before the caller goes on; whether the program has handled the resulting
  // events is left to its own event loop.
  XSync(display, False);
  XCloseDisplay(display);
  return ok;
}

}  // namespace

bool MovePointer(int x, int y) {
  // Screen -1 means the screen the pointer is on. In XTest calls the last argument is a delay in
  // milliseconds, and CurrentTime is 0, so the event happens at once.
  return WithDisplay(
      [x, y](Display* display) { return XTestFakeMotionEvent(display, -1, x, y, CurrentTime) != 0; });
}

bool Press(const char* keySymbol) {
  return WithDisplay([keySymbol](Display* display) {
    const KeySym symbol = XStringToKeysym(keySymbol);
    // An unknown name gives NoSymbol, and a symbol that no key of the current layout carries gives
    // key code 0. X key codes start at 8, so 0 can stand for "no key" in both cases.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return code != 0 && XTestFakeKeyEvent(display, code, True, CurrentTime) &&
           XTestFakeKeyEvent(display, code, False, CurrentTime);
  });
}

namespace {

// Sends one half of a key press. The server, not the connection, remembers that a key is down, so
// it stays down after this connection closes and each Down needs an Up of the same symbol.
bool Key(const char* keySymbol, bool down) {
  return WithDisplay([keySymbol, down](Display* display) {
    const KeySym symbol = XStringToKeysym(keySymbol);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return code != 0 && XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  });
}

}  // namespace

bool Down(const char* keySymbol) {
  return Key(keySymbol, true);
}

bool Up(const char* keySymbol) {
  return Key(keySymbol, false);
}

bool PressWith(const char* modifierSymbol, const char* keySymbol) {
  return WithDisplay([modifierSymbol, keySymbol](Display* display) {
    const KeySym modifier = XStringToKeysym(modifierSymbol), symbol = XStringToKeysym(keySymbol);
    // Both codes are looked up before anything is pressed, so an unknown key does not leave the
    // modifier held.
    const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return held != 0 && code != 0 && XTestFakeKeyEvent(display, held, True, CurrentTime) &&
           XTestFakeKeyEvent(display, code, True, CurrentTime) &&
           XTestFakeKeyEvent(display, code, False, CurrentTime) &&
           XTestFakeKeyEvent(display, held, False, CurrentTime);
  });
}

// Stops at the first character it has no key for; what came before it has been typed by then. An
// empty text sends nothing and returns true.
bool Type(const std::string& text) {
  return WithDisplay([&text](Display* display) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char c : text) {
      // The key symbols of the printable 7-bit characters are their codes.
      const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
      // Takes 0x21 to 0x7e by code and the space by name; control characters such as a tab or line
      // end, and bytes from 0x80 up, get 0 and end the typing.
      const KeyCode code = c > 0x20 && c < 0x7f ? XKeysymToKeycode(display, symbol)
                           : c == ' '           ? XKeysymToKeycode(display, XK_space)
                                                : 0;
      if (code == 0) return false;
      // A character on the key's second level (capitals, "_") needs Shift.
      const bool shifted = c != ' ' && XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
      // Shift goes down and up around each character that needs it, so it never carries over to
      // the next. For "aB", the first key's unshifted symbol is 'a' itself, so no Shift; the
      // second key's is 'b', not 'B', so Shift is held.
      if ((shifted && !XTestFakeKeyEvent(display, shift, True, CurrentTime)) ||
          !XTestFakeKeyEvent(display, code, True, CurrentTime) ||
          !XTestFakeKeyEvent(display, code, False, CurrentTime) ||
          (shifted && !XTestFakeKeyEvent(display, shift, False, CurrentTime)))
        return false;
    }
    return true;
  });
}

bool Click(int x, int y, unsigned button) {
  return WithDisplay([x, y, button](Display* display) {
    // A button event carries no position and lands where the pointer is, so the motion has to come
    // first.
    return XTestFakeMotionEvent(display, -1, x, y, CurrentTime) &&
           XTestFakeButtonEvent(display, button, True, CurrentTime) &&
           XTestFakeButtonEvent(display, button, False, CurrentTime);
  });
}

bool ButtonDown(int x, int y, unsigned button) {
  return WithDisplay([x, y, button](Display* display) {
    return XTestFakeMotionEvent(display, -1, x, y, CurrentTime) &&
           XTestFakeButtonEvent(display, button, True, CurrentTime);
  });
}

// Sends no motion: to end a drag elsewhere, call MovePointer between ButtonDown and this.
bool ButtonUp(unsigned button) {
  return WithDisplay(
      [button](Display* display) { return XTestFakeButtonEvent(display, button, False, CurrentTime) != 0; });
}

bool AskToClose(unsigned long window) {
  return WithDisplay([window](Display* display) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as longs: the protocol's atom first, then the
    // time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server hands the message to the client that created the window,
    // whatever events that client selected. A true result says the message was sent, not that the
    // window closed.
    return XSendEvent(display, window, False, NoEventMask, &event) != 0;
  });
}

}  // namespace xkeys
