// The speaker-EQ and bass-management pane of a monitor strip, with its response plot.

#include "gui/monitor/SpkEq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/MonCommon.h"
#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/SkinColours.h"

using namespace monview;

namespace {

// The plot is 322 high and sits 3 px below the pane's top, which leaves 3 px under it: 3 + 322 + 3
// = 328. Change the two heights together.
constexpr double kPaneHeight = 328;
constexpr double kPlotWidth = 500, kPlotHeight = 322;
constexpr double kKnobWidth = 40;
// Compared with a layout entry's code shifted right by 8 in SpeakerIsLfe, so it is the upper part
// of that code, not the whole of it.
constexpr int kLfeType = 6;
constexpr double kPi = 3.141592653589793;
// Slots 0 and 1 have no button in the band selector, so bitmap i belongs to band i + 2.
constexpr unsigned kUserBandBitmaps = CSpkEq::kSlots - 2;  // bands 2 .. 17
constexpr int kFirstUserBand = 2;

// Takes the pointer by reference so that the owner's own field becomes null; a second call on the
// same field then does nothing, and Build sees that the part has to be made again.
template <class T>
void Release(T*& p) {
  if (p) p->forget();
  p = nullptr;
}

// Alpha is left as it is. The factor has to stay within 0 to 1, because the cast back to eight
// bits does not saturate: 255 at 0.4 gives 102.
CColor Scaled(const CColor& c, double f) {
  auto s = [f](uint8_t v) { return static_cast<uint8_t>(std::lround(v * f)); };
  return CColor(s(c.red), s(c.green), s(c.blue), c.alpha);
}

// n / d, dividing by the larger of the divisor's parts first; a divisor that is zero or not finite
// gives NaN parts.
std::complex<double> Divide(const std::complex<double>& n, const std::complex<double>& d) {
  const double c = d.real(), e = d.imag();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(c) || !std::isfinite(e) || (c == 0 && e == 0)) return {nan, nan};
  const double a = n.real(), b = n.imag();
  // Dividing by the larger part first avoids squaring the divisor, which could overflow or vanish.
  // For 1 / (3 + 4i) the second branch runs: r = 0.75, den = 6.25, and the result is 0.12 - 0.16i.
  if (std::fabs(c) >= std::fabs(e)) {
    const double r = e / c, den = c + e * r;
    return {(a + b * r) / den, (b - a * r) / den};
  }
  const double r = c / e, den = c * r + e;
  return {(a * r + b) / den, (b * r - a) / den};
}

// The level of a response point in dB, floored for a zero or non-finite magnitude.
float LevelDb(const std::complex<double>& h) {
  const double m = std::hypot(h.real(), h.imag());
  // Written as !(m > 0) so that NaN is caught too; the NaN parts that Divide returns for an
  // unusable divisor end here as the floor level.
  if (!(m > 0) || !std::isfinite(m)) return CSpkEq::kFloorDb;
  const double db = 20.0 * std::log10(m);
  return std::isfinite(db) && db > CSpkEq::kFloorDb ? static_cast<float>(db) : CSpkEq::kFloorDb;
}

// Wheel step and decimals of a knob range from a row's descriptor.
std::uint8_t Decimals(float step) {
  // Rounds -log10(step) to the nearest whole number by adding 0.5 and truncating: a step of 0.01
  // gives 2.5 and so 2 decimals, a step of 1 gives 0. Steps above 1, zero or negative fall through
  // to one decimal.
  if (step > 0 && step <= 1) return static_cast<std::uint8_t>(static_cast<int>(0.5 - std::log10(step)));
  return 1;
}

}  // namespace

// Walks round the colour circle in 18 steps: i / 3 picks one of six sectors and i % 3 the position
// in it, in steps of 85. For i = 4, a is 85 and na 170, sector 1, so the colour is (170, 255, 0).
// From i = 18 on the colours repeat.
CColor CSpkEq::BandColour(unsigned i) {
  const uint8_t a = static_cast<uint8_t>((i % 3) * 85);
  const uint8_t na = static_cast<uint8_t>(255 - a);
  switch ((i / 3) % 6) {
    case 0:
      return CColor(255, a, 0, 255);
    case 1:
      return CColor(na, 255, 0, 255);
    case 2:
      return CColor(0, 255, a, 255);
    case 3:
      return CColor(0, na, 255, 255);
    case 4:
      return CColor(a, 0, 255, 255);
    default:
      return CColor(255, 0, na, 255);
  }
}

int CSpkEq::SampleRateFromCode(float code) {
  // Tested before the cast, since converting NaN or infinity to int is undefined. The cast
  // truncates, so 2.9 counts as code 2; codes without a case, such as 6, give 44100.
  if (!std::isfinite(code)) return 44100;
  switch (static_cast<int>(code)) {
    case 1:
      return 48000;
    case 2:
      return 88200;
    case 3:
      return 96000;
    case 4:
      return 176400;
    case 5:
      return 192000;
    case 8:
      return 352800;
    case 9:
      return 384000;
    default:
      return 44100;
  }
}

// Parameters and groups are fetched only when the editor has both a profile unit and a profile
// manager; Build refuses to run without them. The sample rate starts at 48000 and is replaced only
// if the unit has a readable sample-rate row.
CSpkEq::CSpkEq(CFrame* frame, CVstEditor* editor, CMonStrip* owner)
    : CViewGroup(frame), m_editor(editor), m_owner(owner) {
  sampleRate = 48000.0;
  if (editor) {
    m_unit = editor->FindProfileUnit();
    IKvProfMan* pm = editor->GetProfMan();
    if (m_unit && pm) {
      m_params = pm->GetMonitorParams(0);
      m_groups = pm->GetGroups();
    }
  }
  // The colours must be filled in before MakeBandBitmaps, which reads them.
  for (unsigned i = 0; i < kSlots; ++i) m_colours[i] = BandColour(i);
  MakeBandBitmaps();
  IKvParams* unitParams = m_unit && m_editor ? m_editor->FindUnitParams(m_unit) : nullptr;
  u32 row = 0;
  float code = 0;
  if (unitParams && unitParams->FindParam(kUnitSampleRate, 0, &row) == KV_OK &&
      unitParams->GetValue(row, &code, nullptr) == KV_OK)
    sampleRate = SampleRateFromCode(code);
}

CSpkEq::~CSpkEq() {
  RemoveAll();
}

// Makes one button face per user band from the band's colour and the same colour at 40 %, so a
// selector button matches its curve. Starting with clear() allows repeated calls without shifting
// the indices.
void CSpkEq::MakeBandBitmaps() {
  m_bandBitmaps.clear();
  for (unsigned i = 0; i < kUserBandBitmaps; ++i) {
    const CColor c = m_colours[i + kFirstUserBand];
    m_bandBitmaps.push_back(CKvBitmaps::CreateButtonBitmap(m_frame, 0, 36, 16, Scaled(c, 0.4), c, 2, false));
  }
}

// Packs group, band and speaker into one key: group from bit 16, band in six bits from bit 10,
// speaker in the low ten bits. Group 1, band 3, speaker 2 gives 0x10C02. OnParChanged takes the
// key apart again with the same shifts and masks, so both must change together. Callers check for
// a negative group, speaker or band first, as the masks would turn -1 into a valid-looking number.
u32 CSpkEq::BandKey(int band) const {
  return static_cast<u32>(m_group) << 16 | (static_cast<u32>(band) & 0x3F) << 10 |
         (static_cast<u32>(m_speaker) & 0x3FF);
}

bool CSpkEq::FindRow(u32 id, u32 key, u32* row) const {
  return monview::FindRow(m_params, id, key, row);
}

// False when no row has this id and key, in which case value keeps what the caller put there;
// callers rely on that by starting from 0.
bool CSpkEq::ReadRow(u32 id, u32 key, float* value) const {
  u32 row = 0;
  return FindRow(id, key, &row) && monview::ReadRow(m_params, row, value);
}

// A band counts as present when its kBandActive row exists, whatever the row's value, so a band
// that is switched off is still listed. The result ascends by band number; RemoveBand and
// PasteBands depend on that order.
std::vector<int> CSpkEq::FindUserBands() const {
  std::vector<int> bands;
  if (m_group < 0 || m_speaker < 0) return bands;
  u32 row = 0;
  for (int b = kFirstUserBand; b < static_cast<int>(kSlots); ++b)
    if (FindRow(kBandActive, BandKey(b), &row)) bands.push_back(b);
  return bands;
}

// --- building ----------------------------------------------------------------------------------

bool CSpkEq::Build(const CPoint& origin, int groupId) {
  // Builds or rebuilds the whole pane for one output set. The parts are placed from left to right
  // and top to bottom, each position computed from the measured size of the parts before it, so
  // the order of the blocks below matters. False means that a dependency is absent or that the id
  // does not name an output set.
  if (!m_groups || !m_params || !m_editor || !m_frame) return false;
  // Read before it is overwritten: comparing the two ids decides below whether the chosen speaker
  // and band survive the rebuild.
  const int previous = m_group;
  m_group = groupId;
  SGroup* g = m_groups->GetGroup(groupId, nullptr);
  if (!g || g->type != GT_OUTPUT_SET) return false;
  int formatCount = 0;
  SGroupFormat* formats = m_groups->GetFormatList(&formatCount);
  const SGroupFormat* format = nullptr;
  for (int i = 0; formats && i < formatCount; ++i)
    if (formats[i].id == g->inFormat) format = &formats[i];
  CKvBitmaps& skin = *m_editor;

  // The members, made at the first build and kept; each build places them anew.
  if (!m_back) m_back = new CKvBack(CRect(0, 0, 0, kPaneHeight), 2, false);
  if (!m_plot) m_plot = new CKvEqPlot(CRect(0, 0, kPlotWidth, kPlotHeight), m_frame, m_curveCount);
  // The loop goes over the addresses of the fields, so that a new grid is stored in the member
  // itself and not in a copy of the pointer.
  for (CButArr** grid : {&m_modeButtons, &m_speakers, &m_commands, &m_bandSelector, &m_activeButton})
    if (!*grid) *grid = new CButArr(m_frame);
  if (!m_typeMenu) m_typeMenu = new CMenuArr(m_frame);
  if (!m_delayKnob) m_delayKnob = new CKvKnobView(m_frame);
  for (CKvKnobView*& k : m_bandKnobs)
    if (!k) k = new CKvKnobView(m_frame);
  // The member list is emptied and filled again on each build; otherwise a rebuild would add the
  // same kept parts a second time.
  ClearMembers();
  m_origin = origin;
  AddView(m_back, CPoint(0, 0), false, true);
  AddView(m_plot, CPoint(0, 0), false, true);
  for (CViewGroup* member : std::initializer_list<CViewGroup*>{
           m_modeButtons, m_speakers, m_delayKnob, m_commands, m_bandSelector, m_activeButton, m_typeMenu})
    AddGroup(member, CPoint(0, 0), true, true);
  for (CKvKnobView* k : m_bandKnobs) AddGroup(k, CPoint(0, 0), true, true);

  // Background and plot: 10 Hz to 20 kHz across, -20 to +20 dB up.
  m_back->SetColour(skin.ColMid);
  m_plot->SetScale(10, 20000, -20, 20, 7);
  m_plot->SetCurveColours(skin.ColShadow, m_colours.data(), kSlots);

  // The mode buttons, EQ and bass management, at the top left.
  m_modeButtons->CreateUniform(CPoint(3, 3), 2, 2, 1, kEqModeTag, skin.BmpBtn36x20, this, false);
  m_modeButtons->SetBackColour(skin.ColPanel);
  m_modeButtons->SetTitles(0, "Eq", "Eq");
  m_modeButtons->SetTitles(1, "BMngt", "BMngt");
  m_modeButtons->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, skin.ColText);
  CRect mode;
  m_modeButtons->GetSize(mode);

  // The speaker selector under them: a button per channel of the set, named by its format.
  m_speakers->CreateUniform(CPoint(3, mode.getHeight() + 6), 2, g->count, 8, kSpeakerTag,
                            SelectorBitmap(m_editor, m_frame), this, true);
  m_speakers->SetTitle("Speaker");
  m_speakers->SetBackColour(skin.ColPanel);
  for (unsigned e = 0; e < g->count; ++e) {
    std::string title;
    // The multi format numbers its channels from 1, so element 0 is "Channel 1". With other
    // formats, a channel beyond the layout, or a set whose format is not in the list, gets an
    // empty title.
    if (format && format->id == kMultiFormat) {
      char text[32];
      std::snprintf(text, sizeof text, "Channel %u", e + 1);
      title = text;
    } else if (format && format->layout && static_cast<int>(e) < format->channelCount) {
      title = WideToUtf8Lenient(format->layout[e].longName);
    }
    m_speakers->SetTitles(e, title.c_str(), title.c_str());
  }
  m_speakers->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, skin.ColText);
  CRect speakers;
  m_speakers->GetSize(speakers);
  const double ssw = speakers.getWidth();

  // The chosen speaker is kept for the same set; another set starts at its first speaker.
  if (m_group != previous) {
    m_speaker = -1;
    m_band = -1;
  }
  if (g->count > 0) {
    // The same set may have shrunk since the last build: speaker 5 of a set that now has four
    // channels falls back to speaker 0 and loses its band. An empty set has speaker -1, which the
    // other methods take as nothing chosen.
    if (m_speaker < 0 || m_speaker >= static_cast<int>(g->count)) {
      m_speaker = 0;
      m_band = -1;
    }
  } else {
    m_speaker = -1;
    m_band = -1;
  }
  for (unsigned e = 0; e < g->count; ++e)
    m_speakers->SetValue(e, static_cast<int>(e) == m_speaker ? 1.0f : 0.0f);

  // The EQ commands right of the speakers; Paste only with something copied.
  m_commands->CreateUniform(CPoint(ssw + 6, 3), 2, 4, 2, kAddTag, skin.BmpBtn57x18Blue, this, true);
  m_commands->SetTitle("Eq. control");
  m_commands->SetBackColour(skin.ColPanel);
  const char* commands[4] = {"Add eq.", "Copy all", "Remove eq.", "Paste all"};
  for (unsigned i = 0; i < 4; ++i) m_commands->SetTitles(i, commands[i], commands[i]);
  m_commands->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, kWhiteCColor);
  // Index 2 is "Remove eq.". It stays unavailable until BuildBandPane finds a selected band and
  // enables it.
  SetButtonAvailable(m_commands, 2, false);
  SetButtonAvailable(m_commands, 3, !m_clipboard.empty());
  CRect cmd;
  m_commands->GetSize(cmd);

  // The delay knob right of the commands.
  m_delayKnob->Create(CPoint(ssw + 9 + cmd.getWidth(), 3), this, kDelayKnobTag, skin.BmpTile20,
                      skin.BmpTile20, nullptr, kKnobWidth, nullptr);
  m_delayKnob->SetTags(kDelayKnobTag);
  m_delayKnob->SetColours(skin.ColPanel, ColLight230, kBlackCColor);
  m_delayKnob->SetLabelStyle(kNormalFontSmall, 0, kBoldFace, LabelColour(m_editor));
  m_delayKnob->SetTitle("Delay");

  // The controls show the set's switches, the speaker's delay and its bands.
  if (m_group != previous) m_band = -1;
  // These three read m_group, m_speaker and m_band, so they run only after the selection above is
  // settled. BuildBandSelector also builds the controls of the selected band.
  UpdateModeButtons();
  UpdateDelay();
  BuildBandSelector();

  // The pane's width follows the speaker selector's; the plot keeps to its right edge.
  m_back->setViewSize(CRect(0, 0, ssw + 675, kPaneHeight), true);
  SetMemberOffsets();

  // The curves of the chosen speaker's bands.
  UpdatePlot(-1, false);
  return true;
}

// All members share the pane's origin, because their own contents are already laid out relative to
// it; only the plot gets an offset. SetOrigin at the end puts the new offsets into effect.
void CSpkEq::SetMemberOffsets() {
  const double width = m_back ? m_back->getViewSize().getWidth() : 0;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    const bool plot = m.view && m.view == m_plot;
    m.offsetX = plot ? width - 503 : 0;
    m.offsetY = plot ? 3 : 0;
  }
  SetOrigin(m_origin);
}

void CSpkEq::UpdateModeButtons() {
  if (!m_modeButtons || !m_params) return;
  const u32 ids[2] = {kAllEq, kBassMgmt};
  for (unsigned i = 0; i < 2; ++i) {
    u32 row = 0;
    float v = 0;
    // When nothing is found, row is not a result and must not be used, so each use below depends
    // on exists. A set without the row shows its button off and unavailable.
    const bool exists = m_group >= 0 && FindRow(ids[i], SetKey(), &row);
    SetButtonAvailable(m_modeButtons, i, exists && m_params->CheckValue(row, 0, 0) == KV_OK);
    m_modeButtons->SetValue(i, exists && monview::ReadRow(m_params, row, &v) && v > 0.5f ? 1.0f : 0.0f);
  }
}

void CSpkEq::UpdateDelay() {
  // A knob without members has not been created yet, so there is nothing to update.
  if (!m_delayKnob || !m_params || m_delayKnob->GetMemberCount() == 0) return;
  u32 row = 0;
  SParamDesc d;
  const bool found = m_group >= 0 && m_speaker >= 0 &&
                     FindRow(kElementDelay, SetKey() | static_cast<u32>(m_speaker), &row) &&
                     m_params->GetParamDesc(row, &d) == KV_OK;
  if (!found) {
    m_delayKnob->SetAvailable(false);
    return;
  }
  m_delayKnob->SetAvailable(m_params->CheckValue(row, d.defaultValue, 0) == KV_OK);
  // Guards the division by the range. The step is passed as a share of the range: a step of 0.1 in
  // a range of 0 to 100 becomes 0.001.
  if (d.max > d.min)
    m_delayKnob->SetRange(d.min, d.max, d.step / (d.max - d.min), d.defaultValue, d.min, d.max,
                          Decimals(d.step));
  float v = 0;
  if (monview::ReadRow(m_params, row, &v)) m_delayKnob->SetValue(v, 0, true);
  m_delayKnob->RefreshValueText(RowName(m_params, row).c_str(), RowUnit(m_params, row).c_str());
}

// Reads the speaker's bands anew and recreates one button for each. m_userBands is the map from
// button index to band number that ClickBand uses, so it is renewed together with the buttons. The
// selected band is not changed here.
void CSpkEq::BuildBandSelector() {
  if (!m_bandSelector || !m_speakers || !m_commands || !m_back || !m_groups || !m_editor) return;
  m_userBands = FindUserBands();
  const unsigned n = static_cast<unsigned>(m_userBands.size());
  std::vector<CBitmap*> faces(n, nullptr);
  for (unsigned i = 0; i < n; ++i) {
    // The face follows the band number and not the button's position, so a band keeps its colour
    // when a lower one is removed.
    const unsigned b = static_cast<unsigned>(m_userBands[i] - kFirstUserBand);
    faces[i] = b < m_bandBitmaps.size() ? m_bandBitmaps[b].get() : nullptr;
  }
  CRect speakers, cmd;
  m_speakers->GetSize(speakers);
  m_commands->GetSize(cmd);
  m_bandSelector->CreateFromArray(CPoint(speakers.getWidth() + 6, cmd.getHeight() + 6), 2, 4, kBandButtonTag,
                                  faces.data(), n, this, true);
  m_bandSelector->SetTitle("Select");
  m_bandSelector->SetBackColour(m_editor->ColPanel);
  for (unsigned i = 0; i < n; ++i) {
    char title[16];
    // The title counts positions, not band numbers: bands 2 and 5 appear as "Eq 1" and "Eq 2".
    std::snprintf(title, sizeof title, "Eq %u", i + 1);
    m_bandSelector->SetTitles(i, title, title);
  }
  m_bandSelector->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, kBlackCColor);
  ShowBandSelection();
  m_bandSelector->SetOrigin(m_origin);
  // Comes after the selector is built, because the band controls are placed below it by its
  // measured height.
  BuildBandPane();
  SetDirtyAll(true);
}

void CSpkEq::ShowBandSelection() {
  if (!m_bandSelector) return;
  // Bounded by both counts, since the list and the buttons are separate and need not agree at the
  // moment of the call.
  for (unsigned i = 0; i < m_userBands.size() && i < m_bandSelector->GetButtonCount(); ++i)
    m_bandSelector->SetValue(i, m_userBands[i] == m_band ? 1.0f : 0.0f);
}

// Creates the type menu, the active button and the three knobs for m_band, or empties them when no
// band is selected. It works from the current sizes of the speaker, command and selector grids, so
// it has to run again whenever one of them changes.
void CSpkEq::BuildBandPane() {
  if (!m_speakers || !m_commands || !m_bandSelector || !m_typeMenu || !m_activeButton || !m_params ||
      !m_editor)
    return;
  for (CKvKnobView* k : m_bandKnobs)
    if (!k) return;
  CKvBitmaps& skin = *m_editor;
  if (m_band < 0) {
    m_typeMenu->RemoveAll();
    for (CKvKnobView* k : m_bandKnobs) k->RemoveAll();
    m_activeButton->RemoveAll();
    SetButtonAvailable(m_commands, 2, false);
  } else {
    CRect speakers, cmd, bands;
    m_speakers->GetSize(speakers);
    m_commands->GetSize(cmd);
    m_bandSelector->GetSize(bands);
    // The 9 is three gaps of 3 px: above the commands, between commands and selector, and between
    // selector and menu.
    const double x = speakers.getWidth() + 6, y = cmd.getHeight() + bands.getHeight() + 9;
    // Each menu bitmap gets one more reference before it is handed to Build, so this loop belongs
    // to the call below and must name the same three bitmaps.
    for (CBitmap* b : {skin.BmpMenu84.get(), skin.BmpMenu84Sel.get(), skin.BmpMenu100Plain.get()})
      if (b) b->remember();
    m_typeMenu->Build(CPoint(x, y), 3, 1, 1, kTypeTag, skin.BmpMenu84, skin.BmpMenu84Sel,
                      skin.BmpMenu100Plain, this, false, 52);
    m_typeMenu->SetText(0, "Eq Type");
    m_typeMenu->SetColours(skin.ColPanel, skin.ColPanel);
    m_typeMenu->SetItemStyle(-1, kNormalFontSmaller, 0, LabelColour(m_editor), kBlackCColor);
    FillTypeMenu(-1);
    m_typeMenu->SetItemsAttached(-1, true);
    CRect type;
    m_typeMenu->GetSize(type);

    const double ay = y + type.getHeight() + 3;
    m_activeButton->CreateUniform(CPoint(x, ay), 2, 1, 1, kActiveTag, skin.BmpBtn30x15Green, this, false);
    m_activeButton->SetBackColour(skin.ColPanel);
    m_activeButton->SetTitles(0, "Act", "Act");
    m_activeButton->SetItemStyle(-1, kNormalFontVerySmall, 0, 0, skin.ColText);
    // Stays 0 if the row cannot be found, so the button then shows off.
    float active = 0;
    ReadRow(kBandActive, BandKey(m_band), &active);
    m_activeButton->SetValue(0, active > 0.5f ? 1.0f : 0.0f);
    CRect act;
    m_activeButton->GetSize(act);

    // The order is fixed: knob 0 is frequency, 1 gain or slope, 2 Q. UpdateBandKnobs and
    // OnParChanged address the knobs by these indices.
    const int32 tags[3] = {kFrequencyTag, kGainTag, kQTag};
    double kx = x + act.getWidth() + 3;
    for (unsigned k = 0; k < 3; ++k) {
      CKvKnobView* knob = m_bandKnobs[k];
      knob->Create(CPoint(kx, ay), this, tags[k], skin.BmpTile20, skin.BmpTile20, nullptr, kKnobWidth,
                   nullptr);
      knob->SetTags(tags[k]);
      knob->SetColours(skin.ColPanel, ColLight230, kBlackCColor);
      knob->SetLabelStyle(kNormalFontSmall, 0, kBoldFace, LabelColour(m_editor));
      kx += kKnobWidth + 3;
    }
    // Only after Create, as UpdateBandKnobs skips knobs that have no members. It may also turn the
    // gain knob into a slope knob.
    UpdateBandKnobs(-1);
    SetButtonAvailable(m_commands, 2, true);
  }
  for (CViewGroup* g : std::initializer_list<CViewGroup*>{m_typeMenu, m_activeButton, m_bandKnobs[0],
                                                          m_bandKnobs[1], m_bandKnobs[2]})
    g->SetOrigin(m_origin);
  // The controls were just made anew, so they have to take over the pane's visible and mouse
  // state; otherwise a rebuild in a hidden pane could leave them out of step with it.
  SetVisible(m_visible);
  SetMouseEnabled(m_mouseEnabled);
  SetDirtyAll(true);
}

void CSpkEq::FillTypeMenu(int which) {
  // There is one menu, index 0; a negative number means all menus and therefore also this one.
  if (which > 0 || m_band < 0 || m_speaker < 0 || !m_typeMenu || !m_params) return;
  CKvOptionMenu* menu = m_typeMenu->GetButton(0);
  if (!menu) return;
  menu->removeAllEntry();
  u32 row = 0;
  SParamDesc d;
  float value = -1;
  if (FindRow(kBandType, BandKey(m_band), &row) && m_params->GetParamDesc(row, &d) == KV_OK) {
    monview::ReadRow(m_params, row, &value);
    int current = -1;
    // The limit is inclusive, and the lower of the two maxima wins.
    const int last = static_cast<int>(std::min(d.softMax, d.max));
    for (int j = 0; j <= last; ++j) {
      // Types without a name or refused by the model are left out, so an entry's position can
      // differ from its type. The type is therefore kept in the entry's tag, which
      // WriteBandControl reads back. If types 0, 1 and 3 are offered, type 3 is entry 2 with tag
      // 3.
      if (!d.optionTexts || d.optionTexts[j].empty() ||
          m_params->CheckValue(row, static_cast<float>(j), 0) != KV_OK)
        continue;
      CMenuItem* item = menu->addEntry(WideToUtf8Lenient(d.optionTexts[j]).c_str());
      if (item) item->setTag(j);
      if (j == static_cast<int>(value)) current = menu->getNbEntries() - 1;
    }
    // If the stored type is not among the entries, current is still -1 and no entry is selected
    // here.
    if (current >= 0) menu->setValue(static_cast<float>(current));
  }
  menu->setDirty(true);
  // Balances the reference obtained with GetButton; a return added between the two would have to
  // release it as well.
  menu->forget();
}

void CSpkEq::UpdateBandKnobs(int which) {
  if (!m_params || m_band < 0) return;
  struct SKnobRows {
    u32 first;
    const char* firstTitle;
    int32 firstTag;
    u32 second;
    const char* secondTitle;
    int32 secondTag;
  };
  // An id of 0 means that the knob has no alternative. Only the gain knob has one: it shows the
  // slope when the band's gain row is not usable.
  static constexpr SKnobRows kKnobs[3] = {{kBandFrequency, "Freq", kFrequencyTag, 0, nullptr, 0},
                                          {kBandGain, "Gain", kGainTag, kBandSlope, "Slope", kSlopeTag},
                                          {kBandQ, "Q", kQTag, 0, nullptr, 0}};
  const u32 key = BandKey(m_band);
  for (unsigned k = 0; k < 3; ++k) {
    if (which >= 0 && static_cast<unsigned>(which) != k) continue;
    CKvKnobView* knob = m_bandKnobs[k];
    if (!knob || knob->GetMemberCount() == 0) continue;
    // A row is usable if it exists, has a descriptor and accepts its own default value. On success
    // row and d describe it for the code below; a failed first attempt may leave values in them,
    // which the second attempt overwrites.
    auto usable = [&](u32 id, u32* row, SParamDesc* d) {
      return id != 0 && FindRow(id, key, row) && m_params->GetParamDesc(*row, d) == KV_OK &&
             m_params->CheckValue(*row, d->defaultValue, 0) == KV_OK;
    };
    u32 row = 0;
    SParamDesc d;
    const char* title = kKnobs[k].firstTitle;
    int32 tag = kKnobs[k].firstTag;
    if (!usable(kKnobs[k].first, &row, &d)) {
      title = kKnobs[k].secondTitle;
      tag = kKnobs[k].secondTag;
      if (!usable(kKnobs[k].second, &row, &d)) {
        knob->SetAvailable(false);
        continue;
      }
    }
    if (d.max > d.min)
      knob->SetRange(d.min, d.max, d.step / (d.max - d.min), d.defaultValue, d.min, d.max, Decimals(d.step));
    float v = 0;
    if (monview::ReadRow(m_params, row, &v)) knob->SetValue(v, 0, true);
    knob->SetTitle(title);
    // The tags have to change with the title, because WriteBandControl chooses the row by tag: a
    // knob titled "Slope" must write the slope and not the gain.
    knob->SetTags(tag);
    knob->RefreshValueText(RowName(m_params, row).c_str(), RowUnit(m_params, row).c_str());
    knob->SetAvailable(true);
  }
}

// --- the user's controls -----------------------------------------------------------------------

bool CSpkEq::WriteRow(u32 row, float value) {
  SParamDesc d;
  if (!m_params || m_params->GetParamDesc(row, &d) != KV_OK) return false;
  float v = value;
  if (d.step != 0) v = std::round(v / d.step) * d.step;
  // Has to precede the clamp, which would let NaN through. Infinity also ends at the minimum and
  // not at the nearer limit.
  if (!std::isfinite(v)) v = d.min;
  // The upper bound is raised to at least the minimum, since std::clamp is undefined when its
  // bounds are reversed.
  v = std::clamp(v, d.min, std::max(d.min, d.max));
  m_params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
  return true;
}

void CSpkEq::valueChanged(CControl* control) {
  if (!control || !m_speakers || !m_groups || !m_params || !m_typeMenu) return;
  const int32 tag = control->getTag();
  // Read before anything else, because the speaker branch sets the values of the same buttons.
  const float v = control->getValue();

  if (tag >= kSpeakerTag && tag < kSpeakerTag + static_cast<int32>(m_speakers->GetButtonCount())) {
    const int e = tag - kSpeakerTag;
    // Makes the speakers exclusive. A click on the speaker already chosen switches its button off;
    // the loop switches it on again, and with v at 0 the pane is not rebuilt.
    for (unsigned j = 0; j < m_speakers->GetButtonCount(); ++j)
      m_speakers->SetValue(j, static_cast<int>(j) == e ? 1.0f : 0.0f);
    m_speaker = e;
    if (v > 0.5f) SelectSpeaker(e);
    return;
  }
  if (m_bandSelector && tag >= kBandButtonTag &&
      tag < kBandButtonTag + static_cast<int32>(m_bandSelector->GetButtonCount())) {
    ClickBand(static_cast<unsigned>(tag - kBandButtonTag), v);
    return;
  }
  switch (tag) {
    case kAddTag:
      return AddBand();
    case kRemoveTag:
      return RemoveBand();
    case kCopyTag:
      return CopyBands();
    case kPasteTag:
      return PasteBands();
    case kEqModeTag:
    case kBassModeTag: {
      u32 row = 0;
      // Only the row is written here; the buttons and curves are renewed in OnParChanged when the
      // change is reported.
      if (m_group >= 0 && FindRow(tag == kEqModeTag ? kAllEq : kBassMgmt, SetKey(), &row))
        m_params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
      return;
    }
    default:
      break;
  }
  if (m_group < 0 || m_speaker < 0) return;
  WriteBandControl(tag, control, v);
}

// Band numbers belong to a speaker, so the selected band is dropped first; BuildBandSelector then
// also empties the band controls. All curves are computed again, as every slot's key contains the
// speaker.
void CSpkEq::SelectSpeaker(int speaker) {
  m_speaker = speaker;
  m_band = -1;
  UpdateDelay();
  UpdateModeButtons();
  BuildBandSelector();
  UpdatePlot(-1, true);
}

// At most one band is selected, and clicking the selected one again leaves none. The bands whose
// buttons were on are collected, because their curves have to lose the highlight.
void CSpkEq::ClickBand(unsigned button, float value) {
  if (button >= m_userBands.size()) return;
  const int clicked = m_userBands[button];
  std::vector<int> wereOn;
  for (unsigned i = 0; i < m_bandSelector->GetButtonCount() && i < m_userBands.size(); ++i) {
    if (i == button) continue;
    if (m_bandSelector->IsOn(i)) wereOn.push_back(m_userBands[i]);
    m_bandSelector->SetValue(i, 0.0f);
  }
  // Set before the calls of UpdatePlot, which gives the curve of m_band another style than the
  // rest.
  m_band = value > 0.5f ? clicked : -1;
  UpdatePlot(clicked, true);
  for (int b : wereOn) UpdatePlot(b, true);
  BuildBandPane();
}

void CSpkEq::AddBand() {
  if (m_group < 0 || m_speaker < 0) return;
  const int added = m_groups->AddEqBand(static_cast<unsigned>(m_group), static_cast<unsigned>(m_speaker), -1);
  if (added < 0) return;
  m_band = added;
  // The model announces the new rows, which renews the selector; without that announcement
  // (no observer in between) the pane renews it itself.
  if (std::find(m_userBands.begin(), m_userBands.end(), added) == m_userBands.end()) BuildBandSelector();
  // A change reported during AddEqBand rebuilds the selector while m_band still holds the old
  // band, so the highlight and the band controls are brought up to date here.
  ShowBandSelection();
  BuildBandPane();
  UpdatePlot(-1, true);
}

void CSpkEq::RemoveBand() {
  if (m_band < 0 || m_group < 0 || m_speaker < 0) return;
  const auto at = std::find(m_userBands.begin(), m_userBands.end(), m_band);
  // Worked out before the removal, since a report from the model can renew m_userBands and
  // invalidate the iterator. With bands 2, 4 and 7, removing 7 selects 4, and removing 2 selects
  // none.
  const int before = at != m_userBands.end() && at != m_userBands.begin() ? *(at - 1) : -1;
  m_groups->RemoveEqBand(static_cast<unsigned>(m_group), static_cast<unsigned>(m_speaker), m_band);
  m_band = before;
  UpdateModeButtons();
  BuildBandSelector();
  UpdatePlot(-1, true);
}

void CSpkEq::CopyBands() {
  // Cleared even when no speaker is chosen; copying then empties the clipboard and makes "Paste
  // all" unavailable.
  m_clipboard.clear();
  if (m_group >= 0 && m_speaker >= 0) {
    // Record i is the speaker's i-th user band present, as "Paste all" writes it back.
    for (int b : FindUserBands()) {
      SEqBand band;
      for (unsigned k = 0; k < 6; ++k) {
        // The six band parameters have ids 8 apart, starting at kBandActive; OnParChanged tests
        // for the same spacing. A row that cannot be read is not recorded, and PasteBands passes
        // over entries whose id is 0.
        const u32 id = kBandActive + 8 * k;
        float v = 0;
        if (!ReadRow(id, BandKey(b), &v)) continue;
        band.paramIds[k] = id;
        band.values[k] = v;
      }
      m_clipboard.push_back(band);
    }
  }
  SetButtonAvailable(m_commands, 3, !m_clipboard.empty());
}

void CSpkEq::PasteBands() {
  if (m_clipboard.empty() || m_group < 0 || m_speaker < 0) return;
  const unsigned g = static_cast<unsigned>(m_group), e = static_cast<unsigned>(m_speaker);
  // A local copy, so the records stay fixed while the writes below trigger reports.
  const std::vector<SEqBand> records = m_clipboard;
  std::vector<int> present = FindUserBands();
  for (unsigned i = 0; i < records.size(); ++i) {
    // Existing bands are overwritten in order and bands are added only when they run out: three
    // records on a speaker with bands 2 and 5 overwrite both and add one. If adding fails, that
    // record is skipped.
    const int band = i < present.size() ? present[i] : m_groups->AddEqBand(g, e, -1);
    if (band < 0) continue;
    const SEqBand& r = records[i];
    for (unsigned k = 0; k < r.paramCount && k < r.paramIds.size(); ++k) {
      u32 row = 0;
      // The row is looked up by key for each write instead of being remembered, as adding bands
      // brings new rows.
      if (r.paramIds[k] != 0 && FindRow(r.paramIds[k], BandKey(band), &row))
        m_params->SetValue(row, r.values[k], nullptr, 0, false, 0, 0, false, false);
    }
  }
  // The speaker ends with exactly the copied bands: the highest go first, so none moves.
  present = FindUserBands();
  // With four bands present and two records, j takes 4 and 3, which removes present[3] and then
  // present[2].
  for (size_t j = present.size(); j > records.size(); --j) m_groups->RemoveEqBand(g, e, present[j - 1]);
  m_band = -1;
  ShowBandSelection();
  UpdateModeButtons();
  BuildBandSelector();
  UpdatePlot(-1, true);
}

// Turns a control's tag into a parameter id and writes the value to the selected band, or to the
// speaker in the case of the delay. Tag and tag + 1 of a knob lead to the same row.
void CSpkEq::WriteBandControl(int32 tag, CControl* control, float v) {
  u32 id = 0;
  bool bandRow = true;
  switch (tag) {
    case kTypeTag:
      id = kBandType;
      if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
        // The menu reports the position of the chosen entry; the type to write is in the entry's
        // tag, because FillTypeMenu leaves out types that are not offered.
        CMenuItem* item = menu->getEntry(static_cast<int32>(v));
        if (!item) return;
        v = static_cast<float>(item->getTag());
      }
      break;
    case kActiveTag:
      id = kBandActive;
      break;
    case kFrequencyTag:
    case kFrequencyTag + 1:
      id = kBandFrequency;
      break;
    case kQTag:
    case kQTag + 1:
      id = kBandQ;
      break;
    case kGainTag:
    case kGainTag + 1:
      id = kBandGain;
      break;
    case kSlopeTag:
    case kSlopeTag + 1:
      id = kBandSlope;
      break;
    case kDelayKnobTag:
    case kDelayEditTag:
      id = kElementDelay;
      bandRow = false;
      break;
    default:
      return;
  }
  if (bandRow && m_band < 0) return;
  u32 row = 0;
  // The delay belongs to the speaker and not to a band, so its key carries no band.
  const u32 key = bandRow ? BandKey(m_band) : (SetKey() | static_cast<u32>(m_speaker));
  if (!FindRow(id, key, &row) || !WriteRow(row, v)) return;
  float stored = 0;
  // For an odd tag the control is set to what was actually stored: an input of 3.3 with a step of
  // 0.5 then reads 3.5.
  if ((tag & 1) && monview::ReadRow(m_params, row, &stored)) {
    control->setValue(stored);
    control->setDirty(true);
  }
}

// --- changes reported by the profile and the unit ----------------------------------------------

tKvResult CSpkEq::OnParChanged(int event, unsigned index, float value, const std::wstring*) {
  // Receives changes of the profile's rows and renews only what they affect. Rows of the set's two
  // switches are handled first, since their key names no speaker; everything after that must match
  // the shown group and speaker.
  if (!m_params) return KV_BAD_ARG;
  SParamDesc d;
  if (m_params->GetParamDesc(index, &d) != KV_OK) return KV_OK;
  const u32 id = d.paramId, key = d.key;
  if (id == kAllEq || id == kBassMgmt) {
    if (m_group >= 0 && key == SetKey()) {
      UpdateModeButtons();
      UpdatePlot(-1, true);
    }
    return KV_OK;
  }
  if (m_group < 0 || m_speaker < 0 || (key >> 16) != static_cast<u32>(m_group) ||
      (key & 0x3FF) != static_cast<u32>(m_speaker))
    return KV_OK;
  // A reread of the active row can mean that a band has appeared or gone, so the selector is built
  // from the rows again.
  if (id == kBandActive && event == PE_REREAD) BuildBandSelector();
  if (id == kElementDelay) {
    if (!m_delayKnob || m_delayKnob->GetMemberCount() == 0) return KV_OK;
    if (event == PE_REREAD) {
      UpdateDelay();
    } else {
      m_delayKnob->SetValue(value, 0, false);
      m_delayKnob->RefreshValueText(RowName(m_params, index).c_str(), RowUnit(m_params, index).c_str());
    }
    return KV_OK;
  }
  // Lets through only the six band ids, which lie 8 apart.
  if (id < kBandActive || id > kBandSlope || (id - kBandActive) % 8 != 0) return KV_OK;
  // The reverse of BandKey: 0x10C02 shifted right by 10 is 67, and its low six bits give band 3.
  const int band = static_cast<int>((key >> 10) & 0x3F);
  UpdatePlot(band, true);
  // The curve is renewed for any band of the speaker, but the controls show only the selected one.
  if (band != m_band) return KV_OK;
  switch (id) {
    case kBandActive:
      if (m_activeButton && m_activeButton->GetButtonCount() > 0)
        m_activeButton->SetValue(0, value > 0.5f ? 1.0f : 0.0f);
      break;
    case kBandType:
      // Another type can change which rows are usable, so all knobs are checked again, not only
      // the menu.
      FillTypeMenu(-1);
      UpdateBandKnobs(-1);
      break;
    case kBandFrequency:
      UpdateBandKnobs(0);
      break;
    case kBandQ:
      UpdateBandKnobs(2);
      break;
    // Gain and slope share knob 1, and UpdateBandKnobs decides which of them it shows.
    default:
      UpdateBandKnobs(1);
      break;
  }
  return KV_OK;
}

tKvResult CSpkEq::OnUnitParChanged(CUnitMan* unit, bool, int event, unsigned index, float value,
                                   const std::wstring*) {
  IKvParams* params = m_unit && m_editor ? m_editor->FindUnitParams(m_unit) : nullptr;
  if (!params) return KV_BAD_ARG;
  // A null unit is accepted as the pane's own.
  if (unit && unit != m_unit) return KV_OK;
  SParamDesc d;
  if (params->GetParamDesc(index, &d) != KV_OK || d.paramId != kUnitSampleRate) return KV_OK;
  float code = value;
  // Only a PE_VALUE event carries the new value; for other events the code is read from the row.
  if (event != PE_VALUE) monview::ReadRow(params, index, &code);
  const int rate = SampleRateFromCode(code);
  // Each response is evaluated at a frequency relative to the sample rate, so a new rate means
  // computing all curves again; an unchanged one costs nothing.
  if (rate != static_cast<int>(sampleRate)) {
    sampleRate = rate;
    UpdatePlot(-1, true);
  }
  return KV_OK;
}

// --- the plot ----------------------------------------------------------------------------------

std::unique_ptr<std::complex<double>[]> CSpkEq::EvalResponse(const double* sections, unsigned count) const {
  // Evaluates a chain of second-order sections at each of the plot's frequencies and returns
  // kPoints complex values, or null without sections or frequencies. The caller keeps ownership of
  // the sections.
  if (!sections || count == 0 || !m_plot) return nullptr;
  const float* frequencies = m_plot->GetFrequencies();
  if (!frequencies) return nullptr;
  auto out = std::make_unique<std::complex<double>[]>(kPoints);
  for (unsigned i = 0; i < kPoints; ++i) {
    // The angle per sample: 1000 Hz at 48000 Hz gives about 0.131 radians. z1 is then a delay of
    // one sample and z2 a delay of two.
    const double w = 2 * kPi * frequencies[i] / sampleRate;
    const std::complex<double> z1(std::cos(w), -std::sin(w));
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h(1, 0);
    for (unsigned s = 0; s < count; ++s) {
      const double* c = sections + s * kSectionSize;
      // A section holds its three numerator coefficients first and then the three of the
      // denominator. The leading denominator coefficient is used as it is, so it need not be 1.
      const std::complex<double> n = c[0] + c[1] * z1 + c[2] * z2;
      const std::complex<double> d = c[3] + c[4] * z1 + c[5] * z2;
      h *= Divide(n, d);
    }
    out[i] = h;
  }
  return out;
}

bool CSpkEq::SpeakerIsLfe() const {
  SGroup* g = m_groups && m_group >= 0 ? m_groups->GetGroup(m_group, nullptr) : nullptr;
  if (!g || m_speaker < 0) return false;
  int count = 0;
  SGroupFormat* formats = m_groups->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i) {
    const SGroupFormat& f = formats[i];
    if (f.id != g->inFormat) continue;
    // The speaker type is in the code above the low eight bits, so 0x0600 would be type 6. Without
    // a layout, or with a speaker beyond it, the answer is false.
    return f.layout && m_speaker < f.channelCount && (f.layout[m_speaker].code >> 8) == kLfeType;
  }
  return false;
}

void CSpkEq::ShowCurve(unsigned b, const float* levels, int style, int kind) {
  // Any index from kSlots up means the sum curve. The record keeps what was last given to the
  // plot; levels must hold kPoints values.
  SCurveShown& c = b < kSlots ? m_curves[b] : m_total;
  c.shown = true;
  c.style = style;
  c.kind = kind;
  c.levels.assign(levels, levels + kPoints);
  ++m_curveUpdates;
  m_plot->SetCurve(kind == 2 ? 0 : b, levels, kPoints, style, kind);
}

void CSpkEq::DropCurve(unsigned b) {
  // Response, record and drawn curve go together: a response left behind would still count in the
  // sum curve. b has to be below kSlots.
  m_responses[b].reset();
  m_curves[b] = SCurveShown{};
  m_plot->RemoveCurves(static_cast<int>(b));
}

// Computes the curve of one slot, or of all with a negative band, and then always the sum. Slots
// outside the requested range contribute the responses kept from earlier calls, so a change that
// touches several slots needs a call for each or one with -1.
void CSpkEq::UpdatePlot(int band, bool redrawNow) {
  if (!m_params || !m_groups || !m_frame || !m_plot || band >= static_cast<int>(kSlots)) return;
  const unsigned first = band < 0 ? 0 : static_cast<unsigned>(band);
  const unsigned last = band < 0 ? kSlots - 1 : static_cast<unsigned>(band);
  float eqOn = 0, bassOn = 0;
  const bool allEq = m_group >= 0 && ReadRow(kAllEq, SetKey(), &eqOn) && eqOn > 0.5f;
  const bool bassMgmt = m_group >= 0 && ReadRow(kBassMgmt, SetKey(), &bassOn) && bassOn > 0.5f;
  const bool lfe = SpeakerIsLfe();
  const bool speaker = m_group >= 0 && m_speaker >= 0;
  std::vector<float> levels(kPoints);

  for (unsigned b = first; b <= last; ++b) {
    const u32 key = BandKey(static_cast<int>(b));
    const u32 ids[6] = {kBandType, kBandFrequency, kBandQ, kBandGain, kBandSlope, kBandActive};
    float values[6] = {};
    bool read[6] = {};
    for (unsigned k = 0; k < 6; ++k) read[k] = speaker && ReadRow(ids[k], key, &values[k]);
    // A curve needs all six rows; without a chosen speaker none is read, and the slot's curve is
    // dropped.
    const bool designable = std::all_of(std::begin(read), std::end(read), [](bool r) { return r; });
    if (read[5]) m_active[b] = values[5] > 0.5f;
    const float active = values[5];

    bool curve = designable;
    int kind = 0;
    // Slots 0 and 1 are drawn only while active, and slot 1 not at all on an LFE speaker. User
    // bands are drawn even when switched off, but then do not enter the sum.
    if (designable && b == 0) {
      curve = active >= 0.5f;
      kind = bassMgmt ? 1 : 0;
    } else if (designable && b == 1) {
      curve = active >= 0.5f && !lfe;
    }
    if (!curve) {
      DropCurve(b);
      continue;
    }
    m_responses[b].reset();
    unsigned count = 0;
    double* sections = CalcFilter(values[0], values[1], values[2], values[3], values[4], &count);
    if (sections) {
      m_responses[b] = EvalResponse(sections, count);
      // CalcFilter returns an array that belongs to the caller, and EvalResponse does not keep it.
      delete[] sections;
    }
    if (!m_responses[b]) {
      // A band the designer refuses leaves no curve behind.
      DropCurve(b);
      continue;
    }
    for (unsigned i = 0; i < kPoints; ++i) levels[i] = LevelDb(m_responses[b][i]);
    ShowCurve(b, levels.data(), static_cast<int>(b) == m_band ? 2 : 0, kind);
  }

  // Decides what enters the sum: user bands need the set's EQ switch, slot 1 needs bass
  // management, and slot 0 needs bass management on an LFE speaker.
  auto counts = [&](unsigned b) {
    if (!m_responses[b] || !m_active[b]) return false;
    if (b >= 2) return allEq;
    if (b == 1) return bassMgmt;
    return bassMgmt && lfe;
  };
  for (unsigned i = 0; i < kPoints; ++i) {
    std::complex<double> h(1, 0);
    // The complex responses are multiplied, not the levels added up, as for filters in series; +6
    // dB and -2 dB at a point give +4 dB. If nothing counts, h stays 1 and the curve is a flat
    // line at 0 dB.
    for (unsigned b = 0; b < kSlots; ++b)
      if (counts(b)) h *= m_responses[b][i];
    levels[i] = LevelDb(h);
  }
  ShowCurve(kSlots, levels.data(), 0, 2);

  if (redrawNow)
    DrawViewNow(m_plot);
  else
    m_plot->setDirty(true);
}

// --- the group ---------------------------------------------------------------------------------

bool CSpkEq::GetSize(CRect& rect) {
  // Fails before the first build and after RemoveAll. The background spans the whole pane, so its
  // rectangle is the pane's size.
  if (!m_back || m_memberCount == 0) return false;
  rect = m_back->getViewSize();
  return true;
}

void CSpkEq::Arrange(bool) {
  CRect r;
  if (!GetSize(r)) return;
  // Only members that are groups are moved; for plain views such as the background and the plot
  // the group pointer is null.
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].group) m_members[i].group->SetOrigin(r.getTopLeft());
}

void CSpkEq::RemoveAll() {
  // The list is emptied first, so that it holds no pointer to a part released below. Group,
  // speaker, band and clipboard are kept, so a later Build of the same set starts with the same
  // selection.
  ClearMembers();
  for (CButArr* grid : {m_modeButtons, m_speakers, m_commands, m_bandSelector, m_activeButton})
    if (grid) grid->RemoveAll();
  if (m_typeMenu) m_typeMenu->RemoveAll();
  if (m_delayKnob) m_delayKnob->RemoveAll();
  for (CKvKnobView* k : m_bandKnobs)
    if (k) k->RemoveAll();
  Release(m_back);
  Release(m_plot);
  Release(m_modeButtons);
  Release(m_speakers);
  Release(m_commands);
  Release(m_bandSelector);
  Release(m_activeButton);
  Release(m_typeMenu);
  Release(m_delayKnob);
  for (CKvKnobView*& k : m_bandKnobs) Release(k);
  m_userBands.clear();
}
