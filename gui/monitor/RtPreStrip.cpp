// A routing preset's strip: source sets with their buttons, triggers and meters, output meters.

#include "gui/monitor/RtPreStrip.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/RtPreView.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {

// Lays out one routing preset and keeps it current: Build looks up the preset's parameter rows and
// routed channels, UpdateLists places the set buttons, triggers and meters, and UpdateSelection
// gives the buttons their faces. PrepareMeterRows turns the routed channels into runs, which
// OnPpmData, MarkMetered and ShowLevels use to move only the metered levels. OnParChanged picks
// the cheapest of these steps for each change. A relayout replaces the set buttons, so
// RequestLists posts it when it comes up inside a button's click.
constexpr double kLabelBand = 22;
constexpr double kNameHeight = 14;
constexpr double kMinNameWidth = 73;

// Member slots.
[[maybe_unused]] constexpr unsigned kBackMember = 0;
// The slots follow the order of the Add calls in Build: three panels, then three groups for each
// source set in slots 3 to 14, then the output meters and the name field.
[[maybe_unused]] constexpr unsigned kSourcesPanelMember = 1;
[[maybe_unused]] constexpr unsigned kOutputsPanelMember = 2;
[[maybe_unused]] constexpr unsigned kOutputMetersMember = 15;
// The last slot to be filled. UpdateLists takes a member count above it as the sign that Build got
// through.
constexpr unsigned kNameMember = 16;

}  // namespace

// --- group panel ---------------------------------------------------------------------------------

CRtStrpGrBack::CRtStrpGrBack(const CRect& rect) : CKvBack(rect, 2, true) {
  // The panel lies behind buttons and meters and takes no mouse events of its own.
  setMouseEnabled(false);
}

void CRtStrpGrBack::SetLabel(const std::string& label) {
  if (label == m_label) return;
  m_label = label;
  setDirty(true);
}

void CRtStrpGrBack::draw(CDrawContext* context) {
  if (!context) return;
  CKvBack::draw(context);
  if (!m_label.empty()) {
    const CRect r = getViewSize();
    context->setFont(kNormalFontSmall, 0, kBoldFace);
    context->setFontColor(kBlackCColor);
    context->drawString(m_label.c_str(), CRect(r.left + 3, r.top, r.right, r.top + kLabelBand), kLeftText,
                        true);
  }
  setDirty(false);
}

// --- strip ---------------------------------------------------------------------------------------

CRtPreStrip::CRtPreStrip(const CRect& rect, CFrame* frame, CVstEditor* editor, CRtPreView* owner)
    : CViewGroup(frame), m_editor(editor), m_owner(owner) {
  m_origin = rect.getTopLeft();
  m_right = m_origin.x;
  m_bottom = m_origin.y;
  std::fill(&m_sourceLevels[0][0], &m_sourceLevels[0][0] + kSets * kRows, 0.0f);
  std::fill(m_outputLevels, m_outputLevels + kRows, 0.0f);
}

CRtPreStrip::~CRtPreStrip() {
  RemoveAll();
}

IKvParams* CRtPreStrip::Params() const {
  return m_editor && m_unit ? m_editor->FindUnitParams(m_unit) : nullptr;
}

u32 CRtPreStrip::RowOf(IKvParams* params, u32 id, u32 key) const {
  u32 row = 0;
  // A missing parameter gets the row count, one past the last valid row. Read and ReadText reject
  // that row, and no valid index in OnParChanged equals it, so callers need no separate check.
  if (params->FindParam(id, key, &row) != KV_OK) row = params->GetParamCount();
  return row;
}

bool CRtPreStrip::Read(IKvParams* params, u32 row, float* value) const {
  return params && row < params->GetParamCount() && params->GetValue(row, value, nullptr) == KV_OK &&
         std::isfinite(*value);
}

std::wstring CRtPreStrip::ReadText(IKvParams* params, u32 row) const {
  std::wstring text;
  float v = 0;
  if (!params || row >= params->GetParamCount() || params->GetValue(row, &v, &text) != KV_OK) return {};
  return text;
}

// Returns the slot numbers in rising order, not the assigned values: with slots 0 and 2 in use the
// result is {0, 2}. A value that truncates to 0 counts as unassigned.
std::vector<unsigned> CRtPreStrip::AssignedTriggers(IKvParams* params, unsigned s) const {
  std::vector<unsigned> slots;
  for (unsigned k = 0; k < kTriggers; ++k) {
    float v = 0;
    if (Read(params, m_triggerRows[s * kTriggers + k], &v) && static_cast<long>(v) != 0) slots.push_back(k);
  }
  return slots;
}

bool CRtPreStrip::Build(CUnitMan* unit, unsigned globalIndex) {
  // The unit is stored first because Params looks it up through m_unit. Parts from an earlier
  // Build are used again; only the member table is filled anew.
  m_unit = unit;
  m_globalIndex = globalIndex;
  IKvParams* params = Params();
  if (!params || !m_frame) return false;

  ClearMembers();
  if (!m_back) m_back = new CKvBack(CRect(), 2, false);
  if (!m_sourcesPanel) m_sourcesPanel = new CRtStrpGrBack(CRect());
  if (!m_outputsPanel) m_outputsPanel = new CRtStrpGrBack(CRect());
  AddView(m_back, CPoint(0, 0), true);
  AddView(m_sourcesPanel, CPoint(0, 0), true);
  AddView(m_outputsPanel, CPoint(0, 0), true);

  unsigned p = 0;
  // Without an active preset at this index the strip stops with its three panels, and the member
  // count then keeps UpdateLists from laying anything out.
  if (!unit->GetActiveIndex(VK_PRESETS, globalIndex, &p)) return false;
  m_preset = p;

  m_selectedRow = RowOf(params, kSelectedId, p);
  m_activeRow = RowOf(params, kActiveId, p);
  m_nameRow = RowOf(params, kNameId, p);
  // The keys pack preset, set and row into one number: preset 2 has the trigger keys from 32 and
  // the set names from 8. For row 5 its output key is 517, and the source key of set 1 is (2 * 4 +
  // 1) * 256 + 5 = 2309.
  for (unsigned i = 0; i < kSets * kTriggers; ++i) {
    m_triggerRows[i] = RowOf(params, kTriggerId, p * 16 + i);
    m_triggerStateRows[i] = RowOf(params, kTriggerStateId, p * 16 + i);
  }
  for (unsigned s = 0; s < kSets; ++s) m_setNameRows[s] = RowOf(params, kSetNameId, p * 4 + s);

  // The maps hold only rows with a non-zero value. A set whose map is empty has no sources, which
  // UpdateLists uses to decide whether the set is shown.
  m_outputs.clear();
  for (auto& m : m_sources) m.clear();
  for (unsigned r = 0; r < kRows; ++r) {
    float v = 0;
    u32 row = 0;
    if (params->FindParam(kOutputId, p * 256 + r, &row) == KV_OK && Read(params, row, &v) && v != 0)
      m_outputs[r] = static_cast<int>(v);
    for (unsigned s = 0; s < kSets; ++s) {
      if (params->FindParam(kSourceId, (p * 4 + s) * 256 + r, &row) == KV_OK && Read(params, row, &v) &&
          v != 0)
        m_sources[s][r] = static_cast<int>(v);
    }
  }

  for (unsigned s = 0; s < kSets; ++s) {
    if (!m_sourceMeters[s]) m_sourceMeters[s] = new CKvPpmMultiGrp(CRect(), m_frame, m_editor, 8);
    if (!m_setButtons[s]) m_setButtons[s] = new CButArr(m_frame);
    if (!m_triggerButtons[s]) m_triggerButtons[s] = new CButArr(m_frame);
    AddGroup(m_sourceMeters[s], CPoint(0, 0), false);
    AddGroup(m_setButtons[s], CPoint(0, 0), true);
    AddGroup(m_triggerButtons[s], CPoint(0, 0), false);
  }
  if (!m_outputMeters) m_outputMeters = new CKvPpmMultiGrp(CRect(), m_frame, m_editor, 8);
  AddGroup(m_outputMeters, CPoint(0, 0), false);
  if (!m_nameEdit) m_nameEdit = new CKvTextEdit(CRect(), this, kNameTag, "", nullptr, 0x4000);
  AddView(m_nameEdit, CPoint(0, 0), false);

  std::fill(&m_sourceLevels[0][0], &m_sourceLevels[0][0] + kSets * kRows, kFloor);
  std::fill(m_outputLevels, m_outputLevels + kRows, kFloor);
  PrepareMeterRows();
  UpdateLists();
  SubscribeMeters();
  return true;
}

void CRtPreStrip::UpdateLists() {
  IKvParams* params = Params();
  if (!params || !m_frame || m_memberCount <= kNameMember || !m_back) return;
  ++m_layouts;
  CKvBitmaps& skin = *m_editor;
  // The old size is kept for the comparison at the end, where the frame is resized only if the
  // strip really changed.
  CRect before;
  GetSize(before);
  const CColor group = skin.ColPanel;
  CBitmap* setBitmap = skin.BmpBtn70x22.get();
  CBitmap* triggerBitmap = skin.BmpBtn15x14Green.get();

  // Local coordinates (relative to the strip's origin) throughout.
  double lowest = 0, rightmost = 0, meterX = 0;
  for (unsigned s = 0; s < kSets; ++s) {
    // The first shown set starts at 28: the panel's offset of 3, its label band of 22 and a space
    // of 3. Later sets start 3 below the lowest part so far, so after one that ends at 50 the next
    // begins at 53. A set that is not present leaves lowest alone and takes no room.
    const double y = lowest + 3 + (lowest == 0 ? 25 : 0);
    const std::wstring name = ReadText(params, m_setNameRows[s]);
    const std::vector<unsigned> assigned = AssignedTriggers(params, s);
    const bool present = !name.empty() || !assigned.empty() || !m_sources[s].empty();

    CButArr* set = m_setButtons[s];
    set->CreateUniform(CPoint(6, y), 1, present ? 1 : 0, 1, kSetTag + static_cast<int32>(s), setBitmap, this,
                       false);
    set->SetBackColour(group);
    set->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, WithAlpha(SkinWhite, 220));
    const std::string title = WideToUtf8Lenient(name);
    if (present) set->SetTitles(0, title.c_str(), title.c_str());
    // A grid without a button shows nothing (its empty panel would lie over the rows below).
    if (!present) set->SetColumnState(-1, false);
    const CRect setPanel = set->GetPanel() ? set->GetPanel()->getViewSize() : CRect();
    const double setW = setPanel.getWidth(), setH = setPanel.getHeight();
    meterX = 6 + setW + 3;

    CButArr* triggers = m_triggerButtons[s];
    const double triggerY = present ? y + setH : 0;
    triggers->CreateUniform(CPoint(6, triggerY), 1, static_cast<unsigned>(assigned.size()), 1, kTriggerTag,
                            triggerBitmap, this, false);
    // Buttons exist only for assigned slots, so the tag has to carry the slot number. With slots 0
    // and 2 assigned, the second button is tagged for slot 2, and UpdateSelection finds its rows
    // by that.
    for (unsigned i = 0; i < assigned.size(); ++i)
      triggers->SetTag(i, kTriggerTag + static_cast<int32>(assigned[i]));
    triggers->SetButtonAttached(-1, false);
    triggers->SetBackColour(group);
    if (assigned.empty()) triggers->SetColumnState(-1, false);

    CKvPpmMultiGrp* meters = m_sourceMeters[s];
    if (!present) {
      meters->SetAvailable(false);
      continue;
    }
    meters->SetMeterOffset(CPoint(meterX, y));
    meters->SetAvailable(true);
    CRect m;
    meters->GetSize(m);
    lowest = std::max({lowest, y + setH, y + m.getHeight()});
    rightmost = std::max({rightmost, 6 + setW, meterX + m.getWidth()});
    if (!assigned.empty()) {
      const CRect t = triggers->GetPanel()->getViewSize();
      lowest = std::max(lowest, triggerY + t.getHeight());
      rightmost = std::max(rightmost, 6 + t.getWidth());
    }
  }

  const std::string number = std::to_string(m_preset + 1);
  m_sourcesPanel->SetColour(group, -1);
  m_sourcesPanel->SetHidden(false);
  m_sourcesPanel->SetLabel(number + ". Sources");
  m_sourcesPanel->setViewSize(CRect(CPoint(0, 0), CPoint(rightmost, lowest)), true);
  SetViewOffset(m_sourcesPanel, CPoint(3, 3));

  // The gap separates the two panels only if a set is shown. With lowest at 100 the sources panel
  // ends at 103, the outputs panel starts at 106 and its meters at 109; with lowest at 0 the
  // outputs panel starts at 3.
  const double gap = lowest != 0 ? 3 : 0;
  m_outputMeters->SetMeterOffset(CPoint(meterX, lowest + 6 + gap));
  m_outputMeters->SetAvailable(true);
  CRect om;
  m_outputMeters->GetSize(om);
  const double outRight = std::max(rightmost, meterX + om.getWidth()) + 3;
  // Tall enough for its label even before the first meter block sized the meters.
  const double outHeight = std::max(om.getHeight() + 6, kLabelBand);
  const CPoint outAt(3, lowest + 3 + gap);
  m_outputsPanel->SetColour(group, -1);
  m_outputsPanel->SetLabel(number + ". Outputs");
  m_outputsPanel->setViewSize(CRect(CPoint(0, 0), CPoint(outRight - outAt.x, outHeight)), true);
  SetViewOffset(m_outputsPanel, outAt);

  // With no set shown and the outputs panel at its least height of 22, the name starts at 3 + 22 +
  // 3 = 28 and the strip is 28 + 14 + 3 = 45 high.
  const double nameTop = outAt.y + outHeight + 3;
  const double nameWidth = std::max(outRight - outAt.x, kMinNameWidth);
  m_nameEdit->setViewSize(CRect(CPoint(0, 0), CPoint(nameWidth, kNameHeight)), true);
  m_nameEdit->setFont(kNormalFontSmaller);
  m_nameEdit->setFontColor(skin.ColText);
  m_nameEdit->SetColours(skin.ColMid);
  m_nameEdit->setBackColor(skin.ColMid);
  m_nameEdit->setStyle(2);
  m_nameEdit->setWantsFocus(false);
  m_nameEdit->setText(WideToUtf8Lenient(ReadText(params, m_nameRow)).c_str());
  SetViewOffset(m_nameEdit, CPoint(3, nameTop));

  const double right = std::max({outRight, 3 + nameWidth}) + 3;
  const double bottom = nameTop + kNameHeight + 3;
  m_back->SetColour(skin.ColBase, -1);
  // The background alone is sized at the strip's real origin. It must be set before Arrange, which
  // takes the groups' origin from it through GetSize.
  m_back->setViewSize(CRect(m_origin, CPoint(right, bottom)), true);
  m_right = m_origin.x + right;
  m_bottom = m_origin.y + bottom;
  Arrange(false);

  SetVisible(m_visible);
  if (m_owner) {
    m_owner->Arrange(false);
    m_owner->SetDirtyAll(true);
  }
  CRect after;
  GetSize(after);
  if (after != before && m_editor) m_editor->UpdateFrameSize(true);
  // The grids have just been created anew, so the faces and values have to be put on their buttons
  // again.
  float selected = 0;
  Read(params, m_selectedRow, &selected);
  UpdateSelection(selected);
}

// The selection is passed in because valueChanged shows it before it is stored. Selection and
// active set both count from 1, with 0 for no selected set, so the set at index 1 answers to the
// value 2.
void CRtPreStrip::UpdateSelection(float selected) {
  IKvParams* params = Params();
  if (!params || !m_editor) return;
  CKvBitmaps& skin = *m_editor;
  float activeValue = 0;
  Read(params, m_activeRow, &activeValue);
  const long active = static_cast<long>(activeValue);
  for (unsigned s = 0; s < kSets; ++s) {
    bool allTriggered = true, noneAssigned = true;
    CButArr* triggers = m_triggerButtons[s];
    for (unsigned i = 0; triggers && i < triggers->GetButtonCount(); ++i) {
      const int32 k = triggers->GetTag(i) - kTriggerTag;
      if (k < 0 || k >= static_cast<int32>(kTriggers)) continue;
      float assigned = 0, state = 0;
      Read(params, m_triggerRows[s * kTriggers + static_cast<unsigned>(k)], &assigned);
      Read(params, m_triggerStateRows[s * kTriggers + static_cast<unsigned>(k)], &state);
      CKvButton* b = triggers->GetButton(i);
      if (!b) continue;
      // Green stands for a trigger whose state is on, red for one that is off. A slot can already
      // read as unassigned while a posted relayout is pending; its button then just goes to 0.
      if (static_cast<long>(assigned) != 0) {
        b->setBackground(state != 0 ? skin.BmpBtn15x14Green.get() : skin.BmpBtn15x14Red.get());
        if (state == 0) allTriggered = false;
        noneAssigned = false;
        b->setValue(1);
      } else {
        b->setValue(0);
      }
      b->setDirty(true);
      b->forget();
    }
    CButArr* set = m_setButtons[s];
    CKvButton* button = set ? set->GetButton(0) : nullptr;
    if (!button) continue;
    CBitmap* face = skin.BmpBtn70x22.get();
    // The two-coloured faces appear only with no set selected, on the active set, and if it has
    // triggers. With selection 0, active 2 and the trigger states 1 and 0, the set at index 1
    // turns red-blue; with both on it turns green-blue.
    if (selected == 0 && active == static_cast<long>(s) + 1 && !noneAssigned)
      face = allTriggered ? skin.BmpBtn70x22GreenBlue.get() : skin.BmpBtn70x22RedBlue.get();
    button->setBackground(face);
    button->setValue(selected == static_cast<float>(s + 1) ? 1.0f : 0.0f);
    button->setDirty(true);
    button->forget();
  }
}

void CRtPreStrip::SubscribeMeters() {
  IKvParams* params = Params();
  IPpmCntl* meters = params ? params->GetPpmCntl() : nullptr;
  if (!meters) return;
  // The flag tells the two banks apart: true for outputs, false for sources. A value such as 0.4
  // enters the map as channel 0, hence the test.
  for (const auto& [row, channel] : m_outputs)
    if (channel != 0) meters->SubscribeMeter(true, static_cast<u32>(channel));
  for (const auto& set : m_sources)
    for (const auto& [row, channel] : set)
      if (channel != 0) meters->SubscribeMeter(false, static_cast<u32>(channel));
}

// Joins neighbouring rows with neighbouring channels into runs, so levels can be copied in blocks.
// Rows 0, 1 and 2 on channels 5, 6 and 9 give a run of length 2 from entry 4 and one of length 1
// from entry 8, with a count of 3. This relies on the map's rising row order, which also makes the
// last row set the count.
void CRtPreStrip::PrepareMeterRows() {
  auto prepare = [](const std::map<u32, int>& entries, SMeterRows& out) {
    out.runs.clear();
    out.count = 0;
    unsigned metered = 0;
    for (const auto& [r, c] : entries) {
      // Channels count from 1 and entries from 0. Dropping what lies outside the meter or row
      // range here is what lets the later copies run without bounds checks.
      if (c < 1 || c > static_cast<int>(CUnitMan::kMeterChannels) || r >= kRows) continue;
      const auto row = static_cast<u16>(r), entry = static_cast<u16>(c - 1);
      SMeterRun* last = out.runs.empty() ? nullptr : &out.runs.back();
      if (last && last->row + last->length == row && last->entry + last->length == entry)
        ++last->length;
      else
        out.runs.push_back({row, entry, 1});
      out.count = r + 1;
      ++metered;
    }
    // One place per metered row is enough for ShowLevels, which can list each of these rows at
    // most once.
    out.changed.assign(metered, 0);
    out.changedCount = 0;
  };
  for (unsigned s = 0; s < kSets; ++s) prepare(m_sources[s], m_meterRows[s]);
  prepare(m_outputs, m_meterRows[kSets]);
  // A row that left the meters keeps its floor level, which only a full pass draws.
  m_drawAllMeters = true;
  // The entries that MarkMetered reports change with the runs, so the owner is told each time.
  if (m_owner) m_owner->MeteredChannelsChanged();
}

void CRtPreStrip::RequestLists() {
  if (!m_inClick) {
    UpdateLists();
    return;
  }
  // The set buttons are replaced by the relayout: not while one of them reports its click.
  m_posted.Request(this, [this] {
    if (m_memberCount > 0) UpdateLists();
  });
}

tKvResult CRtPreStrip::OnParChanged(CUnitMan* unit, bool stateChanged, int, unsigned index, float value,
                                    const std::wstring* text) {
  // Only this strip's unit counts. A state change merely switches the mouse on or off with the
  // unit's online state; otherwise the row decides between new faces, a new title, new meter runs
  // and a full relayout.
  if (!unit || unit != m_unit) return KV_OK;
  if (stateChanged) {
    SetMouseEnabled(unit->IsOnline());
    return KV_OK;
  }
  IKvParams* params = Params();
  if (!params) return KV_BAD_ARG;
  if (m_memberCount == 0) return KV_OK;
  auto current = [&] {
    float v = 0;
    Read(params, m_selectedRow, &v);
    return v;
  };
  if (index == m_selectedRow) {
    UpdateSelection(value);
    return KV_OK;
  }
  if (index == m_activeRow ||
      std::find(m_triggerStateRows.begin(), m_triggerStateRows.end(), index) != m_triggerStateRows.end()) {
    UpdateSelection(current());
    return KV_OK;
  }
  // An assigned or cleared trigger changes the number of buttons, so new faces are not enough.
  if (std::find(m_triggerRows.begin(), m_triggerRows.end(), index) != m_triggerRows.end()) {
    RequestLists();
    return KV_OK;
  }
  if (index == m_nameRow) {
    const std::wstring name = text ? *text : ReadText(params, index);
    m_nameEdit->setText(WideToUtf8Lenient(name).c_str());
    m_nameEdit->setDirty(true);
    return KV_OK;
  }
  for (unsigned s = 0; s < kSets; ++s) {
    if (index != m_setNameRows[s]) continue;
    const std::wstring name = text ? *text : ReadText(params, index);
    const bool hasButton = m_setButtons[s]->GetButtonCount() > 0;
    // A relayout is needed when a name may make the set's button appear or vanish. A set with
    // sources but no name keeps a blank button, and a later name then only changes its title.
    if ((!hasButton && !name.empty()) || (hasButton && name.empty())) {
      RequestLists();
    } else if (hasButton) {
      const std::string title = WideToUtf8Lenient(name);
      m_setButtons[s]->SetTitles(0, title.c_str(), title.c_str());
    }
    return KV_OK;
  }

  // Routing rows are not stored in Build, so a change is recognised by its parameter id and by a
  // key within this preset's range.
  SParamDesc desc;
  if (params->GetParamDesc(index, &desc) != KV_OK) return KV_OK;
  const int channel = std::isfinite(value) ? static_cast<int>(value) : 0;
  IPpmCntl* meters = params->GetPpmCntl();
  if (desc.paramId == kOutputId && desc.key >= m_preset * 256 && desc.key < m_preset * 256 + kRows) {
    const u32 r = desc.key - m_preset * 256;
    if (channel == 0) {
      m_outputs.erase(r);
      // No run writes this row any more once its channel is gone, so its level is put to the floor
      // by hand.
      m_outputLevels[r] = kFloor;
    } else {
      m_outputs[r] = channel;
      if (meters) meters->SubscribeMeter(true, static_cast<u32>(channel));
    }
    PrepareMeterRows();
  } else if (desc.paramId == kSourceId && desc.key >= m_preset * 1024 && desc.key < m_preset * 1024 + 1024) {
    // Takes the key apart again: for preset 2, key 2309 is 261 above 2048, which gives set 1 and
    // row 5. Each preset's range starts at a multiple of 256, so the low byte is the row.
    const u32 r = desc.key & 0xFF, s = (desc.key - m_preset * 1024) >> 8;
    if (channel == 0) {
      m_sources[s].erase(r);
      m_sourceLevels[s][r] = kFloor;
    } else {
      m_sources[s][r] = channel;
      if (meters) meters->SubscribeMeter(false, static_cast<u32>(channel));
    }
    PrepareMeterRows();
    // A first or last source can make the set appear or vanish, so this needs a relayout. An
    // output change does not; ShowLevels asks for one if the number of output meters changes.
    RequestLists();
  }
  return KV_OK;
}

HRESULT CRtPreStrip::OnPpmData(CUnitMan* unit) {
  if (!m_editor || !unit || unit != m_unit) return E_ACCESSDENIED;
  if (m_memberCount == 0) return S_OK;
  // The metered channels' levels side by side (the others are never read), the channels marked.
  std::array<float, CUnitMan::kMeterChannels> levelsA, levelsB;
  // Sources are taken from the unit's bank A and outputs from bank B. Each level keeps its
  // channel's index, so the runs address the copies in the same way as the unit's arrays.
  for (unsigned s = 0; s < kSets; ++s) TakeLevels(m_meterRows[s].runs, unit->meterA.data(), levelsA.data());
  TakeLevels(m_meterRows[kSets].runs, unit->meterB.data(), levelsB.data());
  ShowLevels(levelsA.data(), levelsB.data());
  return S_OK;
}

// Entries are only set to 1 and never cleared, so several strips can mark the same arrays. Both
// arrays need room for all meter channels.
void CRtPreStrip::MarkMetered(u8* markA, u8* markB) const {
  if (m_memberCount == 0 || !markA || !markB) return;
  for (unsigned g = 0; g <= kSets; ++g)
    for (const SMeterRun& run : m_meterRows[g].runs)
      std::fill_n((g < kSets ? markA : markB) + run.entry, run.length, u8{1});
}

// Both arrays are indexed by channel and need valid levels only at the metered entries. A hidden
// strip still stores its levels but draws nothing, and the first pass after it is shown again
// draws the meters whole.
void CRtPreStrip::ShowLevels(const float* levelsA, const float* levelsB) {
  if (!m_editor || m_memberCount == 0 || !levelsA || !levelsB) return;
  const bool visible = IsVisible();
  bool changed = false;
  auto fill = [&](SMeterRows& meterRows, const float* from, float* levels, CKvPpmMultiGrp* group) {
    CKvPpmMulti* meters = group ? group->GetMeters() : nullptr;
    const unsigned was = meters ? meters->GetCount() : 0;
    // The changed rows are listed only for an array that draws just those; any other array takes
    // the levels alone (drawn whole, or not at all while it is not shown).
    if (!visible || !group || m_drawAllMeters || !group->DrawsListed(meterRows.count)) {
      for (const SMeterRun& run : meterRows.runs)
        std::copy_n(from + run.entry, run.length, levels + run.row);
      meterRows.changedCount = 0;
      if (!group || !visible) return;
      group->SetLevels(meterRows.count, levels);
      if (group->GetMeters() && group->GetMeters()->GetCount() != was) changed = true;
      return;
    }
    u16* changedRows = meterRows.changed.data();
    unsigned n = 0;
    for (const SMeterRun& run : meterRows.runs) {
      // The run's fields in locals: the list's stores could otherwise alias them and reload them
      // every row.
      const float* const taken = from + run.entry;
      float* const shown = levels + run.row;
      const unsigned row = run.row, length = run.length;
      // Without a branch per row: every row is written to the list, and counted when it changed.
      for (unsigned k = 0; k < length; ++k) {
        const float level = taken[k];
        // With rows 3 to 5 of which only 4 changed, 3 is written to place 0 and then overwritten
        // by 4, n becomes 1, and 5 lands at place 1 without being counted. The negated equality
        // also counts a NaN level as changed.
        const bool differs = !(shown[k] == level);
        shown[k] = level;
        changedRows[n] = static_cast<u16>(row + k);
        n += differs ? 1 : 0;
      }
    }
    meterRows.changedCount = n;
    // Only the bars whose level changed are drawn.
    if (n != 0) group->SetLevels(meterRows.count, levels, changedRows, n);
  };
  for (unsigned s = 0; s < kSets; ++s) fill(m_meterRows[s], levelsA, m_sourceLevels[s], m_sourceMeters[s]);
  fill(m_meterRows[kSets], levelsB, m_outputLevels, m_outputMeters);
  m_drawAllMeters = !visible;
  // A different number of meters changes their size, so the layout is asked for once, after all
  // groups have their levels.
  if (changed) RequestLists();
}

void CRtPreStrip::valueChanged(CControl* control) {
  if (!control) return;
  const int32 tag = control->getTag();
  if (tag < kSetTag || tag >= kSetTag + static_cast<int32>(kSets)) return;
  IKvParams* params = Params();
  if (!params) return;
  // Tag 0x50001 gives 2, the value UpdateSelection matches with the set at index 1. Switching a
  // button off selects 0, which leaves no set selected.
  float sel = control->getValue() != 0 ? static_cast<float>(tag - 0x4FFFF) : 0.0f;
  UpdateSelection(sel);
  SParamDesc desc;
  if (m_selectedRow >= params->GetParamCount() || params->GetParamDesc(m_selectedRow, &desc) != KV_OK) return;
  if (desc.step != 0) sel = std::round(sel / desc.step) * desc.step;
  // The upper bound is raised to the lower one if need be, since clamp requires an ordered range.
  sel = std::clamp(sel, desc.min, std::max(desc.min, desc.max));
  // Storing the value may report changes back to OnParChanged before the call returns; with the
  // flag set, a relayout they ask for is posted and the clicked button stays in place.
  m_inClick = true;
  params->SetValue(m_selectedRow, sel, nullptr, 0, false, 0, 0, false, false);
  m_inClick = false;
}

void CRtPreStrip::RemoveAll() {
  // The posted relayout is cancelled first, so it cannot run on released parts. The member table
  // is cleared before the parts are let go because it points to them.
  m_posted.Cancel();
  ClearMembers();
  ReleaseParts();
  m_outputs.clear();
  for (auto& m : m_sources) m.clear();
}

void CRtPreStrip::ReleaseParts() {
  auto drop = [](auto*& p) {
    if (p) p->forget();
    p = nullptr;
  };
  drop(m_back);
  drop(m_sourcesPanel);
  drop(m_outputsPanel);
  for (unsigned s = 0; s < kSets; ++s) {
    if (m_setButtons[s]) m_setButtons[s]->RemoveAll();
    if (m_triggerButtons[s]) m_triggerButtons[s]->RemoveAll();
    drop(m_setButtons[s]);
    drop(m_triggerButtons[s]);
    drop(m_sourceMeters[s]);
  }
  drop(m_outputMeters);
  drop(m_nameEdit);
}

bool CRtPreStrip::GetSize(CRect& rect) {
  rect = m_back ? m_back->getViewSize() : CRect(m_origin, CPoint(0, 0));
  return true;
}

void CRtPreStrip::Arrange(bool) {
  CRect r;
  GetSize(r);
  // Only the groups are moved here; UpdateLists places the single views through their offsets.
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].group) m_members[i].group->SetOrigin(r.getTopLeft());
}
