/*
 * Lets a test script two library masters through public fields and afterwards check what was asked
 * of them in `calls`. In both classes a successful Init opens a gate (hasNode or initialised) and
 * Exit closes it. The logging methods write their entry before they look at the gate, so a call
 * made too early is still recorded although it changes no state. The MIDI getters, the device
 * lists and the listener methods leave no entry.
 */
#pragma once

// Recording stand-ins of the EuCon and MIDI library masters, for tests of the program's parts that
// drive them (start-up and exit, setting files, the profile manager). They keep the state the
// masters' faces promise and log every call in order.

#include <string>
#include <vector>

#include "EuConMaster.h"
#include "MidiMaster.h"

namespace kv_fakes {

class FakeEuConMaster final : public CEuConMaster {
 public:
  bool initResult = true;  // what Init answers for a non-null inventory
  std::vector<std::string> calls;
  bool hasNode = false;
  bool nodeFrozen = false;
  bool monitorFrozen = false;
  bool monitorEnabled = false;

  bool Init(IKvInvent* inventory, IKvProfMan* profiles, HWND) override {
    calls.push_back(std::string("Init") + (profiles ? "" : " noprofiles"));
    // A null inventory leaves no node even with initResult true, and a failing repeat of Init
    // drops a node that was there.
    hasNode = inventory && initResult;
    return hasNode;
  }
  bool Exit() override {
    calls.push_back("Exit");
    hasNode = false;
    nodeFrozen = false;
    monitorEnabled = false;
    return true;
  }
  // The answer is the state before the call, so a caller can put it back: the first
  // FreezeNode(true) gives false, a second one true. Without a node it is true.
  bool FreezeNode(bool freeze) override {
    calls.push_back(freeze ? "FreezeNode 1" : "FreezeNode 0");
    if (!hasNode) return true;
    bool was = nodeFrozen;
    nodeFrozen = freeze;
    return was;
  }
  bool FreezeMonitor(bool freeze) override {
    calls.push_back(freeze ? "FreezeMonitor 1" : "FreezeMonitor 0");
    if (!hasNode) return false;
    // While the node is frozen the request is dropped: monitorFrozen keeps its value, and true
    // tells the caller so.
    if (nodeFrozen) return true;
    monitorFrozen = freeze;
    return false;
  }
  // Unlike the freeze calls, this answers whether the request was taken, not the earlier state.
  bool EnableMonitor(bool enable) override {
    calls.push_back(enable ? "EnableMonitor 1" : "EnableMonitor 0");
    if (!hasNode) return false;
    monitorEnabled = enable;
    return true;
  }
};

// Mode 0 is the preamp-remote mapper (no state bytes), mode 1 the encoder-controller mapper
// (4 state bytes); mode 0 is active after Init.
class FakeMidiMaster final : public CMidiMaster {
 public:
  std::vector<std::string> calls;
  std::vector<int> failingDevices;  // ids whose opening fails with E_FAIL
  bool initialised = false;
  // -1 stands for no open device.
  int inputId = -1, outputId = -1;
  bool inputFlag = false, outputFlag = false;
  std::vector<SMidiDevice> inputs, outputs;  // the machine's ports
  // The listener with handle h sits in slot h - 1.
  IMidiListener* listeners[16] = {};
  int mode = 0;
  u8 encoderState[4] = {};

  bool Init(IKvInvent* inventory, HWND) override {
    calls.push_back("Init");
    // Fails before any state is touched, so an earlier successful Init stays in force.
    if (!inventory) return false;
    initialised = true;
    mode = 0;
    return true;
  }
  bool Exit() override {
    calls.push_back("Exit");
    initialised = false;
    inputId = outputId = -1;
    return true;
  }
  HRESULT ShowSetupDialog() override {
    calls.push_back("ShowSetupDialog");
    return initialised ? S_OK : E_ACCESSDENIED;
  }
  HRESULT GetInputDevices(unsigned* count, SMidiDevice** list) override { return List(inputs, count, list); }
  HRESULT GetOutputDevices(unsigned* count, SMidiDevice** list) override {
    return List(outputs, count, list);
  }
  HRESULT GetModes(int* count, SMidiMode** list) override {
    if (!initialised) return E_ACCESSDENIED;
    // Checked before the allocation, so a failed call leaves nothing to free; after S_OK the array
    // belongs to the caller.
    if (!count || !list) return E_POINTER;
    *list = new SMidiMode[2]{{0, L"ProTools PRE"}, {1, L"Mackie C4"}};
    *count = 2;
    return S_OK;
  }
  int GetInputDevice(bool* flag) override {
    // The flag is written even before Init, when the returned id is -1.
    if (flag) *flag = inputFlag;
    return initialised ? inputId : -1;
  }
  int GetOutputDevice(bool* flag) override {
    if (flag) *flag = outputFlag;
    return initialised ? outputId : -1;
  }
  int GetMode() override { return initialised ? mode : -1; }
  HRESULT GetMapperState(unsigned* length, const u8** data) override {
    if (!initialised) return E_ACCESSDENIED;
    if (!length) return E_POINTER;
    *length = mode == 1 ? 4u : 0u;
    // Points into this object, not at a copy: a later SetMapperState shows through the pointer.
    if (data) *data = mode == 1 ? encoderState : nullptr;
    return S_OK;
  }
  HRESULT OpenInput(int deviceId, bool flag) override {
    calls.push_back("OpenInput " + std::to_string(deviceId) + (flag ? " 1" : " 0"));
    return Open(deviceId, flag, &inputId, &inputFlag);
  }
  HRESULT OpenOutput(int deviceId, bool flag) override {
    calls.push_back("OpenOutput " + std::to_string(deviceId) + (flag ? " 1" : " 0"));
    return Open(deviceId, flag, &outputId, &outputFlag);
  }
  HRESULT SetMode(int newMode) override {
    calls.push_back("SetMode " + std::to_string(newMode));
    if (!initialised) return E_ACCESSDENIED;
    if (newMode > 1) return E_KV_INVALID;
    mode = newMode;
    return S_OK;
  }
  // The mode is checked before the arguments, so in mode 0 even a null pointer gives S_OK. In mode
  // 1 exactly 4 bytes are needed, and a refused call leaves encoderState as it was.
  HRESULT SetMapperState(unsigned length, const u8* data) override {
    calls.push_back("SetMapperState " + std::to_string(length));
    if (!initialised) return E_ACCESSDENIED;
    if (mode != 1) return S_OK;  // the preamp-remote mapper ignores the bytes
    if (!data) return E_POINTER;
    if (length != 4) return E_KV_INVALID;
    for (int i = 0; i < 4; ++i) encoderState[i] = data[i];
    return S_OK;
  }
  // Takes the first free slot and returns its index plus one, which keeps 0 free to mean failure,
  // also when all 16 are taken. A listener added twice gets two handles.
  unsigned AddListener(IMidiListener* listener) override {
    if (!initialised || !listener) return 0;
    for (unsigned i = 0; i < 16; ++i)
      if (!listeners[i]) {
        listeners[i] = listener;
        return i + 1;
      }
    return 0;
  }
  bool RemoveListener(unsigned handle) override {
    if (!initialised || handle < 1 || handle > 16) return false;
    listeners[handle - 1] = nullptr;
    return true;
  }

 private:
  // Hands out a new array that the caller must release with delete[], also when there are no ports
  // and the count is 0.
  HRESULT List(const std::vector<SMidiDevice>& ports, unsigned* count, SMidiDevice** list) {
    if (!initialised) return E_ACCESSDENIED;
    if (!count || !list) return E_POINTER;
    *list = new SMidiDevice[ports.size()];
    for (std::size_t i = 0; i < ports.size(); ++i) (*list)[i] = ports[i];
    *count = static_cast<unsigned>(ports.size());
    return S_OK;
  }
  // Shared by input and output. The old device is given up before the outcome is known: with 3
  // open and 5 in failingDevices, opening 5 returns E_FAIL and leaves the id at -1.
  HRESULT Open(int deviceId, bool flag, int* id, bool* lastFlag) {
    if (!initialised) return E_ACCESSDENIED;
    *lastFlag = flag;
    *id = -1;  // the current device is closed first
    if (flag) return E_ACCESSDENIED;
    // A negative id only closes the current device and counts as success.
    if (deviceId < 0) return S_OK;
    for (int failing : failingDevices)
      if (failing == deviceId) return E_FAIL;
    *id = deviceId;
    return S_OK;
  }
};

}  // namespace kv_fakes
