#pragma once

// The message-support window: the EuCon and MIDI libraries register a sink here (through the
// inventory's RegisterMessageSink); their threads post messages from WM_APP up with the sink's
// pointer in lParam, and the window hands each one to that sink on the UI thread. Sinks that ask
// for it also get (WM_TIMER, 0, 0) every 100 ms.

#include <array>

#include "IKvMessages.h"
#include "KvTypes.h"
#include "platform/loop/MessageWindow.h"

class CMessageSupport : public CMessageWindow {
 public:
  static constexpr unsigned kSinkCount = 16;
  static constexpr UINT kTickMs = 100;

  // Creates the window (UI thread) and starts its tick.
  CMessageSupport();
  ~CMessageSupport() override;

  // Handle 1..16 of the first empty entry; 0 for a null sink or when all are taken. A sink
  // registered twice takes two entries.
  unsigned RegisterSink(IKvMessages* sink, bool wantsTimer);
  // E_KV_INVALID outside 1..16; else empties the entry (also an empty one) and returns 0.
  HRESULT UnregisterSink(unsigned handle);

  // Messages from WM_APP up go to the first entry whose sink equals lParam (once, whatever other
  // entries hold it); a message no sink matches is dropped, and what wParam points to stays the
  // poster's concern. Ticks go to every entry that wants them, in table order.
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct SSink {
    IKvMessages* sink = nullptr;
    bool wantsTimer = false;
  };
  std::array<SSink, kSinkCount> m_sinks{};
  UINT_PTR m_timerId = 0;
};
