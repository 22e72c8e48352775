#pragma once

// The editor's "Monitor Control Section": the current monitor profile as a row of strips, one per
// monitor, with the legend at their left and a header above them that carries the profile
// unit's status and the use of its summing and speaker-EQ resources. The section has content
// only while the monitor processing is on, the profile has a monitor or a talkback input, and the
// editor lists the profile unit; otherwise it is empty and takes no room. It can be collapsed to
// its "Mon" button; the state is the editor's view state 5.
//
// It listens to the monitor controls, the group model, the editor's view states and its collapse
// button. Rebuilds that a model event asks for run after the current event (posted), never
// inside it: the event may come from a control of the section itself.
//
// Members: 0 background (takes no mouse), 1 collapse button, 2 header (first collapsible),
// 3 legend, 4.. the strips. UI thread only.

#include <string>
#include <vector>

#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "ILOParams.h"
#include "KvTypes.h"
#include "gui/editor/EditorSection.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/PostedRebuild.h"
#include "platform/view/ControlListener.h"

class CMonLegend;
class CMonStrip;
class IKvGroups;
class IKvParams;
class IKvProfMan;

// The profile's resource use as the header shows it.
struct SMonResources {
  bool sumError = false;
  unsigned sumFxUsed = 0, sumFxCapacity = 0;
  unsigned sumInUsed = 0, sumInCapacity = 0;
  bool eqError = false;
  unsigned eqChUsed = 0, eqChCapacity = 0;
  unsigned eqBqUsed = 0, eqBqCapacity = 0;
};
// Reads the six resource rows (key 0) of the monitor controls; a missing row reads 0.
SMonResources ReadMonResources(IKvParams* params);
// Whether a change of a row with this id touches the resource summary.
bool IsResourceRow(u32 paramId);

class CMonView : public CEditorSection,
                 public IKvTabCallback,
                 public CControlListener,
                 public ILOParCallback,
                 public IKvParCallback,
                 public IKvGrpCallback {
 public:
  static constexpr unsigned kViewState = 5;
  static constexpr double kMinStripHeight = 328;
  static constexpr double kCollapsedHeight = 26;
  static constexpr double kLegendWidth = 46;

  CMonView(CFrame* frame, CVstEditor* editor);
  ~CMonView() override;

  // The editor letting go while a rebuild is pending: the section lets go of the editor, its
  // frame and the profile at once (they may be gone when the pending rebuild lets go of it).
  void forget() override;

  // CEditorSection
  void Build() override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  void Update() override;
  bool GetSize(CRect& rect) override;
  // Lays the members out from the section's origin (the flag is not used).
  void Arrange(bool flag) override;

  // Empties the section: no members, no size; the sections below move up.
  void RemoveAll();
  void SetCollapsed(bool collapse);
  // The section is rebuilt after the current event (requests while one is pending merge);
  // relayout: the editor re-stacks from the monitor section on afterwards.
  void RequestBuild(bool relayout);

  // IKvTabCallback
  void OnTab(int group, unsigned index, bool backwards) override;
  // CControlListener: the collapse button.
  void valueChanged(CControl* control) override;
  // ILOParCallback
  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override;
  // IKvParCallback: the monitor controls.
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  // IKvGrpCallback
  HRESULT OnGroupChanged(unsigned bits, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // For tests.
  CKvBack* GetBack() const { return m_back; }
  CKvButton* GetCollapseButton() const { return m_button; }
  CHeader* GetHeader() const { return m_header; }
  CMonLegend* GetLegend() const { return m_legend; }
  unsigned GetStripCount() const { return m_stripCount; }
  CMonStrip* GetStrip(unsigned i) const { return i < m_strips.size() ? m_strips[i] : nullptr; }
  unsigned GetFirstCollapsible() const { return m_firstCollapsible; }
  bool IsCollapsed() const { return m_collapsed; }
  unsigned GetBuildCount() const { return m_builds; }
  bool IsRebuildPending() const { return m_rebuild.IsPending(); }

 private:
  IKvProfMan* ProfMan() const;
  void Detach();
  void ShowResources();
  void ReleaseParts();

  CKvBack* m_back = nullptr;
  unsigned m_stripCount = 0;
  CMonLegend* m_legend = nullptr;
  std::vector<CMonStrip*> m_strips;
  CKvButton* m_button = nullptr;
  CHeader* m_header = nullptr;
  unsigned m_firstCollapsible = 1;
  unsigned m_viewHandle = 0;
  IKvParams* m_params = nullptr;
  unsigned m_paramHandle = 0;
  IKvGroups* m_groups = nullptr;
  unsigned m_groupHandle = 0;
  bool m_collapsed = false;
  bool m_building = false;
  bool m_relayoutAfterBuild = false;
  unsigned m_builds = 0;
  CPostedRebuild m_rebuild;
};
