// The editor's matrix section.

#include "gui/matrix/MatView.h"

#include <cmath>

#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/SkinColours.h"

// Builds and lays out the editor's matrix section: a back panel, a collapse button and, for each
// matrix unit, a header with the unit's overview below it. Build fills the member list in a fixed
// order, panel, button, then header and overview by turns, and SetCollapsed and Arrange rely on
// that order. The button only writes its parameter; the change notice for that parameter does the
// collapsing. Unit parameter changes go to all headers and overviews, meter data only to the
// overviews of its unit.
CMatView::CMatView(CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor), m_host(editor) {}

CMatView::~CMatView() {
  Clear();
}

void CMatView::Build() {
  if (!m_editor) return;
  const unsigned n = m_editor->CountUnits(VK_MATRIX);
  if (n == 0) {
    Clear();
    return;
  }
  RemoveFromFrame(true, 0);
  // Only the member list is emptied; the panel, the button and the headers are still held by their
  // own fields and are used again below.
  m_members.clear();
  m_memberCount = 0;
  if (!m_panel) m_panel = owned(MakeBackPanel(m_editor->ColBase, CRect(0, 0, 42, 50)));
  unsigned stateRow = 0;
  const bool hasState = m_editor->FindParam(kViewState, 0, &stateRow) == 0;
  if (!m_button) {
    CBitmap* bitmap = m_editor->BmpBtn36x20;
    const CRect size =
        bitmap ? CRect(0, 0, bitmap->getWidth(), bitmap->getHeight() / 2) : CRect(0, 0, 36, 20);
    m_button = owned(new CKvButton(size, this, int32(stateRow), 1, bitmap));
    m_button->setTooltipTitle("Connections Section");
    m_button->setTooltipText("Click to collapse/expand.");
  }
  float state = 1;
  if (hasState && m_editor->GetValue(stateRow, &state, nullptr) == 0) m_button->setValue(state);
  m_button->SetTextStyle(kNormalFontSmall, 0, 2, WithAlpha(SkinWhite, 220));
  m_button->SetTitles("Con", nullptr);
  SGroupMember panel;
  panel.view = m_panel;
  panel.mouse = false;
  Append(panel);
  SGroupMember button;
  button.view = m_button;
  button.offsetX = button.offsetY = 3;
  Append(button);
  m_fixedCount = 2;

  std::vector<CHeader*> headers;
  std::vector<CMatGen*> gens;
  for (unsigned i = 0; i < n; ++i) {
    CHeader* header = i < m_headers.size() ? m_headers[i] : new CHeader(CRect(), m_frame, m_editor);
    if (i < m_gens.size()) {
      m_gens[i]->Clear();
      m_gens[i]->forget();
      // The list is replaced only after the loop, so null takes the place of the released pointer
      // until then.
      m_gens[i] = nullptr;
    }
    CMatGen* gen = new CMatGen(CRect(), m_frame, &m_host, this);
    headers.push_back(header);
    gens.push_back(gen);
    SGroupMember h;
    h.group = header;
    Append(h);
    CRect hr;
    header->GetSize(hr);
    SGroupMember g;
    g.group = gen;
    // Member offsets count from the group's origin, so the overview starts at the header's lower
    // left corner.
    g.offsetX = hr.left - m_origin.x;
    g.offsetY = hr.bottom - m_origin.y;
    Append(g);
    CUnitMan* unit = m_editor->FindUnitByIndex(VK_MATRIX, i);
    gen->Build(unit);
    // The overview's width is known only after its Build, so the header's back is fitted to it
    // here, cut to whole pixels.
    CRect gr;
    gen->GetSize(gr);
    header->SetBackRect(CRect(hr.left, hr.top, hr.left + std::trunc(gr.getWidth()), hr.bottom));
    header->Build(unit, CHeader::kStatusBox);
  }
  if (m_gens.size() > n || m_headers.size() > n) {
    // Units have gone. The focus is dropped first, because the focused view may belong to a header
    // or overview about to be released.
    if (m_frame) m_frame->setFocusView(nullptr);
    for (size_t i = n; i < m_headers.size(); ++i) {
      m_headers[i]->RemoveAll();
      m_headers[i]->forget();
    }
    for (size_t i = n; i < m_gens.size(); ++i) {
      if (!m_gens[i]) continue;
      m_gens[i]->Clear();
      m_gens[i]->forget();
    }
  }
  // Reused headers stand in both lists, so replacing the old list must not release them.
  m_headers = std::move(headers);
  m_gens = std::move(gens);
  SetVisible(true);
  AttachAll();
  const float v = m_button->getValue();
  // Runs after AttachAll because collapsing hides members that are already on the frame.
  SetCollapsed(v < 0.5f, v >= 0.5f);
  // An id of 0 means not registered, so building again does not register a second time.
  if (m_callback == 0) m_callback = m_editor->RegisterParCallback(this);
}

bool CMatView::Clear() {
  if (m_frame) m_frame->setFocusView(nullptr);
  // Unregistered before the members go, so that no change notice meets a half-cleared section.
  if (m_callback != 0 && m_editor) m_editor->UnregisterParCallback(m_callback);
  m_callback = 0;
  RemoveFromFrame(true, 0);
  m_members.clear();
  m_memberCount = 0;
  m_fixedCount = 0;
  // Taken before the edges are reset. A second Clear, as from the destructor, finds no extent and
  // does not ask for a new frame size.
  const bool hadSize = m_right > m_origin.x || m_bottom > m_origin.y;
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  for (CHeader* h : m_headers) {
    h->RemoveAll();
    h->forget();
  }
  for (CMatGen* g : m_gens) {
    g->Clear();
    g->forget();
  }
  m_headers.clear();
  m_gens.clear();
  m_panel = nullptr;
  m_button = nullptr;
  if (m_editor && hadSize) m_editor->UpdateFrameSize(false);
  return true;
}

void CMatView::SetCollapsed(bool collapse, bool argument) {
  if (m_memberCount == 0 || !m_frame) return;
  // Starts at 2 so that the panel and the button stay visible; without the button the section
  // could not be expanded again.
  for (unsigned i = 2; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.group) {
      m.group->SetVisible(!collapse);
    } else if (m.view) {
      // Checked so that a view is neither attached twice nor taken off when it is not on the
      // frame.
      const bool on = m_frame->isChild(m.view);
      if (!collapse && m.shown && !on) AttachMember(i);
      if ((collapse || !m.shown) && on) TakeOff(m.view);
    }
  }
  Arrange(argument);
  // Arrange has just sized the panel to its members, so the collapsed height must be set after it.
  if (collapse && m_panel) {
    const CRect p = m_panel->getViewSize();
    const CRect r(p.left, p.top, p.right, p.top + kCollapsedHeight);
    m_origin = r.getTopLeft();
    m_right = r.right;
    m_bottom = r.bottom;
    m_panel->setViewSize(r, true);
  }
  if (m_editor) m_editor->Relayout(CVstEditor::RL_MATRIX);
}

bool CMatView::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

// Walks the members in order, with p as the place of the next one. The panel and button come
// first, then the headers stand side by side, each with its overview inside.
void CMatView::Arrange(bool) {
  if (m_memberCount == 0 || !m_panel) return;
  for (size_t i = 0; i < m_gens.size() && i < m_headers.size(); ++i) {
    CRect g, h;
    m_gens[i]->GetSize(g);
    m_headers[i]->GetSize(h);
    m_headers[i]->SetBackRect(
        CRect(h.left, h.top, h.left + g.getWidth() + 6, h.top + g.getHeight() + CHeader::kGroupTop + 6));
  }
  const CPoint o = m_origin;
  CPoint p = o;
  const CCoord oldRight = m_right, oldBottom = m_bottom;
  CRect panel;
  CCoord right = 0, bottom = 0;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    m.offsetX = p.x - o.x;
    m.offsetY = p.y - o.y;
    Reposition(i);
    CRect r;
    if (m.group)
      m.group->GetSize(r);
    else if (m.view)
      r = m.view->getViewSize();
    if (i == 0) {
      panel = r;
      right = panel.right;
      // Starts from the panel's top and not its old bottom, so the section can shrink as well as
      // grow.
      bottom = panel.top;
      p = CPoint(o.x + 3, o.y + 3);
    } else if (i == 1) {
      p = CPoint(panel.right, o.y);
    } else if (i % 2 == 0) {
      // With the panel's right edge at 42, its top at 0 and headers 206 wide, the first header
      // spans 42 to 248, its overview starts at (45, 25) and the next header at 248.
      right += r.getWidth();
      bottom = std::max(bottom, r.bottom);
      p = CPoint(r.left + 3, r.top + 25);
    } else {
      // A hidden overview does not add to the height.
      if (r.bottom + 3 > bottom && m.group && m.group->IsVisible()) bottom = r.bottom + 3;
      CRect h;
      m_members[i - 1].group->GetSize(h);
      p = CPoint(h.right, o.y);
    }
  }
  m_right = right;
  if (bottom != oldBottom && m_editor) {
    // Stored before Relayout, so that GetSize already gives the new height if the editor asks
    // during the call.
    m_bottom = bottom;
    m_editor->Relayout(CVstEditor::RL_MATRIX);
  }
  m_bottom = bottom;
  m_panel->setViewSize(CRect(panel.left, panel.top, panel.right, m_bottom), true);
  if ((m_right != oldRight || m_bottom != oldBottom) && m_editor) m_editor->UpdateFrameSize(true);
}

void CMatView::valueChanged(CControl* control) {
  if (!control || !m_editor) return;
  // The button's tag is the row of its parameter. Nothing is collapsed here; OnLOParChanged does
  // that from the value it reads back.
  m_editor->SetValue(unsigned(control->getTag()), control->getValue(), nullptr, 0);
}

tKvResult CMatView::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_button) return 11;
  if (index != unsigned(m_button->getTag()) || !m_editor) return 0;
  float v = 0;
  if (m_editor->GetValue(index, &v, nullptr) != 0) return 0;
  m_button->setValue(v);
  SetCollapsed(v < 0.5f, false);
  return 0;
}

tKvResult CMatView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                                 const std::wstring* text) {
  for (size_t i = 0; i < m_gens.size(); ++i) {
    if (i < m_headers.size()) m_headers[i]->OnParChanged(unit, stateChanged, event, index, value, text);
    m_gens[i]->OnParChanged(unit, stateChanged, event, index, value, text);
  }
  return 0;
}

void CMatView::OnPpmData(CUnitMan* unit) {
  if (!unit) return;
  for (CMatGen* g : m_gens)
    if (g->GetUnit() == unit) g->OnPpmData(unit);
}

void CMatView::Update() {
  // Each call moves the blinking one step, so the caller's interval sets its rate.
  for (CHeader* h : m_headers) h->ToggleBlink();
}
