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
#include <vector>

#include "gui/editor/ADStrip.h"
#include "gui/editor/CollapsibleSection.h"
#include "gui/toolkit/Header.h"

class CADView : public CCollapsibleSection, public IKvTabCallback {
 public:
  static constexpr u32 kAdPresentId = 0x3000000;
  static constexpr u32 kLinkId = 0x10009;
  static constexpr unsigned kMeterLimit = 2048;

  CADView(CFrame* frame, CVstEditor* editor);
  ~CADView() override;

  void Build() override;
  void Rebuild() override { BuildSection(); }
  // As Build, with its result: false without an editor.
  bool BuildSection();
  bool Clear() override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  void Update() override;

  void Arrange(bool flag) override;

  void OnTab(int group, unsigned index, bool backwards) override;

  // For tests.
  unsigned GetUnitColumns() const { return m_unitCount; }
  unsigned GetStripCount() const { return m_stripCount; }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  // The strip at a global channel index (null for the second channel of a linked strip).
  CADStrip* GetStrip(unsigned i) const { return i < m_strips.size() ? m_strips[i] : nullptr; }

 protected:
  bool HasContent() const override { return m_stripCount > 0; }

 private:
  void ReleaseHeaders();
  void ReleaseStrips(std::vector<CADStrip*>& strips);

  unsigned m_unitCount = 0;
  unsigned m_stripCount = 0;
  std::vector<CHeader*> m_headers;
  std::vector<CADStrip*> m_strips;
};
