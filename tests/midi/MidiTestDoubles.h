#pragma once

// The inventory as the MIDI library sees it (a unit list, the registrations it was asked for), a
// message window that drops what it gets, and a listener that records the events it is told.

#include <string>
#include <vector>

#include "IKvInvent.h"
#include "UnitEntry.h"
#include "midi/MidiMain.h"
#include "platform/loop/MessageWindow.h"

namespace {

class FakeInventory : public IKvInvent {
 public:
  HRESULT GetUnitState(std::wstring, int*) override { return E_KV_INVALID; }
  int GetUnitCount() override { return static_cast<int>(units.size()); }
  int GetDeviceCount() override { return 0; }
  SDevInfo* GetDevice(unsigned) override { return nullptr; }
  HRESULT GetUnits(int* count, SUnitEntry** list) override {
    *count = static_cast<int>(units.size());
    *list = units.data();
    return S_OK;
  }
  unsigned RegisterInventCallback(IKvInventCallback* cb) override {
    callback = cb;
    return 3;
  }
  HRESULT UnregisterInventCallback(unsigned handle) override {
    unregistered.push_back("callback " + std::to_string(handle));
    return S_OK;
  }
  unsigned RegisterMessageSink(IKvMessages* s, bool timer) override {
    sink = s;
    wantsTimer = timer;
    return sinkHandle;
  }
  HRESULT UnregisterMessageSink(int handle) override {
    unregistered.push_back("sink " + std::to_string(handle));
    return S_OK;
  }
  void ListChanged() {
    if (callback) callback->OnUnitListChanged(static_cast<unsigned>(units.size()), units.data());
  }

  std::vector<SUnitEntry> units;
  unsigned sinkHandle = 5;  // 0: the inventory has no room for the sink
  IKvInventCallback* callback = nullptr;
  IKvMessages* sink = nullptr;
  bool wantsTimer = false;
  std::vector<std::string> unregistered;
};

struct QuietWindow : CMessageWindow {
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

struct RecordedEvents : IMidiListener {
  void OnMidiEvent(int event) override { seen.push_back(event); }
  std::vector<int> seen;
};

}  // namespace
