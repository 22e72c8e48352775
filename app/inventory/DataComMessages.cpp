// The data window of an open serial port.
#include "app/inventory/DataComMessages.h"

#include <cstdio>

#include "shared/Conversions.h"

CDataComMessages::CDataComMessages(IComControl* control, std::wstring portName)
    : portName(std::move(portName)), comControl(control) {}

CDataComMessages::~CDataComMessages() {
  // The id is 0 when Create() was not called or failed, and then there is no timer to stop.
  if (timerId) KillTimer(GetHandle(), timerId);
}

bool CDataComMessages::Create() {
  // Without a callback function the timer arrives as WM_TIMER in OnMessage.
  timerId = SetTimer(GetHandle(), kTickTimer, kTickMs, nullptr);
  return timerId != 0;
}

LRESULT CDataComMessages::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_TIMER:
      if (wParam != timerId) return 0;
      if (comControl) comControl->Tick();
      if (onTick) onTick();
      return 0;
    case WM_SERIAL_DATA:
      // The message carries no bytes itself; ProcessReceived() works on what the reader has
      // queued. A failure is only logged, and later messages are handled as usual.
      if (comControl && FAILED(comControl->ProcessReceived())) Log("Input data processing error on port: ");
      return 0;
    case WM_SERIAL_NOOP:
      return 0;
    case WM_SERIAL_RX_ERROR:
      Log("Input data buffer error on port: ");
      return 0;
    case WM_SERIAL_TX_ERROR:
      Log("Output data buffer error on port: ");
      return 0;
    default:
      return 0;
  }
}

void CDataComMessages::Log(const char* what) const {
  std::fprintf(stderr, "%s%s\n", what, CConversions::WideToUtf8Lenient(portName).c_str());
}
