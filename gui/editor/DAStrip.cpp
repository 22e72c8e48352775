// The DA channel strip.

#include "gui/editor/DAStrip.h"

#include <cmath>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/ConverterRules.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {

// Resolves the parameter ids of one DA entry to rows in Build and routes by those rows from then
// on. OnParChanged compares the reported row with them to move the fader, names, indicators and
// buttons, while valueChanged goes the other way, from a control's tag to a row, and writes to the
// unit. A row equal to the parameter count stands for a parameter the unit does not have. Build
// can be repeated on the same strip, which keeps its two groups until Clear drops them.
constexpr double kStripHeight = 260;
constexpr double kStripWidth = 73;

}  // namespace

CDAStrip::CDAStrip(CFrame* frame, CVstEditor* editor) : CConverterStrip(frame, editor) {}

CDAStrip::~CDAStrip() {
  Clear();
}

// Membership ends before the strip gives up the references it has kept since creating the groups.
// Nulling the pointers allows a second Clear, such as the destructor's, and makes a later Build
// create new groups.
void CDAStrip::Clear() {
  ClearMembers();
  if (m_strip) m_strip->forget();
  if (m_buttons) m_buttons->forget();
  m_strip = nullptr;
  m_buttons = nullptr;
}

// Answers the parameter count when id and key have no row, so callers can test row < count instead
// of carrying a separate flag.
u32 CDAStrip::RowOf(IKvParams* params, u32 id, u32 key) const {
  u32 row = 0;
  if (params->FindParam(id, key, &row) != KV_OK) row = params->GetParamCount();
  return row;
}

bool CDAStrip::Build(CUnitMan* unit, unsigned globalIndex, unsigned channelBase) {
  IKvParams* params = TakeUnit(unit, globalIndex, channelBase);
  if (!params) return false;
  CKvBitmaps& skin = *m_editor;

  // A rebuild reuses both groups and adds them only while there are no members, so they are not
  // added twice. The fader strip has to go in first: GetSize starts from it and then walks the
  // members from index 1.
  if (!m_strip) m_strip = new CKvStrip(m_frame);
  if (!m_buttons) m_buttons = new CButArr(m_frame);
  if (m_memberCount == 0) {
    AddGroup(m_strip, CPoint(0, 0));
    AddGroup(m_buttons, CPoint(0, 0));
  }

  unsigned key = 0;
  // The section's running index is exchanged for the entry's own key, under which the gain, mute,
  // delay and signal rows are looked up. The unit is already taken when this fails.
  if (!unit->GetActiveIndex(VK_DA, globalIndex, &key)) return false;
  m_key = key;
  const u32 count = params->GetParamCount();
  float channels = 1;
  const u32 countRow = RowOf(params, kChannelCountId, key);
  // A count that is missing, unreadable or below 1 leaves one channel. Otherwise the fraction is
  // cut off and the result capped at 64: 2.7 gives 2, 100 gives 64.
  m_channels = 1;
  if (countRow < count && Read(countRow, &channels) && channels >= 1)
    m_channels = static_cast<unsigned>(std::fmin(std::trunc(channels), 64.0f));
  m_gainRow = RowOf(params, kGainId, key);
  m_muteRow = RowOf(params, kMuteId, key);
  m_shortDelayRow = RowOf(params, kShortDelayId, key);
  const bool gainMissing = m_gainRow >= count;
  // Without a ppmCntl there are no meters, but m_channels keeps its value, so names and carrier
  // rows are still set up per channel. Zero meters also selects the amber indicator bitmap and the
  // "car" and "sig" titles below.
  const unsigned meters = unit->ppmCntl ? m_channels : 0;

  unsigned route = 0, carrier = 0;
  const bool routed = unit->GetChannelKey(VK_DA, key, &route, &carrier);
  m_carrierRows.clear();
  for (unsigned i = 0; i < m_channels; ++i) m_carrierRows.push_back(RowOf(params, kCarrierId, carrier + i));
  m_nameRows.clear();
  // Names come from the output label rows, one per channel from route on, if the entry is routed
  // and its first label row applies. That one test decides for all channels; otherwise they all
  // use the entry's single name row.
  const u32 label = routed ? RowOf(params, kOutputLabelId, route) : count;
  const bool labels = label < count && RowApplies(params, label, 0);
  for (unsigned i = 0; i < m_channels; ++i)
    m_nameRows.push_back(labels ? RowOf(params, kOutputLabelId, route + i) : RowOf(params, kNameId, key));
  m_signalRow = RowOf(params, kSignalId, key);

  // "SD" and "M" at the right end of the grid; the two columns before them stay hidden.
  CBitmap* red = skin.BmpBtn15x14Red.get();
  if (red) {
    // Each meter after the first widens the grid by 6, the same step the strip's width takes
    // further down: two meters give 72 here and 79 there, eight give 108 and 115.
    const double right = meters > 0 ? 66 + 6.0 * (meters - 1) : 66;
    m_buttons->CreateFromBitmaps(CRect(3, 3, right, 3), {red, red, red, red}, this, true);
    m_buttons->SetColumnState(0, false);
    m_buttons->SetColumnState(1, false);
    m_buttons->SetBackColour(skin.ColPanel);
    m_buttons->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, WithAlpha(SkinWhite, 220));
    struct SColumn {
      unsigned column;
      int32 tag;
      u32 row;
      const char* title;
      const char* tip;
      CBitmap* face;
    } columns[2] = {
        {3, kMuteTag, m_muteRow, "M", "On/Off", red},
        {2, kShortDelayTag, m_shortDelayRow, "SD", "Short/normal delay", skin.BmpBtn15x14Green.get()}};
    for (const SColumn& c : columns) {
      float v = 0;
      const bool read = Read(c.row, &v);
      m_buttons->SetTag(c.column, c.tag);
      m_buttons->SetValue(c.column, read && v > 0.5f ? 1.f : 0.f);
      m_buttons->SetTitles(c.column, c.title, c.title);
      // The row test comes first so that RowApplies is not asked about a row the unit lacks; such
      // a column stays hidden.
      m_buttons->SetColumnState(static_cast<int>(c.column), c.row < count && RowApplies(params, c.row, v));
      if (CKvButton* b = m_buttons->GetButton(c.column)) {
        if (c.face) b->setBackground(c.face);
        b->setTooltipTitle(c.row < count ? params->GetParamName(c.row).c_str() : "");
        b->setTooltipText(c.tip);
        // GetButton hands out a reference that has to be given back, here and for the indicator
        // buttons below.
        b->forget();
      }
    }
  }

  std::vector<unsigned> numbers;
  // Channel numbers run on across the unit's entries: with channelBase 2 and two meters they are 3
  // and 4.
  for (unsigned i = 0; i < meters; ++i) numbers.push_back(channelBase + 1 + i);
  const double width = meters > 1 ? kStripWidth + 6.0 * (meters - 1) : kStripWidth;
  m_strip->Create(CRect(m_origin, CPoint(width, kStripHeight)), this, 198, skin.BmpGainCap.get(), meters,
                  skin.BmpMeterLit.get(), skin.BmpMeterDim.get(), skin.BmpLed7x5Green.get(),
                  meters == 0 ? skin.BmpLed7x5Amber.get() : nullptr, numbers, true, nullptr);
  m_strip->SetColours(skin.ColBase, skin.ColPanel, skin.ColMid, skin.ColAccent, skin.ColText, skin.ColPanel);
  CRect grid;
  // The fader is placed 5 below the button grid. If the grid has no size, h is 0 and the fader
  // starts at 5.
  const double h = m_buttons->GetSize(grid) ? grid.getHeight() : 0;
  m_strip->SetFaderOffset(CPoint(3, h + 5), gainMissing, CPoint(0, 0));
  SetFaderRange(params);
  if (meters == 0) {
    m_strip->SetNameTitle(0, "car");
    m_strip->SetNameTitle(1, "sig");
  }

  // Output meters of the entry's channels, in the unit's second bank.
  m_hasMeters = false;
  // Subscriptions count from route + 1 while the section reads the unit's meter table from route
  // itself. With route 8 and two channels, 9 and 10 are subscribed and entries 8 and 9 are read.
  if (IPpmCntl* ppm = unit->ppmCntl; ppm && routed) {
    m_meterBase = route;
    m_hasMeters = true;
    for (unsigned i = 0; i < m_channels; ++i) ppm->SubscribeMeter(true, route + 1 + i);
  }

  Arrange(false);
  SetMouseEnabled(unit->IsOnline());

  float value = 0;
  if (Read(m_gainRow, &value)) m_strip->SetValue(value, 0, true);
  RefreshValueText(params);
  ShowNames(params);
  for (unsigned i = 0; i < m_carrierRows.size(); ++i) {
    float v = 0;
    const bool read = Read(m_carrierRows[i], &v);
    m_strip->SetButtonValue(i, read && v > 0.5f);
    if (CKvButton* b = m_strip->GetButton(i)) {
      // For an indicator that does not read, the row count is passed on purpose: it makes
      // IndicatorTooltip clear both texts.
      IndicatorTooltip(params, b, read ? m_carrierRows[i] : count);
      b->forget();
    }
  }
  float signal = 0;
  const bool signalRead = Read(m_signalRow, &signal);
  m_strip->SetSwitchValue(signalRead && signal > 0.5f);
  if (CKvButton* b = m_strip->GetSwitchButton()) {
    IndicatorTooltip(params, b, signalRead ? m_signalRow : count);
    b->forget();
  }
  SetVisible(m_visible);
  SetDirtyAll(true);
  return true;
}

void CDAStrip::IndicatorTooltip(IKvParams* params, CKvButton* button, u32 row) {
  if (row < params->GetParamCount()) {
    button->setTooltipTitle(params->GetParamName(row).c_str());
    button->setTooltipText("On/Off");
  } else {
    button->setTooltipTitle("");
    button->setTooltipText("");
  }
}

// The step is handed over as a fraction of the span, so a span of zero or less skips the range
// calls that divide by it. The scale starts at softMax and goes down by a seventh of the span: for
// -70 to 0 with step 1 the fraction is 1/70 and the scale step is -10.
void CDAStrip::SetFaderRange(IKvParams* params) {
  SParamDesc d;
  if (!m_strip || params->GetParamDesc(m_gainRow, &d) != KV_OK) return;
  const float span = d.softMax - d.softMin;
  if (span > 0) {
    m_strip->SetFader(d.softMin, d.softMax, d.step / span, d.defaultValue, d.softMin, d.softMax, false);
    m_strip->SetFaderRange(d.softMin, d.softMax);
  }
  m_strip->SetScale(7, d.softMax, -span / 7, false);
}

void CDAStrip::RefreshValueText(IKvParams* params) {
  SParamDesc d;
  if (!m_strip || params->GetParamDesc(m_gainRow, &d) != KV_OK) return;
  const std::string unit = d.unit ? WideToUtf8Lenient(*d.unit) : std::string();
  m_strip->RefreshValueText(params->GetParamName(m_gainRow).c_str(), unit.c_str());
}

// Left and right come from the fader strip alone; the other shown members can only stretch top and
// bottom. A hidden fader strip in a visible column counts with no height. Without a fader strip
// the result is an empty rectangle at the origin, still reported as true.
bool CDAStrip::GetSize(CRect& rect) {
  rect = CRect(m_origin, CPoint(0, 0));
  if (!m_strip || !m_strip->GetSize(rect)) return true;
  if (!m_strip->IsVisible() && m_visible) rect.bottom = rect.top;
  for (unsigned i = 1; i < m_memberCount; ++i) {
    const SGroupMember& m = m_members[i];
    CRect r;
    if (!m.group || !m.shown || !m.group->GetSize(r)) continue;
    rect.top = std::fmin(rect.top, r.top);
    rect.bottom = std::fmax(rect.bottom, r.bottom);
  }
  return true;
}

// The origin does not change here; it is set again last so that it is applied with the member
// offsets already at zero.
void CDAStrip::Arrange(bool flag) {
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.group) m.group->Arrange(flag);
    m.offsetX = 0;
    m.offsetY = 0;
  }
  SetOrigin(m_origin);
}

int CDAStrip::SetMeter(unsigned meter, float level, float peak) {
  if (m_strip && m_hasMeters) m_strip->SetMeter(meter, level, peak);
  return 0;
}

int CDAStrip::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                           const std::wstring* text) {
  int result = 0;
  IKvParams* params = FollowedParams(unit, stateChanged, &result);
  if (!params) return result;
  if (m_strip) {
    if (row == m_gainRow) {
      SParamDesc d;
      const bool desc = params->GetParamDesc(row, &d) == KV_OK;
      if (event == 0) {
        m_strip->SetValue(value, 0, false);
      } else if (event == 1 && desc) {
        // The range is renewed before the value is set, so that the value is placed within the new
        // limits.
        SetFaderRange(params);
        m_strip->SetValue(value, 0, false);
      }
      if (desc) {
        RefreshValueText(params);
        // A tooltip that is up shows what it says now.
        if (m_frame) m_frame->refreshTooltip();
      }
    }
    if ((event == 0 || event == 1) && text) ShowName(row, *text);
    for (unsigned i = 0; i < m_carrierRows.size(); ++i)
      if (m_carrierRows[i] == row) m_strip->SetButtonValue(i, value > 0.5f);
    if (row == m_signalRow) m_strip->SetSwitchValue(value > 0.5f);
  }
  // All three events set the button's value, but only event 2 checks again whether the row applies
  // and so shows or hides the column.
  if (m_buttons && (row == m_muteRow || row == m_shortDelayRow) && (event == 0 || event == 1 || event == 2)) {
    unsigned column = 0;
    // The grid has no buttons when Build found no red bitmap, hence the count test before the
    // search by tag.
    if (m_buttons->GetButtonCount() > 0 &&
        m_buttons->FindIndexByTag(&column, row == m_muteRow ? kMuteTag : kShortDelayTag)) {
      if (event == 2) m_buttons->SetColumnState(static_cast<int>(column), RowApplies(params, row, value));
      m_buttons->SetValue(column, value > 0.5f ? 1.f : 0.f);
    }
  }
  return 0;
}

// The tag selects the row, then the row's type selects the way of writing: string rows take the
// edit's text, others go through QuantiseAndSet. Unknown tags are ignored.
void CDAStrip::valueChanged(CControl* control) {
  IKvParams* params = Params();
  if (!params || !control || !m_strip) return;
  const int32 tag = control->getTag();
  u32 row = params->GetParamCount();
  if (tag == CKvStrip::kFaderTag || tag == CKvStrip::kValueEditTag) {
    // Name edits carry consecutive tags, one per channel: with two channels, kNameEditTag + 1 is
    // the second name and kNameEditTag + 2 no longer matches.
    row = m_gainRow;
  } else if (tag >= CKvStrip::kNameEditTag && tag < CKvStrip::kNameEditTag + static_cast<int32>(m_channels)) {
    const auto i = static_cast<unsigned>(tag - CKvStrip::kNameEditTag);
    if (i >= m_nameRows.size()) return;
    row = m_nameRows[i];
  } else if (tag == kMuteTag) {
    row = m_muteRow;
  } else if (tag == kShortDelayTag) {
    row = m_shortDelayRow;
  } else {
    return;
  }
  SParamDesc d;
  if (params->GetParamDesc(row, &d) != KV_OK) return;
  if (d.valueType == VT_STRING) {
    auto* edit = dynamic_cast<CTextEdit*>(control);
    if (!edit) return;
    // The edit reports its text when it ends with Return and when it loses the keyboard with a
    // changed text (a click elsewhere); Escape reports nothing. Either way the typed name is kept,
    // as in every other text field of the editor.
    std::wstring name = Utf8ToWideLenient(edit->getText());
    params->SetValue(row, 0, &name, 0, false, 0, 0, false, false);
    return;
  }
  float sent = 0;
  // Only the value edit gets the sent value written back, so that it shows the quantised number
  // instead of the typed one.
  if (QuantiseAndSet(params, row, control->getValue(), nullptr, &sent) && tag == CKvStrip::kValueEditTag)
    control->setValue(sent);
}
