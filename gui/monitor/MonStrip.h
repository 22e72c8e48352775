#pragma once

// The panel of one monitor in the monitor section: its sources (switched or summed, with their
// mixer strips on request), its speaker sets and fold-downs, the single speakers of the active
// set, the monitor level fader with dim, cut and reference lock, and the monitor delay. Every
// control writes the profile's monitor controls or its group model; the strip never writes to a
// unit. The section view owns the strip and forwards every model event to it.
//
// Members in order: fader strip, header, source strips, sources grid, mode grid, outputs grid,
// fold-down grid, speaker grid, level grid, delay knob; all attached and shown. UI thread only.

#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/monitor/SpkEq.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvKnobView.h"
#include "gui/toolkit/KvStrip.h"
#include "gui/toolkit/KvStripArr.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/PostedRebuild.h"
#include "gui/toolkit/ViewGroup.h"
#include "platform/view/ControlListener.h"
#include "shared/Conversions.h"

class CMonView;
class CUnitMan;
class CVstEditor;
class IKvGroups;
class IKvParams;
struct SGroup;

// How the outputs and fold-down grids share the strip's middle column.
struct SMonGridLayout {
  unsigned outputsPerColumn = 0;
  unsigned foldPerColumn = 0;
  bool sideBySide = false;  // both grids at the top, next to each other
};
// o speaker sets and f fold-downs: the column height is 10 buttons, 9 with more than one set.
SMonGridLayout MonGridLayout(unsigned o, unsigned f);

class CMonStrip : public CViewGroup, public IKvTab, public CControlListener, public CConversions {
 public:
  static constexpr double kBodyHeight = 328;
  static constexpr float kFaderLength = 248;
  static constexpr int kTabGroup = 0x3000;

  // Monitor-level rows (key: the monitor number).
  enum : u32 {
    kSpeakerLevel = 0x3020010,
    kDimSpeakers = 0x3020018,
    kMuteSpeakers = 0x3020020,
    kReferenceLock = 0x3020029,
    kShowSourceMix = 0x3020068,
    kDelayTime = 0x302002b,
    kDelayEnable = 0x302002c,
    kSourcesSummed = 0x302002a,
  };
  // Element rows of the monitor controls.
  enum : u32 { kElementActive = 0x3021000, kElementLevel = 0x3021010 };

  // Control tags.
  enum : int32 {
    kFaderTag = 0x1000,
    kFaderEditTag = 0x1100,
    kSetNameTag = 0x1200,
    kSourceNameTag = 0x1201,
    kMonitorNameTag = 0x1500,
    kDelayKnobTag = 0x1A00,
    kDelayEditTag = 0x1A01,
    kDelayEnableTag = 0x1A02,
    kSumTag = 0x2800,
    kAllTag = 0x2801,
    kShowMixTag = 0x2802,
    kDimTag = 0x6000,
    kCutTag = 0x6001,
    kRefTag = 0x6002,
    kEqTag = 0x6003,
    kRowTag = 0x20000000,
    kConvertedRowTag = 0x21000000,
  };

  CMonStrip(CFrame* frame, CVstEditor* editor, CMonView* section);
  ~CMonStrip() override;

  // The section letting go while a rebuild is pending: the strip lets go of the frame and the
  // editor at once.
  void forget() override;

  // Binds the strip to the monitor (its Outputs group) and builds it; false without profile
  // unit or models, or when the group is no monitor.
  bool Initialize(int outputsGroupId);
  // Builds the strip with meterCount meters on its fader strip (the active set's channels).
  void Build(unsigned meterCount);
  // The strip is rebuilt after the current event for the active speaker set.
  void RequestRebuild();

  // A monitor-control row changed (also by the strip's own controls, reported back by the
  // profile): the controls that show it follow, a change of the shown sets rebuilds the strip
  // after the current event, anything else goes to the pane. 11 without the models.
  tKvResult OnParChanged(int event, unsigned row, float value, const std::wstring* text);
  // A group changed that did not rebuild the whole section: titles, the sources' mode, or a
  // rebuild (after the current event) or new meters for the groups the strip shows.
  HRESULT OnGroupChanged(unsigned bits, int groupId, int element);
  // Renews the meter map and subscribes its channels at the profile unit; -1 keeps the meter
  // set. The number of map entries (the map stays empty without meter control at the unit).
  unsigned SetupMeters(int speakerSetId);
  // Shows the unit's stored meter readings through the map and marks every reading it read.
  int OnPpmData(CUnitMan* unit);
  int OnUnitParChanged(CUnitMan* unit, bool stateChange, int event, unsigned index, float value,
                       const std::wstring* text);
  // The profile unit changed: store it and follow its online state (a missing unit is offline).
  void SetUnit(CUnitMan* unit);
  void RemoveAll();

  // The speaker set in use: the set referenced by the Outputs group's last selected element;
  // -1 when none is selected.
  int ActiveSpeakerSet() const;

  // CViewGroup
  // Shown, the level and speaker grids' panels lie behind the fader strip's controls that they
  // frame.
  void CollectViews(std::vector<CView*>& views) const override;
  void SetMouseEnabled(bool enabled) override;
  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  // IKvTab: the strip's stops are its fader strip's.
  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;
  // CControlListener
  void valueChanged(CControl* control) override;

  // For the section and tests.
  int GetOutputsGroup() const { return m_outputsGroup; }
  int GetSourcesGroup() const { return m_sourcesGroup; }
  int GetFoldDownGroup() const { return m_foldGroup; }
  int GetMeterSet() const { return m_meterSet; }
  unsigned GetMonitorNumber() const { return m_number; }
  bool IsPaneShown() const { return m_paneShown; }
  CUnitMan* GetUnit() const { return m_unit; }
  CKvStrip* GetFaderStrip() const { return m_faderStrip; }
  CSimpleHeader* GetHeader() const { return m_header; }
  CKvStripArr* GetSourceStrips() const { return m_sourceStrips; }
  CButArr* GetSourcesGrid() const { return m_sourcesGrid; }
  CButArr* GetModeGrid() const { return m_modeGrid; }
  CButArr* GetOutputsGrid() const { return m_outputsGrid; }
  CButArr* GetFoldGrid() const { return m_foldGrid; }
  CButArr* GetSpeakerGrid() const { return m_speakerGrid; }
  CButArr* GetLevelGrid() const { return m_levelGrid; }
  CKvKnobView* GetDelayKnob() const { return m_delayKnob; }
  CSpkEq* GetPane() const { return m_pane; }
  unsigned GetBuildCount() const { return m_builds; }
  // The meter map: per meter its unit channel (0 none) and whether it is on the second bank.
  const std::vector<std::pair<unsigned, bool>>& GetMeterMap() const { return m_meterMap; }

 private:
  IKvParams* Params() const;
  IKvGroups* Groups() const;
  // The channel count a source's strip meters: an input set's elements, another monitor's
  // active speaker set's elements, else 0.
  unsigned SourceChannels(IKvGroups* groups, const SGroup& source) const;
  // The group's name in UTF-8 (empty for a missing group).
  std::string GroupName(int groupId) const;
  // Fills a selector grid from a group's elements (tags, values, titles of referenced groups).
  void FillSelectors(CButArr* grid, int groupId);
  void FillSources();
  void FillMode();
  void FillDelay();
  void FillSpeakers(int setId);
  void FillLevel();
  void SetupFader(int setId, unsigned meterCount, double width);
  void SetupSourceStrips(unsigned strips);
  // Writes v to row with the monitor controls' rule; with readBack the control shows what was stored.
  void WriteRow(CControl* control, u32 row, float v, bool readBack);
  void RenameGroup(int groupId, CControl* control);
  CBitmap* SelectorBitmap();
  // The change of a row that no monitor-level control shows; true when it asks for a rebuild.
  bool FollowElementRow(int event, unsigned row, float value);
  // Whether the group is the selected speaker set of a monitor that is one of the sources.
  bool IsSourceMonitorSet(IKvGroups* groups, int groupId) const;
  // The speaker set a monitor group selects last; -1 none.
  int SelectedSet(const SGroup& monitor) const;

  CVstEditor* m_editor;
  CUnitMan* m_unit = nullptr;
  CMonView* m_section;
  unsigned m_meterCount = 0;
  std::vector<std::pair<unsigned, bool>> m_meterMap;
  unsigned m_number = 0;
  CKvStrip* m_faderStrip = nullptr;
  CSimpleHeader* m_header = nullptr;
  CKvStripArr* m_sourceStrips = nullptr;
  CButArr* m_sourcesGrid = nullptr;
  CButArr* m_modeGrid = nullptr;
  CButArr* m_outputsGrid = nullptr;
  CButArr* m_foldGrid = nullptr;
  CButArr* m_speakerGrid = nullptr;
  CButArr* m_levelGrid = nullptr;
  CKvKnobView* m_delayKnob = nullptr;
  CSpkEq* m_pane = nullptr;
  int m_outputsGroup = -1;
  int m_sourcesGroup = -1;
  int m_foldGroup = -1;
  int m_meterSet = -1;
  // Rows of Speaker Level, Dim Speakers, Mute Speakers, Reference Lock, Show src mix, Delay Time,
  // Mon. Delay Enable.
  u32 m_rows[7] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  // The references the sources, outputs, fold-down and speaker grids show, as last built.
  std::vector<u32> m_shownRefs[4];
  bool m_paneShown = false;
  IKvTabCallback* m_tabCallback = nullptr;
  int m_tabIndex = 0;
  unsigned m_builds = 0;
  CPostedRebuild m_rebuild;
};
