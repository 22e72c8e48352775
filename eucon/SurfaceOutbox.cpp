// The carrier of surface records between the client library's threads and the UI thread.

#include "eucon/SurfaceOutbox.h"

#include "platform/loop/KvLoop.h"

// Files the record under its own address, then posts that address as the message word, which Take
// later looks up. The record goes in before posting because the UI thread may handle the message
// before PostMessage returns.
bool CSurfaceOutbox::Post(std::unique_ptr<SSurfaceChange> change) {
  if (!change) return false;
  const SSurfaceChange* key = change.get();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.emplace(key, std::move(change));
  }
  if (PostMessage(m_window, WM_SINK_EVENT, reinterpret_cast<WPARAM>(key), reinterpret_cast<LPARAM>(m_sink)))
    return true;
  // No message was queued for this key, so erasing the entry frees the record here.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.erase(key);
  return false;
}

std::unique_ptr<SSurfaceChange> CSurfaceOutbox::Take(WPARAM word) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(reinterpret_cast<const SSurfaceChange*>(word));
  if (it == m_records.end()) return nullptr;
  std::unique_ptr<SSurfaceChange> change = std::move(it->second);
  m_records.erase(it);
  return change;
}

size_t CSurfaceOutbox::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}
