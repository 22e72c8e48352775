#pragma once

// The MIDI library's master: a thin handle on the MIDI main, which Init makes and Exit deletes.
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "MidiMaster.h"
#include "midi/MidiDeviceList.h"
#include "midi/MidiMain.h"

class CMidiMasterImpl : public CMidiMaster {
 public:
  // makeMapper: the mappers the main is given (none when not given); runSetup: the setup dialog's
  // window (none when not given: ShowSetupDialog then fails with E_NOTIMPL).
  explicit CMidiMasterImpl(MidiMapperFactory makeMapper = {}, MidiSetupRunner runSetup = {})
      : m_makeMapper(std::move(makeMapper)), m_runSetup(std::move(runSetup)) {}
  // Frees the master only; the owner calls Exit first.
  ~CMidiMasterImpl() override = default;

  // False for a null inventory or window, when the main could not register with the inventory,
  // and when a main exists already (Exit first).
  bool Init(IKvInvent* inventory, HWND messageWindow) override;
  bool Exit() override;
  // Runs the setup dialog modally on the main; E_ACCESSDENIED without a main.
  HRESULT ShowSetupDialog() override;
  HRESULT GetInputDevices(unsigned* count, SMidiDevice** list) override;
  HRESULT GetOutputDevices(unsigned* count, SMidiDevice** list) override;
  HRESULT GetModes(int* count, SMidiMode** list) override;
  int GetInputDevice(bool* option) override;
  int GetOutputDevice(bool* option) override;
  int GetMode() override;
  HRESULT GetMapperState(unsigned* length, const u8** data) override;
  HRESULT OpenInput(int deviceId, bool option) override;
  HRESULT OpenOutput(int deviceId, bool option) override;
  HRESULT SetMode(int mode) override;
  HRESULT SetMapperState(unsigned length, const u8* data) override;
  // Without a main: 0 and false.
  unsigned AddListener(IMidiListener* listener) override;
  bool RemoveListener(unsigned handle) override;

  CMidiMain* Main() const { return m_main.get(); }

 private:
  MidiMapperFactory m_makeMapper;
  MidiSetupRunner m_runSetup;
  std::unique_ptr<CMidiMain> m_main;
  std::vector<u8> m_stateCopy;
};
