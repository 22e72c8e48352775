#include "ViewLoopTimer.h"

namespace VSTGUI {

CViewLoopTimer::CViewLoopTimer(std::function<void()> callback) : callback(std::move(callback)) {}

CViewLoopTimer::~CViewLoopTimer() {
  stop();
}

void CViewLoopTimer::start(std::uint32_t ms, bool repeat) {
  stop();
  id = KvSetTimer(0, ms, [this, repeat] {
    // Copied first: the callback may delete this timer (which kills a repeating loop timer).
    auto fire = callback;
    if (!repeat) stop();
    fire();
  });
}

void CViewLoopTimer::stop() {
  if (id) KillTimer(nullptr, id);
  id = 0;
}

}  // namespace VSTGUI
