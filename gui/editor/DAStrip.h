#pragma once

// One column of the DA converter section: one DA entry (a DA card slot) of a unit, whose output
// channels share one output level, one mute and one short-delay setting. It edits the level
// (fader and value edit), "M" and "SD" and the channel names, and shows a meter and a carrier
// indicator per channel and the signal indicator. Edits are written by quantise-and-set; a name
// is written when its edit ends with Return or loses the keyboard (Escape keeps the old one).
// The controls move only when the unit reports the change. UI thread only.
//
// Members: the fader strip, the button grid.

#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/editor/ConverterStrip.h"
#include "gui/toolkit/ButArr.h"

class CDAStrip : public CConverterStrip {
 public:
  static constexpr u32 kGainId = 0x20008;
  static constexpr u32 kMuteId = 0x20010;
  static constexpr u32 kChannelCountId = 0x20011;
  static constexpr u32 kShortDelayId = 0x20012;
  static constexpr u32 kSignalId = 0x20020;
  static constexpr u32 kCarrierId = 0x20030;
  static constexpr u32 kOutputLabelId = 0x180030;
  static constexpr u32 kNameId = 0x100018;

  static constexpr int32 kMuteTag = 0x20000;
  static constexpr int32 kShortDelayTag = 0x20001;

  CDAStrip(CFrame* frame, CVstEditor* editor);
  ~CDAStrip() override;

  // Builds or rebuilds the strip for the section's entry globalIndex of unit; channelBase is the
  // number of the unit's channels before it. False without unit, editor, parameter set or card.
  bool Build(CUnitMan* unit, unsigned globalIndex, unsigned channelBase);
  // Follows one row of the strip's unit; 11 when the unit's parameter set is gone, else 0.
  int OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                   const std::wstring* text);
  int SetMeter(unsigned meter, float level, float peak);
  void Clear();

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;

  void valueChanged(CControl* control) override;

  // For the section and tests.
  unsigned GetKey() const { return m_key; }
  unsigned GetChannelCount() const { return m_channels; }
  unsigned GetMeterBase() const { return m_meterBase; }
  // The carrier row of each channel (the row count where the unit has none).
  const std::vector<u32>& GetCarrierRows() const { return m_carrierRows; }
  bool HasMeters() const { return m_hasMeters; }
  CButArr* GetButtonGrid() const { return m_buttons; }

 private:
  u32 RowOf(IKvParams* params, u32 id, u32 key) const;
  void SetFaderRange(IKvParams* params);
  void RefreshValueText(IKvParams* params);
  // A read-only indicator's tooltip: the row's name and "On/Off", or none when it does not read.
  void IndicatorTooltip(IKvParams* params, CKvButton* button, u32 row);

  unsigned m_channels = 1;
  unsigned m_meterBase = 0;
  bool m_hasMeters = false;
  CButArr* m_buttons = nullptr;
  u32 m_muteRow = 0, m_shortDelayRow = 0, m_signalRow = 0;
  std::vector<u32> m_carrierRows;
};
