// The AD converter section and its strips, on the editor's frame off screen: built for a small
// parameter set whose rows the test sets (every row of a strip, groups included) and for real
// units (network units made by the unit library, a serial converter). Edits leave as the unit's
// writes; the unit's reports move the controls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConvSectionFixture.h"
#include "gui/editor/ADView.h"
#include "gui/toolkit/SkinColours.h"
#include "tools/unitsim/SimNetUnit.h"

using namespace convtest;

namespace {

const std::wstring kModeTexts[3] = {L"Line", L"Mic", L"Inst"};

// An AD unit of four channels with every row of a strip: Mic gain 0..60 in 0.1, Inst 0..40,
// Line clip level 9..30 dBu, channel names, a link row on channel 0, gain groups 0..32. As the
// units of the families have them: meters (a network unit) or delay rows (a serial converter).
struct SAdUnit {
  explicit SAdUnit(unsigned channels = 4, bool withMeters = true, bool withDelay = false) {
    p.Add(CHeader::kUnitIdParam, 0, 7, 99);
    p.Add(CHeader::kUnitNameParam, 0, 0, 0, L"Booth");
    for (u32 c = 0; c < channels; ++c) {
      p.Add(0x2000000, c, 1);
      Row(CADStrip::kModeId, c, 1, 0, 2, 1, VT_LIST).optionTexts = kModeTexts;
      Row(CADStrip::kMicGainId, c, 30, 0, 60, 0.1f, VT_FLOAT);
      Row(CADStrip::kInstGainId, c, 10, 0, 40, 0.5f, VT_FLOAT);
      Row(CADStrip::kLineGainId, c, 18, 9, 30, 0.1f, VT_FLOAT);
      for (u32 id : {CADStrip::kPhantomId, CADStrip::kLowCutId, CADStrip::kPhaseId, CADStrip::kMuteId,
                     CADStrip::kOverloadId, CADStrip::kSignalId})
        Row(id, c, 0, 0, 1, 1, VT_LIST);
      if (withDelay) Row(CADStrip::kDelayId, c, 0, 0, 10, 0.01f, VT_FLOAT);
      Row(CADStrip::kGroupId, c, 0, 0, 32, 1, VT_LIST);
      Row(CADStrip::kChannelNameId, c, 0, 0, 0, 0, VT_STRING);
      p.rows.back().text = L"In " + std::to_wstring(c + 1);
    }
    Row(CADStrip::kLinkId, 0, 0, 0, 1, 1, VT_LIST);
    for (u32 g = 0; g < 32; ++g) {
      Row(CADStrip::kGroupGainId, g, 0, -60, 60, 0.1f, VT_FLOAT);
      Row(CADStrip::kGroupMuteId, g, 0, 0, 1, 1, VT_LIST);
    }
    if (withMeters) p.meters = &meters;
  }
  SParamDesc& Row(u32 id, u32 key, float value, float min, float max, float step, u32 type) {
    const u32 r = p.Add(id, key, value, max);
    SParamDesc& d = p.rows[r].desc;
    d.min = d.softMin = min;
    d.step = step;
    d.valueType = type;
    return d;
  }
  u32 At(u32 id, u32 key) {
    u32 r = 0;
    EXPECT_EQ(p.FindParam(id, key, &r), KV_OK) << std::hex << id << " " << key;
    return r;
  }
  float& Value(u32 id, u32 key) { return p.rows[At(id, key)].value; }

  CountingFake p;
  FakePpmCntl meters;
};

class ADSectionTest : public convtest::ConvSectionTest {
 protected:
  void AddFake(SAdUnit& unit, const std::wstring& name = L"FAKE0001") {
    inventory.Add(name, USTATE_READY, &unit.p);
  }
  CADView* View() { return dynamic_cast<CADView*>(editor->GetSection(SEC_AD)); }
  CADStrip* Strip(unsigned i) { return View() ? View()->GetStrip(i) : nullptr; }
  // The clip-level button j of a strip (a new reference is released here).
  static CKvButton* ClipButton(CADStrip* s, unsigned j) {
    CKvButton* b = s->GetClipGrid()->GetButton(j);
    if (b) b->forget();
    return b;
  }
  static CKvButton* InputButton(CADStrip* s, unsigned j) {
    CKvButton* b = s->GetInputGrid()->GetButton(j);
    if (b) b->forget();
    return b;
  }
  // A serial converter on its port, ready, and the editor opened on it.
  guiunits::CSerialConverter& OpenSerialConverter() {
    guiunits::CSerialConverter& conv = NewSerial(5);
    inventory.Add(guiunits::kSerialPort, USTATE_READY, conv.Params());
    Open();
    return conv;
  }
  SAdUnit& NewAd(unsigned channels = 4, bool withMeters = true, bool withDelay = false) {
    return *ads.emplace_back(std::make_unique<SAdUnit>(channels, withMeters, withDelay));
  }

  std::vector<std::unique_ptr<SAdUnit>> ads;
};

}  // namespace

// --- the strip on a parameter set of its own ---------------------------------------------------------

TEST_F(ADSectionTest, ValueEditQuantisesClampsAndShowsWhatIsSent) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADStrip* s = Strip(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetGainRow(), ad.At(CADStrip::kMicGainId, 1)) << "Mic mode: the mic gain";
  CKvTextEdit* edit = s->GetFaderStrip()->GetValueEdit();
  struct Case {
    float typed, sent;
  } cases[] = {{12.25f, 12.3f}, {12.24f, 12.2f}, {75.0f, 60.0f}, {-4.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ad.p.writes.clear();
    edit->setValue(c.typed);
    s->valueChanged(edit);
    ASSERT_EQ(ad.p.writes.size(), 1u);
    EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kMicGainId, 1));
    EXPECT_NEAR(ad.p.writes[0].second, c.sent, 1e-4);
    EXPECT_NEAR(edit->getValue(), c.sent, 1e-4) << "the edit shows the value sent";
  }
  // Halves away from zero on a row that reaches below zero.
  ad.p.rows[ad.At(CADStrip::kMicGainId, 1)].desc.softMin = -10;
  edit->setMin(-10);
  for (auto [typed, sent] : {std::pair{0.25f, 0.3f}, std::pair{-0.25f, -0.3f}}) {
    ad.p.writes.clear();
    edit->setValue(typed);
    s->valueChanged(edit);
    ASSERT_EQ(ad.p.writes.size(), 1u);
    EXPECT_NEAR(ad.p.writes[0].second, sent, 1e-5) << typed;
  }
}

TEST_F(ADSectionTest, ClipLevelStepsInLineMode) {
  SAdUnit& ad = NewAd();
  ad.Value(CADStrip::kModeId, 2) = 0;
  AddFake(ad);
  Open();
  CADStrip* s = Strip(2);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetGainRow(), ad.At(CADStrip::kLineGainId, 2));
  CButArr* grid = s->GetClipGrid();
  ASSERT_EQ(grid->GetButtonCount(), 8u);
  EXPECT_STREQ(ClipButton(s, 0)->GetOffTitle(), "30 dBu");
  EXPECT_STREQ(ClipButton(s, 7)->GetOffTitle(), "9 dBu");
  EXPECT_EQ(grid->GetPanel()->GetTitle(), "Max");

  // 18 dBu: step 3, the button of 18 dBu (button 4) lit alone, fader 0, edit 18.
  EXPECT_EQ(s->GetStepIndex(), 3u);
  for (unsigned j = 0; j < 8; ++j) EXPECT_EQ(grid->IsOn(j), j == 4) << j;
  EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetFader()->getValue(), 0);
  EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetValueEdit()->getValue(), 18);

  ad.p.Report(CADStrip::kLineGainId, 2, 16.5f);
  EXPECT_EQ(s->GetStepIndex(), 3u) << "16.5 stays in step 3";
  EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetFader()->getValue(), -1.5f);
  EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetValueEdit()->getValue(), 16.5f);

  // Pressing 24 dBu (button 2) moves two steps up and keeps the fine part.
  ad.p.writes.clear();
  CKvButton* b24 = ClipButton(s, 2);
  b24->setValue(1);
  s->valueChanged(b24);
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kLineGainId, 2));
  EXPECT_NEAR(ad.p.writes[0].second, 22.5f, 1e-4);
  EXPECT_EQ(s->GetStepIndex(), 5u) << "the unit's report moved the step";
  EXPECT_TRUE(grid->IsOn(2));

  // The lit button writes nothing and stays lit.
  ad.p.writes.clear();
  b24->setValue(0);
  s->valueChanged(b24);
  EXPECT_TRUE(ad.p.writes.empty());
  EXPECT_TRUE(grid->IsOn(2));

  // The fine fader adds its value to the step's base (24 dBu for step 5), short of the next step.
  CKvVertSlider* fader = s->GetFaderStrip()->GetFader();
  for (auto [moved, sent] : {std::pair{1.2f, 25.2f}, std::pair{1.5f, 25.4f}, std::pair{-1.5f, 22.5f}}) {
    ad.p.writes.clear();
    fader->CControl::setValue(moved);
    s->valueChanged(fader);
    ASSERT_EQ(ad.p.writes.size(), 1u);
    EXPECT_NEAR(ad.p.writes[0].second, sent, 1e-4) << moved;
  }

  // At the lowest step the fader cannot go below 0, at the highest not above 0.
  ad.p.Report(CADStrip::kLineGainId, 2, 9.5f);
  EXPECT_EQ(s->GetStepIndex(), 0u);
  EXPECT_EQ(fader->getMin(), 0);
  ad.p.Report(CADStrip::kLineGainId, 2, 30);
  EXPECT_EQ(s->GetStepIndex(), 7u);
  EXPECT_EQ(fader->getMax(), 0);
}

TEST_F(ADSectionTest, GroupGainGoesToTheGroupAsADifferenceAndAltBypassesIt) {
  SAdUnit& ad = NewAd();
  ad.Value(CADStrip::kGroupId, 1) = 2;
  AddFake(ad);
  Open();
  CADStrip* s = Strip(1);
  ASSERT_NE(s, nullptr);
  CKvVertSlider* fader = s->GetFaderStrip()->GetFader();
  EXPECT_TRUE(fader->GetMarkEnabled());
  EXPECT_EQ(fader->GetMarkColour(), GroupPalette[1]) << "group 2's colour";

  // Mic mode at 30: the fader at 33 sends 3.0 to the group gain of group 2 (key 1).
  ad.p.writes.clear();
  fader->CControl::setValue(33);
  s->valueChanged(fader);
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kGroupGainId, 1));
  EXPECT_NEAR(ad.p.writes[0].second, 3.0f, 1e-4);
  EXPECT_FLOAT_EQ(ad.Value(CADStrip::kMicGainId, 1), 30) << "the channel's own gain untouched";

  // "M" goes to the group's mute.
  ad.p.writes.clear();
  CKvButton* mute = s->GetSwitchGrid()->GetButton(3);
  mute->setValue(1);
  s->valueChanged(mute);
  mute->forget();
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kGroupMuteId, 1));

  // With Alt: the channel's own mic gain, the ring hidden until the second update after it.
  ad.p.writes.clear();
  fader->setSingleEdit(true);
  s->controlSingleEditChanged(fader);
  EXPECT_TRUE(fader->GetMarkSuppressed());
  fader->CControl::setValue(33);
  s->valueChanged(fader);
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kMicGainId, 1));
  EXPECT_NEAR(ad.p.writes[0].second, 33.0f, 1e-4);
  fader->setSingleEdit(false);
  s->controlSingleEditChanged(fader);
  View()->Update();
  EXPECT_TRUE(fader->GetMarkSuppressed()) << "first update after the move";
  View()->Update();
  EXPECT_FALSE(fader->GetMarkSuppressed()) << "back on the second";

  // In Line mode a grouped channel writes its own clip level.
  ad.p.Report(CADStrip::kModeId, 1, 0);
  ASSERT_EQ(s->GetGainRow(), ad.At(CADStrip::kLineGainId, 1));
  ad.p.writes.clear();
  CKvTextEdit* edit = s->GetFaderStrip()->GetValueEdit();
  edit->setValue(20);
  s->valueChanged(edit);
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kLineGainId, 1));
}

TEST_F(ADSectionTest, GroupMenuTextsAndColours) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADStrip* s = Strip(1);
  ASSERT_NE(s, nullptr);
  CKvOptionMenu* menu = s->GetGroupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getNbEntries(), 33);
  char text[CConversions::kTextBufferSize] = {};
  ASSERT_TRUE(GroupMenuText(0, text, menu));
  EXPECT_STREQ(text, "-");
  ASSERT_TRUE(GroupMenuText(32, text, menu));
  EXPECT_STREQ(text, "G32");
  EXPECT_FALSE(s->GetFaderStrip()->GetFader()->GetMarkEnabled()) << "no group: no colour";

  // Each entry carries its group's colour swatch, plain and with a check mark for the chosen
  // entry; made once per skin and shared by every strip.
  for (int i : {0, 1, 17, 32}) {
    SCOPED_TRACE(i);
    CMenuItem* item = menu->getEntry(i);
    ASSERT_NE(item, nullptr);
    CBitmap* plain = item->getIcon();
    CBitmap* marked = item->getCheckedIcon();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(plain, marked);
    EXPECT_EQ(plain->getHeight(), 14);
    EXPECT_EQ(plain->getWidth(), 35) << "room for the mark left of the swatch";
    const CColor expected = i == 0 ? editor->ColPanel : s->GetGroupColour(static_cast<unsigned>(i - 1));
    const CColor centre = plain->getPixel(28, 7);
    EXPECT_NEAR(centre.red, expected.red, 40);
    EXPECT_NEAR(centre.green, expected.green, 40);
    EXPECT_NEAR(centre.blue, expected.blue, 40);
    EXPECT_EQ(plain->getPixel(4, 8).alpha, 0) << "no mark";
    int dark = 0;
    for (int x = 0; x < 9; ++x)
      for (int y = 3; y < 11; ++y) dark += marked->getPixel(x, y).alpha > 100 ? 1 : 0;
    EXPECT_GT(dark, 4) << "the mark";
    EXPECT_EQ(Strip(2)->GetGroupMenu()->getEntry(i)->getIcon(), plain);
  }

  ad.p.Report(CADStrip::kGroupId, 1, 17);
  EXPECT_EQ(menu->getValue(), 17);
  EXPECT_TRUE(s->GetFaderStrip()->GetFader()->GetMarkEnabled());
  EXPECT_EQ(s->GetFaderStrip()->GetFader()->GetMarkColour(), s->GetGroupColour(0))
      << "17 has group 1's colour";

  // Choosing an entry writes the group.
  ad.p.writes.clear();
  menu->setValue(5);
  s->valueChanged(menu);
  ASSERT_EQ(ad.p.writes.size(), 1u);
  EXPECT_EQ(ad.p.writes[0].first, ad.At(CADStrip::kGroupId, 1));
  EXPECT_EQ(ad.p.writes[0].second, 5);
}

TEST_F(ADSectionTest, ModeButtonFormsByAvailableModes) {
  struct Case {
    std::vector<int> unavailable;
    const char *off, *on, *tip;
    float min, max;
  } cases[] = {
      {{}, "Mic", "Inst", "Mic/Inst", 1, 2},
      {{2}, "Line", "Mic", "Line/Mic", 0, 1},
      {{1, 2}, "Line", "Line", "Line only", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    SAdUnit& ad = NewAd();
    for (int m : c.unavailable)
      for (u32 ch = 0; ch < 4; ++ch) ad.p.checks[{ad.At(CADStrip::kModeId, ch), m}] = KV_NOT_APPLICABLE;
    inventory.entries.clear();
    AddFake(ad);
    Open();
    CADStrip* s = Strip(2);
    ASSERT_NE(s, nullptr);
    CKvButton* mode = InputButton(s, 0);
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->GetOffTitle(), c.off);
    EXPECT_STREQ(mode->GetOnTitle(), c.on);
    EXPECT_EQ(mode->getTooltipText(), c.tip);
    EXPECT_EQ(mode->getMin(), c.min);
    EXPECT_EQ(mode->getMax(), c.max);
    editor->close();
    editor.reset();
  }
}

TEST_F(ADSectionTest, SwitchesWriteTheirRowsAndFollowAvailability) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADStrip* s = Strip(3);
  ASSERT_NE(s, nullptr);
  const u32 rows[4] = {ad.At(CADStrip::kPhantomId, 3), ad.At(CADStrip::kLowCutId, 3),
                       ad.At(CADStrip::kPhaseId, 3), ad.At(CADStrip::kMuteId, 3)};
  CButArr* grid = s->GetSwitchGrid();
  for (unsigned c = 0; c < 4; ++c) {
    CKvButton* b = grid->GetButton(c);
    ASSERT_NE(b, nullptr);
    ad.p.writes.clear();
    b->setValue(1);
    s->valueChanged(b);
    b->forget();
    ASSERT_EQ(ad.p.writes.size(), 1u) << c;
    EXPECT_EQ(ad.p.writes[0].first, rows[c]);
    EXPECT_EQ(ad.p.writes[0].second, 1);
    EXPECT_TRUE(grid->IsOn(c)) << "moved by the unit's report";
  }
  // Event 2 with "not applicable" hides "M"; a later event 2 shows it with the current value.
  ad.p.checks[{rows[3], 1}] = KV_NOT_APPLICABLE;
  s->OnParChanged(s->GetUnit(), false, 2, rows[3], 1, nullptr);
  EXPECT_FALSE(grid->GetMember(4)->shown);
  ad.p.checks.erase({rows[3], 1});
  s->OnParChanged(s->GetUnit(), false, 2, rows[3], 1, nullptr);
  EXPECT_TRUE(grid->GetMember(4)->shown);
  EXPECT_TRUE(grid->IsOn(3));
}

TEST_F(ADSectionTest, NamesWriteAndFollowTheirRows) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADStrip* s = Strip(2);
  ASSERT_NE(s, nullptr);
  CKvTextEdit* name = s->GetFaderStrip()->GetNameEdit(0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->getText(), "In 3");
  name->setText("Kick \xC3\xA9");
  s->valueChanged(name);
  EXPECT_EQ(ad.p.rows[ad.At(CADStrip::kChannelNameId, 2)].text, L"Kick \u00e9");
  const std::wstring reported = L"Snare";
  s->OnParChanged(s->GetUnit(), false, 0, ad.At(CADStrip::kChannelNameId, 2), 0, &reported);
  EXPECT_STREQ(name->getText(), "Snare");
}

// --- the section -------------------------------------------------------------------------------------

TEST_F(ADSectionTest, NoAdUnitsLeaveTheSectionEmptyUntilOneComes) {
  SAdUnit& none = NewAd(0);
  inventory.Add(L"NOAD0001", USTATE_READY, &none.p);
  Open();
  CADView* v = View();
  ASSERT_NE(v, nullptr);
  CRect r;
  v->GetSize(r);
  EXPECT_EQ(r.getWidth(), 0);
  EXPECT_EQ(r.getHeight(), 0);
  EXPECT_EQ(v->GetMemberCount(), 0u);

  SAdUnit& ad = NewAd();
  AddFake(ad);
  editor->Idle();
  v = View();
  v->GetSize(r);
  EXPECT_GT(r.getWidth(), 42);
  EXPECT_EQ(v->GetUnitColumns(), 1u);
  EXPECT_EQ(v->GetStripCount(), 4u);
}

TEST_F(ADSectionTest, CollapsesToItsButtonAndTheSectionsBelowFollow) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADView* v = View();
  CRect r;
  v->GetSize(r);
  ASSERT_GT(r.getHeight(), 280);
  CRect da;
  editor->GetSection(SEC_DA)->GetSize(da);
  EXPECT_EQ(da.top, r.bottom);

  Host().click(Centre(v->GetCollapseButton()));
  v->GetSize(r);
  EXPECT_EQ(r.getWidth(), 42);
  EXPECT_EQ(r.getHeight(), 26);
  float state = 1;
  std::wstring unused;
  ASSERT_EQ(editor->GetValue(0, &state, &unused), KV_OK);
  EXPECT_LT(state, 0.5f);
  editor->GetSection(SEC_DA)->GetSize(da);
  EXPECT_EQ(da.top, 26) << "relaid out from the AD level";
  EXPECT_FALSE(Strip(0)->GetFaderStrip()->GetFader()->isAttached());
  editor->Idle();
  viewtest::WriteScreen(Host(), "ad-collapsed");

  // The state is the section's: set from outside, it expands again.
  editor->SetValue(0, 1, nullptr, 0);
  v->GetSize(r);
  EXPECT_GT(r.getHeight(), 280);
  EXPECT_TRUE(Strip(0)->GetFaderStrip()->GetFader()->isAttached());
}

TEST_F(ADSectionTest, LinkButtonRebuildsAfterItsEventIntoOneStripWithTwoMeters) {
  SAdUnit& ad = NewAd();
  AddFake(ad);
  Open();
  CADView* v = View();
  CADStrip* first = Strip(0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->HasLinkRow());
  ASSERT_EQ(first->GetPartner(), Strip(1)) << "unlinked: the next channel is the partner";
  EXPECT_TRUE(Strip(1)->IsFollower());
  EXPECT_EQ(first->GetInputGrid()->GetButtonCount(), 3u);

  // A real click on "L": the unit's report arrives inside the click (this parameter set answers
  // at once); the rebuild waits for the loop, so nothing is freed under the running button.
  CKvButton* link = InputButton(first, 1);
  ASSERT_EQ(link->getTag(), CADStrip::kLinkTag);
  Host().click(Centre(link));
  EXPECT_EQ(ad.Value(CADStrip::kLinkId, 0), 1);
  EXPECT_TRUE(v->IsRebuildPending());
  RunLoop();
  EXPECT_FALSE(v->IsRebuildPending());
  first = Strip(0);
  EXPECT_TRUE(first->IsLinked());
  EXPECT_EQ(Strip(1), nullptr) << "the pair is one strip";
  EXPECT_EQ(first->GetFaderStrip()->GetMeterCount(), 2u);
  EXPECT_EQ(first->GetFaderStrip()->GetNameCount(), 2u);
  EXPECT_EQ(first->GetPartner(), nullptr);
  EXPECT_EQ(Strip(2)->GetChannelBase(), 2u) << "the following strips shift";
  EXPECT_EQ(first->GetInputGrid()->GetButtonCount(), 2u);
  CRect r;
  first->GetFaderStrip()->GetSize(r);
  EXPECT_EQ(r.getWidth(), 73 + 6) << "73, 6 for the second meter";
}

TEST_F(ADSectionTest, DelayKnobBesideTheFaderInAStripOfItsMetersWidth) {
  // The knob view's left edge 44 px (the mode button's width + 10) into the strip and its bottom
  // 247 px down, whatever the unit; the strip 73 px wide and 6 more for a second meter.
  // Channel 3 has no link row, so no partner beside it; channels 1 and 2 make the linked pair.
  struct Case {
    const char* what;
    bool meters, delay, linked;
    unsigned channel;
    double width;
  } cases[] = {
      {"network unit", true, false, false, 2, 73},
      {"network unit, linked pair", true, false, true, 0, 73 + 6},
      {"serial converter", false, true, false, 2, 73},
      // No family has both; the knob keeps its place over the meters' foot all the same.
      {"meters and a delay row", true, true, true, 0, 73 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAdUnit& ad = NewAd(4, c.meters, c.delay);
    ad.Value(CADStrip::kLinkId, 0) = c.linked ? 1 : 0;
    AddFake(ad);
    Open();
    CADStrip* s = nullptr;
    for (unsigned i = 0; i < View()->GetStripCount(); ++i)
      if (Strip(i) && !Strip(i)->IsFollower() && Strip(i)->GetChannel() == c.channel) s = Strip(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->IsLinked(), c.linked);
    CRect strip, knob;
    s->GetFaderStrip()->GetSize(strip);
    ASSERT_TRUE(s->GetDelayView()->GetSize(knob));
    EXPECT_EQ(strip.getWidth(), c.width);
    EXPECT_EQ(knob.left - strip.left, 44);
    EXPECT_EQ(knob.bottom - strip.top, 247);
    EXPECT_EQ(s->GetDelayView()->GetMember(0)->shown, c.delay);
    // On a converter nothing of the strip lies under the knob: its meter area holds only the
    // indicators.
    if (c.delay && !c.meters) {
      CRect area;
      s->GetFaderStrip()->GetMeterArea(area);
      area.offset(strip.left, strip.top);
      EXPECT_FALSE(area.rectOverlap(knob)) << "meter area " << area.top << ".." << area.bottom;
    }
    editor->close();
    editor.reset();
    inventory.Remove(L"FAKE0001");
  }
}

TEST_F(ADSectionTest, TabWalksTheValueEditsAcrossColumns) {
  SAdUnit& a = NewAd();
  SAdUnit& b = NewAd();
  a.Value(CADStrip::kLinkId, 0) = 1;  // one linked strip, then channels 3 and 4
  AddFake(a, L"FAKE0001");
  AddFake(b, L"FAKE0002");
  Open();
  CADView* v = View();
  ASSERT_EQ(v->GetUnitColumns(), 2u);
  std::vector<CKvTextEdit*> edits;
  for (unsigned i = 0; i < v->GetStripCount(); ++i)
    if (CADStrip* s = Strip(i); s && !s->IsFollower()) edits.push_back(s->GetFaderStrip()->GetValueEdit());
  // Unit A: the linked pair, channels 3 and 4; unit B: channel 1 with its partner, channels 3 and 4.
  ASSERT_GE(edits.size(), 4u);
  // From the last edit of the first unit to the first of the second.
  CKvTextEdit* from = Strip(3)->GetFaderStrip()->GetValueEdit();
  CKvTextEdit* to = Strip(4)->GetFaderStrip()->GetValueEdit();
  Host().click(Centre(from));
  ASSERT_EQ(Host().getFrame()->getFocusView(), from);
  EXPECT_EQ(Host().keyDown(VKEY_TAB), 1);
  EXPECT_EQ(Host().getFrame()->getFocusView(), to);
  Host().keyDown(VKEY_TAB, MODIFIER_SHIFT);
  EXPECT_EQ(Host().getFrame()->getFocusView(), from);
}

TEST_F(ADSectionTest, MetersShowTheUnitsLevelsAndMarkThemUsed) {
  SAdUnit& ad = NewAd();
  ad.Value(CADStrip::kLinkId, 0) = 1;
  AddFake(ad);
  Open();
  CADStrip* first = Strip(0);
  ASSERT_TRUE(first->HasMeter());
  CUnitMan* unit = first->GetUnit();
  for (unsigned c = 0; c < 4; ++c) {
    unit->meterA[c].level = -6.0f * static_cast<float>(c + 1);
    unit->meterA[c].peak = -3.0f;
    unit->meterA[c].used = false;
  }
  unit->meterA[9].used = false;
  View()->OnPpmData(unit);
  for (unsigned c = 0; c < 4; ++c) EXPECT_TRUE(unit->meterA[c].used) << c;
  EXPECT_FALSE(unit->meterA[9].used) << "a channel no strip shows";
  EXPECT_FLOAT_EQ(first->GetFaderStrip()->GetMeterBar(0)->GetLevel(), -6.0f);
  EXPECT_FLOAT_EQ(first->GetFaderStrip()->GetMeterBar(1)->GetLevel(), -12.0f);
  EXPECT_FLOAT_EQ(Strip(3)->GetFaderStrip()->GetMeterBar(0)->GetLevel(), -24.0f);
}

// --- real units --------------------------------------------------------------------------------------

TEST_F(ADSectionTest, SerialConverterHasIndicatorsButNoMetersOrLink) {
  OpenSerialConverter();
  CADStrip* s = Strip(0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->HasMeter());
  EXPECT_FALSE(s->HasLinkRow());
  EXPECT_EQ(s->GetFaderStrip()->GetMeterCount(), 0u);
  EXPECT_EQ(s->GetFaderStrip()->GetPanel()->GetCaption(0), "ol");
  EXPECT_EQ(s->GetFaderStrip()->GetPanel()->GetCaption(1), "sig");
  EXPECT_EQ(s->GetInputGrid()->GetButtonCount(), 1u) << "the single mode button, no \"L\"";
  EXPECT_EQ(InputButton(s, 0)->getTag(), CADStrip::kModeTag);
  // Its delay knob beside the fader, in a strip of the one-meter width.
  CRect strip, knob;
  s->GetFaderStrip()->GetSize(strip);
  ASSERT_TRUE(s->GetDelayView()->GetSize(knob));
  EXPECT_EQ(strip.getWidth(), 73);
  EXPECT_EQ(knob.left - strip.left, 44);
  EXPECT_EQ(knob.bottom - strip.top, 247);
}

// The converter's delay at either end of its range: the value box under the knob shows the whole
// text (a text cut by the box reaches into its outer pixel columns), and the knob view stays inside
// its strip.
TEST_F(ADSectionTest, SerialConverterDelayBoxShowsEveryValueOfItsRangeWhole) {
  guiunits::CSerialConverter& conv = OpenSerialConverter();
  CADStrip* s = Strip(0);
  ASSERT_NE(s, nullptr);
  IKvParams* params = conv.Params();
  u32 row = 0;
  SParamDesc desc;
  ASSERT_EQ(params->FindParam(CADStrip::kDelayId, 0, &row), KV_OK);
  ASSERT_EQ(params->GetParamDesc(row, &desc), KV_OK);
  CKvKnobView* delay = s->GetDelayView();
  CKvTextEdit* edit = delay->GetEdit();
  ASSERT_NE(edit, nullptr);
  const CColor text = edit->getFontColor(), face = edit->getBackColor();
  auto distance = [](const CColor& a, const CColor& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
  };
  // Whether a pixel column of the frame shows text: a pixel nearer the text's colour than the face's.
  auto showsText = [&](int x) {
    const CRect box = edit->getViewSize();
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
      const CColor c = Host().pixel(x, y);
      if (distance(c, text) < distance(c, face)) return true;
    }
    return false;
  };
  for (float end : {desc.max, desc.min}) {
    ASSERT_EQ(params->SetValue(row, end, nullptr, 0, false, 0, 0, false, false), KV_OK) << end;
    ASSERT_EQ(delay->GetKnob()->getValue(), end);
    editor->Idle();
    Host().render();
    const CRect box = edit->getViewSize();
    const int left = static_cast<int>(box.left), right = static_cast<int>(box.right) - 1;
    SCOPED_TRACE(edit->getText());
    bool shown = false;
    for (int x = left; x <= right && !shown; ++x) shown = showsText(x);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(showsText(left));
    EXPECT_FALSE(showsText(right));
    if (end == desc.max) viewtest::WriteScreen(Host(), "ad-serial-delay-at-its-maximum");
  }
  CRect strip, view;
  s->GetFaderStrip()->GetSize(strip);
  ASSERT_TRUE(delay->GetSize(view));
  EXPECT_LE(view.right, strip.right);
}

// The serial converter keeps one input mode for each channel pair: a click that switches channel
// 1 to Mic, and one that switches it back to Line, rebuild the fader strips of channels 1 and 2.
// In each mode every strip has its "ol" and "sig" indicators on the frame, in its caption area
// where channels 3 and 4 have theirs, and drawn there: the four caption areas look alike.
TEST_F(ADSectionTest, SerialConverterIndicatorsStayWhenTheInputModeSwitchesAndBack) {
  guiunits::CSerialConverter& conv = OpenSerialConverter();
  ASSERT_EQ(View()->GetStripCount(), 4u);
  // The mode each strip shows (0 Line, 1 Mic): its mode button follows the unit's reports.
  auto modeOf = [&](unsigned i) { return InputButton(Strip(i), 0)->getValue(); };
  for (unsigned i = 0; i < 4; ++i) ASSERT_EQ(modeOf(i), 0) << "Line at first: " << i;

  auto indicators = [](CADStrip* s) {
    std::vector<CKvButton*> leds{s->GetFaderStrip()->GetButton(0), s->GetFaderStrip()->GetSwitchButton()};
    for (CKvButton* led : leds)
      if (led) led->forget();
    return leds;
  };
  auto captionArea = [](CADStrip* s) {
    CRect area;
    s->GetFaderStrip()->GetMeterArea(area);
    const CRect panel = s->GetFaderStrip()->GetPanel()->getViewSize();
    return area.offset(panel.left, panel.top);
  };
  struct Step {
    const char* name;
    float mode;
  } steps[] = {{"mic", 1}, {"line-again", 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t before = conv.ControlChanges().size();
    Host().click(Centre(InputButton(Strip(0), 0)));
    ASSERT_TRUE(conv.Pump([&] { return conv.ControlChanges().size() > before; })) << "the switch on the wire";
    ASSERT_TRUE(conv.Pump([&] { return modeOf(0) == step.mode && modeOf(1) == step.mode; }))
        << "both channels of the pair follow";
    EXPECT_EQ(modeOf(2), 0) << "the next pair stays";
    editor->Idle();
    viewtest::WriteScreen(Host(), std::string("ad-serial-indicators-") + step.name);

    // Channel 3's indicators, untouched, are the pattern for the other strips.
    CADStrip* pattern = Strip(2);
    const CRect patternArea = captionArea(pattern);
    ASSERT_FALSE(patternArea.isEmpty());
    const std::vector<CKvButton*> patternLeds = indicators(pattern);
    for (CKvButton* led : patternLeds) {
      ASSERT_NE(led, nullptr);
      ASSERT_TRUE(led->isAttached());
      // Its square is drawn: pixels unlike the area's own colour.
      const CPoint c = led->getViewSize().getCenter();
      const CColor seen = Host().pixel(c.x, c.y),
                   back = pattern->GetFaderStrip()->GetPanel()->GetAreaColour();
      EXPECT_FALSE(seen.red == back.red && seen.green == back.green && seen.blue == back.blue);
    }
    for (unsigned i : {0u, 1u, 3u}) {
      SCOPED_TRACE(i);
      CADStrip* s = Strip(i);
      const CRect area = captionArea(s);
      ASSERT_EQ(area.getSize(), patternArea.getSize());
      const CPoint shift(area.left - patternArea.left, area.top - patternArea.top);
      const std::vector<CKvButton*> leds = indicators(s);
      for (size_t j = 0; j < leds.size(); ++j) {
        SCOPED_TRACE(j == 0 ? "ol" : "sig");
        ASSERT_NE(leds[j], nullptr);
        EXPECT_TRUE(leds[j]->isAttached()) << "on the frame";
        CRect expected = patternLeds[j]->getViewSize();
        expected.offset(shift.x, shift.y);
        const CRect at = leds[j]->getViewSize();
        EXPECT_TRUE(at == expected) << "at " << at.left << "," << at.top << ", not " << expected.left << ","
                                    << expected.top << " in the caption area";
      }
      int differing = 0;
      for (CCoord y = 0; y < patternArea.getHeight(); ++y)
        for (CCoord x = 0; x < patternArea.getWidth(); ++x) {
          const CColor a = Host().pixel(patternArea.left + x + 0.5, patternArea.top + y + 0.5);
          const CColor b = Host().pixel(area.left + x + 0.5, area.top + y + 0.5);
          differing += a == b ? 0 : 1;
        }
      EXPECT_EQ(differing, 0) << "pixels of the caption area unlike channel 3's";
    }
    // Mic has a gain fader with its value edit, Line none (its level is the clip steps).
    for (unsigned i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const bool mic = i < 2 && step.mode == 1;
      EXPECT_EQ(Strip(i)->GetFaderStrip()->GetFader()->isAttached(), mic) << "the gain fader";
      EXPECT_EQ(Strip(i)->GetFaderStrip()->GetValueEdit()->isAttached(), mic) << "its value edit";
    }
  }
}

// A strip whose input mode the unit switches lays its fader strip out as a strip built in that
// mode: fader, value edit, names and every other view at the same places, the same ones on the
// frame. Channel 2 goes from Mic to Line (another fader length) and back; channel 3 was built in
// Line and channel 4 in Mic.
TEST_F(ADSectionTest, ModeSwitchLaysTheFaderStripOutAsABuildInThatMode) {
  SAdUnit& ad = NewAd();
  ad.Value(CADStrip::kModeId, 2) = 0;
  AddFake(ad);
  Open();
  auto layout = [](CADStrip* s) {
    std::vector<CView*> views;
    s->GetFaderStrip()->CollectViews(views);
    const CPoint origin = s->GetFaderStrip()->GetPanel()->getViewSize().getTopLeft();
    std::string text;
    for (CView* v : views) {
      const CRect r = v->getViewSize();
      char line[96];
      std::snprintf(line, sizeof line, "%g,%g %gx%g%s\n", r.left - origin.x, r.top - origin.y, r.getWidth(),
                    r.getHeight(), v->isAttached() ? "" : " off");
      text += line;
    }
    return text;
  };
  const std::string line = layout(Strip(2)), mic = layout(Strip(3));
  ASSERT_NE(line, mic);
  EXPECT_EQ(layout(Strip(1)), mic);
  ad.p.Report(CADStrip::kModeId, 1, 0);
  EXPECT_EQ(layout(Strip(1)), line) << "switched to Line";
  ad.p.Report(CADStrip::kModeId, 1, 1);
  EXPECT_EQ(layout(Strip(1)), mic) << "back to Mic";
}

TEST_F(ADSectionTest, RealNetworkUnitsFollowTheirRows) {
  guiunits::CNetUnit& selva = NewNet(L"Selva", 3);
  inventory.Add(selva.Serial(), USTATE_READY, selva.Params());
  Open();
  CADView* v = View();
  ASSERT_NE(v, nullptr);
  CADStrip* s = Strip(2);
  ASSERT_NE(s, nullptr);
  const unsigned ch = s->GetChannel();
  ASSERT_EQ(selva.Row(CADStrip::kModeId, ch) < selva.Params()->GetParamCount(), true);
  // The unit reports a phase change: the switch follows.
  const u32 phase = selva.Row(CADStrip::kPhaseId, ch);
  const float now = selva.Value(CADStrip::kPhaseId, ch);
  selva.ClearSent();
  CKvButton* b = s->GetSwitchGrid()->GetButton(2);
  ASSERT_NE(b, nullptr);
  b->setValue(now > 0.5f ? 0.f : 1.f);
  s->valueChanged(b);
  b->forget();
  EXPECT_EQ(selva.SentLines().size(), 1u) << "one write to the unit";
  EXPECT_EQ(selva.Value(CADStrip::kPhaseId, ch) > 0.5f, now <= 0.5f);
  EXPECT_EQ(s->GetSwitchGrid()->IsOn(2), now <= 0.5f);
  (void)phase;
}

// The demo's desk, a unit of the studio simulator brought to ready in process: each Line strip
// lights the step of the clip level the unit holds from its first draw, and a click on another
// step sends the unit that step's level (the fine part kept); the unit's answer moves the light.
// A level the row's range does not reach (the simulator's units held 0.00 dBu as delivered)
// shows at the nearest end of the range, as the value edit shows it.
TEST_F(ADSectionTest, ClipStepsOfASimulatedUnitLightFromTheStartAndAClickReachesTheWire) {
  guiunits::CSimNetUnit desk("Selva", "SIM1005", "Desk", 5);
  struct Case {
    unsigned channel;  // key of the unit's rows; the wire counts from 1
    const char* held;  // what the unit holds before a host connects
    float shown;       // the value edit
    const char* lit;
    const char* clicked;
    const char* sent;
  } cases[] = {
      {2, "15.40", 15.4f, "15 dBu", "21 dBu", "21.40"},
      {3, "9.00", 9, "9 dBu", "18 dBu", "18.00"},
      {4, "0.00", 9, "9 dBu", "18 dBu", "18.00"},
      {5, "27.00", 24, "24 dBu", "12 dBu", "12.00"},
  };
  for (const Case& c : cases) desk.Sim().SetValue("gltadlinelevel", {std::to_string(c.channel + 1), c.held});
  desk.Connect();
  ASSERT_TRUE(desk.PumpUntilReady()) << std::hex << desk.Status();
  inventory.Add(desk.Serial(), USTATE_READY, desk.Params());
  Open();
  CADView* v = View();
  ASSERT_NE(v, nullptr);
  auto stripOf = [&](unsigned channel) -> CADStrip* {
    for (unsigned i = 0; i < 64; ++i)
      if (CADStrip* s = v->GetStrip(i); s && s->GetChannel() == channel) return s;
    return nullptr;
  };
  auto litTitles = [](CADStrip* s) {
    std::string lit;
    for (unsigned j = 0; j < s->GetClipGrid()->GetButtonCount(); ++j)
      if (s->GetClipGrid()->IsOn(j))
        lit += (lit.empty() ? "" : ", ") + std::string(ClipButton(s, j)->GetOffTitle());
    return lit;
  };
  auto buttonTitled = [](CADStrip* s, const std::string& title) -> CKvButton* {
    for (unsigned j = 0; j < s->GetClipGrid()->GetButtonCount(); ++j)
      if (ClipButton(s, j)->GetOffTitle() == title) return ClipButton(s, j);
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    CADStrip* s = stripOf(c.channel);
    ASSERT_NE(s, nullptr);
    u32 line = 0;
    ASSERT_EQ(desk.Params()->FindParam(CADStrip::kLineGainId, c.channel, &line), KV_OK);
    ASSERT_EQ(s->GetGainRow(), line) << "Line mode";
    ASSERT_EQ(s->GetClipGrid()->GetButtonCount(), 6u) << "24 dBu down to 9 dBu";
    EXPECT_NEAR(s->GetFaderStrip()->GetValueEdit()->getValue(), c.shown, 1e-4);
    EXPECT_EQ(litTitles(s), c.lit);
  }
  editor->Idle();
  viewtest::WriteScreen(Host(), "ad-section-clip-steps");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    CADStrip* s = stripOf(c.channel);
    ASSERT_NE(s, nullptr);
    CKvButton* button = buttonTitled(s, c.clicked);
    ASSERT_NE(button, nullptr);
    const size_t before = desk.Sim().ReceivedLines().size();
    Host().click(Centre(button));
    const std::string line = "sltadlinelevel," + std::to_string(c.channel + 1) + "," + c.sent;
    auto sent = [&] {
      const std::vector<std::string> lines = desk.Sim().ReceivedLines();
      for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].find(line) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(desk.Pump(sent)) << line << " on the wire";
    desk.Pump([] { return false; });  // the unit's answer comes back
    const std::vector<std::string> held = desk.Sim().Value("gltadlinelevel", {std::to_string(c.channel + 1)});
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1], c.sent) << "the unit holds the new level";
    EXPECT_EQ(litTitles(s), c.clicked) << "the unit's answer moved the light";
  }
  editor->close();
  editor.reset();
}

// --- screens -----------------------------------------------------------------------------------------

TEST_F(ADSectionTest, Screens) {
  // A unit of our own with a linked pair, a grouped channel and a clip level in Line mode, a real
  // network unit and the serial converter.
  SAdUnit& ad = NewAd();
  ad.Value(CADStrip::kLinkId, 0) = 1;
  ad.Value(CADStrip::kGroupId, 2) = 3;
  ad.Value(CADStrip::kModeId, 3) = 0;
  ad.Value(CADStrip::kLineGainId, 3) = 19.2f;
  ad.Value(CADStrip::kPhantomId, 2) = 1;
  guiunits::CNetUnit& pirel = NewNet(L"Pirel", 4);
  guiunits::CSerialConverter& conv = NewSerial(5);
  AddFake(ad);
  inventory.Add(pirel.Serial(), USTATE_READY, pirel.Params());
  inventory.Add(guiunits::kSerialPort, USTATE_READY, conv.Params());
  Open();
  CADView* v = View();
  ASSERT_EQ(v->GetUnitColumns(), 3u);
  const float levels[] = {-3, -9, -18, -30, -45, -12, -6, -24, -60, -1, -15, -36, -20, -8};
  for (unsigned i = 0; i < editor->GetUnitCount(); ++i) {
    CUnitMan* unit = editor->GetUnit(i)->unit.get();
    for (unsigned c = 0; c < 64; ++c) {
      unit->meterA[c].level = levels[c % 14];
      unit->meterA[c].peak = levels[c % 14] + 2;
    }
    v->OnPpmData(unit);
  }
  for (unsigned i = 0; i < v->GetUnitColumns(); ++i)
    if (v->GetHeader(i)->IsBlinking() && !v->GetHeader(i)->GetBlinkPhase()) v->GetHeader(i)->ToggleBlink();
  editor->Idle();
  viewtest::WriteScreen(Host(), "ad-section");

  editor->GetUnit(1)->unit->SetOnline(false);
  for (unsigned i = 0; i < v->GetUnitColumns(); ++i)
    if (v->GetHeader(i)->IsBlinking() && !v->GetHeader(i)->GetBlinkPhase()) v->GetHeader(i)->ToggleBlink();
  EXPECT_FALSE(Strip(5)->GetFaderStrip()->GetFader()->getEnabledState()) << "offline: controls disabled";
  editor->Idle();
  viewtest::WriteScreen(Host(), "ad-offline");
}
