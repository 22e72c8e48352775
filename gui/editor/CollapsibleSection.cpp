// The collapsible frame of the editor's sections.

#include "gui/editor/CollapsibleSection.h"

#include <algorithm>

#include "IKvParams.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

// Keeps a section's panel, collapse button and collapsed state in step with one view state. A
// build runs BeginBuild, then the derived class's own members, then EndBuild; emptying runs
// BeginClear, then EndClear. A click only writes the state: valueChanged sets it in the editor,
// and OnLOParChanged collapses or expands when the change is reported, so a change from elsewhere
// takes the same path. Values below 0.5 mean collapsed. The panel and button are members 0 and 1,
// and the members from m_contentStart on are the ones hidden.
CCollapsibleSection::CCollapsibleSection(CFrame* frame, CVstEditor* editor, unsigned viewState,
                                         int relayoutLevel, const char* title, const char* tooltipTitle,
                                         bool wantsFocus)
    : CEditorSection(frame, editor),
      m_viewState(viewState),
      m_relayoutLevel(relayoutLevel),
      m_title(title),
      m_tooltipTitle(tooltipTitle),
      m_wantsFocus(wantsFocus) {}

CCollapsibleSection::~CCollapsibleSection() {
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
}

void CCollapsibleSection::forget() {
  // With a rebuild posted and a count of two, one reference outlives this call. Emptying now means
  // that the late holder finds nothing left that needs the editor or frame; m_released keeps this
  // from running twice.
  if (m_rebuild.IsPending() && !m_released && getNbReference() == 2) {
    m_rebuild.Cancel();
    Clear();
    m_released = true;
  }
  CEditorSection::forget();
}

unsigned CCollapsibleSection::BeginBuild() {
  CVstEditor& editor = *m_editor;
  if (!m_panel) m_panel = MakeBackPanel(editor.ColBase, CRect(0, 0, kPanelWidth, 50));
  unsigned stateIndex = 0;
  // Without the view state, index 0 is used, and a value that can't be read counts as expanded.
  if (editor.FindParam(m_viewState, 0, &stateIndex) != KV_OK) stateIndex = 0;
  CBitmap* face = editor.BmpBtn36x20.get();
  if (!m_button) {
    const CRect r(0, 0, face ? face->getWidth() : 36, face ? face->getHeight() / 2 : 20);
    m_button = new CKvButton(r, this, static_cast<int32>(stateIndex), 1, face, 1);
    m_button->setTooltipTitle(m_tooltipTitle);
    m_button->setTooltipText("Click to collapse/expand.");
    m_button->setWantsFocus(m_wantsFocus);
  }
  float state = 1;
  std::wstring unused;
  if (editor.GetValue(stateIndex, &state, &unused) != KV_OK) state = 1;
  m_button->setValue(state);
  m_button->SetTextStyle(kNormalFontSmall, 0, 2, WithAlpha(SkinWhite, 220));
  m_button->SetTitles(m_title, m_title);

  // The focus goes first, since the focused view may belong to a member that is about to be
  // removed.
  if (m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  ClearMembers();
  Append(SGroupMember{m_panel, nullptr, 0, 0, false, true});
  Append(SGroupMember{m_button, nullptr, 3, 3, true, true});
  // Content starts behind the panel and the button, so collapsing never hides the button needed to
  // expand again.
  m_contentStart = 2;
  return stateIndex;
}

void CCollapsibleSection::EndBuild(unsigned stateIndex) {
  // Must precede SetCollapsed, which attaches content only while m_visible is set.
  SetVisible(true);
  AttachAll();
  float value = 1;
  std::wstring unused;
  if (m_editor->GetValue(stateIndex, &value, &unused) != KV_OK) value = 1;
  SetCollapsed(value < 0.5f, value >= 0.5f);
  // The handle survives a rebuild, so repeated builds register once; BeginClear resets it.
  if (!m_stateHandle) m_stateHandle = m_editor->RegisterParCallback(this);
}

void CCollapsibleSection::BeginClear() {
  if (m_frame && m_frame->getFocusView()) m_frame->setFocusView(nullptr);
  if (m_stateHandle && m_editor) m_editor->UnregisterParCallback(m_stateHandle);
  m_stateHandle = 0;
  ClearMembers();
}

void CCollapsibleSection::EndClear() {
  if (m_panel) m_panel->forget();
  if (m_button) m_button->forget();
  m_panel = nullptr;
  m_button = nullptr;
  // Compared before the edges are reset: an already empty section doesn't resize the frame.
  const bool changed = m_right != m_origin.x || m_bottom != m_origin.y;
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  if (changed && m_editor) m_editor->UpdateFrameSize(false);
}

void CCollapsibleSection::SetCollapsed(bool collapse, bool flag) {
  if (m_memberCount == 0 || !m_frame || !m_panel) return;
  for (unsigned i = m_contentStart; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    m.shown = !collapse;
    if (m.group) {
      // Showing content needs both an expanded and a visible section; a hidden section only
      // records the shown flags.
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
    // Done after Arrange, because laying out the columns gives the panel a height of at least 50,
    // which is cut to 26 here.
    const CRect panel = m_panel->getViewSize();
    m_right = panel.right;
    m_bottom = panel.top + kCollapsedHeight;
    m_panel->setViewSize(CRect(panel.left, panel.top, panel.right, m_bottom), true);
  }
  if (m_editor) m_editor->Relayout(m_relayoutLevel);
}

void CCollapsibleSection::ArrangeColumns(bool flag) {
  if (m_memberCount == 0 || !m_panel) return;
  SetViewOffset(m_panel, CPoint(0, 0));
  if (m_button) SetViewOffset(m_button, CPoint(3, 3));
  const double oldWidth = m_right - m_origin.x;
  // Offsets count from the section's origin. Two shown columns of width 60 land at 42 and 102 and
  // give a total width of 162.
  double x = kPanelWidth;
  double right = m_origin.x + kPanelWidth, bottom = m_origin.y + 50;
  for (unsigned i = m_contentStart; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (!m.group) continue;
    m.group->Arrange(flag);
    SetGroupOffset(m.group, CPoint(x, 0));
    // A hidden column gets an offset but takes no width, so with all columns hidden only the
    // panel's width remains.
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
  // Only a changed width resizes the frame from here, not a changed height.
  if (m_right - m_origin.x != oldWidth && m_editor) m_editor->UpdateFrameSize(true);
}

void CCollapsibleSection::valueChanged(CControl* control) {
  if (!control || !m_editor) return;
  m_editor->SetValue(static_cast<unsigned>(control->getTag()), control->getValue(), nullptr, 0);
}

tKvResult CCollapsibleSection::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_editor || !m_frame || !m_button || !m_panel || !HasContent()) return 11;
  if (static_cast<int32>(index) != m_button->getTag()) return 0;
  float value = 0;
  std::wstring unused;
  // The value is read back from the editor; the one passed in is ignored.
  if (m_editor->GetValue(index, &value, &unused) != KV_OK) return 0;
  SetCollapsed(value < 0.5f, false);
  return 0;
}

bool CCollapsibleSection::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

IKvParams* CCollapsibleSection::RebuildOnRows(CUnitMan* unit, bool stateChanged, unsigned row,
                                              std::initializer_list<u32> ids) {
  IKvParams* params = unit && m_editor ? m_editor->FindUnitParams(unit) : nullptr;
  SParamDesc desc;
  // The parameter set is returned even when no rebuild is posted; null tells the caller that the
  // change can't be handled.
  if (!params || stateChanged || params->GetParamDesc(row, &desc) != KV_OK) return params;
  for (u32 id : ids)
    if (desc.paramId == id) {
      m_rebuild.Request(this, [this] { Rebuild(); });
      break;
    }
  return params;
}
