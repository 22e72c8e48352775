#pragma once

// Test doubles of the serial tests: the host's message window of a port and the session that
// owns a link.

#include <vector>

#include "IComControl.h"
#include "platform/loop/MessageWindow.h"
#include "unit/model/ComCont.h"

namespace serial_test {

struct SPosted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Plays the host's port window: records what the link posts and, like the host, lets the link
// parse on WM_SERIAL_DATA when it knows the link.
class HostWindow : public CMessageWindow {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    posted.push_back({msg, wParam, lParam});
    if (msg == WM_SERIAL_DATA && link) results.push_back(link->ProcessReceived());
    return 0;
  }
  std::size_t Count(UINT msg) const {
    std::size_t n = 0;
    for (const auto& p : posted) n += p.msg == msg;
    return n;
  }

  IComControl* link = nullptr;
  std::vector<SPosted> posted;
  std::vector<HRESULT> results;
};

// The session side of a link: collects the bytes handed over and the state changes asked for.
class FakeOwner : public CComCont::IOwner {
 public:
  HRESULT OnBytes(u32 count, const u8* bytes) override {
    ++parses;
    received.insert(received.end(), bytes, bytes + count);
    return parseResult;
  }
  u32 GetTickCounter() const override { return ticks; }
  void SetTickCounter(u32 value) override { ticks = value; }
  HRESULT SetState(int kind, u32 flag) override {
    states.push_back({kind, flag});
    return S_OK;
  }
  // The gap is recorded as its position in the bytes handed over.
  void OnReceiveLost() override { gaps.push_back(received.size()); }

  int parses = 0;
  std::vector<std::size_t> gaps;
  HRESULT parseResult = S_OK;
  std::vector<u8> received;
  u32 ticks = 0;
  struct SState {
    int kind;
    u32 flag;
    bool operator==(const SState&) const = default;
  };
  std::vector<SState> states;
};

}  // namespace serial_test
