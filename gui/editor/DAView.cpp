// The DA converter section.

#include "gui/editor/DAView.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace {

// Lays the DA entries of the units out as columns of strips and feeds them changes and meter
// levels. BuildSection works in two passes: it first collects the columns and finds out whether a
// unit wants groups, because one such unit switches the whole section, and only then creates
// headers and strips. Entries are addressed by one index running across the units, and m_strips
// uses the same index in both layouts. OnPpmData later picks the strips by unit and reads each
// one's levels from its meter base.
constexpr unsigned kViewState = 2;  // the DA section's view state (id 2, key 0)
constexpr int kNoType = -1;         // an entry without a DA-type row

// A null parameter set, a missing model row and a failed read all count as no; WantsGroups then
// goes by the DA types alone.
bool IsSelva(IKvParams* params) {
  u32 row = 0;
  if (!params || params->FindParam(CUnitMan::kModelId, 0, &row) != KV_OK) return false;
  float v = 0;
  std::wstring model;
  return params->GetValue(row, &v, &model) == KV_OK && UnitFamilyOf(model) == tUnitFamily::Desk;
}

// The DA type of entry j: kNoType without a type row, 3 when the row does not read.
int DaTypeOf(IKvParams* params, unsigned j, u32* row) {
  if (params->FindParam(CDAView::kDaTypeId, j, row) != KV_OK) return kNoType;
  float v = 0;
  // 3 is neither kNoType nor 0, so an entry whose type does not read still asks for the grouped
  // layout.
  if (params->GetValue(*row, &v, nullptr) != KV_OK || !std::isfinite(v)) return 3;
  return static_cast<int>(std::trunc(v));
}

// Gives GetSubHeaders something lasting to refer to when the column index is out of range.
const std::vector<CSimpleHeader*> kNoSubHeaders;

}  // namespace

CDAView::CDAView(CFrame* frame, CVstEditor* editor)
    : TConverterSection(frame, editor, kViewState, CVstEditor::RL_DA, "DA",
                        "Digital to Analog Converter Section", true) {}

const std::vector<CSimpleHeader*>& CDAView::GetSubHeaders(unsigned i) const {
  return i < m_subHeaders.size() ? m_subHeaders[i] : kNoSubHeaders;
}

bool CDAView::WantsGroups(CUnitMan* unit, unsigned entries) const {
  IKvParams* params = m_editor->FindUnitParams(unit);
  if (!params) return false;
  if (IsSelva(params)) return true;
  for (unsigned j = 0; j < entries; ++j) {
    u32 row = 0;
    const int type = DaTypeOf(params, j, &row);
    if (type != kNoType && type != 0) return true;
  }
  return false;
}

// Moves a strip out of old, if there is one at this index, and nulls its slot, so that the later
// ReleaseStrips(old) skips it. Otherwise a new strip is made.
CDAStrip* CDAView::TakeStrip(std::vector<CDAStrip*>& old, unsigned index) {
  CDAStrip* strip = index < old.size() ? old[index] : nullptr;
  if (strip)
    old[index] = nullptr;
  else
    strip = new CDAStrip(m_frame, m_editor);
  return strip;
}

bool CDAView::BuildSection() {
  if (!m_editor || !m_frame) return false;
  CVstEditor& editor = *m_editor;
  const unsigned n = editor.CountUnits(VK_DA);
  if (n == 0) return Clear();
  const int sum = editor.SumCounts(VK_DA);
  // A negative sum has to become 0 before the conversion to unsigned, where it would turn into a
  // huge strip count.
  m_stripCount = sum > 0 ? static_cast<unsigned>(sum) : 0;
  m_unitCount = 0;

  const unsigned stateIndex = BeginBuild();
  ReleaseHeaders();
  m_subHeaders.clear();

  // The columns: their units and entry counts, and whether the section is grouped.
  struct SColumn {
    CUnitMan* unit;
    unsigned first;
    unsigned entries;
  };
  std::vector<SColumn> columns;
  m_grouped = false;
  // B advances by each unit's entry count and so lands on the next unit's first entry: units with
  // 2 and 3 entries give columns starting at 0 and 2.
  for (unsigned i = 0, B = 0; i < n && B < m_stripCount; ++i) {
    CUnitMan* unit = editor.FindUnitByIndex(VK_DA, B);
    if (!unit) break;
    // Clipped to the entries still left, which keeps first + j inside m_strips when the strips are
    // built.
    const unsigned E = std::min(unit->GetCount(VK_DA), m_stripCount - B);
    columns.push_back({unit, B, E});
    m_grouped = m_grouped || WantsGroups(unit, E);
    B += E;
    // With no entries B would stand still and the same unit would be found again without end.
    if (E == 0) break;
  }

  std::vector<CDAStrip*> old;
  // The former strips are set aside so that the grouped layout can take them over by index. The
  // plain layout makes new ones; whatever was not taken is released after the last column.
  old.swap(m_strips);
  m_strips.assign(m_stripCount, nullptr);
  // One Tab order runs through all columns: each strip returns the index where the next one
  // starts.
  unsigned tabIndex = 0;
  for (const SColumn& col : columns) {
    ++m_unitCount;
    auto* header = new CHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor);
    m_headers.push_back(header);
    m_subHeaders.emplace_back();
    Append(SGroupMember{nullptr, header, 0, 0, true, true});
    header->Build(col.unit, CHeader::kStatusBox);
    if (m_grouped) {
      BuildGrouped(col.unit, header, col.first, col.entries, old, tabIndex, m_subHeaders.back());
      continue;
    }
    // Counts channels, not entries: after an entry with 2 channels, the next strip is built with
    // base 2.
    unsigned c = 0;
    for (unsigned j = 0; j < col.entries; ++j) {
      const unsigned B = col.first + j;
      auto* strip = new CDAStrip(m_frame, m_editor);
      m_strips[B] = strip;
      strip->Build(col.unit, B, c);
      tabIndex = strip->SetTabPos(kTabGroup, tabIndex);
      strip->SetTabCallback(this);
      header->AddGroup(strip);
      c += strip->GetChannelCount();
    }
  }
  ReleaseStrips(old);

  EndBuild(stateIndex);
  return true;
}

// Runs of consecutive entries of one DA type form a titled sub-group; a run of entries without a
// type row forms an untitled one. Each strip is built for its own entry (first + j), so a unit
// without type rows keeps one strip per entry beside a grouped unit.
void CDAView::BuildGrouped(CUnitMan* unit, CHeader* header, unsigned first, unsigned entries,
                           std::vector<CDAStrip*>& old, unsigned& tabIndex,
                           std::vector<CSimpleHeader*>& subs) {
  IKvParams* params = m_editor->FindUnitParams(unit);
  if (!params) return;
  const bool selva = IsSelva(params);
  unsigned c = 0;
  unsigned j = 0;
  while (j < entries) {
    u32 row = 0;
    const int type = DaTypeOf(params, j, &row);
    // The search for the end of the run overwrites row, so the first entry's type row is kept for
    // the title lookup.
    const u32 typeRow = row;
    // Only neighbours are joined: types 1, 1, 0, 1 give three sub-groups, not two.
    unsigned end = j + 1;
    while (end < entries && DaTypeOf(params, end, &row) == type) ++end;

    auto* sub = new CSimpleHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor);
    SParamDesc desc;
    // The type is used as an index into optionTexts, so both bounds are checked first; kNoType or
    // a type above the maximum leaves the sub-group untitled.
    if (type >= 0 && params->GetParamDesc(typeRow, &desc) == KV_OK && desc.optionTexts &&
        static_cast<float>(type) <= desc.max) {
      sub->SetTitle(CConversions::WideToUtf8Lenient(desc.optionTexts[type]).c_str());
    }
    sub->SetMargin(0);
    sub->Build(unit, selva && type == 0);
    for (; j < end; ++j) {
      const unsigned B = first + j;
      CDAStrip* strip = TakeStrip(old, B);
      m_strips[B] = strip;
      strip->Build(unit, B, c);
      tabIndex = strip->SetTabPos(kTabGroup, tabIndex);
      strip->SetTabCallback(this);
      sub->AddGroup(strip);
      c += strip->GetChannelCount();
    }
    header->AddGroup(sub);
    subs.push_back(sub);
    sub->forget();  // the header holds it
  }
}

// The lists hold plain pointers to sub-headers that the headers keep alive, so they are emptied
// before the base class releases the headers.
bool CDAView::Clear() {
  m_subHeaders.clear();
  m_grouped = false;
  return TConverterSection::Clear();
}

tKvResult CDAView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                const std::wstring* text) {
  // The unit's entries can change with its configuration.
  if (!RebuildOnRows(unit, stateChanged, row, {kConfigId})) return 11;
  PassParChanged(unit, stateChanged, event, row, value, text);
  return 0;
}

void CDAView::OnPpmData(CUnitMan* unit) {
  if (!unit || !m_editor || m_strips.empty()) return;
  for (CDAStrip* s : m_strips) {
    // A slot is null when the column scan ended before reaching its entry.
    if (!s || s->GetUnit() != unit || !s->HasMeters()) continue;
    const unsigned f = s->GetMeterBase();
    // The limit applies to the table index, not to the channel: a base of 2046 with 8 channels
    // delivers two meters and stops.
    for (unsigned k = 0; k < s->GetChannelCount() && f + k < kMeterLimit; ++k) {
      SMeterEntry& entry = unit->meterB[f + k];
      s->SetMeter(k, entry.level, entry.peak);
      entry.used = true;
    }
  }
}

void CDAView::Update() {
  for (CHeader* h : m_headers) h->ToggleBlink();
}
