/*
 * Opens a connection to the X server for each call, sends the clicks through the test extension
 * and closes the connection again, so nothing is kept between calls.
 */
#include "XWheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xwheel {

bool Turn(tWheel direction, int notches) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
  // The core protocol's wheel buttons: 4 up, 5 down, 6 left, 7 right; a notch is a click.
  const unsigned button = direction == tWheel::Up     ? 4
                          : direction == tWheel::Down ? 5
                          : direction == tWheel::Left ? 6
                                                      : 7;
  // Each notch is a press and its release. The first request that fails ends the loop and makes
  // the result false.
  for (int i = 0; ok && i < notches; ++i)
    ok = XTestFakeButtonEvent(display, button, True, CurrentTime) &&
         XTestFakeButtonEvent(display, button, False, CurrentTime);
  // Waits until the server has handled the clicks, before the connection goes.
  XSync(display, False);
  XCloseDisplay(display);
  return ok;
}

}  // namespace xwheel
