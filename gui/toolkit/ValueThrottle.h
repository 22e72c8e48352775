#pragma once

// The value throttle of the continuous controls (faders, pan sliders, knobs). Values set through a
// control's setValue while the user drags or turns it arrive faster than a unit can follow; an
// in-range value is taken only when enough time has passed since the last one taken. A value
// outside the range always passes, so the control's own bounding applies to it.
//
// The clock is the UI loop's millisecond tick count in seconds, so tests move it with the manual
// loop. Values that units report go around the throttle (the base control's setValue).

#include "platform/loop/KvLoop.h"

class CValueThrottle {
 public:
  // window 0: drop only within the same tick; otherwise drop while 0 <= t - last <= window. The
  // first value always passes, whatever the clock reads (0 included).
  explicit CValueThrottle(double windowSeconds) : window(windowSeconds) {}

  // Whether value may be set now; a value that passes stamps the time.
  bool Accept(float value, float minimum, float maximum) {
    const double t = static_cast<double>(GetTickCount64()) / 1000.0;
    if (lastAccepted >= 0 && minimum <= value && value <= maximum) {
      const double since = t - lastAccepted;
      if (window == 0 ? t == lastAccepted : (since >= 0 && since <= window)) return false;
    }
    lastAccepted = t;
    return true;
  }
  double LastAccepted() const { return lastAccepted; }

 private:
  double window;
  double lastAccepted = -1;  // seconds; below 0 before the first value
};
