// Manual-reset event with wakers for requests that wait on it together with their own signal.
#include "platform/thunderbolt/KvEvent.h"

#include <vector>

// Set raises the flag and copies the wakers under m_mutex, then runs them holding only
// m_callMutex, so a waker may call IsSet. Unsubscribe takes both locks in the same order, which
// makes it wait for a running Set. A waker must therefore not call Set or Unsubscribe itself.
void CKvEvent::Set() {
  std::lock_guard<std::mutex> calling(m_callMutex);
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    for (auto& [token, waker] : m_wakers) wakers.push_back(waker);
  }
  m_cv.notify_all();
  for (auto& waker : wakers) waker();
}

void CKvEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool CKvEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

void CKvEvent::Wait() const {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_set; });
}

u64 CKvEvent::Subscribe(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Tokens count up from 1, so 0 can stand for no subscription.
  const u64 token = m_nextToken++;
  m_wakers.emplace(token, std::move(waker));
  return token;
}

void CKvEvent::Unsubscribe(u64 token) {
  std::lock_guard<std::mutex> calling(m_callMutex);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wakers.erase(token);
}
