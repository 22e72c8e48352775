#pragma once

// A frame timer on the UI loop (a window-less loop timer): the tooltip delay and the idle pass of
// a frame shown in a window, or of an off-screen frame while a manual loop is installed. The
// callback may delete the timer.

#include <functional>

#include "PlatformTimer.h"
#include "platform/loop/KvLoop.h"

namespace VSTGUI {

class CViewLoopTimer : public IPlatformTimer {
 public:
  explicit CViewLoopTimer(std::function<void()> callback);
  ~CViewLoopTimer() override;

  // Without an installed loop the timer does not run.
  void start(std::uint32_t ms, bool repeat) override;
  void stop() override;
  bool isRunning() const override { return id != 0; }

 private:
  std::function<void()> callback;
  UINT_PTR id = 0;
};

}  // namespace VSTGUI
