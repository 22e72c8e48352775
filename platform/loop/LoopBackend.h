#pragma once

// What a loop back end supplies to the loop core: the clock, waking the loop, fd watching and one
// step of a modal loop. The core holds the queue, the windows and the timers, so both back ends
// share one set of rules.

#include "KvTypes.h"

class CLoopBackend {
 public:
  virtual ~CLoopBackend() = default;

  // Milliseconds of this back end's steady clock. Any thread.
  virtual u64 NowMs() const = 0;
  // Work was queued or a timer changed: make the loop look again. Any thread; called under the
  // core's lock, so it must not call back into the core.
  virtual void Wake() = 0;
  // Starts or stops watching an fd for the core's watch id (KV_FD_* bits). Called under the core's
  // lock, on the loop thread.
  virtual void WatchFd(u64 watchId, int fd, unsigned events) = 0;
  virtual void UnwatchFd(u64 watchId) = 0;
  // Runs one step of a modal loop. False when nothing can ever happen again (the modal loop would
  // hang), so it must end.
  virtual bool ModalStep() = 0;
};
