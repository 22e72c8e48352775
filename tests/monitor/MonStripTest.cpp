// Monitor strips and the legend over the real profile: the grids' places, what every control
// writes (with all arguments of the write), read-back, renames, the "Eq" rebuild after the click
// and a fader drag that reaches the profile unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MonitorTestSupport.h"
#include "view/Screens.h"

using namespace montest;

namespace {

class MonStripTest : public MonitorFixture {
 protected:
  // One monitor of o speaker sets (the first selected) and f fold-downs, with two sources.
  CMonStrip* OneMonitor(unsigned o, unsigned f, bool showMix = false) {
    std::vector<int> sets;
    for (unsigned i = 0; i < o; ++i)
      sets.push_back(Set((L"Set " + std::to_wstring(i + 1)).c_str(), GT_OUTPUT_SET, i == 0 ? kFive1 : kStereo,
                         i == 0 ? std::vector<u32>{1, 2, 3, 4, 5, 6} : std::vector<u32>{7, 8}));
    mix = Set(L"Mix", GT_INPUT_SET, kStereo, {1, 2});
    playback = Set(L"Playback", GT_INPUT_SET, kStereo, {3, 4});
    monitor = AddMonitor(L"Control room", 0, sets, {mix, playback}, f);
    sources = profile->FindGroupByNumber(GT_SOURCES, 0)->id;
    firstSet = sets.empty() ? -1 : sets[0];
    Start();
    if (o > 0) Write(ElementRow(monitor, 0), 1);
    Write(Row(CMonStrip::kShowSourceMix, 0), showMix ? 1 : 0);
    Open();
    return View()->GetStrip(0);
  }
  static unsigned Enabled(CButArr* grid) {
    unsigned n = 0;
    for (unsigned i = 0; i < grid->GetButtonCount(); ++i)
      if (CKvButton* b = grid->GetButton(i)) {
        n += b->getEnabledState() && b->getMouseEnabled();
        b->forget();
      }
    return n;
  }
  // The last write to row, or null.
  const SWrite* LastWrite(u32 row) {
    const auto& w = Recorded().writes;
    for (auto it = w.rbegin(); it != w.rend(); ++it)
      if (it->row == row) return &*it;
    return nullptr;
  }
  static void ExpectPlainWrite(const SWrite* w, float value) {
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->value, value);
    EXPECT_FALSE(w->hasText);
    EXPECT_EQ(w->skip, 0u);
    EXPECT_FALSE(w->sendAlways);
    EXPECT_EQ(w->link, 0);
    EXPECT_EQ(w->owner, 0);
    EXPECT_FALSE(w->localOnly);
    EXPECT_FALSE(w->force);
  }
  // Sets a control as a click or drag would and reports it to its listener.
  void Report(CControl* control, float value) {
    Tick();
    control->setValue(value);
    control->getListener()->valueChanged(control);
  }

  int mix = 0, playback = 0, monitor = 0, sources = 0, firstSet = -1;
};

}  // namespace

TEST_F(MonStripTest, GridsShareTheMiddleColumn) {
  struct Case {
    unsigned o, f;
    unsigned outputRows, foldRows;
    bool sideBySide;
    unsigned outputsEnabled, foldsEnabled;
  };
  const Case cases[] = {
      {2, 3, 2, 3, false, 2, 3},     {6, 6, 6, 3, false, 6, 6},
      {10, 10, 9, 10, true, 10, 10}, {1, 2, 1, 2, false, 0, 2},  // one set: its button is disabled
      {3, 0, 3, 1, false, 3, 0},                                 // no fold-down group: nothing to press
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "o=" << c.o << " f=" << c.f);
    if (editor) editor->close();
    editor.reset();
    faces.reset();
    profile.reset();
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) -> SUnitRecord* {
      auto it = inventory.records.find(dev);
      return it == inventory.records.end() ? nullptr : &it->second;
    };
    profile = std::make_unique<CProfileManager>(
        &inventory, [] {}, [](bool) {}, std::move(parts));
    faces = std::make_unique<CRecordingProfMan>(profile.get());
    CMonStrip* strip = OneMonitor(c.o, c.f);
    ASSERT_NE(strip, nullptr);
    CButArr* outputs = strip->GetOutputsGrid();
    CButArr* folds = strip->GetFoldGrid();
    EXPECT_EQ(outputs->GetButtonCount(), c.o);
    EXPECT_EQ(outputs->GetRows(), c.outputRows);
    EXPECT_EQ(folds->GetButtonCount(), c.f);
    EXPECT_EQ(folds->GetRows(), c.foldRows);
    EXPECT_EQ(Enabled(outputs), c.outputsEnabled);
    EXPECT_EQ(Enabled(folds), c.foldsEnabled);
    const CRect body = SizeOf(strip->GetFaderStrip());
    const CRect og = SizeOf(outputs), fg = SizeOf(folds), dk = SizeOf(strip->GetDelayKnob());
    EXPECT_EQ(og.left, dk.left);
    EXPECT_EQ(og.top, dk.bottom + 3);
    if (c.sideBySide) {
      EXPECT_EQ(fg.top, body.top + 3);
      EXPECT_EQ(fg.left, og.right + 3);
    } else {
      EXPECT_EQ(fg.left, og.left);
      EXPECT_EQ(fg.bottom, body.top + 328 - 3);
    }
    // The level grid stands right of the middle column, at the body's top.
    const CRect lg = SizeOf(strip->GetLevelGrid());
    EXPECT_EQ(lg.top, body.top + 3);
    EXPECT_GE(lg.left, std::max(og.right, fg.right) + 3);
  }
}

TEST_F(MonStripTest, SpeakersOfTheActiveSetAndTheFaderStrip) {
  CMonStrip* strip = OneMonitor(2, 0);
  EXPECT_EQ(strip->ActiveSpeakerSet(), firstSet);
  CButArr* speakers = strip->GetSpeakerGrid();
  ASSERT_EQ(speakers->GetButtonCount(), 6u);
  EXPECT_EQ(speakers->GetRows(), 3u);
  // Titles are the short names of the set's format, in channel order.
  int formats = 0;
  const SGroupFormat* list = profile->GetFormatList(&formats);
  const SGroupFormat* five1 = nullptr;
  for (int i = 0; i < formats; ++i)
    if (list[i].id == kFive1) five1 = &list[i];
  ASSERT_NE(five1, nullptr);
  for (unsigned j = 0; j < 6; ++j) {
    CKvButton* b = speakers->GetButton(j);
    EXPECT_EQ(CConversions::Utf8ToWide(b->GetOffTitle()), five1->layout[j].shortName) << j;
    EXPECT_EQ(b->getTag(), static_cast<int32>(ElementRow(firstSet, j) | CMonStrip::kRowTag));
    b->forget();
  }
  EXPECT_EQ(strip->GetFaderStrip()->GetMeterCount(), 6u);
  EXPECT_EQ(strip->GetFaderStrip()->GetNameEdit(0)->getText(), std::string("Set 1"));
  // The active set is the last selected element of the outputs group.
  CButArr* outputs = strip->GetOutputsGrid();
  CKvButton* second = outputs->GetButton(1);
  EXPECT_EQ(second->getTag(), static_cast<int32>(ElementRow(monitor, 1) | CMonStrip::kRowTag));
  second->forget();
}

TEST_F(MonStripTest, ControlsWriteTheMonitorControls) {
  CMonStrip* strip = OneMonitor(2, 1, true);
  ASSERT_EQ(strip->GetSourceStrips()->GetCount(), 2u);
  CKvStrip* source = strip->GetSourceStrips()->GetStrip(0);
  const u32 level = ElementRow(sources, 0, &SElement::rowLevel);
  const u32 active = ElementRow(sources, 0, &SElement::rowActive);
  SParamDesc levelDesc;
  ASSERT_EQ(Monitor()->GetParamDesc(level, &levelDesc), KV_OK);

  // A source fader at the top writes +12 dB (clamped to the row's range), never the position.
  Report(source->GetFader(), source->GetFader()->getMax());
  ExpectPlainWrite(LastWrite(level), std::fmin(12.0f, levelDesc.softMax));
  EXPECT_FLOAT_EQ(Value(level), std::fmin(12.0f, levelDesc.softMax));

  // Button 0 lit means the source is off; clicking it (unlit now) switches the source on.
  Write(active, 0);
  CButArr* pair = strip->GetSourceStrips()->GetPair(0);
  CKvButton* off = pair->GetButton(0);
  Report(off, 0);
  ExpectPlainWrite(LastWrite(active), 1);
  EXPECT_EQ(Value(active), 1);
  off->forget();

  // "Switch"/"Sum" writes the sources group's option.
  CButArr* mode = strip->GetModeGrid();
  CKvButton* sum = mode->GetButton(0);
  Report(sum, 1);
  EXPECT_EQ(profile->GetGroup(sources, nullptr)->option, 48);
  Report(sum, 0);
  EXPECT_EQ(profile->GetGroup(sources, nullptr)->option, 16);
  sum->forget();

  // "All": every source's Active, forced, only the last write lets the profile recompute.
  Recorded().writes.clear();
  CKvButton* all = mode->GetButton(1);
  Report(all, 1);
  all->forget();
  ASSERT_EQ(Recorded().writes.size(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    const SWrite& w = Recorded().writes[i];
    EXPECT_EQ(w.row, ElementRow(sources, i));
    EXPECT_EQ(w.value, 1.0f);
    EXPECT_FALSE(w.hasText);
    EXPECT_EQ(w.skip, 0u);
    EXPECT_FALSE(w.sendAlways);
    EXPECT_EQ(w.link, 0);
    EXPECT_EQ(w.owner, 0);
    EXPECT_EQ(w.localOnly, i == 0);
    EXPECT_TRUE(w.force);
  }

  // "Dim" is read back: the button shows what the profile stored.
  const u32 dim = Row(CMonStrip::kDimSpeakers, 0);
  CKvButton* dimButton = strip->GetLevelGrid()->GetButton(0);
  Report(dimButton, 1);
  ExpectPlainWrite(LastWrite(dim), 1);
  EXPECT_EQ(dimButton->getValue(), Value(dim));
  dimButton->forget();

  // The fader value edit beyond the range is clamped and shows the stored value.
  const u32 speaker = Row(CMonStrip::kSpeakerLevel, 0);
  SParamDesc d;
  ASSERT_EQ(Monitor()->GetParamDesc(speaker, &d), KV_OK);
  Report(strip->GetFaderStrip()->GetValueEdit(), d.softMax + 50);
  ExpectPlainWrite(LastWrite(speaker), d.softMax);
  EXPECT_FLOAT_EQ(strip->GetFaderStrip()->GetValueEdit()->getValue(), Value(speaker));
}

TEST_F(MonStripTest, NamesGoToTheGroupModel) {
  CMonStrip* strip = OneMonitor(2, 0, true);
  auto type = [](CKvTextEdit* edit, const char* text) {
    edit->setText(text);
    edit->getListener()->valueChanged(edit);
  };
  CKvTextEdit* title = strip->GetHeader()->GetTitleEdit();
  type(title, "Studio A");
  title->forget();
  EXPECT_EQ(profile->GetGroup(monitor, nullptr)->name, L"Studio A");
  type(strip->GetFaderStrip()->GetNameEdit(0), "Surround");
  EXPECT_EQ(profile->GetGroup(firstSet, nullptr)->name, L"Surround");
  type(strip->GetSourceStrips()->GetStrip(1)->GetNameEdit(0), "DAW");
  EXPECT_EQ(profile->GetGroup(playback, nullptr)->name, L"DAW");
  // An emptied box keeps the old name, in the model and in the box.
  struct SEmptied {
    CKvTextEdit* edit;
    int group;
    const wchar_t* name;
  };
  title = strip->GetHeader()->GetTitleEdit();
  for (const SEmptied& e : {SEmptied{title, monitor, L"Studio A"},
                            SEmptied{strip->GetFaderStrip()->GetNameEdit(0), firstSet, L"Surround"},
                            SEmptied{strip->GetSourceStrips()->GetStrip(1)->GetNameEdit(0), playback, L"DAW"}}) {
    type(e.edit, "");
    EXPECT_EQ(profile->GetGroup(e.group, nullptr)->name, e.name);
    EXPECT_EQ(std::string(e.edit->getText()), CConversions::WideToUtf8Lenient(e.name));
  }
  title->forget();
  EXPECT_TRUE(Recorded().writes.empty()) << "renames write no parameter";
}

TEST_F(MonStripTest, LegendWritesTalkbackAndDim) {
  OneMonitor(1, 0);
  CMonLegend* legend = View()->GetLegend();
  ASSERT_NE(legend, nullptr);
  const u32 talkLevel = Row(CMonLegend::kTalkLevel, 0), dimLevel = Row(CMonLegend::kDimLevel, 0),
            talk = Row(CMonLegend::kTalkActive, 0);
  // A step of 0.5: -20.26 goes to the nearest multiple.
  Recorded().patches[talkLevel] = [](SParamDesc& d) { d.step = 0.5f; };
  Report(legend->GetTalkKnob()->GetKnob(), -20.26f);
  ExpectPlainWrite(LastWrite(talkLevel), -20.5f);
  // 5 typed with a soft maximum of 0 writes and shows 0.
  Recorded().patches[dimLevel] = [](SParamDesc& d) { d.softMax = 0; };
  Report(legend->GetDimKnob()->GetEdit(), 5);
  ExpectPlainWrite(LastWrite(dimLevel), 0);
  EXPECT_EQ(legend->GetDimKnob()->GetEdit()->getValue(), Value(dimLevel));
  // Talkback switched elsewhere lights the button; the button writes and reads back.
  CKvButton* button = legend->GetTalkButton()->GetButton(0);
  EXPECT_STREQ(button->GetOffTitle(), "Talk");
  Write(talk, 1);
  EXPECT_EQ(button->getValue(), 1.0f);
  Write(talk, 0);
  EXPECT_EQ(button->getValue(), 0.0f);
  Report(button, 1);
  ExpectPlainWrite(LastWrite(talk), 1);
  EXPECT_EQ(Value(talk), 1);
  button->forget();
}

TEST_F(MonStripTest, EqClickedOnTheFrameRebuildsAfterTheEvent) {
  CMonStrip* strip = OneMonitor(2, 0);
  CButArr* level = strip->GetLevelGrid();
  CKvButton* eq = level->GetButton(3);
  const CPoint at = Centre(eq);
  eq->forget();
  const unsigned builds = strip->GetBuildCount();
  Recorded().writes.clear();
  Host().click(at);
  EXPECT_TRUE(strip->IsPaneShown());
  EXPECT_EQ(strip->GetBuildCount(), builds) << "nothing rebuilt inside the click";
  RunPending();
  EXPECT_EQ(strip->GetBuildCount(), builds + 1);
  CKvButton* rebuilt = strip->GetLevelGrid()->GetButton(3);
  EXPECT_EQ(rebuilt->getValue(), 1.0f);
  EXPECT_STREQ(rebuilt->GetOnTitle(), "Eq <<");
  rebuilt->forget();
  EXPECT_TRUE(Recorded().writes.empty()) << "the pane button writes no parameter";
  // A section rebuild starts with the pane hidden.
  View()->RequestBuild(false);
  RunPending();
  EXPECT_FALSE(View()->GetStrip(0)->IsPaneShown());
}

TEST_F(MonStripTest, FaderDragReachesTheProfileUnit) {
  CMonStrip* strip = OneMonitor(1, 0);
  const u32 speaker = Row(CMonStrip::kSpeakerLevel, 0);
  const float before = Value(speaker);
  ProfileUnit().ClearSent();
  CKvVertSlider* fader = strip->GetFaderStrip()->GetFader();
  // Grabbed by its cap and pulled up.
  const CPoint cap = fader->getHandleRect().getCenter();
  Tick();
  Host().drag(cap, CPoint(cap.x, cap.y - 40));
  RunPending();
  const float level = Value(speaker);
  EXPECT_NE(level, before);
  EXPECT_NEAR(level, strip->GetFaderStrip()->GetFaderDb(), 0.05);
  // The mix computation set the six speakers' output gains of the profile unit to the new level.
  // The computation runs on the UI loop's time.
  char gain[32];
  std::snprintf(gain, sizeof gain, "%.2f,", static_cast<double>(level));
  auto written = [&](int o) {
    const std::string expected = "sgain,1," + std::to_string(o) + "," + gain;
    const std::vector<std::string> sent = ProfileUnit().SentLines();
    return std::any_of(sent.begin(), sent.end(),
                       [&](const std::string& l) { return l.find(expected) != std::string::npos; });
  };
  for (int i = 0; i < 50 && !written(6); ++i) {
    Tick();
    RunPending();
  }
  for (int o = 1; o <= 6; ++o) EXPECT_TRUE(written(o)) << o;
}

TEST_F(MonStripTest, PendingRebuildsOutliveNothingTheyUse) {
  CMonStrip* strip = OneMonitor(2, 0);
  CKvButton* eq = strip->GetLevelGrid()->GetButton(3);
  const CPoint at = Centre(eq);
  eq->forget();
  // The strip's rebuild is pending when the section rebuilds and drops the strip.
  Host().click(at);
  View()->Build();
  EXPECT_NE(View()->GetStrip(0), strip);
  RunPending();
  // The section's rebuild is pending when the editor closes and goes.
  ASSERT_EQ(profile->SetMonitorActive(0, false, 0), S_OK);
  ASSERT_TRUE(View()->IsRebuildPending());
  editor->close();
  editor.reset();
  RunPending();
  // The profile goes on without the section.
  ASSERT_EQ(profile->SetMonitorActive(0, true, 0), S_OK);
  Write(Row(CMonStrip::kSpeakerLevel, 0), -10);
  profile->SetGroupName(static_cast<unsigned>(monitor), L"Still here", false);
  EXPECT_FLOAT_EQ(Value(Row(CMonStrip::kSpeakerLevel, 0)), -10);
}
