#pragma once

// A frame timer on GLib's default main context, which wxGTK runs: the tooltip delay and the idle
// pass of a frame shown in a wx window. The callback may delete the timer.

#include <functional>

#include "platform/view/PlatformTimer.h"

namespace VSTGUI {

class CWxViewTimer : public IPlatformTimer {
 public:
  explicit CWxViewTimer(std::function<void()> callback);
  ~CWxViewTimer() override;

  void start(std::uint32_t ms, bool repeat) override;
  void stop() override;
  bool isRunning() const override { return source != 0; }

 private:
  static int fire(void* data);

  std::function<void()> callback;
  unsigned source = 0;
  bool repeating = false;
};

}  // namespace VSTGUI
