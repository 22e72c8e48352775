#pragma once

// Runs a manual loop while another thread works, until a state holds.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/loop/ManualLoop.h"
#include "tests/support/HangGuard.h"

namespace kvtest {

// Runs what the loop has until done() holds; `limitMs` only bounds a wait that would never end.
// Whether it holds.
inline bool RunManualLoopUntil(CManualLoop& loop, const std::function<bool()>& done,
                               int limitMs = kHangGuardMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < end) {
    loop.RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace kvtest
