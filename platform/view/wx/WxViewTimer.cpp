#include "WxViewTimer.h"

#include <glib.h>

namespace VSTGUI {

CWxViewTimer::CWxViewTimer(std::function<void()> callback) : callback(std::move(callback)) {}

CWxViewTimer::~CWxViewTimer() { stop(); }

void CWxViewTimer::start(std::uint32_t ms, bool repeat) {
  stop();
  repeating = repeat;
  source = g_timeout_add(ms, &CWxViewTimer::fire, this);
}

void CWxViewTimer::stop() {
  if (source) g_source_remove(source);
  source = 0;
}

int CWxViewTimer::fire(void* data) {
  auto* timer = static_cast<CWxViewTimer*>(data);
  const bool repeat = timer->repeating;
  if (!repeat) timer->source = 0;  // a one-shot source ends with this call
  auto callback = timer->callback;  // the callback may delete the timer (which removes a repeating source)
  callback();
  return repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace VSTGUI
