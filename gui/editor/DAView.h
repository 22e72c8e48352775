#pragma once

// The editor's second section, the DA converter section: one column per unit with DA entries, a
// header (number, name, clock status) over one DA strip per entry. When any unit is a Selva or
// has entries of a DA type other than 0, every column gathers its strips into titled sub-groups
// by DA type (the grouped layout); otherwise the strips hang directly in their headers. A narrow
// panel at its left edge carries the "DA" button that collapses the section to its title height
// through view state 2. It hands the units' changes and output meters to its headers and strips,
// drives the headers' periodic update and moves the focus along the Tab order of the value
// edits. A change of the unit's configuration row rebuilds the section after the current event
// (never inside a control's callback). UI thread only.
//
// Members: the panel, the collapse button, then one header per unit column.

#include <string>
#include <vector>

#include "gui/editor/ConverterSection.h"
#include "gui/editor/DAStrip.h"

class CDAView : public TConverterSection<CDAStrip> {
 public:
  static constexpr u32 kConfigId = 0x3000000;
  static constexpr u32 kDaTypeId = 0x20013;
  static constexpr int32 kTabGroup = 0x2000;

  CDAView(CFrame* frame, CVstEditor* editor);

  bool BuildSection() override;
  bool Clear() override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  void Update() override;

  // For tests.
  bool IsGrouped() const { return m_grouped; }
  // The sub-headers of column i, in order (empty in the plain layout).
  const std::vector<CSimpleHeader*>& GetSubHeaders(unsigned i) const;

 private:
  // Whether the unit shows its DA entries in sub-groups by type.
  bool WantsGroups(CUnitMan* unit, unsigned entries) const;
  void BuildGrouped(CUnitMan* unit, CHeader* header, unsigned first, unsigned entries,
                    std::vector<CDAStrip*>& old, unsigned& tabIndex, std::vector<CSimpleHeader*>& subs);
  CDAStrip* TakeStrip(std::vector<CDAStrip*>& old, unsigned index);

  bool m_grouped = false;
  std::vector<std::vector<CSimpleHeader*>> m_subHeaders;
};
