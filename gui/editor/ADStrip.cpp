// The AD channel strip.

#include "gui/editor/ADStrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {

// Height handed to the fader strip's rectangle in BuildFader. It does not change with mode, meters
// or pairing.
constexpr double kStripHeight = 282;
// Width of a strip with no meter or one. StripWidth adds to it for a second meter and for a
// partner, and BuildDelay measures the knob's room against it.
constexpr double kStripWidth = 73;
// Bottom edge of the delay knob, measured from the strip's top. BuildDelay moves the knob so that
// it ends here whatever its height.
constexpr double kDelayBottom = 247;

// Whole part of a finite value in the int range; 0 for NaN.
int WholeOf(float v) {
  // Infinities leave here with 0 as well as NaN, so the clamp below works on finite values.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::trunc(std::fmax(std::fmin(v, 2147483647.0f), -2147483648.0f)));
}

// Gives back one reference and clears the caller's own pointer, which is why it is taken by
// reference. A null pointer is accepted, so members that were not built can be passed too.
template <class T>
void Release(T*& p) {
  if (p) p->forget();
  p = nullptr;
}

// The fallback stands in for a bitmap the skin does not have, so the layout sums still work
// without it.
double WidthOf(CBitmap* bitmap, double fallback) {
  return bitmap ? bitmap->getWidth() : fallback;
}
// The fallback is already the halved height: callers pass 16 for the 34x16 button, not 32.
double HalfHeightOf(CBitmap* bitmap, double fallback) {
  return bitmap ? bitmap->getHeight() / 2 : fallback;
}

}  // namespace

// The palette has 16 colours for 32 groups, so it is used twice: group 17 (index 16) gets the
// colour of group 1 (index 0).
CADStrip::CADStrip(CFrame* frame, CVstEditor* editor) : CConverterStrip(frame, editor) {
  for (unsigned i = 0; i < 32; ++i) m_groupColours[i] = GroupPalette[i % 16];
}

// The member list is emptied before the references behind it are given back. The partner loses its
// follower flag, so its next Build gives it an input grid of its own again.
CADStrip::~CADStrip() {
  ClearMembers();
  if (m_partner) {
    m_partner->m_follower = false;
    Release(m_partner);
  }
  Release(m_strip);
  Release(m_switches);
  Release(m_input);
  Release(m_clip);
  Release(m_delay);
  Release(m_groupMenu);
}

// Gives the row of a parameter and key. A row that is missing or inactive comes back as the row
// count, one past the last row, so callers test "row < GetParamCount()". Without parameters the
// result is 0.
u32 CADStrip::GetParamIndex(u32 id, u32 key) const {
  IKvParams* params = Params();
  if (!params) return 0;
  u32 row = 0;
  if (params->FindParam(id, key, &row) != KV_OK || params->CheckValue(row, 0, 0) == KV_INACTIVE)
    return params->GetParamCount();
  return row;
}

// Finds the row of this strip's channel. With `halvable`, a row that the unit keeps per channel
// pair is looked up under half the key, so channels 4 and 5 both lead to key 2.
u32 CADStrip::FindRow(IKvParams* params, u32 id, bool halvable) const {
  u32 key = m_key;
  if (halvable) {
    // The unit keeps the row once per channel pair when its descriptor says so.
    u32 first = 0;
    // The descriptor is read from the channel's own row or, if there is none, from the row of key
    // 0. A parameter stored per pair can lack rows for the upper channel keys and would otherwise
    // not be recognised.
    SParamDesc desc;
    if ((params->FindParam(id, m_key, &first) == KV_OK || params->FindParam(id, 0, &first) == KV_OK) &&
        params->GetParamDesc(first, &desc) == KV_OK && (desc.flags & 0xFFFFu) == 3)
      key = m_key / 2;
  }
  return GetParamIndex(id, key);
}

// 0 is line, 1 microphone and 2 instrument, as BuildFader maps them to gain rows. An unreadable
// mode counts as line.
int CADStrip::CurrentMode() const {
  float v = 0;
  if (!Read(m_modeRow, &v)) return 0;
  // Adding a half before cutting rounds to the nearest mode, so 0.99 gives 1 and not 0.
  return WholeOf(v + 0.5f);
}

bool CADStrip::IsApplicable(u32 row, float value) const {
  return RowApplies(Params(), row, value);
}

// --- building --------------------------------------------------------------------------------------

bool CADStrip::Build(CUnitMan* unit, unsigned globalIndex, unsigned channelBase) {
  // Build regroups the members, looks up the channel's rows, fills the grids from them and then
  // asks for meters. It can run again on the same strip, for instance after a link or partner
  // change, and keeps the member objects.
  IKvParams* params = TakeUnit(unit, globalIndex, channelBase);
  if (!params) return false;

  // The members, created on the first build and kept.
  if (!m_strip) m_strip = new CKvStrip(m_frame);
  if (!m_switches) m_switches = new CButArr(m_frame);
  // A follower has no input grid. Its mode button is the third column of the leading strip's grid,
  // so a grid left from its time as a single strip is taken off the frame before its reference
  // goes.
  if (m_follower) {
    if (m_input) {
      m_input->RemoveFromFrame(true, 0);
      Release(m_input);
    }
  } else if (!m_input) {
    m_input = new CButArr(m_frame);
  }
  if (!m_clip) m_clip = new CButArr(m_frame);
  if (!m_delay) m_delay = new CKvKnobView(m_frame);
  // Kept over the removal and regrouping and put back afterwards, so that a rebuild does not
  // change whether the strip is shown.
  const bool wasVisible = m_visible;
  RemoveFromFrame(false, 0);
  ClearMembers();
  // The fader strip goes in first because GetSize starts its rectangle from the first group
  // member. The partner is a member too, so sizes and moves of this strip include it.
  AddGroup(m_strip, CPoint(0, 0));
  if (m_partner) AddGroup(m_partner, CPoint(0, 0));
  AddGroup(m_switches, CPoint(0, 0));
  if (m_input) AddGroup(m_input, CPoint(0, 0));
  AddGroup(m_clip, CPoint(0, 0));
  AddGroup(m_delay, CPoint(0, 0));
  m_visible = wasVisible;

  unsigned channel = 0;
  // Turns the strip's global index into the unit's own channel number. That number is the key of
  // the row lookups below, so without it no row can be found and the build stops.
  if (!unit->GetActiveIndex(VK_AD, globalIndex, &channel)) return false;
  m_key = channel;

  // Mode and phantom power are the two rows looked up as possibly shared by a channel pair. The
  // others are looked up per channel.
  m_modeRow = FindRow(params, kModeId, true);
  m_phantomRow = FindRow(params, kPhantomId, true);
  m_lowCutRow = FindRow(params, kLowCutId, false);
  m_phaseRow = FindRow(params, kPhaseId, false);
  m_muteRow = FindRow(params, kMuteId, false);
  m_linkRow = FindRow(params, kLinkId, false);
  m_delayRow = FindRow(params, kDelayId, false);
  m_overloadRow = FindRow(params, kOverloadId, false);
  m_signalRow = FindRow(params, kSignalId, false);
  m_mode = CurrentMode();

  u32 group = 0;
  // Present means the row is not inactive, shown means its check gives plain KV_OK. With another
  // answer the menu is built but stays hidden. FindParam is used directly because GetParamIndex
  // would hide this difference.
  m_groupPresent = false;
  m_groupShown = false;
  if (params->FindParam(kGroupId, m_key, &group) == KV_OK) {
    const tKvResult check = params->CheckValue(group, 0, 0);
    m_groupPresent = check != KV_INACTIVE;
    m_groupShown = check == KV_OK;
  } else {
    group = params->GetParamCount();
  }
  m_groupRow = group;
  const u32 count = params->GetParamCount();
  // A missing link row was returned as the row count, so this comparison is the test for its
  // existence.
  m_linkAvailable = m_linkRow < count;
  float link = 0;
  m_linked = m_linkAvailable && Read(m_linkRow, &link) && link > 0.5f;

  // Names: the routing names when the unit has them for this channel, else the channel name.
  m_nameRows.clear();
  unsigned key = 0, second = 0;
  u32 routed = 0;
  if (unit->GetChannelKey(VK_AD, m_key, &key, &second) &&
      params->FindParam(kRoutingNameId, key, &routed) == KV_OK && params->CheckValue(routed, 0, 0) == KV_OK) {
    // A linked strip shows two names. The second routing name is the row of the next key, so key 6
    // is followed by key 7.
    m_nameRows.push_back(routed);
    if (m_linked) m_nameRows.push_back(GetParamIndex(kRoutingNameId, key + 1));
  } else {
    // With the plain channel name a linked strip lists the same row twice: both name fields show
    // it, and an edit in either one writes it.
    const u32 plain = GetParamIndex(kChannelNameId, m_key);
    m_nameRows.push_back(plain);
    if (m_linked) m_nameRows.push_back(plain);
  }

  BuildClipGrid(params);
  BuildDelay(params);
  BuildSwitches(params);
  // This first pass gives the fader strip its size, which BuildInput reads to place its grid. It
  // needs the steps that BuildClipGrid has just made.
  BuildFader(m_mode);
  if (m_input) BuildInput(params);
  BuildGroupMenu(params);
  // The second pass is needed because BuildGroupMenu may just have created the menu. BuildFader
  // sets the menu's shown flag and the fader mark's group colour, and the first pass had no menu
  // to set.
  BuildFader(m_mode);
  Arrange(false);
  SetMouseEnabled(unit->IsOnline());

  // Meters: network units subscribe the channels they show.
  m_hasMeter = false;
  if (IPpmCntl* ppm = unit->ppmCntl) {
    unsigned meter = 0, unused = 0;
    if (unit->GetChannelKey(VK_AD, m_key, &meter, &unused)) {
      // SetMeter drops levels until this is set, so a channel without a key shows none.
      m_hasMeter = true;
      m_meterIndex = meter;
    }
    // A linked strip asks for two channels. Subscriptions count from 1 while keys count from 0, so
    // key 4 asks for channel 5. Leaving out the +1 would show the neighbour's level.
    for (unsigned c = m_key; c <= m_key + (m_linked ? 1u : 0u); ++c) {
      unsigned r = 0;
      if (unit->GetChannelKey(VK_AD, c, &r, &unused)) ppm->SubscribeMeter(false, r + 1);
    }
  }

  float v = 0;
  if (m_strip) {
    // The indicators get their first state here. Later changes come through OnParChanged, which
    // uses the same 0.5 threshold.
    m_strip->SetButtonValue(0, Read(m_overloadRow, &v) && v > 0.5f);
    m_strip->SetSwitchValue(Read(m_signalRow, &v) && v > 0.5f);
  }
  return true;
}

// The steps always come from the line gain row, whatever the current mode, so the grid is ready
// when the channel is switched to line. Without a descriptor a default CClipSteps is used.
void CADStrip::BuildClipGrid(IKvParams* params) {
  CKvBitmaps& skin = *m_editor;
  SParamDesc line;
  const u32 lineRow = FindRow(params, kLineGainId, false);
  m_steps = params->GetParamDesc(lineRow, &line) == KV_OK ? CClipSteps(line) : CClipSteps();
  const unsigned n = m_steps.Count();
  if (n > 0) {
    // One column with a button per step. The buttons' tags count up from kClipTag, and
    // valueChanged subtracts it to get the button number back.
    m_clip->CreateUniform(CPoint(3, 45), 1, n, 8, kClipTag, skin.BmpBtn34x15.get(), this, true);
    for (unsigned j = 0; j < n; ++j) m_clip->SetTitles(j, m_steps.Title(j).c_str(), m_steps.Title(j).c_str());
    m_clip->SetTitle("Max");
    m_clip->SetBackColour(skin.ColPanel);
    m_clip->SetItemStyle(-1, kNormalFontVerySmall, 9, 0, skin.ColWhite);
  } else {
    m_clip->RemoveAll();
  }
  // Forgetting the step makes the next ShowLineGain see a change, so it lights the right button in
  // the new grid.
  m_stepIndex = CClipSteps::kNoStep;
  ShowStepButton();
}

void CADStrip::BuildDelay(IKvParams* params) {
  CKvBitmaps& skin = *m_editor;
  float current = 0;
  // If the read fails, `current` stays 0 and the availability check below uses that value.
  Read(m_delayRow, &current);
  const bool exists = m_delayRow < params->GetParamCount();
  const bool available = exists && IsApplicable(m_delayRow, current);
  // Beside the fader, over the meter area: the units with a delay row (the serial converters)
  // have no meters there, only the two indicators at its top.
  const double x = WidthOf(skin.BmpBtn34x16Blue.get(), 34) + 10;
  // It takes the room from there to the strip's right edge: its value box then holds the widest
  // delay a converter shows, "100.0" in Arial 10.
  m_delay->Create(CPoint(0, 0), this, kDelayTag, skin.BmpSquare22Dark.get(), skin.BmpSquare22Blue.get(),
                  nullptr, static_cast<float>(kStripWidth - x), nullptr);
  m_delay->SetColours(skin.ColMid, skin.ColMid, skin.ColAccent);
  m_delay->SetTitle("Dly");
  CRect size;
  m_delay->GetSize(size);
  // The offset is taken from where Create left the knob. With a 34 wide button bitmap x is 44,
  // which leaves 29 of the strip's 73. A knob 40 high with its top at 0 moves down by 207 and ends
  // at 247.
  m_delay->Move(CPoint(x - size.left, kDelayBottom - size.getHeight() - size.top));
  SParamDesc desc;
  float value = 0;
  if (exists && params->GetParamDesc(m_delayRow, &desc) == KV_OK) {
    // The knob's step is a fraction of its range: 0.1 in a range of 0 to 100 is 0.001. An empty
    // range takes a fixed fraction instead of dividing by zero.
    const float span = desc.max - desc.min;
    // One decimal: the unit keeps the delay in tenths, and a second would not fit the box.
    m_delay->SetRange(desc.min, desc.max, span != 0 ? 0.1f / span : 0.1f, desc.defaultValue, desc.min,
                      desc.max, 1);
    if (Read(m_delayRow, &value)) m_delay->SetValue(value, 0, true);
  }
  m_delay->SetAvailable(available);
}

void CADStrip::BuildSwitches(IKvParams* params) {
  CKvBitmaps& skin = *m_editor;
  // A linked strip is wider, so its four switches spread over 6 more units.
  const double right = m_linked ? 72 : 66;
  const double y = HalfHeightOf(skin.BmpBtn34x16Blue.get(), 16) + 9;
  CBitmap* green = skin.BmpBtn15x14Green.get();
  // The grid takes its button sizes from this bitmap. Without it the switches are left as they
  // were.
  if (!green) return;
  m_switches->CreateFromBitmaps(CRect(3, y, right, y + HalfHeightOf(green, 7)), {green, green, green, green},
                                this, true);
  m_switches->SetBackColour(skin.ColPanel);
  m_switches->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, WithAlpha(SkinWhite, 220));
  // The order of rows, titles and faces is also the order of the tags from kSwitchTag on.
  // valueChanged and OnParChanged rely on the same order, so a change here must be made there as
  // well.
  const u32 rows[4] = {m_phantomRow, m_lowCutRow, m_phaseRow, m_muteRow};
  const char* titles[4] = {"48", "LC", "\xC3\x98", "M"};
  CBitmap* faces[4] = {skin.BmpBtn15x14Orange.get(), nullptr, nullptr, skin.BmpBtn15x14Red.get()};
  for (unsigned c = 0; c < 4; ++c) {
    m_switches->SetTag(c, kSwitchTag + static_cast<int32>(c));
    m_switches->SetTitles(c, titles[c], titles[c]);
    // GetButton hands out a reference, which the forget at the end of the block returns. Columns
    // without a face of their own keep the green one.
    if (CKvButton* b = m_switches->GetButton(c)) {
      if (faces[c]) b->setBackground(faces[c]);
      const std::string name =
          rows[c] < params->GetParamCount() ? params->GetParamName(rows[c]) : std::string();
      b->setTooltipTitle(name.c_str());
      b->setTooltipText("On/Off");
      b->forget();
    }
    float v = 0;
    // An unread value leaves v at 0, so the switch shows off and its state is checked for that
    // value.
    const bool read = Read(rows[c], &v);
    m_switches->SetValue(c, read && v > 0.5f ? 1.f : 0.f);
    m_switches->SetColumnState(static_cast<int>(c), IsApplicable(rows[c], v));
  }
}

void CADStrip::BuildInput(IKvParams* params) {
  CKvBitmaps& skin = *m_editor;
  bool available[3] = {};
  for (int m = 0; m < 3; ++m) {
    // A mode also counts as available when the check reports a conflict or a soft limit, so such
    // an answer does not remove it from the choice.
    const tKvResult r = params->CheckValue(m_modeRow, static_cast<float>(m), 0);
    available[m] = r == KV_OK || r == KV_CONFLICT || r == KV_SOFT_LIMIT;
  }
  // With no mode available the grid falls back to line, so there is a title to show.
  if (!available[0] && !available[1] && !available[2]) available[0] = true;
  const bool several = (available[0] ? 1 : 0) + (available[1] ? 1 : 0) + (available[2] ? 1 : 0) > 1;
  const char *offTitle = "Line", *onTitle = "Line", *tip = "Line only";
  float low = 0, high = 0;
  // The two button positions stand for two mode numbers. For Mic/Inst off is 1 and on is 2, so the
  // control's value can be written to the mode row as it is. If all three modes are available,
  // this pair is the one offered.
  if (available[1] && available[2]) {
    offTitle = "Mic", onTitle = "Inst", tip = "Mic/Inst", low = 1, high = 2;
  } else if (available[0] && available[1]) {
    offTitle = "Line", onTitle = "Mic", tip = "Line/Mic", low = 0, high = 1;
  }
  // The mode faces, one per width, shared through the skin's caches.
  auto face = [&](double width) -> CBitmap* {
    // Faces for a real choice and for a single fixed mode differ in colour, so they have separate
    // caches. Otherwise one width would return the wrong colour.
    auto& cache = skin.BmpCache[several ? 0 : 1];
    // Widths are rounded to whole units for the key, so 62.7 and 63 share one face.
    const auto key = static_cast<std::uint32_t>(std::lround(width));
    auto it = cache.find(key);
    // An entry whose bitmap could not be made is tried again on the next call.
    if (it == cache.end() || !it->second) {
      const CColor c = several ? ColSelect : ColGrey100;
      it = cache
               .insert_or_assign(key, CKvBitmaps::CreateButtonBitmap(m_frame, 0, static_cast<float>(width),
                                                                     16, c, c, 2, false))
               .first;
    }
    // The cache keeps the bitmap alive. The caller gets a plain pointer and must not release it.
    return it->second.get();
  };
  CBitmap* linkFace = skin.BmpBtn12.get();
  const double linkWidth = WidthOf(linkFace, 12);
  CRect stripSize;
  if (m_strip) m_strip->GetSize(stripSize);
  const double stripWidth = stripSize.getWidth() > 0 ? stripSize.getWidth() : kStripWidth;
  std::vector<unsigned> modeColumns;
  if (!m_linkAvailable) {
    // The lone mode button is narrow when the group menu needs the room beside it.
    CBitmap* f = face(m_groupPresent ? 34 : 63);
    if (!f) return;
    m_input->CreateUniform(CPoint(3, 3), 0, 1, 1, kModeTag, f, this, false);
    modeColumns.push_back(0);
  } else {
    const bool pair = m_partner != nullptr;
    // Width of one mode button, with a link button 12 wide. A pair has two mode buttons around the
    // link button and gives up half of it each: 63 - 6 = 57. A single strip gives up all of it: 59
    // - 12 = 47. Linked strips start from 6 more.
    const double w = pair ? (m_linked ? 69 : 63) - linkWidth / 2 : (m_linked ? 65 : 59) - linkWidth;
    CBitmap* f = face(w);
    if (!f || !linkFace) return;
    std::vector<CBitmap*> faces = {f, linkFace};
    if (pair) faces.push_back(f);
    m_input->CreateFromBitmaps(CRect(3, 3, stripWidth - 7, 3 + 16), faces, this, true);
    m_input->SetTag(0, kModeTag);
    m_input->SetTag(1, kLinkTag);
    modeColumns.push_back(0);
    if (pair) {
      // Both mode buttons of a pair carry the same tag. valueChanged tells them apart by comparing
      // the control with the button in column 2.
      m_input->SetTag(2, kModeTag);
      modeColumns.push_back(2);
    }
    m_input->SetTitles(1, "L", "L");
    m_input->SetItemStyle(1, kNormalFontVerySmall, 0, 0, WithAlpha(SkinWhite, 220));
    m_input->SetValue(1, m_linked ? 1.f : 0.f);
    if (CKvButton* b = m_input->GetButton(1)) {
      const std::string name = params->GetParamName(m_linkRow);
      b->setTooltipTitle(name.c_str());
      b->setTooltipText("On/Off");
      b->forget();
    }
  }
  m_input->SetBackColour(skin.ColPanel);
  const std::string modeName =
      m_modeRow < params->GetParamCount() ? params->GetParamName(m_modeRow) : std::string();
  for (unsigned c : modeColumns) {
    m_input->SetTitles(c, offTitle, onTitle);
    m_input->SetItemStyle(static_cast<int>(c), kNormalFontSmall, 0, 0, WithAlpha(SkinWhite, 220));
    if (CKvButton* b = m_input->GetButton(c)) {
      b->setMin(low);
      b->setMax(high);
      b->setTooltipTitle(modeName.c_str());
      b->setTooltipText(tip);
      b->forget();
    }
    // Column 2 belongs to the partner's channel, so its value comes from the partner's mode row.
    const int mode = c == 0 ? CurrentMode() : (m_partner ? m_partner->CurrentMode() : 0);
    m_input->SetValue(c, static_cast<float>(mode));
  }
}

void CADStrip::BuildGroupMenu(IKvParams* params) {
  if (!m_groupPresent) return;
  CKvBitmaps& skin = *m_editor;
  // The menu is created once and kept over rebuilds. Each build still has to add it again, because
  // ClearMembers emptied the member list.
  if (!m_groupMenu) {
    CBitmap* well = skin.BmpWell26x20.get();
    const CRect size(0, 0, WidthOf(well, 26), HalfHeightOf(well, 10) * (well ? 1 : 2));
    m_groupMenu = new CKvOptionMenu(CRect(0, 0, size.getWidth(), well ? well->getHeight() : 20), this,
                                    kGroupTag, well, nullptr, 0);
    m_groupMenu->setHoriAlign(kCenterText);
    m_groupMenu->setFont(kNormalFontSmall);
    m_groupMenu->setFontColor(skin.ColAccent);
    m_groupMenu->setValueToStringProc(&GroupMenuText, m_groupMenu);
    m_groupMenu->setTooltipText("Select group");
  }
  m_groupMenu->setTooltipTitle(params->GetParamName(m_groupRow).c_str());
  CRect inputSize;
  // The menu stands to the right of the input grid: a grid 34 wide puts it at 40. A follower has
  // no grid, so its menu starts at 6.
  double x = 6;
  if (m_input && m_input->GetSize(inputSize)) x = inputSize.getWidth() + 6;
  AddView(m_groupMenu, CPoint(x, 3), true, m_groupShown);

  SParamDesc desc;
  float value = 0;
  if (params->GetParamDesc(m_groupRow, &desc) != KV_OK || !Read(m_groupRow, &value)) return;
  m_groupMenu->removeAllEntry();
  // One entry per value from 0 to the row's maximum: a maximum of 8 gives "-" and G1 to G8. The
  // limit of 33 is "no group" plus the 32 groups that have a colour, and GroupSwatch's keys depend
  // on it.
  const int n = std::isfinite(desc.max) ? std::clamp(WholeOf(desc.max + 1), 0, 33) : 0;
  for (int i = 0; i < n; ++i) {
    std::string title;
    if (desc.optionTexts)
      title = WideToUtf8Lenient(desc.optionTexts[i]);
    else
      title = i == 0 ? "-" : "G" + std::to_string(i);
    if (CMenuItem* item = m_groupMenu->addEntry(title.c_str())) {
      item->setTag(i);
      item->setIcon(GroupSwatch(i, false));
      item->setCheckedIcon(GroupSwatch(i, true));
    }
  }
  m_groupMenu->setMin(0);
  // An empty list gets the maximum 0 and not -1.
  m_groupMenu->setMax(static_cast<float>(n > 0 ? n - 1 : 0));
  m_groupMenu->setValue(static_cast<float>(WholeOf(value)));
}

CBitmap* CADStrip::GroupSwatch(int group, bool marked) {
  // Made once per skin: entry i's swatch under i, the marked one under i + 33.
  auto& cache = m_editor->BmpCache[2];
  // Plain swatches use keys 0 to 32 and marked ones 33 to 65, so the marked swatch of group 5 is
  // under 38. More than 33 entries would make the two ranges overlap.
  const auto key = static_cast<std::uint32_t>(group + (marked ? 33 : 0));
  auto it = cache.find(key);
  if (it == cache.end() || !it->second) {
    // Entry 0 means no group and takes the panel colour. Group 1 has colour index 0.
    const CColor colour = group == 0 ? m_editor->ColPanel : m_groupColours[(group - 1) % 32];
    it = cache
             .insert_or_assign(key,
                               CKvBitmaps::CreateHandleBitmap(m_frame, 14, 14, colour, 0.3f, true, marked))
             .first;
  }
  return it->second.get();
}

// A second meter makes the strip 6 wider: 73 becomes 79. A partner adds its own width less 3,
// where the two strips overlap, so two plain strips take 143. The result is at least the switch
// grid with a margin of 3 on both sides.
double CADStrip::StripWidth() const {
  const unsigned meters = m_unit && m_unit->ppmCntl ? (m_linked ? 2u : 1u) : 0u;
  double w = kStripWidth + (meters > 1 ? 6.0 * (meters - 1) : 0.0);
  if (m_partner) {
    CRect partner;
    if (m_partner->m_strip && m_partner->m_strip->GetSize(partner)) w += partner.getWidth() - 3;
  }
  CRect grid;
  if (m_switches && m_switches->GetSize(grid)) w = std::fmax(w, 3 + grid.getWidth() + 3);
  return w;
}

// Sets the fader strip up for one mode: gain row, fader length and range, meters or indicators,
// value and names. Build calls it twice, and OnParChanged calls it alone when the mode changes, so
// it must not rely on an Arrange following it.
void CADStrip::BuildFader(int mode) {
  IKvParams* params = Params();
  if (!params || !m_strip || !m_editor) return;
  CKvBitmaps& skin = *m_editor;
  m_mode = mode;
  const u32 id = mode == 1 ? kMicGainId : mode == 2 ? kInstGainId : kLineGainId;
  m_gainRow = FindRow(params, id, false);
  SParamDesc desc;
  const bool descOk = params->GetParamDesc(m_gainRow, &desc) == KV_OK;
  // Line gain with a float value is set in two parts, a step button and a short fader for the
  // rest. Line gain of another type has no fader, and the other modes use the long one.
  m_fineMode = mode == 0 && descOk && desc.valueType == VT_FLOAT;
  if (m_clip) m_clip->SetColumnState(-1, m_fineMode);
  float delay = 0;
  Read(m_delayRow, &delay);
  if (m_delay) m_delay->SetAvailable(m_delayRow < params->GetParamCount() && IsApplicable(m_delayRow, 0));

  // Units with meters get one per shown channel. The others get the two indicator lamps instead,
  // which the Create call below chooses by the same count.
  const unsigned meters = m_unit->ppmCntl ? (m_linked ? 2u : 1u) : 0u;
  const CRect rect(m_origin, CPoint(StripWidth(), kStripHeight));
  std::vector<unsigned> numbers;
  for (unsigned i = 0; i < meters; ++i) numbers.push_back(m_channelBase + 1 + i);
  // Both faders end at the same height: the short one starts at 195 and the long one at 45, and
  // 195 + 48 = 45 + 198 = 243. A new length needs a new offset in the SetFaderOffset call.
  const float length = m_fineMode ? 48.f : 198.f;
  m_strip->Create(rect, this, length, skin.BmpGainCap.get(), meters, skin.BmpMeterLit.get(),
                  skin.BmpMeterDim.get(), meters == 0 ? skin.BmpLed7x5Red.get() : nullptr,
                  meters == 0 ? skin.BmpLed7x5Amber.get() : nullptr, numbers, true, nullptr);
  if (m_tabCallback) m_strip->SetTabCallback(m_tabCallback);
  m_strip->SetTabPos(kTabGroup, m_tabIndex);
  m_strip->SetColours(skin.ColBase, skin.ColPanel, skin.ColMid, skin.ColAccent, skin.ColText, skin.ColPanel);
  const bool hideFader = mode == 0 && !m_fineMode;
  // A rebuild keeps the members of the strip it had, with their shown flags: a fader and value
  // edit that the last mode hid come back for a mode with a gain fader, as in a strip built in it.
  if (!hideFader) {
    for (CView* view :
         {static_cast<CView*>(m_strip->GetFader()), static_cast<CView*>(m_strip->GetValueEdit())})
      if (SGroupMember* member = view ? m_strip->FindViewEntry(view) : nullptr) member->shown = true;
  }
  m_strip->SetFaderOffset(m_fineMode ? CPoint(3, 195) : CPoint(3, 45), hideFader, CPoint(0, 0));
  if (meters == 0) {
    m_strip->SetNameTitle(0, "ol");
    m_strip->SetNameTitle(1, "sig");
  }
  // Create gave the indicator rows new buttons (and with another fader length new members), and
  // the fader may have moved: only placing the strip where it stands puts them in it. A mode
  // change rebuilds the fader strip alone, with no Arrange of the whole strip after it.
  m_strip->SetOrigin(m_strip->GetOrigin());

  // Without a usable soft range the fader, its scale and its value are left alone.
  if (descOk && desc.softMax > desc.softMin) {
    const float span = desc.max - desc.min;
    if (mode == 0) {
      // The fader covers 1.5 to either side of the step. Its own step is a fraction of that range
      // of 3, so a gain step of 0.5 becomes about 0.167.
      m_strip->SetFader(-1.5f, 1.5f, desc.step / 3, 0, desc.min, desc.max, false);
      m_strip->SetFaderRange(-1.5f, 1.5f);
      m_strip->SetScale(2, 1.5f, -1.5f, true);
    } else {
      m_strip->SetFader(desc.min, desc.max, span != 0 ? desc.step / span : 0, desc.defaultValue, desc.min,
                        desc.max, false);
      m_strip->SetFaderRange(desc.softMin, desc.softMax);
      // The scale runs down from the maximum in tenths of the range: for 0 to 60 the marks are 6
      // apart.
      m_strip->SetScale(10, desc.max, -span / 10, false);
    }
    float value = 0;
    const bool known = Read(m_gainRow, &value);
    if (mode == 0) {
      // No step is lit before the unit's first value.
      m_stepIndex = CClipSteps::kNoStep;
      ShowLineGain(known ? value : NAN, false);
    } else {
      if (!known) value = 0;
      m_strip->SetValue(value, 0, true);
    }
    RefreshValueText();
  }
  ShowNames(params);

  if (m_groupMenu && m_groupPresent) {
    // The flag has to be set before SetVisible below, which applies the shown state to the
    // members.
    if (SGroupMember* entry = FindViewEntry(m_groupMenu)) entry->shown = m_groupShown;
    float g = 0;
    // A hidden menu or an unread group counts as group 0, which turns the mark's colour off.
    SetGroupColour(m_groupShown && Read(m_groupRow, &g) ? WholeOf(g) : 0);
    m_strip->SetFaderMark(false);
  }
  SetVisible(m_visible);
  SetDirtyAll(true);
}

void CADStrip::ShowLineGain(float value, bool redraw) {
  SParamDesc desc;
  IKvParams* params = Params();
  if (!params || params->GetParamDesc(m_gainRow, &desc) != KV_OK) return;
  // The gain is divided into a step, its base value and a fine part. The step lights a button, and
  // the fader shows the fine part.
  const CClipSteps::SSplit split = m_steps.Split(value);
  if (split.step != m_stepIndex) {
    m_stepIndex = split.step;
    ShowStepButton();
  }
  // The fader's range depends on the step. Without a step it keeps the full 1.5 to either side.
  float low = -1.5f, high = 1.5f;
  if (m_stepIndex != CClipSteps::kNoStep) m_steps.FaderRange(m_stepIndex, &low, &high);
  // Kept for OnParChanged, which sets the ranges again when the limits change but the value does
  // not.
  m_fineMin = low;
  m_fineMax = high;
  // The range goes in before the value, so the fine part is set against the range of its own step
  // and not of the previous one.
  m_strip->SetRanges(low, high, desc.softMin, desc.softMax);
  m_strip->SetValue(split.fine, split.base, !redraw);
}

void CADStrip::RefreshValueText() {
  IKvParams* params = Params();
  if (!params || !m_strip) return;
  SParamDesc desc;
  std::string unit;
  if (params->GetParamDesc(m_gainRow, &desc) == KV_OK && desc.unit) unit = WideToUtf8Lenient(*desc.unit);
  m_strip->RefreshValueText(params->GetParamName(m_gainRow).c_str(), unit.c_str());
}

void CADStrip::ShowStepButton() {
  if (!m_clip) return;
  const unsigned n = m_steps.Count();
  for (unsigned j = 0; j < n && j < m_clip->GetButtonCount(); ++j) {
    // Buttons need not stand in the order of the steps, so ButtonOfStep translates. The test
    // against n comes first and keeps "no step" from being translated, which leaves all buttons
    // dark.
    const bool lit = m_stepIndex < n && j == m_steps.ButtonOfStep(m_stepIndex);
    m_clip->SetValue(j, lit ? 1.f : 0.f);
  }
}

void CADStrip::SetGroupColour(int group) {
  if (!m_strip) return;
  // Groups count from 1 and colours from 0. Any other number, 0 for "no group" included, switches
  // the colour off.
  if (group >= 1 && group <= 32)
    m_strip->SetFaderMarkColour(m_groupColours[static_cast<unsigned>(group - 1)], true);
  else
    m_strip->SetFaderMarkColour(CColor(0, 0, 0, 0), false);
}

// --- pairs and layout -------------------------------------------------------------------------------

void CADStrip::SetPartner(CADStrip* partner) {
  if (!partner || partner == this) return;
  // The new reference is taken before the old one is given back, so setting the same partner again
  // cannot drop its last reference in between.
  partner->remember();
  if (m_partner) m_partner->forget();
  m_partner = partner;
  // The flag takes effect in the partner's next Build, which then drops its input grid.
  partner->m_follower = true;
  if (partner->m_strip) partner->m_strip->SetBackHidden(true);
}

void CADStrip::ClearPartner() {
  if (m_partner) {
    m_partner->m_follower = false;
    if (m_partner->m_strip) m_partner->m_strip->SetBackHidden(false);
    m_partner->forget();
    m_partner = nullptr;
  }
  // The strip's own flag is cleared too, so the call also frees a strip that was itself the
  // follower. Its input grid returns with its next Build.
  m_follower = false;
}

// Gives the rectangle around the group members, with views such as the group menu left out. With
// no group it is an empty rectangle at the origin, and the result is true in both cases.
bool CADStrip::GetSize(CRect& rect) {
  rect = CRect(m_origin, CPoint(0, 0));
  bool first = true;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    const SGroupMember& m = m_members[i];
    if (!m.group) continue;
    CRect r;
    if (!m.group->GetSize(r)) continue;
    if (first) {
      rect = r;
      // A hidden first member still gives the position and width, but its height collapses to
      // zero.
      if (!m.group->IsVisible() && !m.shown) rect.bottom = rect.top;
      first = false;
      continue;
    }
    if (!m.shown) continue;
    rect.left = std::fmin(rect.left, r.left);
    rect.top = std::fmin(rect.top, r.top);
    rect.right = std::fmax(rect.right, r.right);
    rect.bottom = std::fmax(rect.bottom, r.bottom);
  }
  return true;
}

void CADStrip::Arrange(bool flag) {
  double width = StripWidth();
  CRect own;
  if (m_strip && m_strip->GetSize(own)) width = own.getWidth();
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    // Members are arranged first, so the partner's size is settled before it is used for the
    // offset below.
    if (m.group) m.group->Arrange(flag);
    if (m.view) continue;  // the group menu keeps its place beside the input grid
    m.offsetX = 0;
    m.offsetY = 0;
    if (m_partner && m.group == m_partner) {
      CRect partner;
      m_partner->GetSize(partner);
      // Puts the partner against the right edge. In a pair 143 wide with a partner of 73 the
      // offset is 70, which gives the overlap of 3 that StripWidth counts on.
      m.offsetX = width - partner.getWidth();
    }
  }
  // The offsets take effect when the origin is set again, even though it does not change.
  SetOrigin(m_origin);
}

// --- meters and the fader mark ----------------------------------------------------------------------

int CADStrip::SetMeter(unsigned meter, float level, float peak) {
  // Levels for a channel without a meter key, or for a meter the strip does not have, are dropped.
  if (m_hasMeter && m_strip && meter < m_strip->GetMeterCount()) m_strip->SetMeter(meter, level, peak);
  return 0;
}

// Hides the fader mark a short while after an edit. Starting from 0 the first tick gives 1, the
// second hides the mark and gives 2, the third gives 3, and there it rests until
// controlSingleEditChanged or valueChanged sets it back to 0.
void CADStrip::TickFaderMark() {
  if (m_markCountdown == 1) {
    if (m_strip) m_strip->SetFaderMark(false);
    m_markCountdown = 2;
  } else if (m_markCountdown == 0 || m_markCountdown == 2) {
    ++m_markCountdown;
  }
}

void CADStrip::controlSingleEditChanged(CControl* control) {
  if (!control || !m_strip) return;
  const int32 tag = control->getTag();
  // The mark shows while one channel is edited on its own. It goes at once when the value field is
  // done, but the fader starts the countdown of TickFaderMark.
  if (control->getSingleEdit() && (tag == kFaderTag || tag == kValueEditTag))
    m_strip->SetFaderMark(true);
  else if (tag == kValueEditTag)
    m_strip->SetFaderMark(false);
  else if (tag == kFaderTag)
    m_markCountdown = 0;
}

// --- following the unit -----------------------------------------------------------------------------

int CADStrip::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                           const std::wstring* text) {
  int result = 0;
  // Without parameters to follow, the answer that FollowedParams put into `result` is passed on.
  IKvParams* params = FollowedParams(unit, stateChanged, &result);
  if (!params) return result;

  if (m_strip) {
    SParamDesc desc;
    if (row == m_gainRow && params->GetParamDesc(row, &desc) == KV_OK) {
      // For the gain row event 0 brings a new value and event 1 new limits. With event 1 the value
      // stays and the ranges are set again, in line mode with the range of the current step.
      if (event == 0) {
        if (m_mode == 0)
          ShowLineGain(value, true);
        else
          m_strip->SetValue(value, 0, false);
        RefreshValueText();
      } else if (event == 1) {
        if (m_mode == 0)
          m_strip->SetRanges(m_fineMin, m_fineMax, desc.softMin, desc.softMax);
        else
          m_strip->SetRanges(desc.softMin, desc.softMax, desc.softMin, desc.softMax);
      }
    }
    if ((event == 0 || event == 1) && text) {
      const int i = ShowName(row, *text);
      CKvTextEdit* edit = i >= 0 ? m_strip->GetNameEdit(static_cast<unsigned>(i)) : nullptr;
      // The new name is drawn at once, but only for a field that is on a frame.
      if (edit && edit->isAttached()) DrawViewNow(edit);
    }
    if (row == m_overloadRow) m_strip->SetButtonValue(0, value > 0.5f);
    if (row == m_signalRow) m_strip->SetSwitchValue(value > 0.5f);
  }

  // The button grids.
  auto follow = [&](CButArr* grid, unsigned column) {
    if (!grid || column >= grid->GetButtonCount()) return;
    // Event 2 checks again whether the switch applies and then sets its value. Events 0 and 1 set
    // the value alone.
    if (event == 2) {
      grid->SetColumnState(static_cast<int>(column), IsApplicable(row, value));
      grid->SetValue(column, value > 0.5f ? 1.f : 0.f);
    } else if (event == 0 || event == 1) {
      grid->SetValue(column, value > 0.5f ? 1.f : 0.f);
    }
  };
  const u32 switchRows[4] = {m_phantomRow, m_lowCutRow, m_phaseRow, m_muteRow};
  for (unsigned c = 0; c < 4; ++c) {
    if (row != switchRows[c] || !m_switches) continue;
    unsigned column = 0;
    if (m_switches->GetButtonCount() > 0 &&
        m_switches->FindIndexByTag(&column, kSwitchTag + static_cast<int32>(c)))
      follow(m_switches, column);
  }
  auto followMode = [&](unsigned column) {
    if (!m_input || column >= m_input->GetButtonCount() || (event != 0 && event != 1 && event != 2)) return;
    if (event == 2) m_input->SetColumnState(static_cast<int>(column), IsApplicable(row, value));
    m_input->SetValue(column, static_cast<float>(WholeOf(value + 0.5f)));
  };
  if (row == m_modeRow) {
    followMode(0);
    // Each mode has its own gain row, so the fader is rebuilt for the new one. Event 2 does not
    // change the mode and needs no rebuild.
    if (event == 0 || event == 1) BuildFader(WholeOf(value + 0.5f));
  }
  // The partner is the next channel, so its mode row has the key m_key + 1. If that row does not
  // exist, the result is the row count, which matches no reported row.
  if (m_partner && row == GetParamIndex(kModeId, m_key + 1)) followMode(2);
  if (row == m_linkRow && m_input) {
    unsigned column = 0;
    if (m_input->GetButtonCount() > 0 && m_input->FindIndexByTag(&column, kLinkTag)) follow(m_input, column);
  }
  if (row == m_delayRow && m_delay && (event == 0 || event == 1)) m_delay->SetValue(value, 0, false);
  if (row == m_groupRow && m_groupMenu && (event == 0 || event == 1)) {
    m_groupMenu->setValue(static_cast<float>(WholeOf(value)));
    m_groupMenu->setDirty(true);
    SetGroupColour(WholeOf(value));
  }
  return 0;
}

// --- writing ----------------------------------------------------------------------------------------

void CADStrip::WriteClipButton(IKvParams* params, unsigned button) {
  float current = 0;
  if (!Read(m_gainRow, &current)) current = 0;
  float v = 0;
  // PressValue works out the new gain from the pressed button, the current step and the current
  // gain.
  if (!m_steps.PressValue(button, m_stepIndex, current, &v)) {
    ShowStepButton();  // the lit button stays lit; nothing is written
    return;
  }
  // The press has already changed the button itself, so the grid is drawn again from m_stepIndex.
  // ShowLineGain moves the light when the new gain is reported.
  ShowStepButton();
  QuantiseAndSet(params, m_gainRow, v);
}

void CADStrip::valueChanged(CControl* control) {
  IKvParams* params = Params();
  if (!params || !control) return;
  const int32 tag = control->getTag();
  const u32 count = params->GetParamCount();

  float g = 0;
  if (!Read(m_groupRow, &g)) g = 0;
  bool grouped = false;
  u32 groupGainRow = count, groupMuteRow = count;
  if (g > 0) {
    // Group rows count from 0 and group numbers from 1, so group 3 uses key 2.
    groupGainRow = GetParamIndex(kGroupGainId, static_cast<u32>(WholeOf(g)) - 1);
    groupMuteRow = GetParamIndex(kGroupMuteId, static_cast<u32>(WholeOf(g)) - 1);
    float mode = 0;
    const int m = Read(m_modeRow, &mode) ? WholeOf(mode) : -1;
    // Group handling applies in microphone and instrument mode and not while the control edits one
    // channel alone. An unreadable mode gives -1 and so no grouping.
    grouped = !control->getSingleEdit() && (m == 1 || m == 2);
  }

  // Every tag from kClipTag upwards is taken as a step button, so the other controls' tags must
  // stay below it.
  if (tag >= kClipTag) {
    WriteClipButton(params, static_cast<unsigned>(tag - kClipTag));
    return;
  }
  if (tag == kFaderTag || tag == kValueEditTag) {
    if (control->getSingleEdit())
      m_markCountdown = 0;
    else if (m_strip)
      m_strip->SetFaderMark(false);
    SParamDesc gainDesc;
    if (params->GetParamDesc(m_gainRow, &gainDesc) != KV_OK) return;
    float v = control->getValue();
    float mode = 0;
    // In line mode the fader holds just the fine part, so the step is added to get the full gain.
    // The value field already holds the full gain and skips this.
    if (tag == kFaderTag && Read(m_modeRow, &mode) && mode < 0.5f && m_stepIndex != CClipSteps::kNoStep)
      v = m_steps.FaderValue(v, m_stepIndex, gainDesc.step);
    if (grouped) {
      // A grouped channel moves its whole group by the difference to its own gain.
      SParamDesc groupDesc;
      if (params->GetParamDesc(groupGainRow, &groupDesc) != KV_OK) return;
      float current = 0;
      if (!Read(m_gainRow, &current)) current = 0;
      // The field shows this channel's own target, rounded to the row's steps, although the value
      // written below goes to the group's row.
      const float target = QuantiseValue(gainDesc, v);
      if (tag == kValueEditTag) control->setValue(target);
      params->SetValue(groupGainRow, GroupGainDelta(gainDesc, v, current), nullptr, 0, false, 0, 0, false,
                       false);
      return;
    }
    float sent = 0;
    // The typed value is replaced by the one actually sent, so the field shows the rounded number.
    if (QuantiseAndSet(params, m_gainRow, v, nullptr, &sent) && tag == kValueEditTag) control->setValue(sent);
    return;
  }
  if (tag >= kNameTag && tag < kNameTag + 0x100) {
    const auto i = static_cast<unsigned>(tag - kNameTag);
    auto* edit = dynamic_cast<CTextEdit*>(control);
    // The tag range is wider than the list of names, which has one or two rows, so the index is
    // checked before use.
    if (i >= m_nameRows.size() || !edit) return;
    QuantiseAndSet(params, m_nameRows[i], 0, edit->getText());
    return;
  }
  u32 row = count;
  switch (tag) {
    case kSwitchTag + 0:
      row = m_phantomRow;
      break;
    case kSwitchTag + 1:
      row = m_lowCutRow;
      break;
    case kSwitchTag + 2:
      row = m_phaseRow;
      break;
    case kSwitchTag + 3:
      // Muting a grouped channel mutes its group.
      row = grouped ? groupMuteRow : m_muteRow;
      break;
    case kModeTag: {
      CKvButton* third = m_input && m_partner ? m_input->GetButton(2) : nullptr;
      // The comparison needs just the button's address. The reference from GetButton is given back
      // right after it, whichever row was chosen.
      row = third && third == control ? GetParamIndex(kModeId, m_key + 1) : m_modeRow;
      if (third) third->forget();
      break;
    }
    case kLinkTag:
      row = m_linkRow;
      break;
    case kDelayTag:
    case kDelayEditTag:
      row = m_delayRow;
      break;
    case kGroupTag:
      row = m_groupRow;
      break;
    default:
      return;
  }
  float sent = 0;
  // As with the gain, a typed delay is replaced by the value sent. The knob keeps its own
  // position.
  if (QuantiseAndSet(params, row, control->getValue(), nullptr, &sent) && tag == kDelayEditTag)
    control->setValue(sent);
}
