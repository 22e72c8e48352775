#pragma once

// A message-only window: an object addressed by a handle (HWND) that receives posted and sent
// messages and WM_TIMER. Create and destroy it on the loop thread. Destroying it (also from inside
// its own OnMessage, by `delete this` as the last statement) kills its timers; messages still
// queued for it are dropped and their owned payloads freed.

#include "platform/loop/KvLoop.h"

class CMessageWindow {
 public:
  CMessageWindow();
  virtual ~CMessageWindow();
  CMessageWindow(const CMessageWindow&) = delete;
  CMessageWindow& operator=(const CMessageWindow&) = delete;

  HWND GetHandle() const { return m_hwnd; }

  // Delivers a message. A message posted with PostMessageOwned hands its payload to this call,
  // which owns it from then on (KvAdoptPayload). The default handles nothing and returns 0.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  HWND m_hwnd;
};
