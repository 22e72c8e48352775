#pragma once

// The MIDI library's master: a thin handle on the MIDI main, which Init makes and Exit deletes.
// Besides the program's face (include/MidiMaster.h) it lists the machine's MIDI ports and the
// two modes, and keeps the configuration listeners. UI thread only.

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
  int GetInputDevice(char* flag) override;
  int GetOutputDevice(char* flag) override;
  int GetMode() override;
  HRESULT GetMapperState(unsigned* length, u8** data) override;
  HRESULT OpenInput(int deviceId, bool flag) override;
  HRESULT OpenOutput(int deviceId, bool flag) override;
  HRESULT SetMode(int mode) override;
  HRESULT SetMapperState(unsigned length, const u8* data) override;

  // The machine's ports and the modes, whatever the state of the main (E_POINTER for a null
  // argument). The lists are the caller's.
  HRESULT GetInputDevices(unsigned* count, std::vector<SMidiDevice>* list);
  HRESULT GetOutputDevices(unsigned* count, std::vector<SMidiDevice>* list);
  HRESULT GetModes(int* count, std::vector<SMidiMode>* list);
  // Without a main: 0 and false.
  unsigned AddListener(IMidiListener* listener);
  bool RemoveListener(unsigned handle);

  CMidiMain* Main() const { return m_main.get(); }

 private:
  MidiMapperFactory m_makeMapper;
  MidiSetupRunner m_runSetup;
  std::unique_ptr<CMidiMain> m_main;
  std::vector<u8> m_stateCopy;
};
