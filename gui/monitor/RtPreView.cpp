// The routing-preset section: a column per unit with enabled presets, a strip per preset.

#include "gui/monitor/RtPreView.h"

#include <algorithm>

#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/RtPreStrip.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

CRtPreView::CRtPreView(CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor) {}

CRtPreView::~CRtPreView() {
  // Done here because RemoveAll unregisters only while m_editor is set, and m_editor is cleared
  // before that call.
  if (m_viewHandle && m_editor) m_editor->UnregisterParCallback(m_viewHandle);
  m_viewHandle = 0;
  // The editor is letting its sections go: nothing below is moved any more.
  m_editor = nullptr;
  RemoveAll();
}

void CRtPreView::Build() {
  BuildSection();
}

// Rebuilds the columns and strips but keeps the background panel and button from an earlier build.
// With no units or no frame the section is emptied and the result is still true; false means no
// editor or a call made while a build is running.
bool CRtPreView::BuildSection() {
  if (!m_editor) return false;
  const unsigned n = m_editor->CountUnits(VK_PRESETS);
  if (n == 0 || !m_frame) return RemoveAll();
  if (m_building) return false;
  m_building = true;
  CKvBitmaps& skin = *m_editor;
  RemoveFromFrame(false, 0);

  // The new member table is gathered aside, since m_members still refers to the old headers and
  // strips until ClearMembers runs below.
  std::vector<SGroupMember> table;
  if (!m_back) m_back = MakeBackPanel(skin.ColBase, CRect(0, 0, 42, 50));
  table.push_back(SGroupMember{m_back, nullptr, 0, 0, false, true});

  unsigned stateRow = 0;
  if (m_editor->FindParam(kViewState, 0, &stateRow) != KV_OK) stateRow = kViewState;
  if (!m_button) {
    CBitmap* face = skin.BmpBtn36x20.get();
    // Only half the bitmap's height is used: a 36 by 40 face gives a 36 by 20 button.
    const double w = face ? face->getWidth() : 36, h = face ? face->getHeight() / 2 : 20;
    // The tag is the row of the view-state parameter, which valueChanged writes and OnLOParChanged
    // compares with the reported index.
    m_button = new CKvButton(CRect(0, 0, w, h), this, static_cast<int32>(stateRow), 1, face, 1);
    m_button->setTooltipTitle("Routing Preset Section");
    m_button->setTooltipText("Click to collapse/expand.");
    m_button->setWantsFocus(true);
  }
  float state = 1;
  // If the read fails, the button keeps the value it already has.
  if (m_editor->GetValue(static_cast<unsigned>(m_button->getTag()), &state, nullptr) == KV_OK)
    m_button->setValue(state < 0.5f ? 0.0f : 1.0f);
  m_button->SetTextStyle(kNormalFontSmall, 0, kBoldFace, WithAlpha(SkinWhite, 220));
  m_button->SetTitles("Pres", nullptr);
  table.push_back(SGroupMember{m_button, nullptr, 3, 3, true, true});

  // Columns and their strips, in the editor's unit order and each unit's preset order.
  std::vector<CHeader*> headers;
  std::vector<CRtPreStrip*> strips;
  // k runs on across units and is the global preset index, while h only bounds the number of
  // columns. With two units of 2 and 3 presets, the first column takes k = 0 and 1, the second
  // looks up its unit at k = 2 and takes 2 to 4, and a null unit at k = 5 ends the loop.
  unsigned k = 0;
  for (unsigned h = 0; h < n; ++h) {
    CUnitMan* unit = m_editor->FindUnitByIndex(VK_PRESETS, k);
    if (!unit) break;
    auto* header = new CHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor);
    headers.push_back(header);
    table.push_back(SGroupMember{nullptr, header, 0, 0, true, true});
    const unsigned count = unit->GetCount(VK_PRESETS);
    header->Build(unit, CHeader::kStatusBox);
    for (unsigned i = 0; i < count; ++i, ++k) {
      auto* strip = new CRtPreStrip(CRect(), m_frame, m_editor, this);
      strip->Build(m_editor->FindUnitByIndex(VK_PRESETS, k), k);
      header->AddGroup(strip);
      strips.push_back(strip);
    }
  }

  m_frame->setFocusView(nullptr);
  // The member table must be emptied before the old headers and strips are released, or it would
  // be left pointing at them.
  ClearMembers();
  for (const SGroupMember& m : table) Append(m);
  for (CHeader* h : m_headers) {
    h->RemoveAll();
    h->forget();
  }
  for (CRtPreStrip* s : m_strips) {
    s->RemoveAll();
    s->forget();
  }
  m_headers = std::move(headers);
  m_strips = std::move(strips);
  // The prepared channel runs were derived from the old strips, so the next meter block has to
  // derive them again.
  m_channelsPrepared = false;
  // Cleared before the steps below, because Arrange returns at once while it is set and the new
  // columns would not be placed.
  m_building = false;

  SetVisible(true);
  AttachAll();
  const bool collapse = m_button->getValue() < 0.5f;
  SetCollapsed(collapse, !collapse);
  // The registration outlives a rebuild, so it is made only when no handle is held; RemoveAll
  // gives it up.
  if (!m_viewHandle) m_viewHandle = m_editor->RegisterParCallback(this);
  return true;
}

void CRtPreView::Arrange(bool flag) {
  if (m_building || m_memberCount == 0 || !m_back) return;
  SetViewOffset(m_back, CPoint(0, 0));
  if (m_button) SetViewOffset(m_button, CPoint(3, 3));
  const CRect back = m_back->getViewSize();
  // x is the right edge reached so far, in absolute coordinates, while group offsets count from
  // m_origin. With the origin at 100 and a 42 px panel, the first column gets offset 42; if it is
  // 200 px wide it ends at 342 and the next gets 242.
  double x = back.right, right = m_origin.x, bottom = m_origin.y;
  for (CHeader* h : m_headers) {
    h->Arrange(flag);
    SetGroupOffset(h, CPoint(x - m_origin.x, 0));
    CRect r;
    h->GetSize(r);
    x = r.right;
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  if (m_collapsed) {
    // The bar: as wide as the background panel, 26 px high.
    right = back.right;
    bottom = back.top + kCollapsedHeight;
  }
  // The old edges are kept for comparison and the new ones stored before the editor is called, as
  // GetSize reports the stored ones. A new width alone updates the frame size; a new height also
  // asks for a relayout.
  const double oldRight = m_right, oldBottom = m_bottom;
  m_right = right;
  m_bottom = bottom;
  m_back->setViewSize(CRect(back.left, back.top, back.right, bottom), true);
  if (!m_editor) return;
  if (bottom != oldBottom) m_editor->Relayout(CVstEditor::RL_PRESETS);
  if (right != oldRight || bottom != oldBottom) m_editor->UpdateFrameSize(true);
}

void CRtPreView::SetCollapsed(bool collapse, bool flag) {
  if (m_memberCount == 0 || !m_frame) return;
  m_collapsed = collapse;
  // Members ahead of kFirstCollapsible are left as they are in both states.
  for (unsigned i = kFirstCollapsible; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.group) {
      m.group->SetVisible(!collapse);
    } else if (m.view) {
      // Expanding does not bring back a view whose member entry is not marked as shown.
      if (collapse || !m.shown)
        TakeOff(m.view);
      else
        AttachMember(i);
    }
  }
  Arrange(flag);
  // Arrange asks for this only when the bottom edge moved; here it is asked for in either case.
  if (m_editor) m_editor->Relayout(CVstEditor::RL_PRESETS);
}

bool CRtPreView::RemoveAll() {
  if (m_frame) m_frame->setFocusView(nullptr);
  if (m_viewHandle && m_editor) m_editor->UnregisterParCallback(m_viewHandle);
  m_viewHandle = 0;
  // Taken before the edges are reset, so that the editor is told only when the section really
  // occupied space.
  const bool hadSize = m_right != m_origin.x || m_bottom != m_origin.y;
  ClearMembers();
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  m_collapsed = false;
  ReleaseParts();
  if (m_editor && hadSize) {
    m_editor->Relayout(CVstEditor::RL_PRESETS);
    m_editor->UpdateFrameSize(false);
  }
  return true;
}

void CRtPreView::ReleaseParts() {
  for (CHeader* h : m_headers) {
    h->RemoveAll();
    h->forget();
  }
  m_headers.clear();
  for (CRtPreStrip* s : m_strips) {
    s->RemoveAll();
    s->forget();
  }
  m_strips.clear();
  m_unitChannels.clear();
  m_channelsPrepared = false;
  if (m_back) m_back->forget();
  m_back = nullptr;
  if (m_button) m_button->forget();
  m_button = nullptr;
}

tKvResult CRtPreView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                                   const std::wstring* text) {
  // Each header and strip receives the change whatever its unit, and their own results are not
  // passed on.
  if (!unit || !m_editor || !m_editor->FindUnitParams(unit)) return KV_BAD_ARG;
  for (CHeader* h : m_headers) h->OnParChanged(unit, stateChanged, event, index, value, text);
  for (CRtPreStrip* s : m_strips) s->OnParChanged(unit, stateChanged, event, index, value, text);
  return KV_OK;
}

void CRtPreView::PrepareChannels() {
  m_unitChannels.clear();
  std::vector<u8> markA(CUnitMan::kMeterChannels), markB(CUnitMan::kMeterChannels);
  auto runsOf = [](const std::vector<u8>& marks, std::vector<SChannelRun>& runs) {
    for (unsigned c = 0; c < marks.size(); ++c) {
      if (!marks[c]) continue;
      // A mark directly after the last run lengthens it, and a gap starts a new one: marks at 3,
      // 4, 5 and 9 give the runs {3, 3} and {9, 1}.
      if (!runs.empty() && runs.back().entry + runs.back().length == c)
        ++runs.back().length;
      else
        runs.push_back({static_cast<u16>(c), 1});
    }
  };
  for (CRtPreStrip* s : m_strips) {
    CUnitMan* unit = s->GetUnit();
    // A unit with several strips gets a single entry, made at its first strip; the inner loop
    // merges the marks of all its strips.
    if (!unit || std::any_of(m_unitChannels.begin(), m_unitChannels.end(),
                             [unit](const SUnitChannels& u) { return u.unit == unit; }))
      continue;
    // The mark buffers are reused for each unit, so marks of the previous one must not carry over.
    std::fill(markA.begin(), markA.end(), u8{0});
    std::fill(markB.begin(), markB.end(), u8{0});
    for (CRtPreStrip* t : m_strips)
      if (t->GetUnit() == unit) t->MarkMetered(markA.data(), markB.data());
    SUnitChannels& channels = m_unitChannels.emplace_back();
    channels.unit = unit;
    runsOf(markA, channels.runsA);
    runsOf(markB, channels.runsB);
  }
  // Full table length, because TakeLevels stores each level at the same index it has in the unit's
  // meter table.
  m_levelsA.resize(CUnitMan::kMeterChannels);
  m_levelsB.resize(CUnitMan::kMeterChannels);
  m_channelsPrepared = true;
}

void CRtPreView::OnPpmData(CUnitMan* unit) {
  if (m_strips.empty() || !m_editor || !unit) return;
  if (!m_channelsPrepared) PrepareChannels();
  auto channels = std::find_if(m_unitChannels.begin(), m_unitChannels.end(),
                               [unit](const SUnitChannels& u) { return u.unit == unit; });
  if (channels == m_unitChannels.end()) return;
  // One pass over the channels the unit's strips meter: their levels side by side, each channel
  // marked shown once.
  CRtPreStrip::TakeLevels(channels->runsA, unit->meterA.data(), m_levelsA.data());
  CRtPreStrip::TakeLevels(channels->runsB, unit->meterB.data(), m_levelsB.data());
  // The level buffers are shared by all units, so these strips must be served before another
  // unit's block overwrites them.
  for (CRtPreStrip* s : m_strips)
    if (s->GetUnit() == unit) s->ShowLevels(m_levelsA.data(), m_levelsB.data());
}

void CRtPreView::Update() {
  for (CHeader* h : m_headers)
    if (h) h->ToggleBlink();
}

bool CRtPreView::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

tKvResult CRtPreView::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_editor || m_strips.empty() || !m_frame || !m_button || !m_back) return KV_BAD_ARG;
  // Notifications for other parameters are accepted and ignored.
  if (static_cast<int32>(index) != m_button->getTag()) return KV_OK;
  float state = 1;
  // The state is read back from the store; the value passed with the notification is not used.
  if (m_editor->GetValue(index, &state, nullptr) != KV_OK) return KV_OK;
  m_button->setValue(state < 0.5f ? 0.0f : 1.0f);
  m_button->setDirty(true);
  SetCollapsed(state < 0.5f, false);
  return KV_OK;
}

void CRtPreView::valueChanged(CControl* control) {
  if (!control || !m_editor) return;
  // The collapse follows from the store's notification.
  m_editor->SetValue(static_cast<unsigned>(control->getTag()), control->getValue(), nullptr, 0);
}

void CRtPreView::OnTab(int group, unsigned index, bool backwards) {
  if (m_memberCount == 0) return;
  IKvTab* next = FindNextTab(group, index, backwards);
  int g = 0;
  unsigned i = 0;
  // The target is activated at the position it reports for itself; without a target nothing is
  // activated.
  if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
}
