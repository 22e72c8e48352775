/*
 * Ties a window's handle to its object's lifetime: construction registers the object, destruction
 * unregisters it.
 */
#include "platform/loop/MessageWindow.h"

#include "platform/loop/LoopCore.h"

CMessageWindow::CMessageWindow() : m_hwnd(CLoopCore::Instance().AddWindow(this)) {}

CMessageWindow::~CMessageWindow() {
  CLoopCore::Instance().RemoveWindow(m_hwnd);
}

LRESULT CMessageWindow::OnMessage(UINT, WPARAM, LPARAM) {
  return 0;
}
