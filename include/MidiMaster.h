#pragma once

// The face of the MIDI library's master: the application creates it with KvMidiMain at start-up,
// switches it with the settings, stores its state in the registry and in setting files, and
// releases it with Exit followed by its virtual destructor.

#include "KvExport.h"
#include "KvTypes.h"

class IKvInvent;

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
  // Id of the open input (output) device, -1 for none or before Init; *flag receives the flag of
  // the last opening (0 for every opening that succeeded).
  virtual int GetInputDevice(char* flag) = 0;
  virtual int GetOutputDevice(char* flag) = 0;
  // The mapper mode, 0 or 1; -1 before Init.
  virtual int GetMode() = 0;
  // Length and (when data is not null) the master's own copy of the active mapper's state bytes:
  // 4 for the encoder-controller mapper, 0 for the preamp-remote mapper. E_ACCESSDENIED without
  // MIDI main object or active mapper.
  virtual HRESULT GetMapperState(unsigned* length, u8** data) = 0;
  // Close the current input (output) and open the device with that id (-1: stay closed).
  // E_ACCESSDENIED when flag is true or before Init; E_FAIL when the device cannot be opened.
  virtual HRESULT OpenInput(int deviceId, bool flag) = 0;
  virtual HRESULT OpenOutput(int deviceId, bool flag) = 0;
  // Selects mapper 0 or 1; E_KV_INVALID above 1, E_ACCESSDENIED before Init.
  virtual HRESULT SetMode(int mode) = 0;
  // Hands the bytes to the active mapper (the encoder-controller mapper takes exactly 4: E_POINTER
  // for null data, E_KV_INVALID for another length); E_ACCESSDENIED without active mapper.
  virtual HRESULT SetMapperState(unsigned length, const u8* data) = 0;
};

// The entry pair of the MIDI library. KvMidiMain gives a new master that holds nothing yet; the
// caller owns it.
extern "C" KV_EXPORT CMidiMaster* KvMidiMain();
extern "C" KV_EXPORT const char* KvMidiVersion();
