#pragma once

// A hidden window whose messages are handled by a table of function objects given when it is
// made. Used where a notification must arrive on the UI thread as a message (the interface watcher,
// the tray icon). Create and destroy it on the UI thread.

#include <functional>
#include <map>

#include "platform/loop/MessageWindow.h"

class MessageOnlyWindow final : public CMessageWindow {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

  explicit MessageOnlyWindow(std::map<UINT, Handler> handlers);
  ~MessageOnlyWindow() override;

  HWND hwnd() const { return GetHandle(); }

  // The handler's result for a message in the table; the default answer (0) otherwise.
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::map<UINT, Handler> m_handlers;
  // Cleared first on destruction, so nothing reaches the handlers while the window goes away.
  bool m_attached = true;
};
