#pragma once

// The editor's first section, the AD converter section: one column per unit with AD channels, a
// header (number, name, clock status, line menu) over one AD strip per channel or linked pair.
// A narrow panel at its left edge carries the "AD" button that collapses the section to its
// title height through view state 0. It hands the units' changes and meters to its headers and
// strips, drives their periodic update and moves the focus along the Tab order of the value
// edits. A change of a channel's link or of the AD presence rebuilds the section after the
// current event (never inside a control's callback). UI thread only.
//
// Members: the panel, the collapse button, then one header per unit column.

#include <string>

#include "gui/editor/ADStrip.h"
#include "gui/editor/ConverterSection.h"

class CADView : public TConverterSection<CADStrip> {
 public:
  static constexpr u32 kAdPresentId = 0x3000000;
  static constexpr u32 kLinkId = 0x10009;

  CADView(CFrame* frame, CVstEditor* editor);

  bool BuildSection() override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  void Update() override;
  // The strips are kept by global channel index: GetStrip is null for the second channel of a
  // linked strip.
};
