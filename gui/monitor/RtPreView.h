#pragma once

// The editor's routing-preset section: one column per unit with at least one enabled routing
// preset, headed by the unit's column header, with one strip per enabled preset in the unit's
// preset order. The collapse button folds the section to a 26 px bar; its state is view-state
// row 6 of the editor. UI thread only.
//
// Members: 0 background, 1 collapse button, 2.. the unit columns' headers (collapsible from 2).

#include <vector>

#include "ILOParams.h"
#include "KvTypes.h"
#include "gui/editor/EditorSection.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/KvTab.h"

class CRtPreStrip;

class CRtPreView : public CEditorSection,
                   public IKvTabCallback,
                   public CControlListener,
                   public ILOParCallback {
 public:
  static constexpr unsigned kViewState = 6;
  static constexpr double kCollapsedHeight = 26;
  static constexpr unsigned kFirstCollapsible = 2;

  CRtPreView(CFrame* frame, CVstEditor* editor);
  ~CRtPreView() override;

  // Creates or re-creates the columns and strips; empties the section when no unit has an
  // enabled preset.
  void Build() override;
  // The same with its result: false without editor.
  bool BuildSection();
  // Lays the columns out in a row; asks the editor to move the sections below when the bottom
  // changed.
  void Arrange(bool flag) override;
  void SetCollapsed(bool collapse, bool flag);
  bool RemoveAll();

  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  // A strip's metered channels changed: the section gathers its units' channels anew.
  void MeteredChannelsChanged() { m_channelsPrepared = false; }
  void Update() override;
  bool GetSize(CRect& rect) override;

  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override;
  void valueChanged(CControl* control) override;
  void OnTab(int group, unsigned index, bool backwards) override;

  // For tests.
  unsigned GetHeaderCount() const { return static_cast<unsigned>(m_headers.size()); }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  unsigned GetStripCount() const { return static_cast<unsigned>(m_strips.size()); }
  CRtPreStrip* GetStrip(unsigned i) const { return i < m_strips.size() ? m_strips[i] : nullptr; }
  CKvButton* GetCollapseButton() const { return m_button; }
  CKvBack* GetBack() const { return m_back; }
  unsigned GetViewHandle() const { return m_viewHandle; }
  bool IsCollapsed() const { return m_collapsed; }

 private:
  void ReleaseParts();
  // The channels the strips of each unit meter, as runs, from the strips.
  void PrepareChannels();

  // Runs of consecutive channels (0-based places in a meter table) that a unit's strips meter.
  struct SChannelRun {
    u16 entry;
    u16 length;
  };
  struct SUnitChannels {
    CUnitMan* unit = nullptr;
    std::vector<SChannelRun> runsA;
    std::vector<SChannelRun> runsB;
  };
  std::vector<SUnitChannels> m_unitChannels;
  bool m_channelsPrepared = false;
  // The block being shown: its metered levels side by side, per meter table.
  std::vector<float> m_levelsA;
  std::vector<float> m_levelsB;

  std::vector<CHeader*> m_headers;
  std::vector<CRtPreStrip*> m_strips;
  CKvBack* m_back = nullptr;
  CKvButton* m_button = nullptr;
  unsigned m_viewHandle = 0;
  bool m_collapsed = false;
  bool m_building = false;
};
