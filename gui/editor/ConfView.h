#pragma once

// The editor's lowest section, the configuration section: one column per unit whose parameter
// set is attached, a header (number, name, clock status) above the unit's configuration panel.
// A narrow panel at its left edge carries the "Conf" button that collapses the section to its
// title height through view state 4. It hands the units' changes to its headers and panels and
// drives the headers' periodic update; it has no meters and no Tab order. A change of the unit's
// configuration row rebuilds the section after the current event. UI thread only.
//
// Members: the panel, the collapse button, the n headers, then the n unit panels.

#include <string>
#include <vector>

#include "ILOParams.h"
#include "gui/editor/ConfUnit.h"
#include "gui/editor/EditorSection.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/PostedRebuild.h"

class CConfView : public CEditorSection, public CControlListener, public ILOParCallback {
 public:
  static constexpr u32 kConfigId = 0x3000000;

  CConfView(CFrame* frame, CVstEditor* editor);
  ~CConfView() override;

  // The editor's release while a rebuild is still posted: see CDAView::forget.
  void forget() override;

  void Build() override;
  bool BuildSection();
  bool Clear();
  void SetCollapsed(bool collapse, bool flag);
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan*) override {}
  void Update() override;

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;

  void valueChanged(CControl* control) override;
  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override;

  // For tests.
  unsigned GetUnitColumns() const { return m_unitCount; }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  CConfUnit* GetUnitPanel(unsigned i) const { return i < m_panels.size() ? m_panels[i] : nullptr; }
  CKvButton* GetCollapseButton() const { return m_button; }
  CKvBack* GetPanel() const { return m_panel; }
  bool IsRebuildPending() const { return m_rebuild.IsPending(); }

 private:
  unsigned m_unitCount = 0;
  std::vector<CHeader*> m_headers;
  std::vector<CConfUnit*> m_panels;
  CKvBack* m_panel = nullptr;
  CKvButton* m_button = nullptr;
  unsigned m_stateHandle = 0;
  unsigned m_contentStart = 0;
  CPostedRebuild m_rebuild;
  bool m_released = false;
};
