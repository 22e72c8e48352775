#include "XKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xkeys {
namespace {

// Runs act on a connection of its own with the test extension, and waits until the server has
// taken what it sent.
template <class Act>
bool WithDisplay(Act act) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && act(display);
  XSync(display, False);
  XCloseDisplay(display);
  return ok;
}

}  // namespace

bool MovePointer(int x, int y) {
  return WithDisplay(
      [x, y](Display* display) { return XTestFakeMotionEvent(display, -1, x, y, CurrentTime) != 0; });
}

bool Press(const char* keySymbol) {
  return WithDisplay([keySymbol](Display* display) {
    const KeySym symbol = XStringToKeysym(keySymbol);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return code != 0 && XTestFakeKeyEvent(display, code, True, CurrentTime) &&
           XTestFakeKeyEvent(display, code, False, CurrentTime);
  });
}

}  // namespace xkeys
