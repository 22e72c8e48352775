// Monitor strips following the profile: monitor-control changes made elsewhere, group changes,
// the meter map with its subscriptions at the profile unit, and meter blocks shown through it.

#include <gtest/gtest.h>

#include <algorithm>

#include "IPpmCntl.h"
#include "MonitorTestSupport.h"
#include "view/Screens.h"

using namespace montest;

namespace {

// The profile unit's meter control as the editor sees it: every subscription is logged and
// passed on to the unit.
class CMeterLog : public IPpmCntl {
 public:
  HRESULT SetMeterTarget(std::wstring address, int port) override {
    return inner ? inner->SetMeterTarget(address, port) : S_OK;
  }
  HRESULT SubscribeMeter(bool secondBank, u32 channel) override {
    subscribed.emplace_back(secondBank, channel);
    return inner ? inner->SubscribeMeter(secondBank, channel) : S_OK;
  }
  u32 RegisterPpmCallback(IPpmCallback* cb) override { return inner ? inner->RegisterPpmCallback(cb) : 1; }
  bool UnregisterPpmCallback(u32 handle) override {
    return inner ? inner->UnregisterPpmCallback(handle) : true;
  }
  bool Has(bool bank, u32 channel) const {
    return std::find(subscribed.begin(), subscribed.end(), std::make_pair(bank, channel)) != subscribed.end();
  }
  IPpmCntl* inner = nullptr;
  std::vector<std::pair<bool, u32>> subscribed;
};

class CMeterParams final : public guiunits::CCountingParams {
 public:
  using CCountingParams::CCountingParams;
  IPpmCntl* GetPpmCntl() override { return withMeters ? &log : nullptr; }
  CMeterLog log;
  bool withMeters = true;
};

class MonUpdateTest : public MonitorFixture {
 protected:
  // The editor goes before the unit's face it holds.
  ~MonUpdateTest() override {
    if (editor) editor->close();
    editor.reset();
    RunPending();
  }
  // Monitor 0 "Control room" with a 5.1 set and a stereo set of which one channel is empty, its
  // sources an input set and monitor 1 "Cue" (two stereo sets); the source mix shown.
  CMonStrip* Studio(bool meters = true, bool showMix = true) {
    surround = Set(L"Surround", GT_OUTPUT_SET, kFive1, {1, 2, 3, 4, 5, 6});
    half = Set(L"Half", GT_OUTPUT_SET, kStereo, {7});
    cueA = Set(L"Cue A", GT_OUTPUT_SET, kStereo, {9, 10});
    cueB = Set(L"Cue B", GT_OUTPUT_SET, kStereo, {11, 12});
    mix = Set(L"Mix", GT_INPUT_SET, kStereo, {1, 2});
    cue = AddMonitor(L"Cue", 1, {cueA, cueB});
    monitor = AddMonitor(L"Control room", 0, {surround, half}, {mix, cue});
    sources = profile->FindGroupByNumber(GT_SOURCES, 0)->id;
    Start();
    Write(ElementRow(monitor, 0), 1);
    Write(ElementRow(cue, 0), 1);
    Write(Row(CMonStrip::kShowSourceMix, 0), showMix ? 1 : 0);
    unitParams = std::make_unique<CMeterParams>(ProfileUnit().Params());
    unitParams->log.inner = ProfileUnit().Params()->GetPpmCntl();
    unitParams->withMeters = meters;
    for (SUnitEntry& e : inventory.entries)
      if (e.params == ProfileUnit().Params()) e.params = unitParams.get();
    Open();
    return Room();
  }
  // The strip of monitor 0 (the section orders its strips as the groups are listed).
  CMonStrip* Room() {
    for (unsigned i = 0; View() && i < View()->GetStripCount(); ++i)
      if (View()->GetStrip(i)->GetOutputsGroup() == monitor) return View()->GetStrip(i);
    return nullptr;
  }
  CUnitMan* Unit() { return editor->FindProfileUnit(); }
  // A meter block through the editor; the consumed flags are read back from it.
  void Deliver(std::vector<SPpmValue>& block) {
    editor->OnPpmData(Unit(), static_cast<unsigned>(block.size()), block.data());
  }
  static SPpmValue Reading(u8 bank, int channel, float level) {
    SPpmValue v;
    v.bank = bank;
    v.channel = channel;
    v.level = level;
    v.peak = level + 3;
    return v;
  }
  void Click(CKvButton* b) {
    const CPoint at = Centre(b);
    b->forget();
    Tick();
    Host().click(at);
  }

  int surround = 0, half = 0, cueA = 0, cueB = 0, mix = 0, cue = 0, monitor = 0, sources = 0;
  std::unique_ptr<CMeterParams> unitParams;
};

}  // namespace

TEST_F(MonUpdateTest, MeterMapTakesTheFaderSetThenEverySource) {
  CMonStrip* strip = Studio();
  ASSERT_EQ(strip->GetSourceStrips()->GetCount(), 2u);
  const std::vector<std::pair<unsigned, bool>> expected = {
      {1, true},  {2, true},  {3, true}, {4, true}, {5, true}, {6, true},  // the fader part: second bank
      {1, false}, {2, false},                                              // the input set: first bank
      {9, true},  {10, true}};  // the cue monitor's selected set: second bank
  EXPECT_EQ(strip->GetMeterMap(), expected);
  for (const auto& [channel, bank] : expected) EXPECT_TRUE(unitParams->log.Has(bank, channel)) << channel;

  // Another set for the monitor: the fader strip meters its channels, the empty one as channel 0;
  // subscriptions are only added.
  const size_t before = unitParams->log.subscribed.size();
  Write(ElementRow(monitor, 1), 1);
  RunPending();
  strip = Room();
  EXPECT_EQ(strip->GetMeterSet(), half);
  EXPECT_EQ(strip->GetFaderStrip()->GetMeterCount(), 2u);
  ASSERT_GE(strip->GetMeterMap().size(), 2u);
  EXPECT_EQ(strip->GetMeterMap()[0], std::make_pair(7u, true));
  EXPECT_EQ(strip->GetMeterMap()[1], std::make_pair(0u, true));
  EXPECT_GT(unitParams->log.subscribed.size(), before);
  EXPECT_TRUE(unitParams->log.Has(true, 7));
  EXPECT_FALSE(unitParams->log.Has(true, 0)) << "channel 0 is never subscribed";
}

TEST_F(MonUpdateTest, NoMeterControlGivesAnEmptyMap) {
  CMonStrip* strip = Studio(false);
  EXPECT_TRUE(strip->GetMeterMap().empty());
  EXPECT_EQ(strip->SetupMeters(-1), 6u + 2u + 2u) << "the count is still worked out";
  EXPECT_TRUE(unitParams->log.subscribed.empty());
}

TEST_F(MonUpdateTest, MeterBlocksShowThroughTheMap) {
  CMonStrip* strip = Studio();
  // Speaker channel 4 and the fader's last channel, the input set's channels, the cue set's, and
  // one channel nobody shows.
  std::vector<SPpmValue> block;
  for (int c = 1; c <= 6; ++c) block.push_back(Reading(1, c, -6.0f * c));
  block.push_back(Reading(0, 1, -3));
  block.push_back(Reading(0, 2, -4));
  block.push_back(Reading(1, 9, -20));
  block.push_back(Reading(1, 10, -21));
  block.push_back(Reading(0, 50, -1));
  Deliver(block);
  for (unsigned i = 0; i < 6; ++i) {
    CKvPpmBar* bar = strip->GetFaderStrip()->GetMeterBar(i);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->GetLevel(), -6.0f * (i + 1)) << i;
    EXPECT_FLOAT_EQ(bar->GetPeak(), -6.0f * (i + 1) + 3) << i;
  }
  CKvStrip* input = strip->GetSourceStrips()->GetStrip(0);
  CKvStrip* cueStrip = strip->GetSourceStrips()->GetStrip(1);
  EXPECT_FLOAT_EQ(input->GetMeterBar(0)->GetLevel(), -3);
  EXPECT_FLOAT_EQ(input->GetMeterBar(1)->GetLevel(), -4);
  EXPECT_FLOAT_EQ(cueStrip->GetMeterBar(0)->GetLevel(), -20);
  EXPECT_FLOAT_EQ(cueStrip->GetMeterBar(1)->GetLevel(), -21);
  // Every reading the strip read goes back as consumed; the one nobody shows does not.
  for (size_t i = 0; i + 1 < block.size(); ++i) EXPECT_EQ(block[i].consumed, 1) << i;
  EXPECT_EQ(block.back().consumed, 0);

  // A channel 0 shows -120 / -128; a channel beyond the tables is never read.
  SGroup* g = profile->GetGroup(surround, nullptr);
  g->elements[1].ref = 0;
  g->elements[2].ref = 3000;
  strip->SetupMeters(-1);
  std::vector<SPpmValue> again = {Reading(1, 1, -1)};
  Deliver(again);
  EXPECT_FLOAT_EQ(strip->GetFaderStrip()->GetMeterBar(1)->GetLevel(), -120);
  EXPECT_FLOAT_EQ(strip->GetFaderStrip()->GetMeterBar(1)->GetPeak(), -128);
  EXPECT_FLOAT_EQ(strip->GetFaderStrip()->GetMeterBar(2)->GetLevel(), -18) << "left as it was";
  EXPECT_FALSE(unitParams->log.Has(true, 3000));
}

TEST_F(MonUpdateTest, MonitorControlsChangedElsewhere) {
  CMonStrip* strip = Studio();
  const u32 level = Row(CMonStrip::kSpeakerLevel, 0);
  CKvTextEdit* edit = strip->GetFaderStrip()->GetValueEdit();
  const float oldMax = edit->getMax();
  Recorded().patches[level] = [](SParamDesc& d) {
    d.min = -60;
    d.max = 6;
    d.softMin = -50;
    d.softMax = 0;
  };
  // A value alone keeps the range; event 1 renews the range first, then shows the value.
  strip->OnParChanged(PE_VALUE, level, -12, nullptr);
  EXPECT_FLOAT_EQ(edit->getMax(), oldMax);
  strip->OnParChanged(PE_LIMITS, level, -12, nullptr);
  EXPECT_FLOAT_EQ(edit->getMax(), 0) << "the edit takes the soft range last";
  EXPECT_FLOAT_EQ(edit->getMin(), -50);
  EXPECT_FLOAT_EQ(edit->getValue(), -12);

  // Reference Lock locks the fader, and Dim lights its button.
  Write(Row(CMonStrip::kReferenceLock, 0), 1);
  EXPECT_FALSE(strip->GetFaderStrip()->GetFader()->getEnabledState());
  EXPECT_TRUE(strip->GetLevelGrid()->IsOn(2));
  Write(Row(CMonStrip::kReferenceLock, 0), 0);
  EXPECT_TRUE(strip->GetFaderStrip()->GetFader()->getEnabledState());
  Write(Row(CMonStrip::kDimSpeakers, 0), 1);
  EXPECT_TRUE(strip->GetLevelGrid()->IsOn(0));

  // Event 2 sets a source's availability again from the row's answer.
  const u32 active = ElementRow(sources, 0);
  CButArr* pair = strip->GetSourceStrips()->GetPair(0);
  Recorded().refuse = [active](u32 row, float) { return row == active; };
  strip->OnParChanged(PE_REREAD, active, 1, nullptr);
  CKvButton* off = pair->GetButton(0);
  EXPECT_FALSE(off->getEnabledState());
  EXPECT_FALSE(strip->GetSourceStrips()->GetStrip(0)->GetFader()->getEnabledState());
  Recorded().refuse = nullptr;
  strip->OnParChanged(PE_REREAD, active, 1, nullptr);
  EXPECT_TRUE(off->getEnabledState());
  EXPECT_TRUE(off->getMouseEnabled());
  EXPECT_TRUE(strip->GetSourceStrips()->GetStrip(0)->GetFader()->getEnabledState());
  off->forget();
  EXPECT_EQ(Room(), strip) << "none of these rebuilt the strip";
}

TEST_F(MonUpdateTest, ASourceMonitorsNewSetRebuilds) {
  CMonStrip* strip = Studio();
  const unsigned builds = strip->GetBuildCount();
  Write(ElementRow(cue, 1), 1);  // the cue monitor switches to its second set
  EXPECT_EQ(strip->GetBuildCount(), builds) << "posted, not inside the change";
  RunPending();
  EXPECT_EQ(strip->GetBuildCount(), builds + 1);
  const auto& map = strip->GetMeterMap();
  ASSERT_EQ(map.size(), 10u);
  EXPECT_EQ(map[8], std::make_pair(11u, true));
  EXPECT_EQ(map[9], std::make_pair(12u, true));
}

TEST_F(MonUpdateTest, OutputsAndExpandClickedOnTheFrame) {
  CMonStrip* strip = Studio(true, false);
  ASSERT_EQ(strip->GetSourceStrips()->GetCount(), 0u);
  // The outputs button rebuilds the strip after its click (ASan watches the button's event).
  Click(strip->GetOutputsGrid()->GetButton(1));
  RunPending();
  EXPECT_EQ(strip->ActiveSpeakerSet(), half);
  EXPECT_EQ(strip->GetFaderStrip()->GetMeterCount(), 2u);
  EXPECT_EQ(strip->GetFaderStrip()->GetNameEdit(0)->getText(), std::string("Half"));
  // "Exp>>" shows the source mix, likewise after its click.
  Click(strip->GetModeGrid()->GetButton(2));
  RunPending();
  EXPECT_EQ(strip->GetSourceStrips()->GetCount(), 2u);
  EXPECT_EQ(strip->GetMeterMap().size(), 2u + 2u + 2u);
}

TEST_F(MonUpdateTest, GroupChanges) {
  CMonStrip* strip = Studio();
  const unsigned builds = strip->GetBuildCount();
  // The option alone: "Switch"/"Sum" and "All", no rebuild.
  profile->SetGroupOption(static_cast<unsigned>(sources), 48, false);
  EXPECT_TRUE(strip->GetModeGrid()->IsOn(0));
  CKvButton* all = strip->GetModeGrid()->GetButton(1);
  EXPECT_TRUE(all->getMouseEnabled());
  all->forget();
  // A name alone: the titles, no rebuild.
  profile->SetGroupName(static_cast<unsigned>(half), L"Near", false);
  CKvButton* set = strip->GetOutputsGrid()->GetButton(1);
  EXPECT_STREQ(set->GetOffTitle(), "Near");
  set->forget();
  profile->SetGroupName(static_cast<unsigned>(monitor), L"Room A", false);
  CKvTextEdit* title = strip->GetHeader()->GetTitleEdit();
  EXPECT_EQ(title->getText(), std::string("Room A"));
  title->forget();
  profile->SetGroupName(static_cast<unsigned>(mix), L"DAW", false);
  EXPECT_EQ(strip->GetSourceStrips()->GetStrip(0)->GetNameEdit(0)->getText(), std::string("DAW"));
  RunPending();
  EXPECT_EQ(strip->GetBuildCount(), builds);

  // An element of a source's input set changes: new meters only.
  SElement e;
  e.kind = EK_CHANNEL;
  e.ref = 33;
  profile->SetElement(static_cast<unsigned>(mix), 0, &e, false);
  RunPending();
  EXPECT_EQ(strip->GetBuildCount(), builds);
  EXPECT_EQ(strip->GetMeterMap()[6], std::make_pair(33u, false));
  EXPECT_TRUE(unitParams->log.Has(false, 33));
  // Its structure changes: a rebuild (the source strip gets a third meter).
  profile->SetGroupFormats(static_cast<unsigned>(mix), 0x30, 0, false);
  RunPending();
  EXPECT_EQ(strip->GetBuildCount(), builds + 1);
  EXPECT_EQ(strip->GetSourceStrips()->GetStrip(0)->GetMeterCount(), 3u);
}

TEST_F(MonUpdateTest, MetersPicture) {
  CMonStrip* strip = Studio();
  std::vector<SPpmValue> block;
  const float levels[6] = {-3, -9, -15, -24, -40, -60};
  for (int c = 1; c <= 6; ++c) block.push_back(Reading(1, c, levels[c - 1]));
  block.push_back(Reading(0, 1, -12));
  block.push_back(Reading(0, 2, -6));
  block.push_back(Reading(1, 9, -30));
  block.push_back(Reading(1, 10, -2));
  Deliver(block);
  (void)strip;
  viewtest::WriteScreen(Host(), "monitor-meters");
  // The same meters in each theme of the skin.
  for (int theme = 0; theme <= 3; ++theme) {
    editor->close();
    editor.reset();
    Open(theme);
    ASSERT_NE(Room(), nullptr);
    Deliver(block);
    viewtest::WriteScreen(Host(), "monitor-meters-theme-" + std::to_string(theme));
  }
}
