// The monitor legend: talkback and dim levels and the talkback switch of the whole profile.

#include "gui/monitor/MonLegend.h"

#include "gui/editor/ConverterRules.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/MonCommon.h"
#include "gui/toolkit/MemberTable.h"

using namespace monview;

namespace {

constexpr double kKnobWidth = 40;

}  // namespace

CMonLegend::CMonLegend(CFrame* frame, CVstEditor* editor, CMonView* section)
    : CViewGroup(frame), m_editor(editor), m_section(section) {}

CMonLegend::~CMonLegend() {
  RemoveAll();
}

// Can run again on a built legend: the panel and the groups are made once and then reused, while
// rows, knobs and the button grid are set up anew. The checks come first, so a failed call leaves
// the existing views in place.
bool CMonLegend::Build(const CRect& rect) {
  if (!m_editor) return false;
  m_unit = m_editor->FindProfileUnit();
  if (!m_unit) return false;
  IKvParams* params = MonitorParams(m_editor);
  if (!ProfMan(m_editor) || !params) return false;
  CKvBitmaps& skin = *m_editor;

  RemoveFromFrame(false, 0);
  m_members.resize(4);
  m_memberCount = 4;
  m_origin = rect.getTopLeft();

  if (!m_back) m_back = MakeBackPanel(skin.ColBase, CRect(0, 0, 42, 50));
  m_back->setViewSize(rect, true);
  SetMemberView(m_members[0], m_back, CPoint(0, 0), false);
  if (!m_talkButton) m_talkButton = new CButArr(m_frame);
  if (!m_talkKnob) m_talkKnob = new CKvKnobView(m_frame);
  if (!m_dimKnob) m_dimKnob = new CKvKnobView(m_frame);
  CViewGroup* groups[3] = {m_talkButton, m_talkKnob, m_dimKnob};
  for (unsigned i = 0; i < 3; ++i) {
    SGroupMember& m = m_members[i + 1];
    // The member table holds its own reference to each group, beside the one in the legend's
    // field. The new group is counted before the old entry is let go, and an entry that already
    // holds the right group is left alone.
    if (m.group != groups[i]) {
      groups[i]->remember();
      if (m.group) m.group->forget();
      if (m.view) m.view->forget();
      m.view = nullptr;
      m.group = groups[i];
    }
    m.offsetX = m.offsetY = 0;
    m.mouse = m.shown = true;
  }

  FindRow(params, kDimLevel, 0, &m_dimRow);
  FindRow(params, kTalkLevel, 0, &m_talkLevelRow);
  FindRow(params, kTalkActive, 0, &m_talkRow);

  SetupKnob(m_talkKnob, CPoint(3, 3), kTalkKnobTag, m_talkLevelRow, "Talk");
  CRect talk;
  m_talkKnob->GetSize(talk);
  // The dim knob sits 3 below the talk knob, which itself starts at 3. A talk knob 60 high puts it
  // at 3 + 60 + 3 = 66, so the talk knob must be set up and measured first.
  SetupKnob(m_dimKnob, CPoint(3, talk.getHeight() + 6), kDimKnobTag, m_dimRow, "Dim");

  std::vector<CBitmap*> bitmaps{skin.BmpBtn34x18Green.get()};
  m_talkButton->CreateFromVector(CPoint(3, 0), 2, 1, kTalkButtonTag, bitmaps, this, false);
  m_talkButton->SetBackColour(skin.ColPanel);
  CRect grid;
  m_talkButton->GetSize(grid);
  // The button stands 3 above the panel's bottom edge: in a panel 300 high, a grid 24 high goes to
  // 300 - 24 - 3 = 273. Its size is known only after CreateFromVector.
  m_talkButton->Move(CPoint(0, rect.getHeight() - grid.getHeight() - 3));
  m_talkButton->SetOrigin(m_origin);
  m_talkButton->SetItemStyle(-1, kNormalFontSmaller, 0, kBoldFace, LabelColour(m_editor));
  m_talkButton->SetTitles(0, "Talk", "Talk");
  ShowValues();
  SetOrigin(m_origin);
  SetMouseEnabled(UnitOnline(m_unit));
  return true;
}

void CMonLegend::SetupKnob(CKvKnobView* knob, const CPoint& offset, int32 tagBase, u32 row,
                           const char* title) {
  CKvBitmaps& skin = *m_editor;
  knob->Create(offset, this, tagBase, skin.BmpTile20, skin.BmpTile20, nullptr, kKnobWidth, nullptr);
  knob->SetTags(tagBase);
  knob->SetColours(skin.ColPanel, ColLight230, kBlackCColor);
  knob->SetOrigin(m_origin);
  IKvParams* params = MonitorParams(m_editor);
  SParamDesc d;
  // The knob takes its step as a fraction of the full range: a step of 0.5 between -60 and 0
  // becomes 0.5 / 60, about 0.0083. A row without a readable descriptor or with an empty soft
  // range keeps the knob's own range.
  if (params && params->GetParamDesc(row, &d) == KV_OK && d.softMax > d.softMin)
    knob->SetRange(d.min, d.max, d.step / (d.max - d.min), d.defaultValue, d.min, d.max, 1);
  knob->SetTitle(title);
}

// Reads each row by itself, so a row that cannot be read leaves its control as it was and the
// others still follow. The switch counts as on above 0.5.
void CMonLegend::ShowValues() {
  IKvParams* params = MonitorParams(m_editor);
  float v = 0;
  if (m_talkButton && ReadRow(params, m_talkRow, &v)) m_talkButton->SetValue(0, v > 0.5f ? 1.0f : 0.0f);
  if (m_talkKnob && ReadRow(params, m_talkLevelRow, &v)) ShowKnob(m_talkKnob, m_talkLevelRow, v);
  if (m_dimKnob && ReadRow(params, m_dimRow, &v)) ShowKnob(m_dimKnob, m_dimRow, v);
}

void CMonLegend::ShowKnob(CKvKnobView* knob, u32 row, float value) {
  IKvParams* params = MonitorParams(m_editor);
  knob->SetValue(value, 0, false);
  SParamDesc d;
  if (params && params->GetParamDesc(row, &d) == KV_OK)
    knob->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
}

// Finds the control by comparing the row with the three found in Build. Other rows of the monitor
// controls arrive here too and are answered with KV_OK without any effect.
tKvResult CMonLegend::OnParChanged(int, unsigned row, float value) {
  if (!ProfMan(m_editor) || !MonitorParams(m_editor)) return KV_BAD_ARG;
  if (row == m_talkRow && m_talkButton) {
    m_talkButton->SetValue(0, value > 0.5f ? 1.0f : 0.0f);
  } else if (row == m_dimRow && m_dimKnob) {
    ShowKnob(m_dimKnob, row, value);
  } else if (row == m_talkLevelRow && m_talkKnob) {
    ShowKnob(m_talkKnob, row, value);
  }
  return KV_OK;
}

int CMonLegend::OnUnitParChanged(CUnitMan* unit, bool stateChange, int, unsigned, float,
                                 const std::wstring*) {
  if (!unit || unit != m_unit) return 0;
  if (stateChange) {
    SetMouseEnabled(UnitOnline(m_unit));
    return 0;
  }
  return m_editor && m_editor->FindUnitParams(unit) ? 0 : KV_BAD_ARG;
}

void CMonLegend::SetUnit(CUnitMan* unit) {
  m_unit = unit;
  SetMouseEnabled(UnitOnline(unit));
}

bool CMonLegend::GetSize(CRect& rect) {
  if (!m_back) return false;
  rect = m_back->getViewSize();
  return true;
}

// The members' offsets are not added, because Build sets them all to 0.
void CMonLegend::Arrange(bool) {
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].group) m_members[i].group->SetOrigin(m_origin);
}

// The tag picks the row. The text edits and the talk button are read back after the write, so they
// show the value the profile stored, while a turned knob keeps its own position.
void CMonLegend::valueChanged(CControl* control) {
  IKvParams* params = MonitorParams(m_editor);
  if (!control || !params || !Groups(m_editor)) return;
  u32 row = 0;
  bool readBack = false;
  switch (control->getTag()) {
    case kTalkKnobTag:
      row = m_talkLevelRow;
      break;
    case kTalkEditTag:
      row = m_talkLevelRow;
      readBack = true;
      break;
    case kDimKnobTag:
      row = m_dimRow;
      break;
    case kDimEditTag:
      row = m_dimRow;
      readBack = true;
      break;
    case kTalkButtonTag:
      row = m_talkRow;
      readBack = true;
      break;
    default:
      return;
  }
  if (!QuantiseAndSet(params, row, control->getValue())) return;
  float stored = 0;
  if (readBack && ReadRow(params, row, &stored)) {
    control->setValue(stored);
    control->setDirty(true);
  }
}

// Empties the member table first, then takes the groups' contents down, then drops the legend's
// own references. The pointers end up null, so a second call does nothing more and Build can make
// the views again.
void CMonLegend::RemoveAll() {
  ClearMembers();
  auto release = [](auto*& p) {
    if (p) p->forget();
    p = nullptr;
  };
  if (m_talkButton) m_talkButton->RemoveAll();
  if (m_talkKnob) m_talkKnob->RemoveAll();
  if (m_dimKnob) m_dimKnob->RemoveAll();
  release(m_talkButton);
  release(m_talkKnob);
  release(m_dimKnob);
  release(m_back);
}
