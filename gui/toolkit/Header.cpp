// Section headers, sub-headers and their background.

#include "gui/toolkit/Header.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IKvParams.h"
#include "gui/editor/DAStrip.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/MemberTable.h"
#include "gui/toolkit/SkinColours.h"

// Builds the header of a unit and the plainer sub-headers hung below it, and keeps them in step
// with the unit's parameters. In both classes the first m_fixedCount entries of the member table
// are the header's own controls, and the groups added later follow them, so Build has to come
// before AddGroup and Arrange. A control bound to a parameter carries its row as tag: valueChanged
// goes from tag to parameter and writes it, OnParChanged goes from a changed row back to the
// control. The header holds its own reference to each control, besides the table's entry.
const CColor UnitColours[8] = {
    {0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
    {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255},
};

namespace {

// The unit colour of a unit number: its whole part's low three bits. Non-finite numbers count as 0.
const CColor& UnitColour(float value) {
  // The value is brought into the 32-bit range first, because converting a float beyond the
  // integer's range is undefined. For example 9.7 becomes 9, whose low three bits are 1, and -1
  // gives 7.
  const double whole =
      std::isfinite(value) ? std::trunc(std::fmax(std::fmin(value, 2147483647.0), -2147483648.0)) : 0;
  return UnitColours[static_cast<unsigned>(static_cast<long long>(whole)) & 7u];
}

// Clears only the variable it is handed: a caller that passes a copy has to null its own field as
// well.
void ReleaseView(CView*& view) {
  if (view) view->forget();
  view = nullptr;
}

// A unit text as UTF-8; code points without a UTF-8 form become U+FFFD.
std::string UnitText(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

// The width of a member (a view's rectangle, a group's size).
double MemberWidth(const SGroupMember& m, double* height = nullptr) {
  CRect r;
  if (m.view)
    r = m.view->getViewSize();
  else if (m.group)
    m.group->GetSize(r);
  if (height) *height = r.getHeight();
  return r.getWidth();
}

}  // namespace

// The value is a position among the menu's entries, not the parameter's list value. The range is
// checked before the cast, so NaN, -1 (no current entry) and a position past the end are all
// refused and leave the text untouched.
bool LineMenuText(float value, char* text, void* userData) {
  auto* menu = static_cast<COptionMenu*>(userData);
  if (!menu || !text || !std::isfinite(value) || value < 0 ||
      value >= static_cast<float>(menu->getNbEntries()))
    return false;
  CMenuItem* item = menu->getEntry(static_cast<int32>(value));
  if (!item) return false;
  std::snprintf(text, CConversions::kTextBufferSize, " Line: %s", item->getTitle());
  return true;
}

// --- background ------------------------------------------------------------------------------------

CHeadBack::CHeadBack(const CRect& rect, CVstEditor* editor) : CKvFrame(rect, 3, 2), m_editor(editor) {
  // With an editor only the top-left corner of the rectangle counts: the size is replaced by the
  // minimum width and the band's height, which is why the headers can pass a rectangle of size
  // zero.
  setDimWhenDisabled(false);
  setDirty(true);
  if (editor) {
    const CPoint at = rect.getTopLeft();
    setViewSize(CRect(at.x, at.y, at.x + kMinWidth, at.y + kBandHeight), true);
    SetColour(editor->ColBase);
    setMouseEnabled(false);
    // An area of size zero, so that the background does not catch clicks meant for the controls
    // lying on it.
    setMouseableArea(CRect(at, CPoint(0, 0)));
  }
}

CHeadBack::~CHeadBack() {
  if (m_band) m_band->forget();
}

// The band is drawn after the frame because it lies on top of its face. It is created on the first
// draw and given its rectangle again on each one, so it follows every change of the view's size or
// border.
void CHeadBack::draw(CDrawContext* context) {
  if (!context) return;
  CKvFrame::draw(context);
  const CRect& r = getViewSize();
  const double b = m_borderWidth;
  const CRect band(r.left + b, r.top + b, r.right - b, r.top + b + kBandHeight);
  if (!m_band) m_band = new CKvBack(band, 2, false);
  m_band->setViewSize(band, false);
  m_band->SetColour(m_editor ? m_editor->ColBase : m_faceColour);
  m_band->draw(context);
  setDirty(false);
}

// --- header ------------------------------------------------------------------------------------

CHeader::CHeader(const CRect& origin, CFrame* frame, CVstEditor* editor)
    : CViewGroup(frame), m_editor(editor) {
  // Without a frame there is no background, and Build then returns false.
  if (frame) m_back = new CHeadBack(CRect(origin.getTopLeft(), CPoint(0, 0)), editor);
  m_origin = origin.getTopLeft();
}

CHeader::~CHeader() {
  // The table is emptied first, while the header's own references still keep the views alive.
  ClearMembers();
  CView* views[] = {m_back,        m_number,      m_name,        m_status,     m_lineMenu,
                    m_counters[0], m_counters[1], m_counters[2], m_counters[3]};
  for (CView* v : views)
    if (v) v->forget();
}

// Null until Build has set the unit, so callbacks that arrive earlier find no parameters and stop.
IKvParams* CHeader::Params() const {
  return m_editor && m_unit ? m_editor->FindUnitParams(m_unit) : nullptr;
}

// For a parameter the unit lacks, the parameter count serves as its row, so the control is not
// tied to row 0 by mistake.
u32 CHeader::RowOf(IKvParams* params, u32 id) const {
  u32 row = 0;
  if (params->FindParam(id, 0, &row) != KV_OK) row = params->GetParamCount();
  return row;
}

// May be called again, for another unit or with other flags: existing controls are kept and only
// their tags and contents are renewed.
bool CHeader::Build(CUnitMan* unit, int flags) {
  if (!unit || !m_back || !m_editor) return false;
  m_unit = unit;
  m_flags = flags;
  m_back->SetFlags(flags);
  IKvParams* params = m_editor->FindUnitParams(unit);
  if (!params) return false;

  const CPoint origin = m_back->getViewSize().getTopLeft();
  const u32 numberRow = RowOf(params, kUnitIdParam);
  const u32 nameRow = RowOf(params, kUnitNameParam);
  const u32 lineRow = (flags & kLineMenu) ? RowOf(params, kLineLevelParam) : 0;
  CKvBitmaps& skin = *m_editor;

  // Returns true only when the edit is new, so the colours below are set once. An existing edit
  // just gets the new tag, since the same parameter can lie on another row in another unit.
  auto makeEdit = [&](CKvTextEdit*& edit, const CRect& rect, int32 tag, CControlListener* listener,
                      int32 style, int32 display, CFontRef font, const CColor& fontColour) {
    if (edit) {
      edit->setTag(tag);
      return false;
    }
    edit = new CKvTextEdit(rect, listener, tag, "", nullptr, style);
    edit->setStyle(display);
    edit->setFont(font);
    edit->setFontColor(fontColour);
    edit->setHoriAlign(kCenterText);
    return true;
  };
  if (makeEdit(m_number, CRect(0, 0, 20, 16), static_cast<int32>(numberRow), this, 0x4000, 2, kNormalFont,
               skin.ColText)) {
    m_number->SetColours(skin.ColMid);
    m_number->setBackColor(skin.ColMid);
    m_number->setFrameColor(skin.ColMid);
    m_number->setValueToStringProc(&CConversions::IntToText);
  }
  // Read outside the creation branch, so a rebuild takes over the range of the new unit.
  SParamDesc desc;
  if (params->GetParamDesc(numberRow, &desc) == KV_OK) {
    m_number->setMin(desc.min);
    m_number->setMax(desc.max);
  }
  if (makeEdit(m_name, CRect(0, 0, 83, 16), static_cast<int32>(nameRow), this, 0x4000, 2, kNormalFont,
               skin.ColText)) {
    m_name->SetColours(skin.ColMid);
    m_name->setBackColor(skin.ColMid);
    m_name->setFrameColor(skin.ColMid);
  }
  if ((flags & kStatusBox) && !m_status) {
    makeEdit(m_status, CRect(0, 0, 83, 16), 0, nullptr, 0, 2, kNormalFontSmall, WithAlpha(SkinWhite, 220));
    m_status->setDimWhenDisabled(false);
  }
  // Four transparent lines, 10 px high, that form two columns of two over the band.
  if (flags & kCounters) {
    const double widths[4] = {83, 83, 87, 87};
    for (unsigned i = 0; i < 4; ++i) {
      if (m_counters[i]) continue;
      makeEdit(m_counters[i], CRect(0, 0, widths[i], 10), 0, nullptr, 0, 0, kNormalFontVerySmall,
               kBlackCColor);
      m_counters[i]->setHoriAlign(kLeftText);
      m_counters[i]->SetColours(CColor(0, 0, 0, 0));
      m_counters[i]->setBackColor(CColor(0, 0, 0, 0));
      m_counters[i]->setFrameColor(CColor(0, 0, 0, 0));
    }
  }
  if (flags & kLineMenu) {
    if (m_lineMenu) {
      m_lineMenu->setTag(static_cast<int32>(lineRow));
    } else {
      CBitmap* back = skin.BmpMenu84.get();
      // Without the bitmap the menu takes a fixed size of 84 by 16.
      const CPoint size = back ? CPoint(back->getWidth(), back->getHeight()) : CPoint(84, 16);
      m_lineMenu = new CKvOptionMenu(CRect(CPoint(0, 0), size), this, static_cast<int32>(lineRow), back,
                                     skin.BmpMenu84Sel.get(), 0);
      m_lineMenu->setHoriAlign(kCenterText);
      m_lineMenu->setArrowRoom(CKvOptionMenu::kMenuArrowRoom);
      m_lineMenu->setFont(kNormalFontSmaller);
      m_lineMenu->setStyle(2);
      m_lineMenu->setFontColor(skin.ColAccent);
      // The menu is its own user data: LineMenuText needs it to turn the position into the entry's
      // title.
      m_lineMenu->setValueToStringProc(&LineMenuText, m_lineMenu);
    }
  }

  // The header's own members: background, number, name, [status], [line menu], [counters].
  unsigned own =
      3 + ((flags & kStatusBox) ? 1 : 0) + ((flags & kLineMenu) ? 1 : 0) + ((flags & kCounters) ? 4 : 0);
  // With all three flags the header owns 3 + 1 + 1 + 4 = 9 entries, with the status box alone 4.
  if (m_memberCount == 0) {
    m_members.resize(own);
    m_memberCount = own;
  } else if (m_memberCount < own) {
    // A build with more features than before: the hung groups move behind the new members.
    m_members.insert(m_members.begin() + m_fixedCount, own - m_fixedCount, SGroupMember{});
    m_memberCount = static_cast<unsigned>(m_members.size());
  }
  // The entries are filled in the order and number that own was counted in; a new control has to
  // be added in both places.
  unsigned i = 0;
  SetMemberView(m_members[i++], m_back, CPoint(0, 0), false);
  SetMemberView(m_members[i++], m_number, CPoint(6, 6), true);
  SetMemberView(m_members[i++], m_name, CPoint(28, 6), true);
  if (flags & kStatusBox) SetMemberView(m_members[i++], m_status, CPoint(113, 6), false);
  if (flags & kLineMenu) {
    const bool available = params->CheckValue(lineRow, 0, 0) == KV_OK;
    SetMemberView(m_members[i++], m_lineMenu, CPoint(198, 6), available, available);
  }
  if (flags & kCounters) {
    const CPoint at[4] = {{198, 4}, {198, 14}, {281, 4}, {281, 14}};
    for (unsigned c = 0; c < 4; ++c) SetMemberView(m_members[i++], m_counters[c], at[c], false);
  }

  // Done once all own members are in the table, so that each of them is placed relative to the
  // corner read above.
  SetOrigin(origin);

  float value = 0;
  std::wstring text;
  if (params->GetValue(numberRow, &value, &text) == KV_OK) ShowUnitNumber(value);
  ShowUnitName(params);

  // The controls take the mouse only while the unit is online; OnParChanged repeats this when the
  // unit's state changes.
  SetMouseEnabled(unit->IsOnline());
  // Without counts the zeros are ignored: the counter lines and the stored error flags stay as
  // they are.
  if (m_status) UpdateStatus(false, false, 0, 0, 0, 0, false, 0, 0, 0, 0);
  if (m_lineMenu && (flags & kLineMenu)) FillLineMenu();
  // Set last, so during a first Build it is still 0 while FillLineMenu runs; LineMenuMember allows
  // for that.
  m_fixedCount = own;
  return true;
}

// The number also picks the background's frame colour, so both are changed together here.
void CHeader::ShowUnitNumber(float value) {
  if (!m_number || !m_back) return;
  m_number->setValue(value);
  m_back->SetFrameColour(UnitColour(value));
  m_back->SetHighlight(true);
}

void CHeader::ShowUnitName(IKvParams* params) {
  if (!m_name) return;
  float value = 0;
  std::wstring text;
  // The row comes from the edit's tag, so Build must have set it. If the read fails, the field is
  // emptied rather than left with the previous name.
  if (params->GetValue(static_cast<u32>(m_name->getTag()), &value, &text) != KV_OK) text.clear();
  m_name->setText(UnitText(text).c_str());
}

int CHeader::LineMenuMember() const {
  if (!m_lineMenu) return -1;
  // The extra 8 lets the search succeed during the first Build, when m_fixedCount is still 0. The
  // menu then sits at index 3, or at 4 behind the status box.
  for (unsigned i = 0; i < m_memberCount && i < m_fixedCount + 8; ++i)
    if (m_members[i].view == m_lineMenu) return static_cast<int>(i);
  return -1;
}

// Rebuilds the entries from the values the unit accepts at the moment. Entry positions and list
// values can differ, so each entry keeps its list value in its tag. If 1 is refused out of 0 to 3,
// value 2 sits at position 1 with tag 2, and valueChanged reads that tag when writing.
void CHeader::FillLineMenu() {
  IKvParams* params = Params();
  if (!params || !m_lineMenu) return;
  const u32 row = static_cast<u32>(m_lineMenu->getTag());
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) != KV_OK) return;
  // A list's size; capped so a unit reporting a huge maximum cannot stall the UI.
  long n = 0;
  // A maximum of 3 gives four values, 0 to 3. A row that is not a list leaves n at 0 and the menu
  // without entries.
  if (desc.valueType == VT_LIST && std::isfinite(desc.max) && desc.max >= 0)
    n = static_cast<long>(std::fmin(desc.max, 1023.0)) + 1;

  m_lineMenu->removeAllEntry();
  float current = 0;
  std::wstring unused;
  // A failed read becomes -1, which matches no list value, so no entry is taken as the current
  // one.
  if (params->GetValue(row, &current, &unused) != KV_OK) current = -1;
  m_lineMenu->setMin(0);
  m_lineMenu->setMax(static_cast<float>(n > 0 ? n - 1 : 0));
  // Limited before the conversion, because a huge float does not fit a long; the limits lie far
  // outside the 1024 values that can be listed.
  const long currentWhole =
      std::isfinite(current) ? static_cast<long>(std::trunc(std::fmax(std::fmin(current, 1e6f), -1e6f))) : -1;
  int position = -1;
  for (long v = 0; v < n; ++v) {
    if (params->CheckValue(row, static_cast<float>(v), 0) != KV_OK) continue;
    std::string title;
    if (desc.optionTexts) title = UnitText(desc.optionTexts[v]);
    if (CMenuItem* item = m_lineMenu->addEntry(title.c_str())) item->setTag(static_cast<int32>(v));
    // The entry was just added at the end, so its position is the count less one.
    if (v == currentWhole) position = m_lineMenu->getNbEntries() - 1;
  }
  const bool entries = m_lineMenu->getNbEntries() > 0;
  if (entries) m_lineMenu->setValue(static_cast<float>(position));
  const int member = LineMenuMember();
  // A menu without a single accepted value is hidden; the next refill that finds one shows it
  // again.
  if (member >= 0) m_members[static_cast<unsigned>(member)].shown = entries;
}

// Works out the status from the unit's state, the stored error flags and three parameters read
// anew each time. Only a call with counts changes the counter lines and the flags; the other calls
// just refresh the status box.
void CHeader::UpdateStatus(bool withCounts, bool sumError, unsigned sumFxUsed, unsigned sumFxTotal,
                           unsigned sumInpUsed, unsigned sumInpTotal, bool zorpaError, unsigned zorpaChUsed,
                           unsigned zorpaChTotal, unsigned zorpaEqUsed, unsigned zorpaEqTotal) {
  IKvParams* params = Params();
  if (!m_status || !params) return;
  // A parameter that is missing, unreadable or not finite reads as 0, which raises no alarm below.
  auto read = [&](u32 id) {
    u32 row = 0;
    float v = 0;
    std::wstring text;
    if (params->FindParam(id, 0, &row) != KV_OK || params->GetValue(row, &v, &text) != KV_OK ||
        !std::isfinite(v))
      return 0.0f;
    return v;
  };
  const float clock = read(kClockStateParam), sync = read(kExternalSyncParam), daLock = read(kDaLockParam);

  if (withCounts && m_counters[0] && m_counters[1]) {
    // Kept in members because most calls come without counts and still have to show an error
    // reported earlier.
    m_sumError = sumError;
    m_zorpaError = zorpaError;
    const unsigned counts[4][2] = {{sumFxUsed, sumFxTotal},
                                   {sumInpUsed, sumInpTotal},
                                   {zorpaChUsed, zorpaChTotal},
                                   {zorpaEqUsed, zorpaEqTotal}};
    const char* formats[4] = {"Sum fx: %u/%u", "Sum inp: %u/%u", "Zorpa ch: %u/%u", "Zorpa eq: %u/%u"};
    for (unsigned i = 0; i < 4; ++i) {
      if (!m_counters[i]) continue;
      char line[64];
      std::snprintf(line, sizeof line, formats[i], counts[i][0], counts[i][1]);
      m_counters[i]->setText(line);
    }
  }

  const char* text = "Locked";
  CColor colour(16, 193, 16);
  bool blinks = true;
  // The order of the tests is the priority: the first that holds decides the text. With clock,
  // sync and DA lock all at 1 the box says "Sync. loss"; with clock and DA lock alone it says "DA
  // unlock". The unit is not null here, since Params found its parameters.
  if (!m_unit->IsOnline()) {
    text = "Disconnected";
    colour = CColor(0, 0, 255);
  } else if (m_sumError) {
    text = "Sum error";
    colour = CColor(255, 0, 0);
  } else if (m_zorpaError) {
    text = "Zorpa error";
    colour = CColor(255, 0, 0);
  } else if (clock > 0 && sync > 0) {
    text = "Sync. loss";
    colour = CColor(255, 0, 0);
  } else if (daLock > 0) {
    text = "DA unlock";
    colour = CColor(255, 136, 0);
  } else {
    // Only the locked state stands still; all the others blink.
    blinks = false;
  }
  m_blinking = blinks;
  // In the dark half of the blink the box is empty and takes the colour of the fields beside it.
  if (blinks && !m_blinkPhase) {
    m_status->setText("");
    m_status->SetColours(m_editor->ColMid);
  } else {
    m_status->setText(text);
    m_status->SetColours(colour);
  }
  m_status->setDirty(true);
}

void CHeader::ToggleBlink() {
  // The phase turns even while nothing blinks; the box is redrawn only when it does.
  m_blinkPhase = !m_blinkPhase;
  if (m_blinking) UpdateStatus(false, false, 0, 0, 0, 0, false, 0, 0, 0, 0);
}

// Returns 0 when the change is dealt with or belongs to another unit, and 11 when the unit's
// parameters cannot be found.
int CHeader::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                          const std::wstring* text) {
  if (!unit || unit != m_unit) return 0;
  // A change of state concerns no row, so it stops after the mouse and the status have been
  // refreshed.
  if (stateChanged) {
    SetMouseEnabled(unit->IsOnline());
    UpdateStatus(false, false, 0, 0, 0, 0, false, 0, 0, 0, 0);
    return 0;
  }
  IKvParams* params = Params();
  if (!params) return 11;

  CView* changed = nullptr;
  if (m_number && static_cast<unsigned>(m_number->getTag()) == row) {
    ShowUnitNumber(value);
    changed = m_number;
  }
  if (m_name && static_cast<unsigned>(m_name->getTag()) == row) {
    // The name is read again from the parameters; the text passed in is not used for it.
    ShowUnitName(params);
    changed = m_name;
  }
  if (m_status) {
    SParamDesc desc;
    if (params->GetParamDesc(row, &desc) == KV_OK &&
        (desc.paramId == kClockStateParam || desc.paramId == kExternalSyncParam))
      UpdateStatus(false, false, 0, 0, 0, 0, false, 0, 0, 0, 0);
  }
  // The whole menu is refilled, which renews the accepted values and the current position
  // together.
  if (m_lineMenu && static_cast<unsigned>(m_lineMenu->getTag()) == row) FillLineMenu();
  for (unsigned i = 0; i < m_memberCount; ++i) {
    // The cast gives null for a plain view and for any other kind of group, so only sub-headers
    // with a gain button on this row go on.
    auto* sub = dynamic_cast<CSimpleHeader*>(m_members[i].group);
    if (!sub || !sub->GetGainButton() || static_cast<unsigned>(sub->GetGainButton()->getTag()) != row)
      continue;
    if (!m_editor || !m_editor->FindUnitParams(sub->GetUnit())) continue;
    // Sets the button directly and does not write to the unit, as the value has just come from
    // there.
    sub->GetGainButton()->setValue(value);
    sub->GetGainButton()->setDirty(true);
    // The sub-header's "6dB Gain" reaches its DA strips; every other change reaches them from
    // their section.
    for (unsigned j = sub->GetFixedCount(); j < sub->GetMemberCount(); ++j)
      if (auto* strip = dynamic_cast<CDAStrip*>(sub->GetMember(j)->group))
        strip->OnParChanged(unit, false, event, row, value, text);
  }
  if (changed) {
    // The number's colour shows on the background too.
    if (changed == m_number && m_back && m_back->isAttached()) DrawViewNow(m_back);
    if (changed->isAttached()) DrawViewNow(changed);
  }
  return 0;
}

// Finds the parameter through the control's tag. Each case also checks that the sender is the
// control it expects, so another control with the same tag writes nothing.
void CHeader::valueChanged(CControl* control) {
  IKvParams* params = Params();
  if (!params || !control) return;
  const u32 row = static_cast<u32>(control->getTag());
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) != KV_OK) return;
  switch (desc.paramId) {
    case kLineLevelParam: {
      if (control != m_lineMenu) return;
      const float v = m_lineMenu->getValue();
      if (!std::isfinite(v) || v < 0) return;
      // The menu's value is only a position; the list value to write is in the entry's tag.
      CMenuItem* item = m_lineMenu->getEntry(static_cast<int32>(v));
      if (!item) return;
      params->SetValue(row, static_cast<float>(item->getTag()), nullptr, 0, false, 0, 0, false, false);
      return;
    }
    case kUnitIdParam: {
      if (control != m_number) return;
      float typed = 0;
      if (!ParseFloat(m_number->getText(), &typed) || !std::isfinite(typed)) return;
      // Only a whole number inside the row's range: a negative or too large number writes nothing.
      const double whole = std::trunc(static_cast<double>(typed));
      const double low = std::fmax(0.0, static_cast<double>(desc.min));
      if (whole < low || whole > static_cast<double>(desc.max)) return;
      params->SetValue(row, static_cast<float>(whole), nullptr, 0, false, 0, 0, false, false);
      return;
    }
    case kUnitNameParam: {
      if (control != m_name) return;
      std::wstring name = Utf8ToWideLenient(m_name->getText());
      // A text parameter: the name travels in the string argument and the numeric value stays 0.
      params->SetValue(row, 0, &name, 0, false, 0, 0, false, false);
      return;
    }
    default:
      return;
  }
}

// A rectangle that is too small is enlarged to the right and downwards; its top-left corner stays
// where the caller put it.
void CHeader::SetBackRect(const CRect& rect) {
  if (!m_back) return;
  CRect r = rect;
  if (r.getWidth() < CHeadBack::kMinWidth) r.right = r.left + CHeadBack::kMinWidth;
  if ((m_flags & kCounters) && r.getWidth() < CHeadBack::kMinWidth + kCounterWidth)
    r.right = r.left + CHeadBack::kMinWidth + kCounterWidth;
  // The band is drawn below the top border: a shorter background would cut the band, and with it
  // the lower counter line, at its own edge.
  if (r.getHeight() < m_back->BandBottom()) r.bottom = r.top + m_back->BandBottom();
  m_back->setViewSize(r, true);
}

void CHeader::AddGroup(CViewGroup* group) {
  if (!group) return;
  CPoint offset(0, kGroupTop);
  // The first group starts at x 0 and each later one at the right edge of the one before: after a
  // group 120 wide at 0, the next starts at 120. Arrange replaces these offsets by its own, which
  // leave a margin.
  if (m_memberCount > m_fixedCount && m_fixedCount > 0) {
    const SGroupMember& prev = m_members[m_memberCount - 1];
    offset.x = prev.offsetX + MemberWidth(prev);
  }
  CViewGroup::AddGroup(group, offset, true, true);
  if (!m_back) return;
  CRect size;
  group->GetSize(size);
  CRect r = m_back->getViewSize();
  r.right = std::fmax(r.right, offset.x + size.getWidth());
  r.bottom = std::fmax(r.bottom, kGroupTop + size.getHeight());
  m_back->setViewSize(r, true);
}

// Places the hung groups side by side and fits the background round them with a margin of 3.
// Groups 100 and 50 wide get the offsets 3 and 103, and the background reaches at least 103 + 50 +
// 3 = 156 from its left edge. It starts from the minimum size, so the background can also shrink.
void CHeader::Arrange(bool flag) {
  if (!m_back) return;
  const CPoint topLeft = m_back->getViewSize().getTopLeft();
  // Laid out anew from the narrow band; the counters' extra width is SetBackRect's to give.
  CRect r(topLeft.x, topLeft.y, topLeft.x + CHeadBack::kMinWidth, topLeft.y + m_back->BandBottom());
  double x = 3, prevWidth = 0;
  for (unsigned i = m_fixedCount; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (!m.view && !m.group) continue;
    // The group arranges itself first, because its size, measured below, can change by that.
    if (m.group) m.group->Arrange(flag);
    if (i > m_fixedCount) x += prevWidth;
    m.offsetX = x;
    m.offsetY = 25;
    double height = 0;
    const double width = MemberWidth(m, &height);
    r.right = std::fmax(r.right, r.left + x + width + 3);
    r.bottom = std::fmax(r.bottom, r.top + m.offsetY + height + 3);
    prevWidth = width;
  }
  m_back->setViewSize(r, true);
}

// The background stands for the size of the whole header. Without one the rectangle is left as it
// was, and the result is still true.
bool CHeader::GetSize(CRect& rect) {
  if (m_back) rect = m_back->getViewSize();
  return true;
}

void CHeader::RemoveAll() {
  // The members leave the frame while the table still lists them; only then is it cleared.
  RemoveFromFrame(true, 0);
  m_members.clear();
  m_memberCount = 0;
  m_fixedCount = 0;
  CView* back = m_back;
  ReleaseView(back);
  // The fields are nulled by hand because ReleaseView cleared only the local copies; otherwise the
  // destructor would release these views a second time. With no background left, Build refuses to
  // run again.
  m_back = nullptr;
  CView* views[] = {m_number, m_name, m_lineMenu, m_counters[0], m_counters[1], m_counters[2], m_counters[3]};
  for (CView* v : views) ReleaseView(v);
  m_number = m_name = nullptr;
  m_lineMenu = nullptr;
  for (auto& c : m_counters) c = nullptr;
}

// --- sub-header ----------------------------------------------------------------------------------

CSimpleHeader::CSimpleHeader(const CRect& origin, CFrame* frame, CVstEditor* editor)
    : CViewGroup(frame), m_editor(editor) {
  m_origin = origin.getTopLeft();
  if (!frame) return;
  m_back = new CHeadBack(CRect(origin.getTopLeft(), CPoint(0, 0)), editor);
  m_back->SetBorderWidth(0);
  CRect r = m_back->getViewSize();
  // The background starts with no width of its own; groups or SetBackSize give it one.
  r.right = r.left;
  m_back->setViewSize(r, false);
  m_titleEdit = new CKvTextEdit(CRect(0, 0, 83, 16), this, 0, "", nullptr, 0);
  const CColor mid = editor ? editor->ColMid : kGreyCColor;
  m_titleEdit->setFrameColor(mid);
  m_titleEdit->setFont(kNormalFont);
  m_titleEdit->setStyle(0);
  m_titleEdit->setFontColor(editor ? editor->ColText : kWhiteCColor);
  m_titleEdit->SetColours(mid);
  m_titleEdit->setBackColor(mid);
  m_titleEdit->setHoriAlign(kCenterText);
}

CSimpleHeader::~CSimpleHeader() {
  ClearMembers();
  if (m_back) m_back->forget();
  if (m_titleEdit) m_titleEdit->forget();
  if (m_gainButton) m_gainButton->forget();
}

bool CSimpleHeader::Build(CUnitMan* unit, bool withGainButton) {
  if (!m_back || !m_editor || !unit) return false;
  m_unit = unit;
  m_back->SetFlags(0);
  const CPoint origin = m_back->getViewSize().getTopLeft();
  // The table is filled from the start and m_fixedCount taken from its length, so groups have to
  // be added after Build.
  ClearMembers();
  const double m = m_back->GetBorderWidth();
  Append(SGroupMember{m_back, nullptr, 0, 0, false, true});
  Append(SGroupMember{m_titleEdit, nullptr, m + 3, m + 3, m_titleShown, true});

  IKvParams* params = withGainButton ? m_editor->FindUnitParams(unit) : nullptr;
  u32 row = 0;
  if (params && params->FindParam(kDaGainParam, 0, &row) == KV_OK) {
    // A rebuild replaces the button, since its row belongs to the unit.
    if (m_gainButton) m_gainButton->forget();
    CBitmap* bitmap = m_editor->BmpBtn83x16Green.get();
    const double w = bitmap ? bitmap->getWidth() : 83, h = bitmap ? bitmap->getHeight() : 32;
    // The button is half as high as the bitmap; without a bitmap the assumed height of 32 gives
    // 16.
    m_gainButton = new CKvButton(CRect(0, 0, w, h / 2), this, static_cast<int32>(row), 1, bitmap, 0);
    m_gainButton->SetTitles("6dB Gain", "6dB Gain");
    m_gainButton->SetTextStyle(kNormalFontSmall, 0, 0, m_editor->ColText);
    float value = 0;
    std::wstring text;
    if (params->GetValue(row, &value, &text) == KV_OK) m_gainButton->setValue(value);
    // The title takes 83 px from m + 3 and ends at m + 86, which leaves a gap of 3 before the
    // button.
    Append(SGroupMember{m_gainButton, nullptr, m + 89, m + 3, true, true});
  }
  m_fixedCount = m_memberCount;
  SetOrigin(origin);
  if (m_titleEdit) m_titleEdit->setText(m_title.c_str());
  m_back->SetFrameColour(UnitColours[0]);
  m_back->SetHighlight(true);
  return true;
}

void CSimpleHeader::SetMargin(double margin) {
  // The margin is stored as the background's border width. Build uses it for the title and the
  // button, Arrange for the groups, so it should be set before both.
  if (m_back) m_back->SetBorderWidth(margin);
}

void CSimpleHeader::SetBackSize(const CRect& rect) {
  if (m_back) m_back->setViewSize(rect, true);
}

// Decides only whether the title takes the mouse; its entry stays marked as shown. Before Build
// there is no entry yet, so the flag is kept and Build applies it.
void CSimpleHeader::SetTitleShown(bool shown) {
  m_titleShown = shown;
  if (!m_titleEdit) return;
  if (SGroupMember* m = FindViewEntry(m_titleEdit)) {
    m->mouse = shown;
    m_titleEdit->setMouseEnabled(shown && m_mouseEnabled);
  }
}

CKvTextEdit* CSimpleHeader::GetTitleEdit() {
  // Takes a reference for the caller, who has to release it with forget. The result is null if the
  // sub-header was made without a frame.
  if (m_titleEdit) m_titleEdit->remember();
  return m_titleEdit;
}

void CSimpleHeader::SetTitle(const char* utf8) {
  // Also kept as a string, because Build sets the title again from it. Null counts as empty.
  m_title = utf8 ? utf8 : "";
  if (m_titleEdit) m_titleEdit->setText(m_title.c_str());
}

void CSimpleHeader::AddGroup(CViewGroup* group) {
  if (!group) return;
  CPoint offset(0, CHeader::kGroupTop);
  // Only groups count as a predecessor: the title and the gain button do not push the first group
  // to the right.
  if (m_memberCount > m_fixedCount && m_fixedCount > 0) {
    const SGroupMember& prev = m_members[m_memberCount - 1];
    offset.x = prev.offsetX + MemberWidth(prev);
  }
  CViewGroup::AddGroup(group, offset, true, true);
  if (!m_back) return;
  CRect size;
  group->GetSize(size);
  CRect r = m_back->getViewSize();
  r.right = std::fmax(r.right, offset.x + size.getWidth());
  r.bottom = std::fmax(r.bottom, CHeader::kGroupTop + size.getHeight());
  m_back->setViewSize(r, true);
}

// Works like CHeader::Arrange but with the border width as margin, and from the present size, so
// the background grows and does not shrink. With a margin of 2, groups 100 and 50 wide get the
// offsets 2 and 102, and the right edge lies at least 154 from the left.
void CSimpleHeader::Arrange(bool flag) {
  if (!m_back) return;
  CRect r = m_back->getViewSize();
  const double m = m_back->GetBorderWidth();
  double x = m, prevWidth = 0;
  for (unsigned i = m_fixedCount; i < m_memberCount; ++i) {
    SGroupMember& member = m_members[i];
    if (!member.view && !member.group) continue;
    if (member.group) member.group->Arrange(flag);
    if (i > m_fixedCount) x += prevWidth;
    member.offsetX = x;
    member.offsetY = m + CHeader::kGroupTop;
    double height = 0;
    const double width = MemberWidth(member, &height);
    r.right = std::fmax(r.right, r.left + x + width + m);
    r.bottom = std::fmax(r.bottom, r.top + member.offsetY + height + m);
    prevWidth = width;
  }
  if (m_titleEdit) {
    CRect t = m_titleEdit->getViewSize();
    // The title must end 3 px inside the right margin. On a very narrow background its width stops
    // at 0 instead of turning negative.
    t.right = std::fmin(t.right, r.right - m - 3);
    if (t.right < t.left) t.right = t.left;
    m_titleEdit->setViewSize(t, true);
  }
  m_back->setViewSize(r, true);
}

bool CSimpleHeader::GetSize(CRect& rect) {
  if (m_back) rect = m_back->getViewSize();
  return true;
}

void CSimpleHeader::valueChanged(CControl* control) {
  // The title edit writes nothing unless its owner gave it a listener of its own.
  if (!control || control == m_titleEdit || !m_unit || !m_editor) return;
  IKvParams* params = m_editor->FindUnitParams(m_unit);
  if (!params) return;
  // With the title edit ruled out above, this writes the gain button's value to the row in its
  // tag.
  params->SetValue(static_cast<u32>(control->getTag()), control->getValue(), nullptr, 0, false, 0, 0, false,
                   false);
}
