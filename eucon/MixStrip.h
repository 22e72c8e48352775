#pragma once

// One channel of the monitor mix on the EuCon surfaces: either a monitor's output (level = the
// monitor's Speaker Level, mute = its Mute Speakers) or one source of a monitor (the source
// element's Level, Active, Solo and Pan rows). The strip has a fader with touch and mute, a solo
// switch, a pan cell in a knob set, a graph of the pan position, a multi-meter fed from the profile
// unit's meters, a name and a number display. The mix manager creates, numbers, binds and deletes
// the strips and hands them their profile changes, meters and surface records.

#include <memory>
#include <string>
#include <vector>

#include "IKvMessages.h"
#include "eucon/SurfaceChange.h"
#include "platform/eucon/EuControl.h"
#include "platform/eucon/EuProcessor.h"

class CEuConMain;
class IKvGroups;
class IKvParams;

class CMixStripProc final : public EuProcessor {
 public:
  static constexpr unsigned kMaxMeterChannels = 10;
  static constexpr u32 kNoRow = 0xFFFFFFFFu;
  // Parts of UpdateFromProfile.
  enum : int { PART_LEVEL, PART_ON, PART_SOLO, PART_PAN, PART_NAME, PART_SECOND_TEXT };
  // Control ids.
  enum : int {
    CTL_NAME = 0,
    CTL_SECOND_TEXT = 1,
    CTL_FADER = 2,
    CTL_SOLO = 3,
    CTL_METER = 4,
    CTL_KNOBS = 5,
    CTL_GRAPH = 6
  };

  CMixStripProc(IKvGroups* groups, IKvParams* params, unsigned slot, IKvMessages* sink, HWND window,
                CEuConMain* bridge);
  ~CMixStripProc() override;

  bool SetChannelNumber(unsigned number);
  void SetMeterUserId(int id);
  // Binds the strip to element `element` of group `group` with its level, on/mute, solo and pan rows.
  bool Bind(int group, unsigned element, u32 rowA, u32 rowB, u32 rowC, u32 rowD);
  // Binds again with the stored group, element and rows.
  bool Rebind() { return Bind(m_group, m_element, m_rows[0], m_rows[1], m_rows[2], m_rows[3]); }
  // Shows a profile value (parts above); text only for the name parts (null: nothing).
  void UpdateFromProfile(int event, int part, float value, const char* text);
  // A surface record of this strip, on the UI thread; consumed.
  void ApplyControlChange(std::unique_ptr<SSurfaceChange> change);

  int MeterUserId() const { return m_meterUserId; }
  bool IsMonitorStrip() const { return m_monitorStrip; }
  bool IsBankStrip() const { return m_bankStrip; }
  const std::vector<u32>& MeterChannels() const { return m_channels; }
  int GroupId() const { return m_group; }
  unsigned Element() const { return m_element; }
  u32 Row(int i) const { return m_rows[i]; }
  unsigned Slot() const { return m_slot; }
  unsigned Number() const { return m_number; }
  int PanMemberId() const { return m_panMemberId; }
  EuControl& Control(int id);
  EuControlKnobCell& PanCell() { return m_panCell; }

 protected:
  int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                          EuHandle primitive, unsigned short valueIndex, void* last) override;

 private:
  void SetMeterFormat(unsigned channels, int formatId);
  void Write(u32 row, float value);
  void WriteLevel(float value);
  bool Applicable(u32 row, float value);

  int m_meterUserId = 0;
  bool m_monitorStrip = false;
  bool m_bankStrip = false;
  std::vector<u32> m_channels;
  int m_group = -1;
  unsigned m_element = 0;
  u32 m_rows[4] = {kNoRow, kNoRow, kNoRow, kNoRow};
  // What the client thread reads: fixed at construction.
  [[maybe_unused]] const HWND m_window;
  [[maybe_unused]] IKvMessages* const m_sink;
  CEuConMain* const m_bridge;
  const unsigned m_slot;
  IKvGroups* m_groups;
  IKvParams* m_params;
  unsigned m_number = 0;
  EuHandle m_switchTable = nullptr;
  EuControlTextDisplay m_name;
  EuControlTextDisplay m_secondText;
  EuControlFader m_fader;
  EuControlSwitch m_solo;
  EuControlMultiMeter m_meter;
  EuControlKnobCellArray m_knobs;
  EuControlGraph m_graph;
  EuControlKnobCell m_panCell;
  int m_panMemberId = -1;
  // Seconds of the loop's clock at the last accepted fader move of a source strip; < 0: none yet.
  double m_lastLevelWrite = -1.0;
};
