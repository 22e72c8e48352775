#pragma once

// The host's control of a serial unit's link: open and close the port, hand over received bytes
// on the UI thread, and the 1 s supervision tick.

#include <atomic>
#include <string>

#include "KvTypes.h"

// What the host passes to IComControl::Open and keeps alive while the link is open.
struct SComPortRecord {
  std::wstring portName;  // the system's name of the port (a device path here)
  // The host's flag that the port is present; nothing is written while it is false. Read by
  // the link's writer thread, so it is atomic.
  std::atomic<bool> available{true};
};

// Messages the link posts to the host's window (lParam = the link object).
constexpr UINT WM_SERIAL_DATA = WM_APP + 1;      // bytes were added to the receive queue
constexpr UINT WM_SERIAL_RX_ERROR = WM_APP + 3;  // the receive queue overflowed (wParam E_FAIL)
constexpr UINT WM_SERIAL_TX_ERROR = WM_APP + 4;  // understood by the host, never posted

class IComControl {
 public:
  // 0; E_POINTER for a null record or window; a failure to open the port as HRESULT_FROM_WIN32.
  virtual HRESULT Open(const SComPortRecord* port, HWND target) = 0;
  virtual HRESULT Close() = 0;
  // Parses what was received (UI thread): the parser's result, 0 when nothing waits,
  // E_ACCESSDENIED when the link was never opened.
  virtual HRESULT ProcessReceived() = 0;
  // One tick of the host's 1000 ms timer.
  virtual void Tick() = 0;

 protected:
  ~IComControl() = default;
};
