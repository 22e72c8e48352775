// The AD converter section.

#include "gui/editor/ADView.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {

constexpr double kPanelWidth = 42;
constexpr double kCollapsedHeight = 26;
constexpr unsigned kViewState = 0;  // the AD section's view state (id and key 0)

}  // namespace

CADView::CADView(CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor) {}

CADView::~CADView() {
  m_rebuild.Cancel();
  if (!m_released) Clear();
  ReleaseStrips(m_strips);
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
}

void CADView::ReleaseHeaders() {
  for (CHeader* h : m_headers) {
    h->RemoveAll();
    h->forget();
  }
  m_headers.clear();
}

void CADView::ReleaseStrips(std::vector<CADStrip*>& strips) {
  for (CADStrip*& s : strips) {
    if (!s) continue;
    s->ClearPartner();
    s->RemoveFromFrame(false, 0);
    s->forget();
    s = nullptr;
  }
  strips.clear();
}

void CADView::forget() {
  if (m_rebuild.IsPending() && !m_released && getNbReference() == 2) {
    m_rebuild.Cancel();
    Clear();
    m_released = true;
  }
  CEditorSection::forget();
}

void CADView::Build() {
  BuildSection();
}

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

  if (!m_panel) m_panel = MakeBackPanel(editor.ColBase, CRect(0, 0, kPanelWidth, 50));
  unsigned stateIndex = 0;
  if (editor.FindParam(kViewState, 0, &stateIndex) != KV_OK) stateIndex = 0;
  CBitmap* face = editor.BmpBtn36x20.get();
  if (!m_button) {
    const CRect r(0, 0, face ? face->getWidth() : 36, face ? face->getHeight() / 2 : 20);
    m_button = new CKvButton(r, this, static_cast<int32>(stateIndex), 1, face, 1);
    m_button->setTooltipTitle("Analog to Digital Converter Section");
    m_button->setTooltipText("Click to collapse/expand.");
  }
  float state = 1;
  std::wstring unused;
  if (editor.GetValue(stateIndex, &state, &unused) != KV_OK) state = 1;
  m_button->setValue(state);
  m_button->SetTextStyle(kNormalFontSmall, 0, 2, WithAlpha(SkinWhite, 220));
  m_button->SetTitles("AD", "AD");

  // Headers are made anew; strips stay at their global index with their controls.
  if (CView* focus = m_frame->getFocusView(); focus) m_frame->setFocusView(nullptr);
  ClearMembers();
  ReleaseHeaders();
  Append(SGroupMember{m_panel, nullptr, 0, 0, false, true});
  Append(SGroupMember{m_button, nullptr, 3, 3, true, true});
  m_contentStart = 2;

  std::vector<CADStrip*> old;
  old.swap(m_strips);
  m_strips.assign(m_stripCount, nullptr);
  unsigned tabIndex = 0;
  unsigned B = 0;
  for (unsigned i = 0; i < n && B < m_stripCount; ++i) {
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
        old[B] = nullptr;
        strip->ClearPartner();
      } else {
        strip = new CADStrip(m_frame, m_editor);
      }
      m_strips[B] = strip;
      strip->Build(unit, B, c);
      tabIndex = strip->SetTabPos(CADStrip::kTabGroup, tabIndex);
      strip->SetTabCallback(this);
      const unsigned k = strip->IsLinked() ? 2 : 1;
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
      B += k;
    }
  }
  // A linked strip covers two channels: the slot of its second channel stays empty.
  ReleaseStrips(old);

  SetVisible(true);
  AttachAll();
  float value = 1;
  if (editor.GetValue(stateIndex, &value, &unused) != KV_OK) value = 1;
  SetCollapsed(value < 0.5f, value >= 0.5f);
  if (!m_stateHandle) m_stateHandle = editor.RegisterParCallback(this);
  return true;
}

bool CADView::Clear() {
  if (m_frame && m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  if (m_stateHandle && m_editor) m_editor->UnregisterParCallback(m_stateHandle);
  m_stateHandle = 0;
  ClearMembers();
  ReleaseHeaders();
  ReleaseStrips(m_strips);
  m_unitCount = 0;
  m_stripCount = 0;
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
  m_panel = nullptr;
  m_button = nullptr;
  const bool changed = m_right != m_origin.x || m_bottom != m_origin.y;
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  if (changed && m_editor) m_editor->UpdateFrameSize(false);
  return true;
}

void CADView::SetCollapsed(bool collapse, bool flag) {
  if (m_memberCount == 0 || !m_frame || !m_panel) return;
  for (unsigned i = m_contentStart; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    m.shown = !collapse;
    if (m.group) {
      m.group->SetVisible(!collapse && m_visible);
      if (!collapse && m_visible) m.group->AttachAll();
    } else if (m.view) {
      if (!collapse && m_visible)
        AttachMember(i);
      else
        TakeOff(m.view);
    }
  }
  Arrange(flag);
  if (collapse) {
    const CRect panel = m_panel->getViewSize();
    m_right = panel.right;
    m_bottom = panel.top + kCollapsedHeight;
    m_panel->setViewSize(CRect(panel.left, panel.top, panel.right, m_bottom), true);
  }
  if (m_editor) m_editor->Relayout(CVstEditor::RL_AD);
}

void CADView::Arrange(bool flag) {
  if (m_memberCount == 0 || !m_panel) return;
  SetViewOffset(m_panel, CPoint(0, 0));
  if (m_button) SetViewOffset(m_button, CPoint(3, 3));
  const double oldWidth = m_right - m_origin.x;
  double x = kPanelWidth;
  double right = m_origin.x + kPanelWidth, bottom = m_origin.y + 50;
  for (unsigned i = m_contentStart; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (!m.group) continue;
    m.group->Arrange(flag);
    SetGroupOffset(m.group, CPoint(x, 0));
    if (!m.shown) continue;
    CRect r;
    m.group->GetSize(r);
    x += r.getWidth();
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  m_right = right;
  m_bottom = bottom;
  const CRect panel = m_panel->getViewSize();
  m_panel->setViewSize(CRect(panel.left, panel.top, panel.right, bottom), true);
  if (m_right - m_origin.x != oldWidth && m_editor) m_editor->UpdateFrameSize(true);
}

bool CADView::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

tKvResult CADView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                const std::wstring* text) {
  IKvParams* params = m_editor ? m_editor->FindUnitParams(unit) : nullptr;
  if (!params) return 11;
  SParamDesc desc;
  if (!stateChanged && params->GetParamDesc(row, &desc) == KV_OK &&
      (desc.paramId == kAdPresentId || desc.paramId == kLinkId)) {
    // The set of strips can change: rebuilt after the current event, never inside a control's
    // callback (the "L" button that caused it is still running).
    m_rebuild.Request(this, [this] { BuildSection(); });
  }
  for (CHeader* h : m_headers) h->OnParChanged(unit, stateChanged, event, row, value, text);
  for (CADStrip* s : m_strips)
    if (s) s->OnParChanged(unit, stateChanged, event, row, value, text);
  return 0;
}

void CADView::OnPpmData(CUnitMan* unit) {
  if (!unit || !m_editor || m_strips.empty()) return;
  for (CADStrip* s : m_strips) {
    if (!s || s->GetUnit() != unit || !s->HasMeter()) continue;
    const unsigned i = s->GetMeterIndex();
    if (i >= kMeterLimit) continue;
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

void CADView::OnTab(int group, unsigned index, bool backwards) {
  if (m_strips.empty()) return;
  IKvTab* next = FindNextTab(group, index, backwards);
  int g = 0;
  unsigned i = 0;
  if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
}

void CADView::valueChanged(CControl* control) {
  if (!control || !m_editor) return;
  m_editor->SetValue(static_cast<unsigned>(control->getTag()), control->getValue(), nullptr, 0);
}

tKvResult CADView::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_editor || !m_frame || !m_button || !m_panel || m_stripCount == 0) return 11;
  if (static_cast<int32>(index) != m_button->getTag()) return 0;
  float value = 0;
  std::wstring unused;
  if (m_editor->GetValue(index, &value, &unused) != KV_OK) return 0;
  SetCollapsed(value < 0.5f, false);
  return 0;
}
