#pragma once

// The carrier of surface records between the client library's threads and the UI thread. A record
// stays owned by the outbox from posting until the UI thread takes it, so every record is freed
// exactly once: by its consumer, or by the outbox when the message never arrives (the sink was
// unregistered, the window is gone) and the outbox is destroyed. A message whose word names no
// record of the outbox is ignored: nothing is ever read through a stale or foreign pointer.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "IKvMessages.h"
#include "eucon/SurfaceChange.h"

class CSurfaceOutbox {
 public:
  CSurfaceOutbox(HWND window, IKvMessages* sink) : m_window(window), m_sink(sink) {}
  ~CSurfaceOutbox() = default;
  CSurfaceOutbox(const CSurfaceOutbox&) = delete;
  CSurfaceOutbox& operator=(const CSurfaceOutbox&) = delete;

  // Any thread: keeps the record and posts WM_SINK_EVENT (wParam = the record, lParam = the sink)
  // to the window. False, with the record freed, when the window refuses the message.
  bool Post(std::unique_ptr<SSurfaceChange> change);
  // UI thread: the record a delivered message names, now the caller's; null when the outbox holds
  // no such record.
  std::unique_ptr<SSurfaceChange> Take(WPARAM word);
  // Records posted and not taken.
  size_t Pending() const;

 private:
  const HWND m_window;
  IKvMessages* const m_sink;
  mutable std::mutex m_mutex;
  std::unordered_map<const SSurfaceChange*, std::unique_ptr<SSurfaceChange>> m_records;
};
