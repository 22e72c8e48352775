#pragma once

// The narrow column left of the monitor strips: the controls of the whole profile rather than of
// one monitor. The "Talk" knob sets the talkback level, the "Dim" knob the dim level, the "Talk"
// button switches talkback. All three edit the profile's monitor controls (key 0); the section
// view forwards their changes here, also while it has no strips, and keeps the legend across its
// rebuilds, after each of which the legend reads the values again.
//
// Members: 0 the panel (takes no mouse), 1 the talk button grid, 2 the talk knob, 3 the dim knob,
// all at offset (0, 0): the groups carry their own inner offsets. UI thread only.

#include <string>

#include "KvTypes.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvKnobView.h"
#include "gui/toolkit/ViewGroup.h"
#include "platform/view/ControlListener.h"
#include "shared/Conversions.h"

class CMonView;
class CUnitMan;
class CVstEditor;

class CMonLegend : public CViewGroup, public CControlListener, public CConversions {
 public:
  static constexpr u32 kDimLevel = 0x3020028;
  static constexpr u32 kTalkLevel = 0x3020050;
  static constexpr u32 kTalkActive = 0x3020058;
  enum : int32 {
    kTalkKnobTag = 0x7000,
    kTalkEditTag = 0x7001,
    kDimKnobTag = 0x7002,
    kDimEditTag = 0x7003,
    kTalkButtonTag = 0x6004
  };

  CMonLegend(CFrame* frame, CVstEditor* editor, CMonView* section);
  ~CMonLegend() override;

  // Builds the legend in rect (frame coordinates of its panel); false without editor, profile
  // unit, profile manager or monitor controls.
  bool Build(const CRect& rect);
  // Reads the three rows again and shows what the monitor controls hold now: after a rebuild of
  // the section, whose changes (a profile opened meanwhile) may not have reached the legend.
  void ShowValues();
  // A change of the monitor controls: 11 without manager or controls, else 0.
  tKvResult OnParChanged(int event, unsigned row, float value);
  // A unit's change or state change (the editor's fan-out through the section).
  int OnUnitParChanged(CUnitMan* unit, bool stateChange, int event, unsigned index, float value,
                       const std::wstring* text);
  // The profile unit changed: store it and follow its online state (a missing unit is offline).
  void SetUnit(CUnitMan* unit);
  void RemoveAll();

  bool GetSize(CRect& rect) override;
  // Moves every member group to the legend's origin.
  void Arrange(bool flag) override;
  void valueChanged(CControl* control) override;

  CUnitMan* GetUnit() const { return m_unit; }
  CButArr* GetTalkButton() const { return m_talkButton; }
  CKvKnobView* GetTalkKnob() const { return m_talkKnob; }
  CKvKnobView* GetDimKnob() const { return m_dimKnob; }
  CKvBack* GetBack() const { return m_back; }

 private:
  void SetupKnob(CKvKnobView* knob, const CPoint& offset, int32 tagBase, u32 row, const char* title);
  void ShowKnob(CKvKnobView* knob, u32 row, float value);

  CUnitMan* m_unit = nullptr;
  CVstEditor* m_editor;
  [[maybe_unused]] CMonView* m_section;
  CKvBack* m_back = nullptr;
  CButArr* m_talkButton = nullptr;
  CKvKnobView* m_talkKnob = nullptr;
  CKvKnobView* m_dimKnob = nullptr;
  u32 m_dimRow = ~0u;
  u32 m_talkLevelRow = ~0u;
  u32 m_talkRow = ~0u;
};
