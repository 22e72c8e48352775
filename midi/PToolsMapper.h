#pragma once

// The mapper of mode 0, for a preamp remote: eight blocks of 16 control changes per MIDI channel
// address eight input channels each, so the 16 MIDI channels reach global AD channels 0 to 127.
// Every complete control change is echoed to the output at once and then written to one input
// parameter (input select, gain, the gain range switch, phantom power, phase, high-pass, mute) of
// the addressed channel. It keeps no surface state and ignores ticks and parameter changes.

#include <array>
#include <memory>

#include "midi/MidiMain.h"

struct SMidiControlEntry {
  unsigned paramId = 0;  // 0: no parameter
  unsigned channel = 0;  // 0..7 within the MIDI channel's eight
  int kind = 0;          // 0 none, 2 gain value, 3 input select, 6 switch
};

class CPToolsMapper : public IMidiMapper {
 public:
  static constexpr unsigned kBufferSize = 512;
  static constexpr int kKindGain = 2, kKindInput = 3, kKindSwitch = 6;

  HRESULT Activate(CMidiMain* owner) override;
  HRESULT Deactivate() override;
  HRESULT Reset() override { return S_OK; }
  HRESULT Relayout() override { return S_OK; }
  HRESULT OnMidiIn(unsigned count, const u8* bytes) override;
  tKvResult OnParamChanged(CMidiUnit*, int, unsigned, float, const std::wstring*) override { return KV_OK; }
  HRESULT OnTimer() override { return S_OK; }
  HRESULT GetState(unsigned* length, const u8** data) override;
  HRESULT SetState(unsigned, const u8*) override { return S_OK; }
  ~CPToolsMapper() override = default;

  // One complete control change: echoed, then written.
  HRESULT OnControlChange(unsigned length, const u8* bytes);
  // The fixed controller table.
  static std::array<SMidiControlEntry, 128> ControllerTable();

 private:
  CMidiMain* m_owner = nullptr;
  std::unique_ptr<u8[]> m_buffer;
  unsigned m_length = 0;
  int m_state = 0;  // 0 idle, 2 collecting a control change
  std::array<SMidiControlEntry, 128> m_table{};
};
