#pragma once

// The heart of the MIDI library: the two ports, the mappers (at most one active, chosen by the
// mode), one record per unit of the inventory's unit list with a CMidiUnit that binds a ready
// converter and knows its present AD and DA channels, the numbering of those channels across all
// units, received bytes and 100 ms ticks from the message-support window handed to the active
// mapper, and up to 16 listeners of port, mode and mapper-state changes. UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IKvInvent.h"
#include "IKvInventCallback.h"
#include "IKvMessages.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "KvTypes.h"
#include "MidiMaster.h"
#include "midi/MidiPorts.h"

class CMidiMain;
class CMidiUnit;

class IMidiMapper {
 public:
  virtual HRESULT Activate(CMidiMain* owner) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Relayout() = 0;
  virtual HRESULT OnMidiIn(unsigned count, const u8* bytes) = 0;
  virtual tKvResult OnParamChanged(CMidiUnit* unit, int event, unsigned row, float value,
                                   const std::wstring* text) = 0;
  virtual HRESULT OnTimer() = 0;
  virtual HRESULT GetState(unsigned* length, const u8** data) = 0;
  virtual HRESULT SetState(unsigned length, const u8* data) = 0;
  virtual ~IMidiMapper() = default;
};

// Makes the mapper of a mode (0 preamp remote, 1 encoder controller).
using MidiMapperFactory = std::function<std::unique_ptr<IMidiMapper>(int mode)>;
// Runs the setup dialog modally on the main, with no parent window; its result is the result of
// ShowSetupDialog.
using MidiSetupRunner = std::function<HRESULT(CMidiMain& main)>;

// One unit of the unit list as the MIDI library follows it.
class CMidiUnit : public IKvParCallback {
 public:
  static constexpr unsigned kChannels = 64;
  static constexpr u32 kAdPresent = 0x2000000;
  static constexpr u32 kDaPresent = 0x2000008;

  explicit CMidiUnit(CMidiMain* owner) : owner(owner) {}
  // Unregisters its callback while it is still bound.
  virtual ~CMidiUnit();
  CMidiUnit(const CMidiUnit&) = delete;
  CMidiUnit& operator=(const CMidiUnit&) = delete;

  // Binds the unit's parameter set and counts its channels: false for null or when bound to
  // another set already.
  bool Attach(IKvParams* params);
  bool CountAdChannels();
  bool CountDaChannels();
  // A parameter report: 11 without mapper or binding; a presence row recounts and relays out;
  // then the mapper's answer.
  tKvResult OnParChanged(int event, u32 row, float value, const std::wstring* text) override;

  IKvParams* params = nullptr;
  std::array<unsigned, kChannels> adList{};
  std::array<unsigned, kChannels> daList{};
  int adCount = 0, adOffset = 0, daCount = 0, daOffset = 0;
  std::array<u8, kChannels> rangeFlags{};
  unsigned callbackHandle = 0;
  IMidiMapper* mapper = nullptr;
  CMidiMain* owner;

 private:
  int Count(u32 paramId, std::array<unsigned, kChannels>& list);
};

struct SMidiUnitRecord {
  std::wstring name;
  int state = 0;
  IKvParams* params = nullptr;
  std::unique_ptr<CMidiUnit> unit;
};

class CMidiMain : public IKvMessages, public IKvInventCallback {
 public:
  static constexpr unsigned kListeners = 16;
  static constexpr int kInertMode = 2;

  // Without an inventory or a window the main is inert: no ports, no mappers, no records, not
  // registered. makeMapper: the mappers of modes 0 and 1 (none when not given); runSetup: the
  // setup dialog's window.
  CMidiMain(IKvInvent* inventory, HWND window, MidiMapperFactory makeMapper = {},
            MidiSetupRunner runSetup = {});
  virtual ~CMidiMain();
  CMidiMain(const CMidiMain&) = delete;
  CMidiMain& operator=(const CMidiMain&) = delete;

  HRESULT OpenInput(int deviceId, bool option);
  HRESULT OpenOutput(int deviceId, bool option);
  HRESULT SetMode(int mode);
  HRESULT SetMapperState(unsigned length, const u8* data);
  HRESULT GetMapperState(unsigned* length, const u8** data);
  int GetInputDevice(bool* option);
  int GetOutputDevice(bool* option);
  int GetMode() const { return m_mode; }
  unsigned AddListener(IMidiListener* listener);
  bool RemoveListener(unsigned handle);
  // Runs the setup dialog modally: 0 when it has closed; E_NOTIMPL without a dialog window.
  HRESULT ShowSetupDialog();
  // For the mappers: the output port's send; its result is dropped.
  HRESULT SendMidi(unsigned length, const u8* bytes);
  // Numbers the AD and DA channels across the units; the active mapper is told.
  void Relayout();
  // For the mappers: the attached unit whose channels of a side (0 AD, 1 DA) hold global channel
  // g (null when none), and how many channels of that side all units have.
  CMidiUnit* FindUnit(int side, int g) const;
  int ChannelTotal(int side) const;

  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Whether the main registered its sink and its inventory callback (an inert main did not).
  bool Registered() const { return m_sinkHandle != 0 && m_callbackHandle != 0; }
  const std::vector<SMidiUnitRecord>& Records() const { return m_records; }
  IMidiMapper* ActiveMapper() const { return m_active; }
  CMidiInput* Input() const { return m_input.get(); }
  CMidiOutput* Output() const { return m_output.get(); }

 private:
  // Binds a ready unit unless its model is one the library does not drive.
  void AttachIfDriven(SMidiUnitRecord& record);
  void Tell(int event);

  HWND m_window = nullptr;
  MidiSetupRunner m_runSetup;
  std::vector<SMidiUnitRecord> m_records;
  std::unique_ptr<CMidiInput> m_input;
  std::unique_ptr<CMidiOutput> m_output;
  int m_mode = kInertMode;
  IMidiMapper* m_active = nullptr;
  std::unique_ptr<IMidiMapper> m_preampMapper;
  std::unique_ptr<IMidiMapper> m_encoderMapper;
  IKvInvent* m_inventory = nullptr;
  unsigned m_callbackHandle = 0;
  unsigned m_sinkHandle = 0;
  std::array<IMidiListener*, kListeners> m_listeners{};
};
