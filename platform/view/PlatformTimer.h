#pragma once

// A timer of the host's UI loop, for the frame's tooltip delay and idle pass. The off-screen host
// runs these on a virtual clock that tests advance; the window host on the program's loop.

#include <cstdint>

namespace VSTGUI {

class IPlatformTimer {
 public:
  virtual ~IPlatformTimer() = default;
  // Fires the callback after ms milliseconds, and every ms milliseconds after that when
  // repeating; restarting a running timer starts its period anew.
  virtual void start(std::uint32_t ms, bool repeat) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

}  // namespace VSTGUI
