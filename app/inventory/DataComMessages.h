#pragma once

// The hidden window of one open serial port. The unit library's serial reader posts to it when
// bytes were queued (parsed here, on the UI thread) or its queue overflowed; the window ticks the
// port once a second from its creation, independent of the main frame's timers.

#include <functional>
#include <string>

#include "IComControl.h"
#include "platform/loop/MessageWindow.h"

class CDataComMessages : public CMessageWindow {
 public:
  static constexpr UINT_PTR kTickTimer = 1;
  static constexpr UINT kTickMs = 1000;
  static constexpr UINT WM_SERIAL_NOOP = WM_APP + 2;

  CDataComMessages(IComControl* control, std::wstring portName);
  // Stops the tick.
  ~CDataComMessages() override;

  // Starts the one-second tick; false when the timer cannot be started.
  bool Create();

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  std::wstring portName;
  IComControl* comControl = nullptr;
  // Called after each tick of the port.
  std::function<void()> onTick;
  UINT_PTR timerId = 0;

 private:
  void Log(const char* what) const;
};
