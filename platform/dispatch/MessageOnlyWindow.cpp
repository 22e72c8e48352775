#include "platform/dispatch/MessageOnlyWindow.h"

MessageOnlyWindow::MessageOnlyWindow(std::map<UINT, Handler> handlers) : m_handlers(std::move(handlers)) {}

MessageOnlyWindow::~MessageOnlyWindow() {
  m_attached = false;
  m_handlers.clear();
}

LRESULT MessageOnlyWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_attached) return 0;
  auto it = m_handlers.find(msg);
  if (it == m_handlers.end() || !it->second) return 0;
  // A copy: the handler may destroy this window while it runs.
  Handler handler = it->second;
  return handler(wParam, lParam);
}
