// The speaker-EQ pane of a monitor strip over the real profile: speakers and bands, adding,
// removing, copying and pasting bands, the band controls, and the response plot with its total.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MonitorTestSupport.h"
#include "view/Screens.h"

using namespace montest;

namespace {

// Ids of the band rows the tests touch. Band() pairs one of them with a key made of set, band and
// speaker to get the row number.
constexpr u32 kActive = CSpkEq::kBandActive, kType = CSpkEq::kBandType, kFreq = CSpkEq::kBandFrequency,
              kGain = CSpkEq::kBandGain;

// Each test calls Pane() first: it builds the monitor, starts the processing and opens the editor.
// Bands are then made straight in the profile or through the pane's buttons, and the pane is
// checked to have followed.
class SpkEqTest : public MonitorFixture {
 protected:
  // A monitor whose first set is 5.1 (selected), with the strip's pane shown.
  CSpkEq* Pane() {
    // Once the strip is known, the groups are not created a second time, so helpers such as
    // SelectSpeaker() can call Pane() as often as they like.
    if (strip) return strip->GetPane();
    surround = Set(L"Surround", GT_OUTPUT_SET, kFive1, {1, 2, 3, 4, 5, 6});
    nearfield = Set(L"Near", GT_OUTPUT_SET, kStereo, {7, 8});
    const int mix = Set(L"Mix", GT_INPUT_SET, kFive1, {1, 2, 3, 4, 5, 6});
    monitor = AddMonitor(L"Control room", 0, {surround, nearfield}, {mix});
    Start();
    Write(ElementRow(monitor, 0), 1);
    // AddMonitor returns only the monitor's id, so the group of its sources is looked up by the
    // monitor number they share, here 0.
    Write(ElementRow(profile->FindGroupByNumber(GT_SOURCES, 0)->id, 0), 1);
    return OpenWithPane();
  }
  // The editor opened (in a theme of the skin) with the first strip's pane shown.
  CSpkEq* OpenWithPane(int theme = -1) {
    // Assigns `strip` anew for each editor opened. Call this, not Pane(), after an editor was
    // reset, because Pane() would go through the strip of the old one.
    Open(theme);
    strip = View()->GetStrip(0);
    CKvButton* eq = strip->GetLevelGrid()->GetButton(3);
    Report(eq, 1);
    // GetButton hands out a counted reference, so every button fetched in these tests is paired
    // with a forget().
    eq->forget();
    // Work queued on the loop by the button runs here, before the pane is checked and returned.
    RunPending();
    EXPECT_TRUE(strip->IsPaneShown());
    return strip->GetPane();
  }
  // The 5.1 layout's LFE speaker.
  unsigned Lfe() {
    // The index within the layout is also the speaker index used in band keys. The LFE is
    // recognised by the bits of the code above the low eight, so codes 0x600 to 0x6FF match.
    int n = 0;
    const SGroupFormat* list = profile->GetFormatList(&n);
    for (int i = 0; i < n; ++i)
      if (list[i].id == kFive1)
        for (int c = 0; c < list[i].channelCount; ++c)
          if (list[i].layout[c].code >> 8 == 6) return static_cast<unsigned>(c);
    ADD_FAILURE() << "no LFE";
    return 0;
  }
  // Packs the key as set << 16, band << 10, speaker, so a speaker must stay below 1024 and a band
  // below 64 to keep out of the next field. Set 3, band 2, speaker 1 gives 0x30801. A set of 0
  // stands for the surround set.
  u32 Band(u32 id, int band, unsigned speaker, int set = 0) {
    return Row(id, static_cast<u32>(set ? set : surround) << 16 | static_cast<u32>(band) << 10 | speaker);
  }
  // Acts as a user's change of a control. The clock moves first, so that a value throttle does not
  // hold the change back, and the listener is called by hand because setValue alone does not
  // notify it.
  void Report(CControl* control, float value) {
    Tick();
    control->setValue(value);
    control->getListener()->valueChanged(control);
  }
  // Presses button i of a grid of the pane.
  void Press(CButArr* grid, unsigned i, float value = 1) {
    // A missing button ends only this helper, not the calling test, though the test is marked as
    // failed. A value of 0 imitates a click that would turn a lit button off.
    CKvButton* b = grid->GetButton(i);
    ASSERT_NE(b, nullptr) << i;
    Report(b, value);
    b->forget();
  }
  void SelectSpeaker(unsigned e) { Press(Pane()->GetSpeakerSelector(), e); }
  std::vector<std::string> BandTitles() {
    std::vector<std::string> titles;
    CButArr* bands = Pane()->GetBandSelector();
    for (unsigned i = 0; i < bands->GetButtonCount(); ++i) {
      CKvButton* b = bands->GetButton(i);
      titles.push_back(b->GetOffTitle());
      b->forget();
    }
    return titles;
  }
  // n user bands for a speaker, band 2 + i at 100 * (i + 1) Hz.
  void UserBands(unsigned speaker, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      // With -1 the profile picks the band number itself. User bands start at 2, as 0 and 1 are
      // the bass-management bands, so band 2 gets 100 Hz, band 3 gets 200 Hz and band 4 gets 300
      // Hz.
      const int b = profile->AddEqBand(static_cast<unsigned>(surround), speaker, -1);
      ASSERT_GE(b, 2);
      Write(Band(kFreq, b, speaker), 100.0f * static_cast<float>(b - 1));
    }
  }
  // Largest distance from 0 dB in either direction, so that a dip counts as much as a boost.
  static float Peak(const std::vector<float>& levels) {
    float m = 0;
    for (float l : levels) m = std::max(m, std::fabs(l));
    return m;
  }

  // Belongs to the open editor's view. Null means that the studio is not set up yet, which is what
  // Pane() tests.
  CMonStrip* strip = nullptr;
  int surround = 0, nearfield = 0, monitor = 0;
};

}  // namespace

TEST_F(SpkEqTest, SpeakersByChannelNameAndBandsByNumber) {
  CSpkEq* pane = Pane();
  ASSERT_EQ(pane->GetGroup(), surround);
  EXPECT_EQ(pane->GetMemberCount(), 12u);
  CButArr* speakers = pane->GetSpeakerSelector();
  ASSERT_EQ(speakers->GetButtonCount(), 6u);
  int n = 0;
  const SGroupFormat* list = profile->GetFormatList(&n);
  const SGroupFormat* five1 = nullptr;
  for (int i = 0; i < n; ++i)
    if (list[i].id == kFive1) five1 = &list[i];
  for (unsigned e = 0; e < 6; ++e) {
    CKvButton* b = speakers->GetButton(e);
    EXPECT_EQ(CConversions::Utf8ToWide(b->GetOffTitle()), five1->layout[e].longName);
    EXPECT_EQ(b->getValue(), e == 0 ? 1.0f : 0.0f) << "the first speaker is selected";
    b->forget();
  }
  // Two bass-management bands and three user bands: "Eq 1" to "Eq 3" for bands 2 to 4.
  profile->AddEqBand(static_cast<unsigned>(surround), 0, 0);
  profile->AddEqBand(static_cast<unsigned>(surround), 0, 1);
  UserBands(0, 3);
  // Bands 0 and 1 exist now but stay out of the selector, and the titles count positions from 1,
  // not band numbers.
  EXPECT_EQ(pane->GetUserBands(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(BandTitles(), (std::vector<std::string>{"Eq 1", "Eq 2", "Eq 3"}));
  // The selector is a set of radio buttons: the lit one stays lit.
  Press(speakers, 0, 0);
  CKvButton* first = speakers->GetButton(0);
  EXPECT_EQ(first->getValue(), 1.0f);
  first->forget();

  // A set of the free format numbers its speakers.
  const int free = Set(L"Free", GT_OUTPUT_SET, kMulti, {1, 2, 3});
  ASSERT_TRUE(pane->Build(CPoint(0, 0), free));
  // Button indices start at 0 and the titles at 1, so button 2 is the third speaker.
  CKvButton* third = pane->GetSpeakerSelector()->GetButton(2);
  EXPECT_STREQ(third->GetOffTitle(), "Channel 3");
  third->forget();
  EXPECT_FALSE(pane->Build(CPoint(0, 0), monitor)) << "a monitor is no output set";
}

TEST_F(SpkEqTest, RemovingABandMovesTheSelectionDown) {
  struct Case {
    unsigned button;  // the band selected: band button + 2
    int selectedAfter;
  };
  // Removing band 3 selects band 2, and removing band 4 selects band 3. Removing band 2 leaves no
  // user band below it, so nothing is selected (-1). Each case has its own speaker and so starts
  // from three fresh bands.
  const Case cases[] = {{1, 2}, {2, 3}, {0, -1}};
  CSpkEq* pane = Pane();
  for (unsigned speaker = 0; speaker < 3; ++speaker) {
    const Case& c = cases[speaker];
    SCOPED_TRACE(speaker);
    UserBands(speaker, 3);
    SelectSpeaker(speaker);
    ASSERT_EQ(pane->GetUserBands(), (std::vector<int>{2, 3, 4}));
    Press(pane->GetBandSelector(), c.button);
    EXPECT_EQ(pane->GetBand(), static_cast<int>(c.button) + 2);
    Press(pane->GetCommands(), 2);  // "Remove eq."
    EXPECT_EQ(pane->GetBand(), c.selectedAfter);
    EXPECT_EQ(BandTitles(), (std::vector<std::string>{"Eq 1", "Eq 2"}));
    // The band above the removed one moved down with its values.
    if (c.button < 2) {
      // Bands 2 to 4 start at 100, 200 and 300 Hz. Whether band 2 or band 3 goes, the old band 4
      // ends up as band 3 with its 300 Hz.
      EXPECT_FLOAT_EQ(Value(Band(kFreq, 3, speaker)), 300.0f);
    }
  }
}

TEST_F(SpkEqTest, ABandFileWithAGapKeepsEveryBandReachable) {
  CSpkEq* pane = Pane();
  // A band number asked for explicitly is used as it is, even with 2 and 3 still free, which makes
  // the gap.
  for (int b : {0, 1, 4}) ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(surround), 1, b), b);
  SelectSpeaker(1);
  EXPECT_EQ(pane->GetUserBands(), (std::vector<int>{4}));
  EXPECT_EQ(BandTitles(), (std::vector<std::string>{"Eq 1"}));
  // The only button has index 0 but must lead to band 4, so a button's band comes from the list of
  // user bands and not from adding 2 to its index.
  Press(pane->GetBandSelector(), 0);
  EXPECT_EQ(pane->GetBand(), 4);
  // Its knobs show band 4's rows.
  Write(Band(kFreq, 4, 1), 2500);
  EXPECT_FLOAT_EQ(pane->GetBandKnob(0)->GetKnob()->getValue(), 2500);
}

TEST_F(SpkEqTest, PasteAllLeavesExactlyTheCopiedBands) {
  CSpkEq* pane = Pane();
  UserBands(0, 2);
  Write(Band(kGain, 3, 0), 4.5f);
  // Speaker 1 starts with more bands than are copied and speaker 2 with none, so the paste has to
  // remove bands 4 to 6 in one case and create bands 2 and 3 in the other.
  UserBands(1, 5);
  EXPECT_FALSE(pane->HasClipboard());
  Press(pane->GetCommands(), 1);  // "Copy all" of speaker 0
  ASSERT_EQ(pane->GetClipboard().size(), 2u);
  for (unsigned target : {1u, 2u}) {
    SCOPED_TRACE(target);
    SelectSpeaker(target);
    Press(pane->GetCommands(), 3);  // "Paste all"
    EXPECT_EQ(pane->GetUserBands(), (std::vector<int>{2, 3}));
    EXPECT_FLOAT_EQ(Value(Band(kFreq, 2, target)), 100);
    EXPECT_FLOAT_EQ(Value(Band(kFreq, 3, target)), 200);
    EXPECT_FLOAT_EQ(Value(Band(kGain, 3, target)), 4.5f);
    // The paste replaces all the user bands, so no band stays selected.
    EXPECT_EQ(pane->GetBand(), -1);
  }
}

TEST_F(SpkEqTest, BandControlsFollowTheType) {
  CSpkEq* pane = Pane();
  UserBands(0, 1);
  const u32 type = Band(kType, 2, 0);
  // The menu offers what the row accepts.
  Recorded().refuse = [type](u32 row, float v) { return row == type && v == 16; };
  Press(pane->GetBandSelector(), 0);
  CKvOptionMenu* menu = pane->GetTypeMenu()->GetButton(0);
  ASSERT_NE(menu, nullptr);
  std::vector<int32> tags;
  for (int32 i = 0; i < menu->getNbEntries(); ++i) tags.push_back(menu->getEntry(i)->getTag());
  // Code 16 is missing because the row refuses it.
  EXPECT_EQ(tags, (std::vector<int32>{8, 24, 32, 34, 40, 42}));
  // The menu's value is an index into its entries, while the type code is the entry's tag.
  EXPECT_EQ(menu->getEntry(static_cast<int32>(menu->getValue()))->getTag(), 8);
  // Choosing "High Pass Butterw." writes its code; the middle knob becomes the slope.
  Report(menu, 4);
  menu->forget();
  // Entry 4 of the list above carries tag 40, and it is the tag that reaches the row.
  EXPECT_FLOAT_EQ(Value(type), 40);
  CKvKnobView* middle = pane->GetBandKnob(1);
  EXPECT_EQ(middle->GetPanel()->GetLabel(), "Slope");
  EXPECT_EQ(middle->GetKnob()->getTag(), CSpkEq::kSlopeTag);
  EXPECT_EQ(middle->GetEdit()->getTag(), CSpkEq::kSlopeTag + 1);
  // This type change goes to the row directly, not through the menu, so the pane has to follow the
  // row's notification.
  Write(type, 8);
  EXPECT_EQ(middle->GetPanel()->GetLabel(), "Gain");
  EXPECT_EQ(middle->GetKnob()->getTag(), CSpkEq::kGainTag);
  // A typed gain is quantised, clamped and read back.
  Report(middle->GetEdit(), 30.04f);
  SParamDesc d;
  ASSERT_EQ(Monitor()->GetParamDesc(Band(kGain, 2, 0), &d), KV_OK);
  // Holds as long as the row's maximum is not above the typed 30.04. The row and the text field
  // must agree on the clamped value.
  EXPECT_FLOAT_EQ(Value(Band(kGain, 2, 0)), d.max);
  EXPECT_FLOAT_EQ(middle->GetEdit()->getValue(), d.max);
}

TEST_F(SpkEqTest, PlotFrequenciesAndResponses) {
  CSpkEq* pane = Pane();
  const float* f = pane->GetPlot()->GetFrequencies();
  EXPECT_FLOAT_EQ(f[0], 10);
  EXPECT_EQ(pane->GetPlot()->GetPointCount(), 475u);
  // The range from 10 Hz to 20 kHz is split into 475 equal logarithmic steps and the points start
  // at 0, so the last one lies a step short of the end, at about 19.7 kHz.
  EXPECT_LT(f[474], 20000);
  EXPECT_NEAR(f[474], std::pow(10.0, 1 + 474 * (std::log10(20000.0) - 1) / 475), 0.01);
  // A peaking band of 0 dB is flat.
  UserBands(0, 1);
  Write(Band(kGain, 2, 0), 0);
  ASSERT_TRUE(pane->GetCurve(2).shown);
  EXPECT_LT(Peak(pane->GetCurve(2).levels), 1e-4);
  // A fixed section evaluated where w = pi / 2 (point 288, about 1 kHz): z^-1 = -j, z^-2 = -1, so
  // H = (0.75 - 0.5j) / (0.9 + 0.5j) = (0.425 - 0.825j) / 1.06.
  const double section[7] = {1, 0.5, 0.25, 1, -0.5, 0.1, 0};
  const double rate = pane->GetSampleRate();
  // The angle of a point is 2 * pi * f / rate, so a rate of four times the point's own frequency
  // gives pi / 2. The pane's real rate is put back right after the evaluation.
  pane->sampleRate = 4.0 * f[288];
  const auto h = pane->EvalResponse(section, 1);
  pane->sampleRate = rate;
  ASSERT_NE(h, nullptr);
  // The first three coefficients form the numerator, 1 - 0.5j - 0.25, and the next three the
  // denominator, 1 + 0.5j - 0.1. The divisor 1.06 is 0.9 squared plus 0.5 squared.
  EXPECT_NEAR(h[288].real(), 0.425 / 1.06, 1e-6);
  EXPECT_NEAR(h[288].imag(), -0.825 / 1.06, 1e-6);
  // No sections or no coefficients give a null pointer, not an empty array.
  EXPECT_EQ(pane->EvalResponse(section, 0), nullptr);
  EXPECT_EQ(pane->EvalResponse(nullptr, 1), nullptr);
  // A divisor of zero gives NaN, which never reaches the plot as such.
  const double zero[7] = {1, 0, 0, 0, 0, 0, 0};
  const auto n = pane->EvalResponse(zero, 1);
  EXPECT_TRUE(std::isnan(n[0].real()));
}

TEST_F(SpkEqTest, TheTotalCountsWhatIsInEffect) {
  CSpkEq* pane = Pane();
  // Any speaker other than the LFE will do as the main one.
  const unsigned lfe = Lfe(), main = lfe == 0 ? 1 : 0;
  for (unsigned e : {lfe, main}) {
    profile->AddEqBand(static_cast<unsigned>(surround), e, 0);
    profile->AddEqBand(static_cast<unsigned>(surround), e, 1);
    UserBands(e, 1);
    Write(Band(kGain, 2, e), 6);
    Write(Band(kFreq, 2, e), 1000);
    Write(Band(kActive, 1, e), 1);
  }
  // The two switches belong to the whole set, so the band and speaker fields of their key stay 0.
  const u32 eq = Row(CSpkEq::kAllEq, static_cast<u32>(surround) << 16);
  const u32 bass = Row(CSpkEq::kBassMgmt, static_cast<u32>(surround) << 16);
  struct Case {
    bool lfe, bassOn, eqOn, userActive;
    std::vector<unsigned> counted;
  };
  // Band 0 counts for the LFE and band 1 for the main speaker, both only with bass management on.
  // User band 2 counts only when the EQ is on and the band itself is active. With both switches
  // off the total is flat at 0 dB.
  const Case cases[] = {
      {true, true, true, true, {0, 2}}, {false, true, true, true, {1, 2}}, {false, true, false, true, {1}},
      {false, false, false, true, {}},  {false, true, true, false, {1}},   {true, false, true, true, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lfe << c.bassOn << c.eqOn << c.userActive);
    const unsigned e = c.lfe ? lfe : main;
    SelectSpeaker(e);
    Write(bass, c.bassOn ? 1 : 0);
    Write(eq, c.eqOn ? 1 : 0);
    Write(Band(kActive, 2, e), c.userActive ? 1 : 0);
    EXPECT_TRUE(pane->GetCurve(2).shown) << "a user band is drawn, active or not";
    // Band 1 exists and is active for the LFE too, yet it is not drawn there.
    EXPECT_EQ(pane->GetCurve(1).shown, !c.lfe);
    ASSERT_TRUE(pane->GetCurve(0).shown);
    // Band 0 is drawn for both speakers, even where the total leaves it out. Its kind shows
    // whether bass management is on.
    EXPECT_EQ(pane->GetCurve(0).kind, c.bassOn ? 1 : 0);
    const auto& total = pane->GetTotal();
    EXPECT_EQ(total.kind, 2);
    for (unsigned i = 0; i < 475; i += 17) {
      float expected = 0;
      // The bands act one after another, so their gains multiply and their levels in dB add up.
      for (unsigned b : c.counted) expected += pane->GetCurve(b).levels[i];
      ASSERT_NEAR(total.levels[i], std::max(expected, CSpkEq::kFloorDb), 1e-3) << i;
    }
  }
}

TEST_F(SpkEqTest, SelectingABandChangesOnlyTheStyle) {
  CSpkEq* pane = Pane();
  UserBands(0, 2);
  // These are copies, so the later comparisons are against the curves as they were before any
  // selection.
  const CSpkEq::SCurveShown two = pane->GetCurve(2), three = pane->GetCurve(3);
  EXPECT_EQ(two.style, 0);
  Press(pane->GetBandSelector(), 0);
  EXPECT_EQ(pane->GetCurve(2).style, 2);
  EXPECT_EQ(pane->GetCurve(2).levels, two.levels);
  EXPECT_EQ(pane->GetCurve(2).kind, two.kind);
  Press(pane->GetBandSelector(), 1);
  EXPECT_EQ(pane->GetCurve(2).style, 0);
  EXPECT_EQ(pane->GetCurve(3).style, 2);
  EXPECT_EQ(pane->GetCurve(3).levels, three.levels);
  CKvButton* first = pane->GetBandSelector()->GetButton(0);
  EXPECT_EQ(first->getValue(), 0.0f);
  first->forget();
}

TEST_F(SpkEqTest, ASampleRateChangeRedrawsAll) {
  CSpkEq* pane = Pane();
  UserBands(0, 2);
  Write(Band(kGain, 3, 0), 5);
  IKvParams* unit = editor->FindUnitParams(editor->FindProfileUnit());
  u32 row = 0;
  ASSERT_EQ(unit->FindParam(CSpkEq::kUnitSampleRate, 0, &row), KV_OK);
  float code = 0;
  unit->GetValue(row, &code, nullptr);
  EXPECT_EQ(pane->GetSampleRate(), CSpkEq::SampleRateFromCode(code));
  // Band 3 has a gain of 5 so that its curve depends on the sample rate. At 0 dB it would be flat
  // at every rate and the comparison below would fail.
  const std::vector<float> before = pane->GetCurve(3).levels;
  const unsigned updates = pane->GetCurveUpdates();
  // The new code must stand for another rate than the current one, or nothing would be redrawn.
  const float other = CSpkEq::SampleRateFromCode(code) == 176400 ? 8 : 4;
  // The notification goes straight to the strip and the unit's own row is not written, so the pane
  // must take the rate from the value passed in.
  strip->OnUnitParChanged(editor->FindProfileUnit(), false, PE_VALUE, row, other, nullptr);
  EXPECT_EQ(pane->GetSampleRate(), CSpkEq::SampleRateFromCode(other));
  EXPECT_EQ(pane->GetCurveUpdates(), updates + 3) << "both bands and the total";
  EXPECT_NE(pane->GetCurve(3).levels, before);
  // The same rate again redraws nothing.
  strip->OnUnitParChanged(editor->FindProfileUnit(), false, PE_VALUE, row, other, nullptr);
  EXPECT_EQ(pane->GetCurveUpdates(), updates + 3);
}

TEST_F(SpkEqTest, ABandWithoutDesignLeavesNoCurve) {
  CSpkEq* pane = Pane();
  UserBands(0, 1);
  ASSERT_TRUE(pane->GetCurve(2).shown);
  ASSERT_NE(pane->GetPlot()->GetCurveBitmap(2), nullptr);
  // The type reads as a code no design knows.
  const u32 type = Band(kType, 2, 0);
  // Only the views read the false type; the row in the real set keeps its own.
  Recorded().reads = [type](u32 row, float* v) {
    if (row != type) return false;
    *v = 5;
    return true;
  };
  // The replaced reading sends no notification, so the update is asked for by hand.
  pane->UpdatePlot(2, false);
  EXPECT_FALSE(pane->GetCurve(2).shown);
  EXPECT_FALSE(pane->HasResponse(2));
  EXPECT_EQ(pane->GetPlot()->GetCurveBitmap(2), nullptr);
  // The speaker's only band has dropped out, and a total of nothing is 0 dB.
  for (float l : pane->GetTotal().levels) ASSERT_FLOAT_EQ(l, 0);
}

TEST_F(SpkEqTest, AddAndTurnReachTheProfileUnitAndThePlot) {
  CSpkEq* pane = Pane();
  CButArr* commands = pane->GetCommands();
  CKvButton* add = commands->GetButton(0);
  // The click below goes through the window at a position, not to the button object, so the centre
  // is taken while the button is at hand.
  const CPoint at = Centre(add);
  add->forget();
  // Whatever the setup sent is dropped, so the lines found at the end come from the steps below.
  ProfileUnit().ClearSent();
  Tick();
  Host().click(at);
  RunPending();
  ASSERT_EQ(pane->GetBand(), 2);
  EXPECT_EQ(BandTitles(), (std::vector<std::string>{"Eq 1"}));
  u32 row = 0;
  EXPECT_EQ(Monitor()->FindParam(kActive, static_cast<u32>(surround) << 16 | 2u << 10, &row), KV_OK);
  // The gain gives the curve a bump, so that moving it from one frequency to another changes
  // pixels.
  Write(Band(kGain, 2, 0), 9);
  // The plot before the turn, in the host's picture.
  CKvEqPlot* plot = pane->GetPlot();
  const CRect area = plot->getViewSize();
  // The columns at 200 Hz and 1 kHz, top to bottom.
  auto columns = [&] {
    Host().renderAll();
    std::vector<CColor> pixels;
    for (double f : {200.0, 1000.0})
      for (double y = area.top + 5; y < area.top + 308; ++y)
        pixels.push_back(Host().pixel(area.left + plot->FrequencyToX(f), y));
    return pixels;
  };
  const std::vector<CColor> before = columns();
  Report(pane->GetBandKnob(0)->GetEdit(), 200);
  EXPECT_FLOAT_EQ(Value(Band(kFreq, 2, 0)), 200);
  EXPECT_NE(columns(), before) << "the curve moved";
  // The mix computation writes the speaker's EQ to the profile unit on the UI loop's time.
  for (int i = 0; i < 50 && ProfileUnit().SentLines().empty(); ++i) {
    Tick();
    RunPending();
  }
  EXPECT_FALSE(ProfileUnit().SentLines().empty());
}

TEST_F(SpkEqTest, SpeakerEqPicture) {
  CSpkEq* pane = Pane();
  const unsigned main = Lfe() == 0 ? 1 : 0;
  profile->AddEqBand(static_cast<unsigned>(surround), main, 0);
  profile->AddEqBand(static_cast<unsigned>(surround), main, 1);
  Write(Band(kActive, 1, main), 1);
  UserBands(main, 2);
  Write(Band(kGain, 2, main), 6);
  Write(Band(kFreq, 2, main), 250);
  Write(Band(kType, 3, main), 24);
  Write(Band(kGain, 3, main), -4);
  Write(Band(kFreq, 3, main), 6000);
  SelectSpeaker(main);
  Press(pane->GetBandSelector(), 0);
  viewtest::WriteScreen(Host(), "speaker-eq");
  // The same pane in each theme of the skin.
  for (int theme = 0; theme <= 3; ++theme) {
    // The bands live in the profile and outlast the editor, while the selected speaker and band go
    // with it and are chosen again in each round. `pane` must not be used from here on.
    editor->close();
    editor.reset();
    CSpkEq* themed = OpenWithPane(theme);
    ASSERT_NE(themed, nullptr);
    SelectSpeaker(main);
    Press(themed->GetBandSelector(), 0);
    viewtest::WriteScreen(Host(), "speaker-eq-theme-" + std::to_string(theme));
  }
}
