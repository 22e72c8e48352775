// The configuration section.

#include "gui/editor/ConfView.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"

namespace {

// Keeps one header and one configuration panel per unit and lays them out as columns beside a
// narrow collapse panel. BuildSection matches the number of headers and panels to the units, binds
// each pair to its unit and appends them to the base class's member table. Arrange then depends on
// that table's order: panel, button, headers, unit panels. Parameter changes first pass the
// rebuild check, then go to the headers and panels.
constexpr unsigned kViewState = 4;  // the configuration section's view state (id 4, key 0)

}  // namespace

CConfView::CConfView(CFrame* frame, CVstEditor* editor)
    : CCollapsibleSection(frame, editor, kViewState, CVstEditor::RL_CONFIG, "Conf", "Configuration Section",
                          true) {}

// A posted rebuild is cancelled first, so that it cannot run on a section being destroyed.
CConfView::~CConfView() {
  m_rebuild.Cancel();
  if (!m_released) Clear();
}

void CConfView::Build() {
  BuildSection();
}

bool CConfView::BuildSection() {
  if (!m_editor || !m_frame) return false;
  CVstEditor& editor = *m_editor;
  const unsigned n = editor.CountUnits(VK_CONFIG);
  if (n == 0) return Clear();

  // Headers and unit panels of surviving positions are reused; surplus ones go (the member
  // table, which holds references too, is emptied first).
  const unsigned stateIndex = BeginBuild();
  // RemoveAll empties the header before forget gives up this section's reference; the pointer
  // leaves the vector last.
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
  // Arrange finds where headers end and unit panels begin from this count, so it must equal the
  // number of each appended below.
  m_unitCount = n;

  for (unsigned j = 0; j < n; ++j) {
    CUnitMan* unit = editor.FindUnitByIndex(VK_CONFIG, j);
    m_panels[j]->Create(unit);
    CRect panel, head;
    m_panels[j]->GetSize(panel);
    m_headers[j]->GetSize(head);
    // A 560 wide panel gets a 566 wide header, the same pitch Arrange gives the panels, so the
    // columns line up.
    head.right = head.left + panel.getWidth() + 6;
    m_headers[j]->SetBackRect(head);
    m_headers[j]->Build(unit, CHeader::kStatusBox);
  }

  if (m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  for (CHeader* h : m_headers) Append(SGroupMember{nullptr, h, 0, 0, true, true});
  for (CConfUnit* p : m_panels) Append(SGroupMember{nullptr, p, 0, 0, true, true});

  EndBuild(stateIndex);
  return true;
}

// Always returns true, so BuildSection with no units reports success and leaves an empty section.
bool CConfView::Clear() {
  BeginClear();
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
  EndClear();
  return true;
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
      // Only the first unit panel sets the section's height.
      if (i == 2 + n) panelBottom = r.bottom;
      const double w = r.getWidth();
      // The pitch is the width plus 6, raised to at least 298: 560 gives 566, while 200 gives 206
      // + 92 = 298.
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
  // The frame is resized only when the right edge moved; a changed height alone does not trigger
  // it.
  if (m_right != oldRight && m_editor) m_editor->UpdateFrameSize(true);
}

tKvResult CConfView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                  const std::wstring* text) {
  // On false the change stops here with result 11, and no header or panel sees it.
  if (!RebuildOnRows(unit, stateChanged, row, {kConfigId})) return 11;
  for (CHeader* h : m_headers) h->OnParChanged(unit, stateChanged, event, row, value, text);
  for (CConfUnit* p : m_panels) p->OnParChanged(unit, stateChanged, event, row, value, text);
  return 0;
}

void CConfView::Update() {
  for (CHeader* h : m_headers) h->ToggleBlink();
}
