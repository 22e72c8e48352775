// Fader strips.

#include "gui/toolkit/KvStrip.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/FaderTaper.h"
#include "gui/toolkit/LayerCache.h"
#include "gui/toolkit/PpmScale.h"
#include "gui/toolkit/SkinColours.h"
#include "gui/toolkit/ValueTooltip.h"

namespace {

// The meters' scale labels (the 0 dB mark is not labelled).
constexpr float kMeterLabels[] = {-3, -6, -12, -20, -30, -40, -60};
// The edits' construction style: frameless, with the display style bit 2 alongside.
constexpr int32 kEditStyle = kNoFrame | kVertical;
// The range of a pan value, in percent.
constexpr float kPanHardLeft = -100, kPanHardRight = 100;
// The one font of the scale labels and the captions; the channel numbers use kNormalFontSmaller
// instead.
const CFontRef kLabelFont = new CFontDesc("Microsoft Sans Serif", 8);

}  // namespace

// --- panel ---------------------------------------------------------------------------------------

CKvStripBack::CKvStripBack(const CRect& rect) : CKvBack(rect, 2, false) {
  setDirty(true);
  setMouseEnabled(false);
}

// A line other than 0 or 1, or a null text, leaves the captions as they were. The panel is not
// marked dirty here; CKvStrip::SetNameTitle does that after the call.
void CKvStripBack::SetCaption(int line, const char* text) {
  if ((line == 0 || line == 1) && text) m_captions[line] = text;
}

// The comma goes in front of a number once the text holds something, so {3, 4} gives "3,4", {3}
// gives "3" and an empty list an empty string.
std::string CKvStripBack::ChannelNumberText() const {
  std::string text;
  for (unsigned n : m_numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(n);
  }
  return text;
}

// A hidden panel paints nothing. A panel with captions comes whole from its own layer, and any
// other one from the shared layer plus a band for the numbers. All three ways end with the dirty
// flag cleared.
void CKvStripBack::draw(CDrawContext* context) {
  if (!context) return;
  if (m_hidden) {
    setDirty(false);
    return;
  }
  const CRect& r = getViewSize();
  // The key has to hold whatever drawPanel reads apart from the size, which goes in as the
  // rectangle. Something new painted there must be added here too, or a cached picture with the
  // old look would be reused.
  CLayerCache::Key key{m_area.left, m_area.top, m_area.right, m_area.bottom, static_cast<double>(m_hasMeters),
                       static_cast<double>(m_highlighted), m_radius, static_cast<double>(IsRaised())};
  for (const CColor& c : {m_faceColour, m_ringColour, m_highlightColour, m_areaColour}) CLayerCache::Add(key, c);
  if (!m_hasMeters && !m_area.isEmpty()) {
    // Captions in the area: a layer of the strip's own.
    m_layer.Clear();
    for (unsigned n : m_numbers) key.push_back(n);
    // The captions and the count of numbers close the key, so two lists never read alike.
    key.push_back(static_cast<double>(m_numbers.size()));
    for (const std::string& caption : m_captions) {
      // The length in front of the characters keeps the two captions apart: "ab" and "c" would
      // otherwise give the same key as "a" and "bc".
      key.push_back(static_cast<double>(caption.size()));
      for (char ch : caption) key.push_back(static_cast<unsigned char>(ch));
    }
    m_numbersLayer.Draw(context, r, std::move(key), [this](CDrawContext* c) { drawPanel(c, true); });
    setDirty(false);
    return;
  }
  // The panel without its numbers is what like strips share; the band of the numbers (the strip's
  // width, with room around the text) is the strip's own, painted the same way and copied into the
  // hole the shared layer leaves for it (so each pixel is copied once, also when translucent).
  CLayerCache::Key bandKey;
  if (!m_numbers.empty()) {
    // The band shows the panel's face behind the text, so its key starts with all of the panel's.
    // The copy has to be taken before key is moved into the shared layer's Draw below.
    bandKey = key;
    for (unsigned n : m_numbers) bandKey.push_back(n);
    bandKey.push_back(static_cast<double>(m_numbers.size()));
  }
  CRect band;
  if (!m_numbers.empty()) {
    // The same bottom as in drawPanel, where the text box runs from bottom - 18 to bottom; the
    // band adds 2 on either side. A panel at top 0 and 300 high has bottom 283, text at 265 to 283
    // and a band from 263 to 285.
    const double bottom = r.top + r.getHeight() - 17;
    band = CRect(r.left, bottom - 20, r.right, bottom + 2);
    // On a very low panel the band would reach past the edges; cut to the panel it can become
    // empty, which the test below handles like a panel without numbers.
    band.bound(r);
  }
  m_layer.Draw(context, r, std::move(key), [this](CDrawContext* c) { drawPanel(c, false); }, &band);
  if (band.isEmpty())
    m_numbersLayer.Clear();
  else
    m_numbersLayer.Draw(context, band, std::move(bandKey), [this](CDrawContext* c) { drawPanel(c, true); });
  setDirty(false);
}

// Runs inside the layers' callbacks. The plain panel comes first, then the numbers, then the meter
// area, so the area covers whatever it overlaps. With numbers false the result depends on nothing
// that differs between like strips.
void CKvStripBack::drawPanel(CDrawContext* context, bool numbers) {
  CKvBack::draw(context);
  const CRect& r = getViewSize();
  const CRect area(CRect(m_area).offset(r.left, r.top));
  context->setFontColor(kBlackCColor);
  if (numbers && !m_numbers.empty()) {
    context->setFont(kNormalFontSmaller, 0, kBoldFace);
    // The numbers end at the meter area's right edge, or 3 before the panel's own edge when there
    // is no area.
    const double right = m_area.isEmpty() ? r.left + r.getWidth() - 3 : area.right;
    const double bottom = r.top + r.getHeight() - 17;
    context->drawString(ChannelNumberText().c_str(), CRect(area.left, bottom - 18, right, bottom), kRightText,
                        true);
  }
  if (m_area.isEmpty()) {
    setDirty(false);
    return;
  }
  // Two fills make the frame: the first, in the area colour scaled by 0.7, stays visible as a rim
  // 0.7 wide around the second, which is inset by that much.
  FillGradientRoundRect(context, area, 2, ScaleColourSingle(m_areaColour, 0.7f), 1.2000000476837158, false);
  CRect inner(area);
  inner.inset(0.7, 0.7);
  FillGradientRoundRect(context, inner, 1.8, m_areaColour, -0.8999999761581421, false);
  context->setFont(kLabelFont);
  context->setFontColor(kBlackCColor);
  if (m_hasMeters) {
    // The position of -73 dB is the scale's lower end; the labels are placed as fractions of it,
    // over a length of 198.
    const float fullScale = PpmDbToPos(-73);
    for (float level : kMeterLabels) {
      char text[16];
      std::snprintf(text, sizeof text, "%.0f", static_cast<double>(level));
      // The bars start 2 below the area's top (see FillMembers), hence the + 2. A level whose
      // position is half of fullScale gets its centre at area.top + 2 + 99 - 1 = area.top + 100,
      // in a text box 9 high.
      const double centre = area.top + 2 + 198 * PpmDbToPos(level) / fullScale - 1;
      context->drawString(text, CRect(area.right - 18, centre - 4.5, area.right - 2, centre + 4.5),
                          kRightText, true);
    }
  } else {
    context->drawString(m_captions[0].c_str(), CRect(area.left + 2, area.top, area.right, area.top + 10),
                        kLeftText, true);
    context->drawString(m_captions[1].c_str(), CRect(area.left + 2, area.top + 10, area.right, area.top + 20),
                        kLeftText, true);
  }
  setDirty(false);
}

// --- strip ---------------------------------------------------------------------------------------

CKvStrip::CKvStrip(CFrame* frame) : CViewGroup(frame) {}

// Drops the panel as well, unlike the rebuilds in Create.
CKvStrip::~CKvStrip() {
  RemoveAll(false);
}

// Parts that exist are kept and the missing ones made, so it can be called again to refresh a
// strip. A kept slider or edit gets its tag again but stays with the listener and bitmaps it was
// made with. The area and widths are worked out next, and the member table is filled last because
// it needs them.
bool CKvStrip::Create(const CRect& panelRect, CControlListener* listener, float faderLength, CBitmap* cap,
                      unsigned meterCount, CBitmap* meterLit, CBitmap* meterBack, CBitmap* buttonBitmap,
                      CBitmap* switchBitmap, const std::vector<unsigned>& channelNumbers, bool namesTakeFocus,
                      CBitmap* auxHandle) {
  // Tested before anything is touched, so a refused call leaves the strip as it was. The button,
  // switch and second control bitmaps may be null; their parts are then not made.
  if (!cap || !meterLit || !meterBack || !listener) return false;
  const float L = faderLength;
  const double w = cap->getWidth();
  const CRect faderRect(0, 0, w + 20, L + 4);

  // The bars are made further down only when m_meters is empty, so another count has to clear them
  // first. The panel survives and is resized below.
  if (meterCount != m_meterCount) RemoveAll(true);
  // A kept fader is not resized, so a new length needs a new one. Its height is L + 4, and
  // rounding both sides keeps small fractions from causing a rebuild.
  if (m_fader && std::lround(m_fader->getHeight()) != std::lround(L + 4.f)) RemoveAll(true);
  m_meterCount = meterCount;

  if (m_panel)
    m_panel->setViewSize(panelRect, true);
  else
    m_panel = new CKvStripBack(panelRect);
  m_panel->SetChannelNumbers(channelNumbers);
  m_panel->SetHasMeters(meterCount > 0);

  if (m_fader) {
    m_fader->setTag(kFaderTag);
  } else {
    // The handle's top travels over L - cap height; the slider counts its end at the handle's
    // far edge.
    const auto travel = static_cast<int32>(L - static_cast<float>(cap->getHeight()));
    m_fader =
        new CKvVertSlider(faderRect, listener, kFaderTag, 0, travel + static_cast<int32>(cap->getHeight()),
                          cap, nullptr, CPoint(0, 0), true, kBottom);
    m_fader->setOffsetHandle(CPoint(18, 2));
    m_fader->setTransparency(true);
    m_fader->setSliderMode(kTouchMode);
  }

  if (m_valueEdit) {
    m_valueEdit->setTag(kValueEditTag);
  } else {
    m_valueEdit =
        new CKvTextEdit(CRect(0, 0, w + 20, 14), listener, kValueEditTag, nullptr, nullptr, kEditStyle);
    m_valueEdit->setFont(kNormalFontSmaller);
    m_valueEdit->setHoriAlign(kCenterText);
    m_valueEdit->setValueToStringProc(CConversions::FloatToText);
    m_valueEdit->setStringToValueProc(CConversions::EditTextToValue, this);
  }

  if (auxHandle) {
    // The handle gets a travel of 52 with a margin of 2 on each side: a handle 30 wide gives a
    // control 86 wide, whose slider ends at 52 + 30 = 82 and starts at the handle offset of 2.
    const CRect auxRect(0, 0, auxHandle->getWidth() + 56, auxHandle->getHeight() + 17);
    if (m_aux) {
      m_aux->setTag(kAuxTag);
    } else {
      m_aux = new CKvHorSlider(auxRect, listener, kAuxTag, 0, 52 + static_cast<int32>(auxHandle->getWidth()),
                               auxHandle, nullptr, CPoint(0, 0), true);
      m_aux->setOffsetHandle(CPoint(2, 2));
      m_aux->setTransparency(true);
      m_aux->setSliderMode(kTouchMode);
      // It is a pan control: until its owner gives it the unit's range it spans a pan's full
      // range, hard left to hard right, at the centre, so its handle sits where its text says.
      m_aux->setMin(kPanHardLeft);
      m_aux->setMax(kPanHardRight);
      m_aux->setDefaultValue(0);
      m_aux->CControl::setValue(0);
    }
  }

  const double M = meterBack->getWidth(), Hm = meterBack->getHeight();
  if (m_meters.empty() && meterCount > 0)
    for (unsigned j = 0; j < meterCount; ++j)
      m_meters.push_back(new CKvPpmBar(CRect(0, 0, M, Hm), meterLit, meterBack, false));

  double rowWidth = 0;
  // A button takes half of its bitmap's height, so a bitmap 20 high makes a row 10 high.
  const double buttonHalf = buttonBitmap ? buttonBitmap->getHeight() / 2 : 0;
  if (buttonBitmap) {
    if (!m_buttonRow) m_buttonRow = new CButArr(m_frame);
    // A strip without meters still gets one button.
    const unsigned n = meterCount > 0 ? meterCount : 1;
    rowWidth = n * buttonBitmap->getWidth();
    m_buttonRow->CreateFromBitmaps(CRect(0, 0, rowWidth, buttonHalf), std::vector<CBitmap*>(n, buttonBitmap),
                                   listener, false);
    for (unsigned i = 0; i < n; ++i) m_buttonRow->SetButtonAttached(static_cast<int>(i), false);
  }
  if (switchBitmap) {
    if (!m_switch) m_switch = new CButArr(m_frame);
    m_switch->CreateFromBitmaps(CRect(0, 0, rowWidth, buttonHalf), {switchBitmap}, listener, false);
    m_switch->SetButtonAttached(0, false);
  }

  // Puts the meters' lower end level with the fader's. With L = 300 and bars 200 high P is 100:
  // the area runs from 100 to 304, the fader's full height, and the bars from 102 to 302.
  const float P = L - static_cast<float>(Hm);
  // Starts with no width. Without meters, buttons and switch it stays that way, and the empty area
  // tells the panel to paint none.
  CRect area(w + 23, P, w + 23, L + 4);
  if (meterCount > 0) {
    // The 20 covers a margin of 2 before the bars and 18 for the labels. Two bars 6 wide give a
    // width of 32: the bars take 2 to 14, and the labels' text box starts at 32 - 18 = 14.
    area.right = area.left + meterCount * M + 20;
  } else if (buttonBitmap || switchBitmap) {
    area.right = area.left + M + 20;
    // Without meters the area is just high enough for the rows: a button bitmap and a switch
    // bitmap, each 20 high, give 3 + 10 + 10 + 10 = 33.
    area.bottom = area.top + 3 + (buttonBitmap ? buttonHalf : 0) +
                  (switchBitmap ? switchBitmap->getHeight() / 2 + 10 : 0);
  }
  m_panel->SetMeterArea(area);
  // Remembers the place before any offset, from which SetFaderOffset works out the moved area.
  m_meterAreaOrigin = area.getTopLeft();

  // At least one name edit is made, even for an empty list of channel numbers.
  const auto n = static_cast<unsigned>(std::max<size_t>(channelNumbers.size(), 1));
  // Surplus edits give up the strip's reference before resize drops their pointers. The member
  // table is cleared further down, when the count of members no longer fits.
  for (size_t i = n; i < m_names.size(); ++i) m_names[i]->forget();
  m_names.resize(n, nullptr);
  float nameWidth =
      n >= 2 ? static_cast<float>(area.right) / static_cast<float>(n) - 1 : static_cast<float>(area.right);
  // Without an area the names widen by what an area with one meter would take.
  if (area.isEmpty()) nameWidth += static_cast<float>(M + 20);
  for (unsigned i = 0; i < n; ++i) {
    const auto tag = kNameEditTag + static_cast<int32>(i);
    if (m_names[i]) {
      m_names[i]->setTag(tag);
      continue;
    }
    m_names[i] = new CKvTextEdit(CRect(0, 0, nameWidth, 14), listener, tag, nullptr, nullptr, kEditStyle);
    m_names[i]->setFont(kNormalFontSmaller);
    m_names[i]->setFontColor(kBlackCColor);
    m_names[i]->setWantsFocus(namesTakeFocus);
  }

  // The table is filled once and keeps its offsets over rebuilds; it is laid out anew only when
  // the number of its members changed (another count of names), so that no new edit is left out.
  const unsigned members =
      3 + n + m_meterCount + (m_buttonRow ? 1 : 0) + (m_switch ? 1 : 0) + (m_aux ? 1 : 0);
  // The 3 stands for panel, fader and value edit: two names, two meters and a button row give 8.
  // The sum has to agree with what FillMembers adds, or each refresh would rebuild the table and
  // lose the offsets set by SetFaderOffset.
  if (m_memberCount != 0 && m_memberCount != members) ClearMembers();
  if (m_memberCount == 0)
    FillMembers(L, namesTakeFocus, nameWidth, area.right, P, M, w, rowWidth,
                switchBitmap ? switchBitmap->getWidth() : 0);
  SetDirtyAll(true);
  return true;
}

// The order matters to other methods: RemoveAll looks for the panel in the first entry, and
// SetFaderOffset moves what comes after the fader. The second control comes last and is placed by
// a rule of its own.
void CKvStrip::FillMembers(float L, bool namesTakeFocus, float nameWidth, double areaRight, float P, double M,
                           double w, double rowWidth, double switchWidth) {
  AddView(m_panel, CPoint(0, 0), false);
  AddView(m_fader, CPoint(0, 0));
  // The value edit is 14 high, so it ends at L + 20, and the names follow at L + 22.
  AddView(m_valueEdit, CPoint(0, L + 6));
  double x = 0;
  for (CKvTextEdit* name : m_names) {
    AddView(name, CPoint(x, L + 22), namesTakeFocus);
    x += nameWidth + 2;
  }
  for (unsigned j = 0; j < m_meters.size(); ++j) AddView(m_meters[j], CPoint(w + 25 + j * M, P + 2), false);
  // Button row and switch are aligned to the right, 4 inside the area's edge, with the switch 10
  // below the row's top.
  if (m_buttonRow) AddGroup(m_buttonRow, CPoint(areaRight - rowWidth - 4, P + 2), false);
  if (m_switch) AddGroup(m_switch, CPoint(areaRight - switchWidth - 4, P + 12), false);
  if (m_aux) AddView(m_aux, CPoint(0, 0));
}

// Limits and default go through the same conversion as the values in SetValue, so that they can be
// compared in the slider. The edit's limits are taken as they are, since the edit holds the value
// itself and not a position.
void CKvStrip::SetFader(float minimum, float maximum, float wheelStep, float defaultValue, float editMinimum,
                        float editMaximum, bool taper) {
  if (!m_fader || !m_valueEdit) return;
  m_taper = taper;
  auto pos = [taper](float v) { return taper ? -FaderDbToPos(v) : v; };
  m_fader->setMin(pos(minimum));
  m_fader->setMax(pos(maximum));
  m_fader->setDefaultValue(pos(defaultValue));
  // The slider takes ten times the caller's step: 0.5 becomes 5.
  m_fader->setWheelInc(10 * wheelStep);
  m_fader->SetDbScale(taper);
  m_valueEdit->setMin(editMinimum);
  m_valueEdit->setMax(editMaximum);
}

// Goes by the scale flag that SetFader left in the fader, so SetFader has to come first for a dB
// fader. Default value and wheel step stay as they were.
void CKvStrip::SetRanges(float faderMinimum, float faderMaximum, float editMinimum, float editMaximum) {
  if (!m_fader || !m_valueEdit) return;
  const bool db = m_fader->GetDbScale();
  m_fader->setMin(db ? -FaderDbToPos(faderMinimum) : faderMinimum);
  m_fader->setMax(db ? -FaderDbToPos(faderMaximum) : faderMaximum);
  m_valueEdit->setMin(editMinimum);
  m_valueEdit->setMax(editMaximum);
}

void CKvStrip::SetFaderRange(float minimum, float maximum) {
  SetRanges(minimum, maximum, minimum, maximum);
}

void CKvStrip::SetValue(float value, float editOffset, bool noRedraw) {
  if (!m_fader || !m_valueEdit) return;
  // A unit's report: around the fader's throttle, so none is lost.
  m_fader->CControl::setValue(m_taper ? -FaderDbToPos(value) : value);
  // The edit may show another figure than the fader: a value of -10 with an offset of 4 puts the
  // fader at -10 and the text at -6.
  m_valueEdit->setValue(value + editOffset);
  if (noRedraw) return;
  // With noRedraw, or off the frame, the values are stored all the same and show with the next
  // regular drawing.
  if (m_fader->isAttached()) DrawViewNow(m_fader);
  if (m_valueEdit->isAttached()) DrawViewNow(m_valueEdit);
}

// Without a fader the result is 0, which a caller can't tell from a real value of 0.
float CKvStrip::GetFaderDb() const {
  if (!m_fader) return 0;
  const float v = m_fader->getValue();
  return m_taper ? FaderPosToDb(v) : v;
}

void CKvStrip::RefreshValueText(const char* title, const char* unit) {
  if (!m_valueEdit) return;
  // Read from the edit, not the fader, so that both tooltips name the figure the user sees, edit
  // offset included.
  const float value = m_valueEdit->getValue();
  SetValueTooltip(m_valueEdit, title, value, 1, unit);
  if (m_fader) SetValueTooltip(m_fader, title, value, 1, unit);
}

void CKvStrip::SetScale(int markCount, float topValue, float step, bool decimals) {
  if (m_fader) m_fader->SetScale(markCount, topValue, step, decimals);
}

// Changes the member table and the panel's meter area; no view is moved or marked dirty here. It
// relies on the table's order, since the distance moved is known once the loop has met the fader.
void CKvStrip::SetFaderOffset(const CPoint& offset, bool hideFader, const CPoint& rowOffset) {
  CPoint d(0, 0);
  bool afterFader = false;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m_fader && m.view == m_fader) {
      // The distance from the fader's present offset, not from zero: moving it from (0, 0) to (0,
      // 40) takes the value edit from L + 6 to L + 46.
      d = CPoint(offset.x - m.offsetX, offset.y - m.offsetY);
      m.offsetX = offset.x;
      m.offsetY = offset.y;
      afterFader = true;
      if (hideFader) m.shown = false;
      continue;
    }
    // Placed outright, 38 above the fader's offset, so an offset of 40 puts it at 2. As it comes
    // after the fader in the table, without this branch it would be shifted along with the others.
    if (m_aux && m.view == m_aux) {
      m.offsetX = offset.x;
      m.offsetY = offset.y - 38;
      continue;
    }
    // The panel comes before the fader and so keeps its offset of (0, 0).
    if (!afterFader) continue;
    m.offsetX += d.x;
    m.offsetY += d.y;
    if ((m_buttonRow && m.group == m_buttonRow) || (m_switch && m.group == m_switch)) {
      m.offsetX += rowOffset.x;
      m.offsetY += rowOffset.y;
    }
    if (hideFader && m_valueEdit && m.view == m_valueEdit) m.shown = false;
  }
  if (m_panel) {
    CRect area = m_panel->GetMeterArea();
    // Worked out from the place Create stored, so repeated calls don't add up for the area; its
    // size is kept.
    const CPoint to(m_meterAreaOrigin.x + offset.x + rowOffset.x,
                    m_meterAreaOrigin.y + offset.y + rowOffset.y);
    area.offset(to.x - area.left, to.y - area.top);
    m_panel->SetMeterArea(area);
  }
}

void CKvStrip::SetFaderMark(bool suppressed) {
  if (!m_fader) return;
  m_fader->SetMarkSuppressed(suppressed);
  m_fader->setDirty(true);
}

void CKvStrip::SetFaderMarkColour(const CColor& colour, bool enabled) {
  if (!m_fader) return;
  m_fader->SetMarkColour(colour);
  m_fader->SetMarkEnabled(enabled);
  m_fader->setDirty(true);
}

// Names, buttons and the second control are not affected.
void CKvStrip::SetLocked(bool locked) {
  if (m_fader) m_fader->setEnabledState(!locked);
  if (m_valueEdit) m_valueEdit->setEnabledState(!locked);
}

void CKvStrip::SetName(unsigned index, const std::wstring& text) {
  if (index >= m_names.size() || !m_names[index]) return;
  // The copy belongs to this method and is released with std::free once the edit has taken the
  // text.
  char* utf8 = WideToUtf8Dup(text);
  m_names[index]->setText(utf8);
  std::free(utf8);
  m_names[index]->setDirty(true);
}

void CKvStrip::SetNameTitle(int line, const char* text) {
  // The same test as in SetCaption, made here too so that a refused caption doesn't cause a
  // redraw.
  if (!m_panel || !text || (line != 0 && line != 1)) return;
  m_panel->SetCaption(line, text);
  m_panel->setDirty(true);
}

void CKvStrip::SetBackHidden(bool hidden) {
  if (!m_panel) return;
  m_panel->SetHidden(hidden);
  m_panel->setDirty(true);
}

// Does nothing before Create has made the parts, as it needs the fader, panel, value edit and at
// least one name. The second control is optional and takes the fader's colour.
void CKvStrip::SetColours(const CColor& face, const CColor& fader, const CColor& edit, const CColor& text,
                          const CColor& nameText, const CColor& area) {
  if (!m_fader || !m_panel || !m_valueEdit || m_names.empty()) return;
  m_fader->SetColours(fader, ColGrey230);
  m_panel->SetColour(face);
  m_panel->SetAreaColour(area);
  m_valueEdit->SetColours(edit);
  m_valueEdit->setBackColor(edit);
  m_valueEdit->setFontColor(text);
  for (CKvTextEdit* name : m_names) {
    if (!name) continue;
    name->SetColours(edit);
    name->setBackColor(edit);
    name->setFontColor(nameText);
  }
  if (m_aux) m_aux->SetColours(fader, ColGrey230);
}

void CKvStrip::SetAuxValue(float value, bool noRedraw) {
  if (!m_aux) return;
  m_aux->CControl::setValue(value);
  if (!noRedraw && m_aux->isAttached()) DrawViewNow(m_aux);
}

// Replaces the pan range of -100 to 100 that Create gave the control.
void CKvStrip::SetAuxRange(float minimum, float maximum, float wheelStep, float defaultValue) {
  if (!m_aux) return;
  m_aux->setMin(minimum);
  m_aux->setMax(maximum);
  m_aux->setDefaultValue(defaultValue);
  m_aux->setWheelInc(10 * wheelStep);
}

void CKvStrip::SetAuxAvailable(bool shown) {
  if (!m_aux) return;
  SGroupMember* m = FindViewEntry(m_aux);
  if (!m || m->shown == shown) return;
  m->shown = shown;
  // The flag alone changes just the table entry; setting the group's present visibility again
  // applies it to the view, so the flag has to be set first.
  SetVisible(m_visible);
  SetDirtyAll(true);
}

void CKvStrip::SetButtonValue(unsigned index, bool on) {
  if (m_buttonRow) m_buttonRow->SetValue(index, on ? 1.f : 0.f);
}

void CKvStrip::SetSwitchValue(bool on) {
  if (m_switch) m_switch->SetValue(0, on ? 1.f : 0.f);
}

CKvButton* CKvStrip::GetButton(unsigned index) const {
  return m_buttonRow ? m_buttonRow->GetButton(index) : nullptr;
}

CKvButton* CKvStrip::GetSwitchButton() const {
  return m_switch ? m_switch->GetButton(0) : nullptr;
}

// A hidden strip or an index out of range drops the level, and the empty rectangle says that
// nothing was drawn.
CRect CKvStrip::SetMeter(unsigned index, float level, float peak) {
  CDrawContext* context = m_frame ? m_frame->getBackBuffer() : nullptr;
  if (!m_frame || m_meters.empty() || index >= m_meterCount || index >= m_meters.size() || !m_visible)
    return CRect();
  CKvPpmBar* bar = m_meters[index];
  // Stored before the tests for drawing, so a bar that can't be drawn now still has the latest
  // level for its next drawing.
  bar->SetLevel(level, peak);
  // No drawing of its own while the frame is in the middle of one.
  if (!context || !bar->isAttached() || m_frame->isDrawing()) return CRect();
  const CRect drawn = bar->DrawLevels(context, false);
  m_frame->flushBackBuffer();
  return drawn;
}

// Null pointers are skipped, and the tag of a missing control leaves the caller's variable
// untouched. The name list is resized to the number of names, with 0 for a missing one.
void CKvStrip::GetTags(int32* faderTag, int32* editTag, std::vector<int32>* nameTags, int32* auxTag) const {
  if (faderTag && m_fader) *faderTag = m_fader->getTag();
  if (editTag && m_valueEdit) *editTag = m_valueEdit->getTag();
  if (nameTags) {
    nameTags->assign(m_names.size(), 0);
    for (size_t i = 0; i < m_names.size(); ++i)
      if (m_names[i]) (*nameTags)[i] = m_names[i]->getTag();
  }
  if (auxTag && m_aux) *auxTag = m_aux->getTag();
}

void CKvStrip::GetMeterArea(CRect& area) const {
  if (m_panel) area = m_panel->GetMeterArea();
}

// A part has up to two references to give up, the table's and the strip's own. The table goes
// first, while its entries still tell what has to leave the frame; then the strip's pointers are
// released and set to null, so a later call or Create finds them empty.
void CKvStrip::RemoveAll(bool keepPanel) {
  // The panel can be left out of the removal only when it is the table's first entry, because the
  // 1 passed below is the index to start from.
  const bool keep = keepPanel && m_memberCount > 0 && m_members[0].view == m_panel;
  RemoveFromFrame(true, keep ? 1 : 0);
  // A kept panel stays on the frame; only the table's reference to it goes.
  if (keep && m_members[0].view) m_members[0].view->forget();
  m_members.clear();
  m_memberCount = 0;
  for (CKvTextEdit*& name : m_names) Release(name);
  m_names.clear();
  for (CKvPpmBar*& meter : m_meters) Release(meter);
  m_meters.clear();
  Release(m_fader);
  Release(m_valueEdit);
  Release(m_aux);
  Release(m_buttonRow);
  Release(m_switch);
  if (!keepPanel) Release(m_panel);
}

bool CKvStrip::GetSize(CRect& rect) {
  if (!m_panel) return false;
  rect = m_panel->getViewSize();
  return true;
}

// Fader, value edit, names and second control go into groups of their own, group + 1 to group + 4.
// The names take running indices, the others just index. With index 5, two names get 5 and 6 and
// the result is 7, the next free index; without names it is 6.
unsigned CKvStrip::SetTabPos(int group, unsigned index) {
  if (m_fader) m_fader->SetTabPos(group + 1, index);
  if (m_valueEdit) m_valueEdit->SetTabPos(group + 2, index);
  // Hands the control its present callback again, so that only the position changes.
  if (m_aux) m_aux->SetTab(m_aux->GetTabCallback(), group + 4, index);
  unsigned next = index;
  for (CKvTextEdit* name : m_names)
    if (name) name->SetTabPos(group + 3, next++);
  return m_names.empty() ? index + 1 : index + static_cast<unsigned>(m_names.size());
}

bool CKvStrip::GetTabPos(int*, unsigned*) {
  return false;
}

void CKvStrip::SetTabCallback(IKvTabCallback* callback) {
  if (m_valueEdit) m_valueEdit->SetTabCallback(callback);
  for (CKvTextEdit* name : m_names)
    if (name) name->SetTabCallback(callback);
  if (m_fader) m_fader->SetTabCallback(callback);
  if (m_aux) m_aux->SetTabCallback(callback);
}

// The kinds 1 to 4 are the groups that SetTabPos gives out when called with group 0; other kinds
// do nothing.
void CKvStrip::Activate(int kind, unsigned index, bool focus) {
  switch (kind) {
    case 1:
      if (m_fader) m_fader->Activate(kind, index, focus);
      break;
    case 2:
      if (m_valueEdit) m_valueEdit->Activate(kind, index, focus);
      break;
    case 3:
      for (CKvTextEdit* name : m_names) {
        int g = 0;
        unsigned i = 0;
        // The index is compared with the one the edit was given, not with its place in m_names,
        // since a strip's names may start at any index.
        if (name && name->GetTabPos(&g, &i) && g == 3 && i == index) {
          name->Activate(kind, index, focus);
          break;
        }
      }
      break;
    case 4:
      // The focus is set directly on the frame, so nothing happens when the control is on no frame
      // or no focus is asked for.
      if (CFrame* f = m_aux ? m_aux->getFrame() : nullptr; f && focus) f->setFocusView(m_aux);
      break;
    default:
      break;
  }
}
