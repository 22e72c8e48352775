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

#include "gui/editor/CollapsibleSection.h"
#include "gui/editor/ConfUnit.h"
#include "gui/toolkit/Header.h"

class CConfView : public CCollapsibleSection {
 public:
  static constexpr u32 kConfigId = 0x3000000;

  CConfView(CFrame* frame, CVstEditor* editor);
  ~CConfView() override;

  void Build() override;
  void Rebuild() override { BuildSection(); }
  bool BuildSection();
  bool Clear() override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan*) override {}
  void Update() override;

  void Arrange(bool flag) override;

  // For tests.
  unsigned GetUnitColumns() const { return m_unitCount; }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  CConfUnit* GetUnitPanel(unsigned i) const { return i < m_panels.size() ? m_panels[i] : nullptr; }

 private:
  unsigned m_unitCount = 0;
  std::vector<CHeader*> m_headers;
  std::vector<CConfUnit*> m_panels;
};
