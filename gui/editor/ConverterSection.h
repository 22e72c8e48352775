#pragma once

// What the AD and DA converter sections share: one header per unit column over the strips of its
// channels, the strips kept by their global index, the empty and released states, the columns
// laid out side by side, the changes passed on to headers and strips, and the Tab order of the
// value edits. TStrip is the section's strip class; a strip with a partner (ClearPartner) lets go
// of it before it is released. UI thread only.

#include <string>
#include <vector>

#include "gui/editor/CollapsibleSection.h"
#include "gui/toolkit/Header.h"

template <class TStrip>
class TConverterSection : public CCollapsibleSection, public IKvTabCallback {
 public:
  static constexpr unsigned kMeterLimit = 2048;

  using CCollapsibleSection::CCollapsibleSection;
  ~TConverterSection() override {
    m_rebuild.Cancel();
    if (!m_released) TConverterSection::Clear();
    ReleaseStrips(m_strips);
  }

  void Build() override { BuildSection(); }
  void Rebuild() override { BuildSection(); }
  // As Build, with its result: false without an editor.
  virtual bool BuildSection() = 0;
  bool Clear() override {
    BeginClear();
    ReleaseHeaders();
    ReleaseStrips(m_strips);
    m_unitCount = 0;
    m_stripCount = 0;
    EndClear();
    return true;
  }

  void Arrange(bool flag) override { ArrangeColumns(flag); }

  void OnTab(int group, unsigned index, bool backwards) override {
    if (m_strips.empty()) return;
    IKvTab* next = FindNextTab(group, index, backwards);
    int g = 0;
    unsigned i = 0;
    if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
  }

  // For tests.
  unsigned GetUnitColumns() const { return m_unitCount; }
  unsigned GetStripCount() const { return m_stripCount; }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  TStrip* GetStrip(unsigned i) const { return i < m_strips.size() ? m_strips[i] : nullptr; }

 protected:
  bool HasContent() const override { return m_stripCount > 0; }

  void ReleaseHeaders() {
    for (CHeader* h : m_headers) {
      h->RemoveAll();
      h->forget();
    }
    m_headers.clear();
  }

  static void ReleaseStrips(std::vector<TStrip*>& strips) {
    for (TStrip*& s : strips) {
      if (!s) continue;
      if constexpr (requires { s->ClearPartner(); }) s->ClearPartner();
      s->RemoveFromFrame(false, 0);
      s->forget();
      s = nullptr;
    }
    strips.clear();
  }

  // Hands a unit's change to every header and strip.
  void PassParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                      const std::wstring* text) {
    for (CHeader* h : m_headers) h->OnParChanged(unit, stateChanged, event, row, value, text);
    for (TStrip* s : m_strips)
      if (s) s->OnParChanged(unit, stateChanged, event, row, value, text);
  }

  unsigned m_unitCount = 0;
  unsigned m_stripCount = 0;
  std::vector<CHeader*> m_headers;
  std::vector<TStrip*> m_strips;
};
