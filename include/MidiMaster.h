#pragma once

// The face of the MIDI library's master: the application creates it with KvMidiMain at start-up,
// switches it with the settings, stores its state in the registry and in setting files, and
// releases it with Exit followed by its virtual destructor.

#include <string>

#include "KvExport.h"
#include "KvTypes.h"

class IKvInvent;

// One MIDI port of the machine: its number in the system's list (0 upwards), its product name (at
// most 32 characters), and a flag that is false for every listed port.
struct SMidiDevice {
  int id = -1;
  std::wstring name;
  bool flag = false;
};

// A mapper mode: 0 the preamp remote ("ProTools PRE"), 1 the encoder controller ("Mackie C4").
struct SMidiMode {
  int mode = 0;
  std::wstring name;
};

// An observer of the MIDI configuration: 0 input (re)opened, 1 output (re)opened, 2 mode set,
// 3 mapper state set. Called on the UI thread.
class IMidiListener {
 public:
  virtual void OnMidiEvent(int event) = 0;

 protected:
  ~IMidiListener() = default;
};

// The operations are in the order of the library's table of virtual operations; callers outside
// the library rely on it, so new ones go at the end.
class CMidiMaster {
 public:
  virtual ~CMidiMaster() = default;

  // False only when the inventory is null; otherwise makes the MIDI main object, which registers
  // its sink with the inventory (asking for the 100 ms ticks).
  virtual bool Init(IKvInvent* inventory, HWND messageWindow) = 0;
  // Deletes the MIDI main object when there is one; always true.
  virtual bool Exit() = 0;
  // Runs the MIDI setup dialog modally; E_ACCESSDENIED before Init.
  virtual HRESULT ShowSetupDialog() = 0;
  // The machine's MIDI input (output) ports: *list receives a new array of *count records, which
  // the caller releases with delete[]. E_ACCESSDENIED before Init, E_POINTER for a null argument.
  virtual HRESULT GetInputDevices(unsigned* count, SMidiDevice** list) = 0;
  virtual HRESULT GetOutputDevices(unsigned* count, SMidiDevice** list) = 0;
  // The two modes in mode order, as a new array the caller releases with delete[]; E_ACCESSDENIED
  // before Init, E_POINTER for a null argument.
  virtual HRESULT GetModes(int* count, SMidiMode** list) = 0;
  // Id of the open input (output) device, -1 for none or before Init; *option receives the option
  // of the last opening (false for every opening that succeeded).
  virtual int GetInputDevice(bool* option) = 0;
  virtual int GetOutputDevice(bool* option) = 0;
  // The mapper mode, 0 or 1; -1 before Init.
  virtual int GetMode() = 0;
  // Length and (when data is not null) the master's own copy of the active mapper's state bytes:
  // 4 for the encoder-controller mapper, 0 for the preamp-remote mapper. E_ACCESSDENIED without
  // MIDI main object or active mapper.
  virtual HRESULT GetMapperState(unsigned* length, const u8** data) = 0;
  // Close the current input (output) and open the device with that id (-1: stay closed).
  // E_ACCESSDENIED when flag is true or before Init; E_FAIL when the device cannot be opened.
  virtual HRESULT OpenInput(int deviceId, bool flag) = 0;
  virtual HRESULT OpenOutput(int deviceId, bool flag) = 0;
  // Selects mapper 0 or 1; E_KV_INVALID above 1, E_ACCESSDENIED before Init.
  virtual HRESULT SetMode(int mode) = 0;
  // Hands the bytes to the active mapper (the encoder-controller mapper takes exactly 4: E_POINTER
  // for null data, E_KV_INVALID for another length); E_ACCESSDENIED without active mapper.
  virtual HRESULT SetMapperState(unsigned length, const u8* data) = 0;
  // Up to 16 listeners: the handle 1..16, 0 for a null listener, when all places are taken, or
  // before Init. RemoveListener is false for a handle outside 1..16 and before Init.
  virtual unsigned AddListener(IMidiListener* listener) = 0;
  virtual bool RemoveListener(unsigned handle) = 0;
};

// The entry pair of the MIDI library. KvMidiMain gives a new master that holds nothing yet; the
// caller owns it.
extern "C" KV_EXPORT CMidiMaster* KvMidiMain();
extern "C" KV_EXPORT const char* KvMidiVersion();
