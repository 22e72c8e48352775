/*
 * Keeps a fixed table of sinks and passes window messages on to them. A sink's handle is its table
 * index plus one, which leaves 0 free to mean failure, and unregistering empties the entry for the
 * next sink to take.
 */
#include "app/inventory/MessageSupport.h"

namespace {
constexpr UINT_PTR kTickTimer = 1;
}

CMessageSupport::CMessageSupport() {
  m_timerId = SetTimer(GetHandle(), kTickTimer, kTickMs, nullptr);
}

CMessageSupport::~CMessageSupport() {
  if (m_timerId) KillTimer(GetHandle(), m_timerId);
}

unsigned CMessageSupport::RegisterSink(IKvMessages* sink, bool wantsTimer) {
  if (!sink) return 0;
  for (unsigned i = 0; i < kSinkCount; ++i) {
    if (m_sinks[i].sink) continue;
    m_sinks[i] = {sink, wantsTimer};
    return i + 1;
  }
  return 0;
}

HRESULT CMessageSupport::UnregisterSink(unsigned handle) {
  if (handle < 1 || handle > kSinkCount) return E_KV_INVALID;
  m_sinks[handle - 1] = {};
  return S_OK;
}

LRESULT CMessageSupport::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == m_timerId) {
    // A sink may unregister itself (or another) from its tick; the table is read entry by entry.
    for (unsigned i = 0; i < kSinkCount; ++i)
      if (m_sinks[i].sink && m_sinks[i].wantsTimer) m_sinks[i].sink->OnMessage(WM_TIMER, 0, 0);
    return 0;
  }
  if (msg >= WM_APP) {
    // The pointer in lParam is only compared with the table, never followed, so a message still
    // queued for a sink that has since unregistered is dropped.
    for (const SSink& entry : m_sinks) {
      if (!entry.sink || reinterpret_cast<LPARAM>(entry.sink) != lParam) continue;
      entry.sink->OnMessage(msg, wParam, lParam);
      break;
    }
  }
  return 0;
}
