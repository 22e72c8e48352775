// The configuration section.

#include "gui/editor/ConfView.h"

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
constexpr unsigned kViewState = 4;  // the configuration section's view state (id 4, key 0)

}  // namespace

CConfView::CConfView(CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor) {}

CConfView::~CConfView() {
  m_rebuild.Cancel();
  if (!m_released) Clear();
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
}

void CConfView::forget() {
  if (m_rebuild.IsPending() && !m_released && getNbReference() == 2) {
    m_rebuild.Cancel();
    Clear();
    m_released = true;
  }
  CEditorSection::forget();
}

void CConfView::Build() {
  BuildSection();
}

bool CConfView::BuildSection() {
  if (!m_editor || !m_frame) return false;
  CVstEditor& editor = *m_editor;
  const unsigned n = editor.CountUnits(VK_CONFIG);
  if (n == 0) return Clear();

  if (!m_panel) m_panel = MakeBackPanel(editor.ColBase, CRect(0, 0, kPanelWidth, 50));
  unsigned stateIndex = 0;
  if (editor.FindParam(kViewState, 0, &stateIndex) != KV_OK) stateIndex = 0;
  CBitmap* face = editor.BmpBtn36x20.get();
  if (!m_button) {
    const CRect r(0, 0, face ? face->getWidth() : 36, face ? face->getHeight() / 2 : 20);
    m_button = new CKvButton(r, this, static_cast<int32>(stateIndex), 1, face, 1);
    m_button->setTooltipTitle("Configuration Section");
    m_button->setTooltipText("Click to collapse/expand.");
    m_button->setWantsFocus(true);
  }
  float state = 1;
  std::wstring unused;
  if (editor.GetValue(stateIndex, &state, &unused) != KV_OK) state = 1;
  m_button->setValue(state);
  m_button->SetTextStyle(kNormalFontSmall, 0, 2, WithAlpha(SkinWhite, 220));
  m_button->SetTitles("Conf", "Conf");
  m_contentStart = 2;

  // Headers and unit panels of surviving positions are reused; surplus ones go.
  const bool fewer = m_headers.size() > n || m_panels.size() > n;
  if (fewer && m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  // The member table holds references too: emptied first, so surplus objects really go.
  ClearMembers();
  while (m_headers.size() > n) {
    m_headers.back()->RemoveAll();
    m_headers.back()->forget();
    m_headers.pop_back();
  }
  while (m_panels.size() > n) {
    m_panels.back()->Clear();
    m_panels.back()->forget();
    m_panels.pop_back();
  }
  while (m_headers.size() < n)
    m_headers.push_back(new CHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor));
  while (m_panels.size() < n) m_panels.push_back(new CConfUnit(m_frame, m_editor));
  m_unitCount = n;

  for (unsigned j = 0; j < n; ++j) {
    CUnitMan* unit = editor.FindUnitByIndex(VK_CONFIG, j);
    m_panels[j]->Create(unit);
    CRect panel, head;
    m_panels[j]->GetSize(panel);
    m_headers[j]->GetSize(head);
    head.right = head.left + panel.getWidth() + 6;
    m_headers[j]->SetBackRect(head);
    m_headers[j]->Build(unit, CHeader::kStatusBox);
  }

  if (m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  Append(SGroupMember{m_panel, nullptr, 0, 0, false, true});
  Append(SGroupMember{m_button, nullptr, 3, 3, true, true});
  for (CHeader* h : m_headers) Append(SGroupMember{nullptr, h, 0, 0, true, true});
  for (CConfUnit* p : m_panels) Append(SGroupMember{nullptr, p, 0, 0, true, true});

  SetVisible(true);
  AttachAll();
  float value = 1;
  if (editor.GetValue(stateIndex, &value, &unused) != KV_OK) value = 1;
  SetCollapsed(value < 0.5f, value >= 0.5f);
  if (!m_stateHandle) m_stateHandle = editor.RegisterParCallback(this);
  return true;
}

bool CConfView::Clear() {
  if (m_frame && m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  if (m_stateHandle && m_editor) m_editor->UnregisterParCallback(m_stateHandle);
  m_stateHandle = 0;
  ClearMembers();
  const bool changed = m_right != m_origin.x || m_bottom != m_origin.y;
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  for (CHeader* h : m_headers) {
    h->RemoveAll();
    h->forget();
  }
  m_headers.clear();
  for (CConfUnit* p : m_panels) {
    p->Clear();
    p->forget();
  }
  m_panels.clear();
  m_unitCount = 0;
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
  m_panel = nullptr;
  m_button = nullptr;
  if (changed && m_editor) m_editor->UpdateFrameSize(false);
  return true;
}

void CConfView::SetCollapsed(bool collapse, bool flag) {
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
  if (m_editor) m_editor->Relayout(CVstEditor::RL_CONFIG);
}

// Headers run along the top from the panel's right edge; each unit panel sits 25 px lower and
// 3 px in from its header, one column per unit (at least 298 px apart).
void CConfView::Arrange(bool) {
  if (m_memberCount == 0 || !m_panel) return;
  const double left = m_origin.x, top = m_origin.y;
  const double oldRight = m_right;
  const unsigned n = m_unitCount;
  double x = left, y = top, R = left + kPanelWidth, headers = 0, panelBottom = top;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    m.offsetX = x - left;
    m.offsetY = y - top;
    Reposition(i);
    CRect r;
    if (m.group)
      m.group->GetSize(r);
    else if (m.view)
      r = m.view->getViewSize();
    if (i == 0) {
      R = r.right;
      x = left + 3, y = top + 3;
    } else if (i == 1) {
      x = R, y = top;
    } else if (i < 2 + n) {
      headers += r.getWidth();
      if (i + 1 < 2 + n)
        x += r.getWidth();
      else
        x = R + 3, y = top + 25;
    } else {
      if (i == 2 + n) panelBottom = r.bottom;
      const double w = r.getWidth();
      x += w + 6 + std::max(0.0, 298 - (std::trunc(w) + 6));
    }
  }
  m_right = R + headers;
  m_bottom = panelBottom + 3;
  const CRect panel = m_panel->getViewSize();
  m_panel->setViewSize(CRect(panel.left, panel.top, panel.right, m_bottom), true);
  m_panel->invalid();
  for (CHeader* h : m_headers) {
    CRect r;
    h->GetSize(r);
    r.bottom = m_bottom;
    h->SetBackRect(r);
  }
  if (m_right != oldRight && m_editor) m_editor->UpdateFrameSize(true);
}

bool CConfView::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

tKvResult CConfView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                  const std::wstring* text) {
  IKvParams* params = unit && m_editor ? m_editor->FindUnitParams(unit) : nullptr;
  if (!params) return 11;
  SParamDesc desc;
  if (!stateChanged && params->GetParamDesc(row, &desc) == KV_OK && desc.paramId == kConfigId)
    m_rebuild.Request(this, [this] { BuildSection(); });
  for (CHeader* h : m_headers) h->OnParChanged(unit, stateChanged, event, row, value, text);
  for (CConfUnit* p : m_panels) p->OnParChanged(unit, stateChanged, event, row, value, text);
  return 0;
}

void CConfView::Update() {
  for (CHeader* h : m_headers) h->ToggleBlink();
}

void CConfView::valueChanged(CControl* control) {
  if (!control || !m_editor) return;
  m_editor->SetValue(static_cast<unsigned>(control->getTag()), control->getValue(), nullptr, 0);
}

tKvResult CConfView::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_editor || !m_frame || !m_button || !m_panel) return 11;
  if (static_cast<int32>(index) != m_button->getTag()) return 0;
  float value = 0;
  std::wstring unused;
  if (m_editor->GetValue(index, &value, &unused) != KV_OK) return 0;
  SetCollapsed(value < 0.5f, false);
  return 0;
}
