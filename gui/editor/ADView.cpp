// The AD converter section.

#include "gui/editor/ADView.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"

namespace {

// Lays out one column per unit with AD channels: a header and under it a strip per channel or
// linked pair. BuildSection walks the global channel indices and reuses the strips of the previous
// build; OnParChanged has a new build posted when a link or presence row changes and still hands
// the change on; OnPpmData copies one unit's meter entries into its strips. The strips are indexed
// by global channel with null slots in between, so loops over them test each entry.
constexpr unsigned kViewState = 0;  // the AD section's view state (id and key 0)

}  // namespace

CADView::CADView(CFrame* frame, CVstEditor* editor)
    : TConverterSection(frame, editor, kViewState, CVstEditor::RL_AD, "AD",
                        "Analog to Digital Converter Section", false) {}

bool CADView::BuildSection() {
  if (!m_editor || !m_frame) return false;
  CVstEditor& editor = *m_editor;
  const unsigned n = editor.CountUnits(VK_AD);
  const int sum = editor.SumCounts(VK_AD);
  if (n == 0) {
    Clear();
    return true;
  }
  m_stripCount = sum > 0 ? static_cast<unsigned>(sum) : 0;
  m_unitCount = 0;

  const unsigned stateIndex = BeginBuild();
  ReleaseHeaders();

  std::vector<CADStrip*> old;
  old.swap(m_strips);
  m_strips.assign(m_stripCount, nullptr);
  unsigned tabIndex = 0;
  unsigned B = 0;
  for (unsigned i = 0; i < n && B < m_stripCount; ++i) {
    // B counts channels across the units, so each unit is found through its first channel and not
    // through i.
    CUnitMan* unit = editor.FindUnitByIndex(VK_AD, B);
    if (!unit) break;
    ++m_unitCount;
    auto* header = new CHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor);
    m_headers.push_back(header);
    Append(SGroupMember{nullptr, header, 0, 0, true, true});
    header->Build(unit, CHeader::kStatusBox | CHeader::kLineMenu);
    const unsigned E = unit->GetCount(VK_AD);
    unsigned e = 0, c = 0;
    while (e < E && B < m_stripCount) {
      CADStrip* strip = B < old.size() ? old[B] : nullptr;
      if (strip) {
        // Emptying the slot keeps ReleaseStrips(old) from releasing a strip that is in use again.
        old[B] = nullptr;
        strip->ClearPartner();
      } else {
        strip = new CADStrip(m_frame, m_editor);
      }
      m_strips[B] = strip;
      // Build has to precede IsLinked below, which decides how many channels the strip takes.
      strip->Build(unit, B, c);
      tabIndex = strip->SetTabPos(CADStrip::kTabGroup, tabIndex);
      strip->SetTabCallback(this);
      const unsigned k = strip->IsLinked() ? 2 : 1;
      // After a linked strip slot B - 1 is null and no pairing is tried. Two unlinked neighbours
      // of one unit become partners, and both are built again because the pairing came after their
      // first Build.
      CADStrip* first = e > 0 && B > 0 ? m_strips[B - 1] : nullptr;
      if (first && first->GetUnit() == unit && first->HasLinkRow() && !first->IsLinked() &&
          !first->GetPartner()) {
        first->SetPartner(strip);
        strip->Build(unit, B, c);
        first->Build(unit, B - 1, c - 1);
      } else {
        header->AddGroup(strip);
      }
      c += k;
      e += k;
      // With channels 0 and 1 linked and channel 2 single, the strips sit in slots 0 and 2 and
      // slot 1 stays null.
      B += k;
    }
  }
  // A linked strip covers two channels: the slot of its second channel stays empty.
  ReleaseStrips(old);

  EndBuild(stateIndex);
  return true;
}

tKvResult CADView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                const std::wstring* text) {
  // The set of strips can change with these (the "L" button that changed a link is still
  // running when its report arrives).
  if (!RebuildOnRows(unit, stateChanged, row, {kAdPresentId, kLinkId})) return 11;
  // The rebuild is only posted, so the present headers and strips still receive this change.
  PassParChanged(unit, stateChanged, event, row, value, text);
  return 0;
}

void CADView::OnPpmData(CUnitMan* unit) {
  if (!unit || !m_editor || m_strips.empty()) return;
  for (CADStrip* s : m_strips) {
    if (!s || s->GetUnit() != unit || !s->HasMeter()) continue;
    const unsigned i = s->GetMeterIndex();
    if (i >= kMeterLimit) continue;
    // A linked strip reads two neighbouring entries, unless the second would reach kMeterLimit.
    const unsigned channels = s->IsLinked() && i + 1 < kMeterLimit ? 2 : 1;
    for (unsigned c = 0; c < channels; ++c) {
      SMeterEntry& entry = unit->meterA[i + c];
      s->SetMeter(c, entry.level, entry.peak);
      entry.used = true;
    }
  }
}

void CADView::Update() {
  for (CHeader* h : m_headers) h->ToggleBlink();
  for (CADStrip* s : m_strips)
    if (s) s->TickFaderMark();
}
