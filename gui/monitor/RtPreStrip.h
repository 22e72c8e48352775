#pragma once

// One enabled routing preset of one unit in the routing-preset section: the preset's four source
// sets, each with a select button carrying the set's name, an indicator per assigned trigger and
// the meters of the set's source channels; below them the meters of the preset's output channels
// and the preset's name (read-only). The set buttons are the only controls that write: a click
// selects that source set on the unit, a click on the lit one returns the preset to automatic
// selection. UI thread only.
//
// Members: 0 background, 1 sources panel, 2 outputs panel, 3 + 3s source meters of set s,
// 4 + 3s set button of set s, 5 + 3s trigger indicators of set s, 15 output meters, 16 name edit.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvPpmMultiGrp.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/PostedRebuild.h"
#include "gui/toolkit/ViewGroup.h"
#include "shared/Conversions.h"

class CRtPreView;
class CUnitMan;
class CVstEditor;
class IKvParams;

// A strip's group panel with its label (Arial 11 bold, black) in a 22 px band at the top.
class CRtStrpGrBack : public CKvBack {
 public:
  explicit CRtStrpGrBack(const CRect& rect);

  // Replaces the label; marks the panel dirty only when the text changed.
  void SetLabel(const std::string& label);
  const std::string& GetLabel() const { return m_label; }
  void draw(CDrawContext* context) override;

 private:
  std::string m_label;
};

class CRtPreStrip : public CViewGroup, public CControlListener, public CConversions {
 public:
  static constexpr unsigned kSets = 4;
  static constexpr unsigned kTriggers = 4;
  static constexpr unsigned kRows = 256;
  static constexpr float kFloor = -127.5f;

  static constexpr u32 kNameId = 0x210008;
  static constexpr u32 kOutputId = 0x210010;
  static constexpr u32 kSetNameId = 0x210018;
  static constexpr u32 kSourceId = 0x210020;
  static constexpr u32 kSelectedId = 0x210028;
  static constexpr u32 kTriggerId = 0x210038;
  static constexpr u32 kTriggerStateId = 0x210050;
  static constexpr u32 kActiveId = 0x210058;

  static constexpr int32 kSetTag = 0x50000;
  static constexpr int32 kTriggerTag = 0x50004;
  static constexpr int32 kNameTag = 0x50014;

  CRtPreStrip(const CRect& rect, CFrame* frame, CVstEditor* editor, CRtPreView* owner);
  ~CRtPreStrip() override;

  // Builds the strip for the preset the unit shows at globalIndex. False without unit, editor or
  // parameter set, or when the unit has no preset at that index.
  bool Build(CUnitMan* unit, unsigned globalIndex);
  // Lays the sets, meters, panels and name out anew from the unit's rows.
  void UpdateLists();
  // Shows the selection (0 automatic, 1..4 set 0..3) with the active set and trigger states.
  void UpdateSelection(float selected);
  // Subscribes the meters of every output and source channel (never withdrawn).
  void SubscribeMeters();
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text);
  // E_ACCESSDENIED without editor or for another unit.
  HRESULT OnPpmData(CUnitMan* unit);
  // Shows the unit's block from its levels side by side (levelsA[c - 1] of first-bank channel c,
  // levelsB of the second bank; only the strip's metered channels are read); the caller marks the
  // channels shown. Nothing without members.
  void ShowLevels(const float* levelsA, const float* levelsB);
  // Copies the levels of the channels in `runs` (each run an entry and a length) from a unit's
  // meter table into `levels` at the same places, and marks each channel shown.
  template <class Run, class Entry>
  static void TakeLevels(const std::vector<Run>& runs, Entry* table, float* levels) {
    for (const Run& run : runs)
      for (unsigned c = run.entry; c < run.entry + run.length; ++c) {
        table[c].used = true;
        levels[c] = table[c].level;
      }
  }
  // Marks the channels the strip meters (markA[c - 1] for first-bank channel c, markB for the
  // second bank; each kMeterChannels long). Nothing without members.
  void MarkMetered(u8* markA, u8* markB) const;
  void RemoveAll();

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  void valueChanged(CControl* control) override;

  // For the section and tests.
  CUnitMan* GetUnit() const { return m_unit; }
  unsigned GetGlobalIndex() const { return m_globalIndex; }
  unsigned GetPreset() const { return m_preset; }
  CKvBack* GetBack() const { return m_back; }
  CRtStrpGrBack* GetSourcesPanel() const { return m_sourcesPanel; }
  CRtStrpGrBack* GetOutputsPanel() const { return m_outputsPanel; }
  CButArr* GetSetButtons(unsigned s) const { return s < kSets ? m_setButtons[s] : nullptr; }
  CButArr* GetTriggerButtons(unsigned s) const { return s < kSets ? m_triggerButtons[s] : nullptr; }
  CKvPpmMultiGrp* GetSourceMeters(unsigned s) const { return s < kSets ? m_sourceMeters[s] : nullptr; }
  CKvPpmMultiGrp* GetOutputMeters() const { return m_outputMeters; }
  CKvTextEdit* GetNameEdit() const { return m_nameEdit; }
  const std::map<u32, int>& GetOutputs() const { return m_outputs; }
  const std::map<u32, int>& GetSources(unsigned s) const { return m_sources[s < kSets ? s : 0]; }
  float GetOutputLevel(unsigned r) const { return r < kRows ? m_outputLevels[r] : kFloor; }
  float GetSourceLevel(unsigned s, unsigned r) const {
    return s < kSets && r < kRows ? m_sourceLevels[s][r] : kFloor;
  }
  // How often the strip was laid out anew.
  unsigned GetLayoutCount() const { return m_layouts; }

 private:
  IKvParams* Params() const;
  // The row of (id, key), or the parameter count when the unit lacks it.
  u32 RowOf(IKvParams* params, u32 id, u32 key) const;
  bool Read(IKvParams* params, u32 row, float* value) const;
  std::wstring ReadText(IKvParams* params, u32 row) const;
  // The trigger slots assigned in set s, in slot order.
  std::vector<unsigned> AssignedTriggers(IKvParams* params, unsigned s) const;
  // UpdateLists, or (inside a set button's callback) the same after the callback.
  void RequestLists();
  // Prepares the meter look-ups from the output and source rows (after they changed).
  void PrepareMeterRows();
  void ReleaseParts();

  CVstEditor* m_editor;
  CRtPreView* m_owner;
  CUnitMan* m_unit = nullptr;
  unsigned m_globalIndex = 0;
  unsigned m_preset = 0;
  u32 m_selectedRow = 0;
  u32 m_activeRow = 0;
  u32 m_nameRow = 0;
  std::array<u32, kSets * kTriggers> m_triggerRows{};
  std::array<u32, kSets * kTriggers> m_triggerStateRows{};
  std::array<u32, kSets> m_setNameRows{};
  std::map<u32, int> m_outputs;
  std::array<std::map<u32, int>, kSets> m_sources;

  CKvBack* m_back = nullptr;
  CRtStrpGrBack* m_sourcesPanel = nullptr;
  CRtStrpGrBack* m_outputsPanel = nullptr;
  std::array<CButArr*, kSets> m_setButtons{};
  std::array<CButArr*, kSets> m_triggerButtons{};
  std::array<CKvPpmMultiGrp*, kSets> m_sourceMeters{};
  CKvPpmMultiGrp* m_outputMeters = nullptr;
  CKvTextEdit* m_nameEdit = nullptr;

  float m_sourceLevels[kSets][kRows];
  float m_outputLevels[kRows];

  // The metered rows of one meter array (source sets 0..3, then the outputs), prepared from the
  // rows: runs of consecutive rows on consecutive meter channels, each with its first row, the
  // first channel's place in the unit's meter table and its length, in row order; the array's
  // meter count (the highest metered row + 1); the rows whose level changed in the block being
  // shown (room for every metered row, the first changedCount in use).
  struct SMeterRun {
    u16 row;
    u16 entry;
    u16 length;
  };
  struct SMeterRows {
    std::vector<SMeterRun> runs;
    unsigned count = 0;
    std::vector<u16> changed;
    unsigned changedCount = 0;
  };
  std::array<SMeterRows, kSets + 1> m_meterRows;
  // The next block draws every bar (the rows changed, or the last block was not drawn).
  bool m_drawAllMeters = true;

  CPostedRebuild m_posted;
  bool m_inClick = false;
  unsigned m_layouts = 0;
};
