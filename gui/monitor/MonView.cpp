// The monitor section: header, legend and one strip per monitor of the profile.

#include "gui/monitor/MonView.h"

#include <algorithm>
#include <cmath>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/MonCommon.h"
#include "gui/monitor/MonLegend.h"
#include "gui/monitor/MonStrip.h"
#include "gui/toolkit/MemberTable.h"

namespace {

// Shows profile 0's monitors as one row: Build fills a member table with a background, collapse
// button, header, legend and one strip per Outputs group, and Arrange places them from left to
// right. Callbacks from the profile's parameters and groups, the editor's view states and the
// profile unit pass changes to the strips, legend and header, or end in RequestBuild, which runs
// Build later. A rebuild keeps the other parts but makes the strips anew. RemoveAll empties the
// section when nothing is to be shown; Detach also cuts the ties to editor, frame and profile.
constexpr u32 kSumError = 0x3020070;
constexpr u32 kSumFunctions = 0x3020078;
constexpr u32 kSumInputs = 0x3020080;
constexpr u32 kEqError = 0x3020088;
constexpr u32 kEqChannels = 0x3020090;
constexpr u32 kEqBiquads = 0x3020098;

// The value of (id, key 0) and its soft maximum, both truncated; 0 where unreadable.
void ReadCounter(IKvParams* params, u32 id, unsigned* used, unsigned* capacity, bool* error) {
  // The outputs are written only once the row is found and read, so the caller's defaults stand
  // for a missing row. A null pointer skips its output. A use of 12.7 counts as 12, a negative one
  // as 0.
  u32 row = 0;
  float v = 0;
  if (!monview::FindRow(params, id, 0, &row) || !monview::ReadRow(params, row, &v)) return;
  if (error) *error = v > 0.5f;
  if (used) *used = v > 0 ? static_cast<unsigned>(v) : 0;
  SParamDesc d;
  if (capacity && params->GetParamDesc(row, &d) == KV_OK)
    *capacity = d.softMax > 0 ? static_cast<unsigned>(d.softMax) : 0;
}

}  // namespace

SMonResources ReadMonResources(IKvParams* params) {
  SMonResources r;
  if (!params) return r;
  ReadCounter(params, kSumError, nullptr, nullptr, &r.sumError);
  ReadCounter(params, kSumFunctions, &r.sumFxUsed, &r.sumFxCapacity, nullptr);
  ReadCounter(params, kSumInputs, &r.sumInUsed, &r.sumInCapacity, nullptr);
  ReadCounter(params, kEqError, nullptr, nullptr, &r.eqError);
  ReadCounter(params, kEqChannels, &r.eqChUsed, &r.eqChCapacity, nullptr);
  ReadCounter(params, kEqBiquads, &r.eqBqUsed, &r.eqBqCapacity, nullptr);
  return r;
}

bool IsResourceRow(u32 paramId) {
  // The six ids lie 8 apart: 0x3020080 is 0x10 above the first and matches, 0x3020084 leaves a
  // remainder of 4 and does not. The lower bound is tested first because the subtraction is
  // unsigned.
  return paramId >= kSumError && paramId <= kEqBiquads && (paramId - kSumError) % 8 == 0;
}

CMonView::CMonView(CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor) {
  IKvProfMan* pm = ProfMan();
  if (!pm) return;
  IKvGroups* groups = pm->GetGroups();
  IKvParams* params = pm->GetMonitorParams(0);
  if (!groups || !params) return;
  m_groups = groups;
  m_params = params;
  m_paramHandle = params->RegisterParCallback(this);
  m_groupHandle = groups->RegisterGrpCallback(this);
}

// The callbacks are unregistered before the parts go, so no model event meets a half-emptied
// section. After Detach the pointers are null and there is nothing left to unregister.
CMonView::~CMonView() {
  m_rebuild.Cancel();
  if (m_params && m_paramHandle) m_params->UnregisterParCallback(m_paramHandle);
  if (m_groups && m_groupHandle) m_groups->UnregisterGrpCallback(m_groupHandle);
  m_paramHandle = m_groupHandle = 0;
  RemoveAll();
  ReleaseParts();
}

void CMonView::forget() {
  // The pending rebuild's reference is the only other one: this is the editor's.
  if (m_rebuild.IsPending() && getNbReference() == 2) Detach();
  CEditorSection::forget();
}

// RemoveAll still needs the editor and the frame, to drop the focus, unregister the view-state
// callback and ask for a relayout, so both are nulled last. Nulling the model pointers keeps the
// destructor from unregistering a second time.
void CMonView::Detach() {
  m_rebuild.Cancel();
  if (m_params && m_paramHandle) m_params->UnregisterParCallback(m_paramHandle);
  if (m_groups && m_groupHandle) m_groups->UnregisterGrpCallback(m_groupHandle);
  m_paramHandle = m_groupHandle = 0;
  m_params = nullptr;
  m_groups = nullptr;
  RemoveAll();
  ReleaseParts();
  m_editor = nullptr;
  m_frame = nullptr;
}

IKvProfMan* CMonView::ProfMan() const {
  return monview::ProfMan(m_editor);
}

// The pointers are nulled, so a second call does nothing. The member table points to the same
// parts, which is why RemoveAll clears it before calling this.
void CMonView::ReleaseParts() {
  if (m_header) {
    m_header->RemoveAll();
    m_header->forget();
    m_header = nullptr;
  }
  if (m_legend) {
    m_legend->RemoveAll();
    m_legend->forget();
    m_legend = nullptr;
  }
  for (CMonStrip* s : m_strips) s->forget();
  m_strips.clear();
  m_stripCount = 0;
  if (m_back) m_back->forget();
  m_back = nullptr;
  if (m_button) m_button->forget();
  m_button = nullptr;
}

// If the profile manager, parameters, groups, profile unit or active processing is missing, list
// stays null and the section is emptied, just as for a profile with neither a monitor nor a
// talkback input.
void CMonView::Build() {
  if (m_building) return;
  IKvProfMan* pm = ProfMan();
  IKvParams* params = pm ? pm->GetMonitorParams(0) : nullptr;
  IKvGroups* groups = pm ? pm->GetGroups() : nullptr;
  CUnitMan* unit = m_editor && params && groups ? m_editor->FindProfileUnit() : nullptr;
  int count = 0;
  SGroup* list = unit && pm->IsMonitorActive(0) ? groups->GetGroupList(&count) : nullptr;
  unsigned monitors = 0;
  bool talkback = false;
  for (int i = 0; list && i < count; ++i) {
    if (list[i].type == GT_OUTPUTS) ++monitors;
    if (list[i].type == GT_TALKBACK) talkback = true;
  }
  if (!m_frame || !list || (monitors == 0 && !talkback)) {
    RemoveAll();
    return;
  }
  // While this is set, a nested Build returns at once and Arrange does nothing, so the table is
  // not laid out while it is being replaced.
  m_building = true;
  ++m_builds;
  CKvBitmaps& skin = *m_editor;
  RemoveFromFrame(false, 0);

  // Background and collapse button.
  std::vector<SGroupMember> table;
  if (!m_back) m_back = MakeBackPanel(skin.ColBase, CRect(0, 0, 42, 50));
  table.push_back(SGroupMember{m_back, nullptr, 0, 0, false, true});
  if (!m_button) {
    unsigned row = 0;
    m_editor->FindParam(kViewState, 0, &row);
    CBitmap* face = skin.BmpBtn36x20.get();
    const double w = face ? face->getWidth() : 36, h = face ? face->getHeight() / 2 : 20;
    m_button = new CKvButton(CRect(0, 0, w, h), this, static_cast<int32>(row), 1, face, 1);
    m_button->setTooltipTitle("Monitor Control Section");
    m_button->setTooltipText("Click to collapse/expand.");
    float state = 1;
    m_editor->GetValue(row, &state, nullptr);
    m_button->setValue(state);
    m_button->SetTextStyle(kNormalFontSmall, 0, kBoldFace, monview::LabelColour(m_editor));
    m_button->SetTitles("Mon", "Mon");
  }
  table.push_back(SGroupMember{m_button, nullptr, 3, 3, true, true});
  // SetCollapsed hides the members from this index on, so background and button stay. Arrange also
  // tells the first three slots apart by it.
  m_firstCollapsible = 2;

  // Header.
  if (!m_header) m_header = new CHeader(CRect(m_origin, CPoint(0, 0)), m_frame, m_editor);
  table.push_back(SGroupMember{nullptr, m_header, 0, 0, true, true});
  // The legend is built with the tallest strip's height, known only after the loop below, yet it
  // must stand before the strips; the empty entry keeps slot 3 for it.
  table.push_back(SGroupMember{});  // the legend's place

  // Strips, made anew.
  std::vector<CMonStrip*> strips;
  CRect headerRect;
  m_header->GetSize(headerRect);
  double width = headerRect.left + kLegendWidth, height = kMinStripHeight;
  for (int i = 0; i < count; ++i) {
    if (list[i].type != GT_OUTPUTS) continue;
    auto* strip = new CMonStrip(m_frame, m_editor, this);
    // The id is copied before Initialize, because the record that list points to may not be there
    // afterwards.
    const int id = list[i].id;
    strip->Initialize(id);
    // The model may have moved its records while the strip read it.
    list = groups->GetGroupList(&count);
    strip->SetTabPos(CMonStrip::kTabGroup, static_cast<unsigned>(strips.size()));
    strip->SetTabCallback(this);
    strips.push_back(strip);
    table.push_back(SGroupMember{nullptr, strip, 0, 0, true, true});
    CRect r;
    strip->GetSize(r);
    width += r.getWidth();
    height = std::max(height, r.getHeight());
  }

  // Legend: built once, kept across builds; the values it shows are read again, as changes that
  // came while the processing was off (a profile being opened) never reached it.
  if (!m_legend) {
    m_legend = new CMonLegend(m_frame, m_editor, this);
    m_legend->Build(CRect(0, 0, kLegendWidth, height));
  } else {
    m_legend->SetUnit(unit);
    m_legend->ShowValues();
  }
  table[3].group = m_legend;

  m_header->SetBackRect(CRect(headerRect.left, headerRect.top, width + 6, headerRect.bottom));
  m_header->Build(unit, CHeader::kStatusBox | CHeader::kCounters);
  ShowResources();

  // The new table takes effect; the old strips go.
  m_frame->setFocusView(nullptr);
  ClearMembers();
  for (const SGroupMember& m : table) Append(m);
  for (CMonStrip* s : m_strips) s->forget();
  m_strips = std::move(strips);
  m_stripCount = static_cast<unsigned>(m_strips.size());
  // Cleared before SetCollapsed, whose Arrange would otherwise return without placing anything.
  m_building = false;

  SetVisible(true);
  SetCollapsed(!(m_button->getValue() >= 0.5f));
  if (!m_viewHandle) m_viewHandle = m_editor->RegisterParCallback(this);
}

void CMonView::RemoveAll() {
  if (m_frame) m_frame->setFocusView(nullptr);
  if (m_viewHandle && m_editor) m_editor->UnregisterParCallback(m_viewHandle);
  m_viewHandle = 0;
  // The old size is taken before the members go. Only a section that took up room asks the editor
  // to restack, so emptying it twice causes no second relayout.
  const CRect before(m_origin.x, m_origin.y, m_right, m_bottom);
  ClearMembers();
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  m_visible = false;
  m_collapsed = false;
  ReleaseParts();
  if (m_editor && (before.getWidth() != 0 || before.getHeight() != 0)) {
    m_editor->Relayout(CVstEditor::RL_MONITOR);
    m_editor->UpdateFrameSize(false);
  }
}

bool CMonView::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

// Each member is put at a running position and then measured. With the origin at 0 and a
// background 42 wide, the button goes to (3, 3), the header to x 42, the legend to x 45 and, after
// a legend 46 wide, the first strip to x 91. Button and header do not count towards the section's
// size.
void CMonView::Arrange(bool) {
  if (m_building || m_memberCount == 0) return;
  const double x0 = m_origin.x, y0 = m_origin.y;
  const unsigned fc = m_firstCollapsible;
  CPoint pos(x0, y0);
  double bgRight = x0, right = x0, bottom = y0;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    m.offsetX = pos.x - x0;
    m.offsetY = pos.y - y0;
    Reposition(i);
    // A hidden member keeps this empty rectangle, takes no width and lets the following ones close
    // up.
    CRect r(pos, CPoint(0, 0));
    if (m.group && m.group->IsVisible())
      m.group->GetSize(r);
    else if (m.view && m_visible)
      r = m.view->getViewSize();
    if (i + 2 == fc) {
      bgRight = r.right;
      right = std::max(right, r.right);
      pos = CPoint(x0 + 3, y0 + 3);
    } else if (i + 1 == fc) {
      pos = CPoint(bgRight, y0);
    } else if (i == fc) {
      pos = CPoint(bgRight + 3, y0 + CHeadBack::kBandHeight + 3);
    } else {
      pos.x += r.getWidth();
      right = std::max(right, r.right);
      bottom = std::max(bottom, r.bottom);
    }
  }
  const double oldRight = m_right;
  m_right = right + 3;
  m_bottom = bottom + 3;
  if (m_header && fc < m_memberCount) {
    CRect h;
    m_header->GetSize(h);
    m_header->SetBackRect(CRect(h.left, h.top, m_right, h.bottom));
  }
  if (m_back) {
    CRect b = m_back->getViewSize();
    b.bottom = m_bottom;
    m_back->setViewSize(b, true);
  }
  // Collapsed, the section shrinks to the background's width and a height of 26: a button 20 high
  // with 3 above and below. Expanding computes the full height again above.
  if (m_collapsed && m_back) {
    CRect b = m_back->getViewSize();
    m_right = b.right;
    m_bottom = b.top + kCollapsedHeight;
    m_back->setViewSize(CRect(b.left, b.top, b.right, m_bottom), true);
  }
  if (m_editor && m_right != oldRight) m_editor->UpdateFrameSize(true);
}

// Visibility is switched before Arrange, because hidden groups measure as empty there.
void CMonView::SetCollapsed(bool collapse) {
  if (m_memberCount == 0) return;
  m_collapsed = collapse;
  for (unsigned i = m_firstCollapsible; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.group) {
      m.group->SetVisible(!collapse);
    } else if (m.view) {
      if (collapse || !m.shown)
        TakeOff(m.view);
      else
        AttachMember(i);
    }
  }
  Arrange(false);
  if (m_editor) m_editor->Relayout(CVstEditor::RL_MONITOR);
}

void CMonView::RequestBuild(bool relayout) {
  // The wish for a relayout survives merging: a request without it followed by one with it gives
  // one build and then one relayout.
  m_relayoutAfterBuild = m_relayoutAfterBuild || relayout;
  m_rebuild.Request(this, [this] {
    // Nothing when the editor let the section go meanwhile (only the request holds it).
    if (getNbReference() < 2) return;
    const bool relayoutNow = m_relayoutAfterBuild;
    // Reset before Build, so a request that comes up during the build keeps its own flag for the
    // next run.
    m_relayoutAfterBuild = false;
    Build();
    if (relayoutNow && m_editor) m_editor->Relayout(CVstEditor::RL_DA);
  });
}

tKvResult CMonView::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                                 const std::wstring* text) {
  if (!m_editor) return KV_BAD_ARG;
  CUnitMan* profileUnit = m_editor->FindProfileUnit();
  if (!profileUnit) return KV_BAD_ARG;
  if (unit != profileUnit) return KV_OK;
  if (m_header && m_header->GetMemberCount() > 0)
    m_header->OnParChanged(unit, stateChanged, event, index, value, text);
  for (CMonStrip* s : m_strips) s->OnUnitParChanged(unit, stateChanged, event, index, value, text);
  if (m_legend) m_legend->OnUnitParChanged(unit, stateChanged, event, index, value, text);
  return KV_OK;
}

void CMonView::OnPpmData(CUnitMan* unit) {
  IKvProfMan* pm = ProfMan();
  if (!m_editor || !unit || !pm || !pm->IsMonitorActive(0)) return;
  for (CMonStrip* s : m_strips) s->OnPpmData(unit);
}

void CMonView::Update() {
  if (m_header && m_header->GetMemberCount() > 0) m_header->ToggleBlink();
}

void CMonView::ShowResources() {
  if (!m_header) return;
  const SMonResources r = ReadMonResources(m_params);
  m_header->UpdateStatus(true, r.sumError, r.sumFxUsed, r.sumFxCapacity, r.sumInUsed, r.sumInCapacity,
                         r.eqError, r.eqChUsed, r.eqChCapacity, r.eqBqUsed, r.eqBqCapacity);
}

void CMonView::OnTab(int group, unsigned index, bool backwards) {
  if (m_strips.empty()) return;
  IKvTab* next = FindNextTab(group, index, backwards);
  int g = 0;
  unsigned i = 0;
  if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
}

void CMonView::valueChanged(CControl* control) {
  if (!control || control != m_button || !m_editor) return;
  // This writes only the view state. OnLOParChanged does the collapsing, so a change of the state
  // from elsewhere takes the same path.
  m_editor->SetValue(static_cast<unsigned>(control->getTag()), control->getValue(), nullptr, 0);
}

tKvResult CMonView::OnLOParChanged(int, unsigned index, float, const std::wstring*) {
  if (!m_editor || !m_frame || !m_button || !m_back || m_strips.empty()) return KV_BAD_ARG;
  if (static_cast<int32>(index) != m_button->getTag()) return KV_OK;
  // The state is read again and the passed value ignored. Below 0.5 the section collapses, and the
  // button snaps to 0 or 1, so 0.3 shows as 0.
  float state = 1;
  m_editor->GetValue(index, &state, nullptr);
  m_button->setValue(state < 0.5f ? 0.0f : 1.0f);
  m_button->setDirty(true);
  SetCollapsed(state < 0.5f);
  return KV_OK;
}

tKvResult CMonView::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!m_editor || !m_params) return KV_BAD_ARG;
  IKvProfMan* pm = ProfMan();
  if (!pm) return KV_BAD_ARG;
  if (!pm->IsMonitorActive(0)) return KV_OK;
  for (CMonStrip* s : m_strips) s->OnParChanged(event, index, value, text);
  // A talkback-only profile has a legend but no strips.
  if (m_legend) m_legend->OnParChanged(event, index, value);
  SParamDesc d;
  if (m_header && m_params->GetParamDesc(index, &d) == KV_OK && IsResourceRow(d.paramId)) ShowResources();
  return KV_OK;
}

HRESULT CMonView::OnGroupChanged(unsigned bits, int groupId, int element) {
  IKvProfMan* pm = ProfMan();
  if (!m_editor || !pm) return E_ACCESSDENIED;
  if (!pm->IsMonitorActive(0)) return S_OK;
  IKvGroups* groups = pm->GetGroups();
  if (!groups) return E_ACCESSDENIED;
  // A removal rebuilds whatever the group was, an addition only for an Outputs group, which needs
  // a new strip. Other changes go to the strips.
  bool rebuild = (bits & GE_REMOVED) != 0;
  if (!rebuild && (bits & GE_ADDED)) {
    SGroup* g = groups->GetGroup(groupId, nullptr);
    rebuild = g && g->type == GT_OUTPUTS;
  }
  if (rebuild) {
    RequestBuild(false);
    return S_OK;
  }
  for (CMonStrip* s : m_strips) s->OnGroupChanged(bits, groupId, element);
  return S_OK;
}

HRESULT CMonView::OnProfileChanged(unsigned flags, unsigned profile) {
  if (!m_editor || !ProfMan()) return E_ACCESSDENIED;
  if (profile != 0) return S_OK;
  if (flags & PC_MONITOR) RequestBuild(true);
  // A changed unit needs no rebuild of the section. A null unit still goes to the legend and the
  // strips, while the header is built only for a real one.
  if (flags & PC_UNITS) {
    CUnitMan* unit = m_editor->FindProfileUnit();
    if (m_header && unit) m_header->Build(unit, CHeader::kStatusBox | CHeader::kCounters);
    if (m_legend) m_legend->SetUnit(unit);
    for (CMonStrip* s : m_strips) {
      s->SetUnit(unit);
      s->SetupMeters(-1);
    }
  }
  return S_OK;
}
