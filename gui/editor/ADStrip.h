#pragma once

// One column of the AD converter section: the controls and meters of one analog input channel
// of a unit, or of a linked channel pair. It edits the input mode, the gain (the clip level in
// Line mode, the mic or instrument gain otherwise), phantom power, low cut, phase, mute, delay,
// the link of a pair and the gain group, and shows the names, meters and the overload and signal
// indicators. Every edit is written to the unit by quantise-and-set; the controls move only when
// the unit reports the change. UI thread only.
//
// Members: the fader strip, [the partner], the switch grid, [the input grid], the clip-level grid,
// the delay knob view, [the group menu].

#include <array>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/editor/ConverterRules.h"
#include "gui/editor/ConverterStrip.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvKnobView.h"
#include "gui/toolkit/KvOptionMenu.h"

class CADStrip : public CConverterStrip {
 public:
  // Parameter ids of the strip's rows.
  static constexpr u32 kModeId = 0x10008;
  static constexpr u32 kLinkId = 0x10009;
  static constexpr u32 kMicGainId = 0x10010;
  static constexpr u32 kInstGainId = 0x10011;
  static constexpr u32 kGroupGainId = 0x10012;
  static constexpr u32 kDelayId = 0x10018;
  static constexpr u32 kPhantomId = 0x10020;
  static constexpr u32 kPhaseId = 0x10028;
  static constexpr u32 kLowCutId = 0x10030;
  static constexpr u32 kMuteId = 0x10038;
  static constexpr u32 kGroupMuteId = 0x10039;
  static constexpr u32 kLineGainId = 0x10048;
  static constexpr u32 kSignalId = 0x10050;
  static constexpr u32 kOverloadId = 0x10058;
  static constexpr u32 kGroupId = 0x10078;
  static constexpr u32 kRoutingNameId = 0x180028;
  static constexpr u32 kChannelNameId = 0x100010;

  // Control tags.
  static constexpr int32 kFaderTag = 0x1000;
  static constexpr int32 kValueEditTag = 0x1100;
  static constexpr int32 kNameTag = 0x1200;
  static constexpr int32 kSwitchTag = 0x10000;  // + 0 phantom, 1 low cut, 2 phase, 3 mute
  static constexpr int32 kModeTag = 0x10004;
  static constexpr int32 kLinkTag = 0x10005;
  static constexpr int32 kDelayTag = 0x10006;
  static constexpr int32 kDelayEditTag = 0x10007;
  static constexpr int32 kGroupTag = 0x10008;
  static constexpr int32 kClipTag = 0x11000;
  static constexpr int32 kTabGroup = 0x1000;

  CADStrip(CFrame* frame, CVstEditor* editor);
  ~CADStrip() override;

  // Builds or rebuilds the strip for the section's channel globalIndex of unit; channelBase is
  // the number of the unit's channels before it. False without unit, parameter set or channel.
  bool Build(CUnitMan* unit, unsigned globalIndex, unsigned channelBase);
  // Follows one row of the strip's unit; 11 when the unit's parameter set is gone, else 0.
  int OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                   const std::wstring* text);
  // Shows meter 0 or 1; always 0.
  int SetMeter(unsigned meter, float level, float peak);
  // The second channel of a pair becomes this strip's follower (rebuild both afterwards).
  void SetPartner(CADStrip* partner);
  void ClearPartner();
  // One tick of the fader-mark countdown (the section's periodic update).
  void TickFaderMark();
  // The row of (id, key), or the row count when the unit lacks it or the part is not fitted.
  u32 GetParamIndex(u32 id, u32 key) const;
  // Rebuilds the fader strip for input mode 0 (Line), 1 (Mic) or 2 (Inst).
  void BuildFader(int mode);
  void SetGroupColour(int group);
  // Lights exactly the clip-level button of the current step.
  void ShowStepButton();
  bool IsApplicable(u32 row, float value) const;

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;

  void valueChanged(CControl* control) override;
  void controlSingleEditChanged(CControl* control) override;

  // For the section and tests.
  unsigned GetGlobalIndex() const { return m_globalIndex; }
  unsigned GetChannel() const { return m_key; }
  bool HasMeter() const { return m_hasMeter; }
  unsigned GetMeterIndex() const { return m_meterIndex; }
  bool IsLinked() const { return m_linked; }
  bool HasLinkRow() const { return m_linkAvailable; }
  bool IsFollower() const { return m_follower; }
  CADStrip* GetPartner() const { return m_partner; }
  unsigned GetStepIndex() const { return m_stepIndex; }
  unsigned GetMarkCountdown() const { return m_markCountdown; }
  const CColor& GetGroupColour(unsigned i) const { return m_groupColours[i % 32]; }
  CButArr* GetSwitchGrid() const { return m_switches; }
  CButArr* GetInputGrid() const { return m_input; }
  CButArr* GetClipGrid() const { return m_clip; }
  CKvKnobView* GetDelayView() const { return m_delay; }
  CKvOptionMenu* GetGroupMenu() const { return m_groupMenu; }

 private:
  // The row of (id, channel), with the halved key when the unit keeps the row per channel pair.
  u32 FindRow(IKvParams* params, u32 id, bool halvable) const;
  // The mode row's value, rounded; 0 when unreadable.
  int CurrentMode() const;
  void BuildSwitches(IKvParams* params);
  void BuildInput(IKvParams* params);
  void BuildGroupMenu(IKvParams* params);
  void BuildClipGrid(IKvParams* params);
  void BuildDelay(IKvParams* params);
  // Shows a Line gain as step and fine part.
  void ShowLineGain(float value, bool redraw);
  void RefreshValueText();
  // The width the fader strip needs (meters, partner, switch grid).
  // The colour swatch of group menu entry `group` (0 = no group), with or without its mark.
  CBitmap* GroupSwatch(int group, bool marked);
  double StripWidth() const;
  void WriteClipButton(IKvParams* params, unsigned button);

  unsigned m_meterIndex = 0;
  bool m_hasMeter = false;

  CButArr* m_switches = nullptr;
  CButArr* m_input = nullptr;
  CButArr* m_clip = nullptr;
  CKvKnobView* m_delay = nullptr;
  CKvOptionMenu* m_groupMenu = nullptr;
  CADStrip* m_partner = nullptr;
  bool m_follower = false;

  u32 m_modeRow = 0, m_phantomRow = 0, m_lowCutRow = 0, m_phaseRow = 0, m_muteRow = 0;
  u32 m_linkRow = 0, m_delayRow = 0, m_overloadRow = 0, m_signalRow = 0, m_groupRow = 0;
  bool m_linkAvailable = false;
  bool m_linked = false;
  bool m_groupPresent = false;
  bool m_groupShown = false;
  int m_mode = 0;
  bool m_fineMode = false;
  CClipSteps m_steps;
  unsigned m_stepIndex = CClipSteps::kNoStep;
  float m_fineMin = -1.5f;
  float m_fineMax = 1.5f;
  std::array<CColor, 32> m_groupColours;
  unsigned m_markCountdown = 2;
};
