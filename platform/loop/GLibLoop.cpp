#include "platform/loop/GLibLoop.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <climits>
#include <map>

#include "platform/loop/LoopCore.h"

namespace {

u64 MonotonicMs() {
  return static_cast<u64>(g_get_monotonic_time()) / 1000u;
}

// One source carries the queue and every timer: it is ready when work is queued or a timer is due,
// and otherwise tells the context how long it may sleep. Posting from another thread wakes the
// context. It may recurse, so a modal loop run from inside a dispatched call keeps dispatching.
gboolean Prepare(GSource*, gint* timeout) {
  CLoopCore& core = CLoopCore::Instance();
  *timeout = -1;
  if (core.HasPosted()) {
    *timeout = 0;
    return TRUE;
  }
  std::optional<u64> next = core.NextDue();
  if (!next) return FALSE;
  const u64 now = MonotonicMs();
  if (*next <= now) {
    *timeout = 0;
    return TRUE;
  }
  // The clock counts whole milliseconds, so waiting the difference reaches the due time.
  *timeout = static_cast<gint>(std::min<u64>(*next - now, INT_MAX));
  return FALSE;
}

gboolean Check(GSource*) {
  CLoopCore& core = CLoopCore::Instance();
  if (core.HasPosted()) return TRUE;
  std::optional<u64> next = core.NextDue();
  return next && *next <= MonotonicMs();
}

gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
  CLoopCore& core = CLoopCore::Instance();
  // What was queued when this dispatch began runs now; what it queues runs in the next iteration,
  // so the GUI's own events are not starved by work that keeps posting.
  for (std::size_t n = core.PostedCount(); n > 0 && core.DispatchOnePosted(); --n) {
  }
  const u64 now = MonotonicMs();
  while (core.FireOneDueTimer(now)) {
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_loopSourceFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

gboolean FdReady(gint, GIOCondition condition, gpointer data) {
  unsigned events = 0;
  if (condition & (G_IO_IN | G_IO_PRI)) events |= KV_FD_READ;
  if (condition & G_IO_OUT) events |= KV_FD_WRITE;
  if (condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) events |= KV_FD_HANGUP;
  CLoopCore::Instance().DispatchFd(static_cast<u64>(reinterpret_cast<std::uintptr_t>(data)), events);
  return G_SOURCE_CONTINUE;  // a watch ends only by KvUnwatchFd
}

}  // namespace

struct CGLibLoop::SImpl {
  GMainContext* context = nullptr;
  GSource* source = nullptr;
  std::map<u64, guint> fdSources;  // watch id -> GLib source id; guarded by the core's lock
};

CGLibLoop::CGLibLoop() : m_impl(std::make_unique<SImpl>()) {
  m_impl->context = g_main_context_default();
  m_installed = CLoopCore::Instance().Attach(this);
  if (!m_installed) return;
  m_impl->source = g_source_new(&g_loopSourceFuncs, sizeof(GSource));
  g_source_set_name(m_impl->source, "KvLoop");
  g_source_set_priority(m_impl->source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(m_impl->source, TRUE);
  g_source_attach(m_impl->source, m_impl->context);
}

CGLibLoop::~CGLibLoop() {
  if (!m_installed) return;
  CLoopCore::Instance().Detach(this);
  g_source_destroy(m_impl->source);
  g_source_unref(m_impl->source);
}

u64 CGLibLoop::NowMs() const {
  return MonotonicMs();
}

void CGLibLoop::Wake() {
  g_main_context_wakeup(m_impl->context);
}

void CGLibLoop::WatchFd(u64 watchId, int fd, unsigned events) {
  int condition = G_IO_HUP | G_IO_ERR;
  if (events & KV_FD_READ) condition |= G_IO_IN;
  if (events & KV_FD_WRITE) condition |= G_IO_OUT;
  m_impl->fdSources[watchId] =
      g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(condition), FdReady,
                         reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(watchId)), nullptr);
}

void CGLibLoop::UnwatchFd(u64 watchId) {
  auto it = m_impl->fdSources.find(watchId);
  if (it == m_impl->fdSources.end()) return;
  g_source_remove(it->second);
  m_impl->fdSources.erase(it);
}

bool CGLibLoop::ModalStep() {
  g_main_context_iteration(m_impl->context, TRUE);
  return true;
}
