#pragma once

// A manual-reset event, the abort signal of a pending driver request. Set wakes every waiter and
// stays set until Reset. A request that must wait for "its completion or this event" subscribes a
// waker, which Set calls (outside the event's lock) so the request's own wait can end.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "KvTypes.h"

class CKvEvent {
 public:
  CKvEvent() = default;
  CKvEvent(const CKvEvent&) = delete;
  CKvEvent& operator=(const CKvEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Blocks until the event is set.
  void Wait() const;

  // The waker runs on the thread that calls Set, once per Set, while it is subscribed. Unsubscribe
  // waits for a running waker to return, so after it the waker's captures may go; never call it
  // while holding a lock that the waker takes.
  u64 Subscribe(std::function<void()> waker);
  void Unsubscribe(u64 token);

 private:
  std::mutex m_callMutex;  // held while Set runs the wakers
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  bool m_set = false;
  u64 m_nextToken = 1;
  std::map<u64, std::function<void()>> m_wakers;
};
