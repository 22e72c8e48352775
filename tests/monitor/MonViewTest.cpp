// The monitor section on the editor's frame over the real profile manager: when it has content,
// its members and layout, collapsing through its button and the view state, rebuilds asked by
// the model, the resource counters, the profile unit's state and the legend after a profile is
// opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "MonitorTestSupport.h"
#include "app/shell/LoadingStatusDialog.h"
#include "view/Screens.h"

using namespace montest;

namespace {

class MonViewTest : public MonitorFixture {
 protected:
  // Monitor A: a 5.1 set and a stereo set, two sources, source mix shown; monitor B: one set.
  void TwoMonitors() {
    five1 = Set(L"Main 5.1", GT_OUTPUT_SET, kFive1, {1, 2, 3, 4, 5, 6});
    nearField = Set(L"Near field", GT_OUTPUT_SET, kStereo, {7, 8});
    cue = Set(L"Cue", GT_OUTPUT_SET, kStereo, {9, 10});
    mix = Set(L"Mix", GT_INPUT_SET, kStereo, {1, 2});
    playback = Set(L"Playback", GT_INPUT_SET, kStereo, {3, 4});
    monA = AddMonitor(L"Control room", 0, {five1, nearField}, {mix, playback}, 2);
    monB = AddMonitor(L"Booth", 1, {cue}, {mix});
    Start();
    Write(ElementRow(monA, 0), 1);
    Write(Row(CMonStrip::kShowSourceMix, 0), 1);
  }

  int five1 = 0, nearField = 0, cue = 0, mix = 0, playback = 0, monA = 0, monB = 0;
};

}  // namespace

TEST_F(MonViewTest, WithoutItsPreconditionsTheSectionIsEmpty) {
  struct Case {
    const char* name;
    bool unit, on, monitor, talkback;
    bool content, strips;
  };
  const Case cases[] = {
      {"processing off", true, false, true, true, false, false},
      {"no profile unit", false, true, true, true, false, false},
      {"no monitor, no talkback", true, true, false, false, false, false},
      {"talkback only", true, true, false, true, true, false},
      {"a monitor", true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
    if (c.monitor) AddMonitor(L"Control room", 0, {Set(L"Near field", GT_OUTPUT_SET, kStereo, {1, 2})});
    if (c.unit) Start(c.on);
    if (!c.talkback) {
      int count = 0;
      SGroup* list = profile->GetGroupList(&count);
      for (int i = 0; i < count; ++i)
        if (list[i].type == GT_TALKBACK) profile->RemoveGroup(static_cast<unsigned>(list[i].id), false);
    }
    Open();
    CMonView* view = View();
    ASSERT_NE(view, nullptr);
    CRect r;
    view->GetSize(r);
    EXPECT_EQ(r.getWidth() > 0 && r.getHeight() > 0, c.content);
    EXPECT_EQ(view->GetMemberCount() > 0, c.content);
    EXPECT_EQ(view->GetStripCount() > 0, c.strips);
    if (c.content) {
      EXPECT_NE(view->GetHeader(), nullptr);
      EXPECT_NE(view->GetLegend(), nullptr);
    } else {
      EXPECT_EQ(r.getWidth(), 0);
      EXPECT_EQ(r.getHeight(), 0);
    }
  }
}

TEST_F(MonViewTest, MemberTableLayoutAndScreen) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  ASSERT_EQ(view->GetStripCount(), 2u);
  ASSERT_EQ(view->GetMemberCount(), 6u);
  EXPECT_EQ(view->GetFirstCollapsible(), 2u);
  EXPECT_EQ(view->GetMember(0)->view, view->GetBack());
  EXPECT_FALSE(view->GetMember(0)->mouse);
  EXPECT_EQ(view->GetMember(1)->view, view->GetCollapseButton());
  EXPECT_EQ(view->GetMember(2)->group, view->GetHeader());
  EXPECT_EQ(view->GetMember(3)->group, view->GetLegend());
  EXPECT_EQ(view->GetMember(4)->group, view->GetStrip(0));
  EXPECT_EQ(view->GetMember(5)->group, view->GetStrip(1));

  CRect section, back, header, legend, s0, s1;
  view->GetSize(section);
  back = view->GetBack()->getViewSize();
  header = SizeOf(view->GetHeader());
  legend = SizeOf(view->GetLegend());
  s0 = SizeOf(view->GetStrip(0));
  s1 = SizeOf(view->GetStrip(1));
  const CPoint o = section.getTopLeft();
  // Button at (3, 3); header right of the background; legend and strips below the header band.
  EXPECT_EQ(view->GetCollapseButton()->getViewSize().getTopLeft(), CPoint(o.x + 3, o.y + 3));
  EXPECT_EQ(header.getTopLeft(), CPoint(back.right, o.y));
  EXPECT_EQ(legend.getTopLeft(), CPoint(back.right + 3, o.y + 25));
  EXPECT_EQ(s0.left, legend.right);
  EXPECT_EQ(s0.top, o.y + 25);
  EXPECT_EQ(s1.left, s0.right);
  EXPECT_EQ(section.right, s1.right + 3);
  EXPECT_EQ(header.right, section.right);
  EXPECT_EQ(back.bottom, section.bottom);
  EXPECT_GE(section.bottom - (o.y + 25), 328 + 3);
  EXPECT_EQ(legend.getHeight(), std::max(s0.getHeight(), s1.getHeight()));
  // The sections below start at the monitor section's bottom.
  CRect presets;
  editor->GetSection(SEC_PRESETS)->GetSize(presets);
  EXPECT_EQ(presets.top, section.bottom);

  Host().renderAll();
  viewtest::WriteScreen(Host(), "monitor-section");
}

// The contrast of two colours as the usual luminance ratio (1: the same, 21: black on white).
double Contrast(const CColor& a, const CColor& b) {
  auto luminance = [](const CColor& c) {
    auto channel = [](double v) {
      v /= 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The name fields at the foot of the monitor strips and the source strips are readable in every
// theme: their text stands off their face at least as the converter strips' name fields do.
TEST_F(MonViewTest, StripNameFieldsAreReadableInEveryTheme) {
  TwoMonitors();
  for (int theme = 0; theme <= 3; ++theme) {
    SCOPED_TRACE("theme " + std::to_string(theme));
    if (editor) editor->close();
    editor.reset();
    Open(theme);
    CMonView* view = View();
    ASSERT_EQ(view->GetStripCount(), 2u);
    std::vector<CKvTextEdit*> names;
    for (unsigned s = 0; s < view->GetStripCount(); ++s) {
      CMonStrip* strip = view->GetStrip(s);
      names.push_back(strip->GetFaderStrip()->GetNameEdit(0));
      if (CKvStripArr* sources = strip->GetSourceStrips())
        for (unsigned j = 0; j < sources->GetCount(); ++j) names.push_back(sources->GetStrip(j)->GetNameEdit(0));
    }
    ASSERT_EQ(names.size(), 4u) << "two monitor strips and the first monitor's two source strips";
    for (CKvTextEdit* name : names) {
      ASSERT_NE(name, nullptr);
      SCOPED_TRACE(name->getText());
      EXPECT_GE(Contrast(name->getFontColor(), name->getBackColor()), 3.0);
    }
    Host().renderAll();
    viewtest::WriteScreen(Host(), "monitor-section-theme-" + std::to_string(theme));
  }
}

TEST_F(MonViewTest, CollapseThroughTheButtonAndTheViewState) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  unsigned stateRow = 0;
  ASSERT_EQ(editor->FindParam(5, 0, &stateRow), KV_OK);
  CRect expanded;
  view->GetSize(expanded);

  Host().click(Centre(view->GetCollapseButton()));
  CRect r;
  view->GetSize(r);
  EXPECT_TRUE(view->IsCollapsed());
  EXPECT_EQ(r.getHeight(), 26);
  EXPECT_EQ(r.right, view->GetBack()->getViewSize().right);
  float state = 1;
  editor->GetValue(stateRow, &state, nullptr);
  EXPECT_LT(state, 0.5f);
  EXPECT_FALSE(view->GetStrip(0)->IsVisible());
  EXPECT_FALSE(editor->getFrame()->isChild(view->GetStrip(0)->GetFaderStrip()->GetFader()));
  EXPECT_STREQ(view->GetCollapseButton()->GetOffTitle(), "Mon");
  CRect presets;
  editor->GetSection(SEC_PRESETS)->GetSize(presets);
  EXPECT_EQ(presets.top, r.bottom) << "the sections below moved up";
  Host().renderAll();
  viewtest::WriteScreen(Host(), "monitor-collapsed");

  // Written from outside (the main program at start-up): expands.
  editor->SetValue(stateRow, 1.0f, nullptr, 0);
  view->GetSize(r);
  EXPECT_FALSE(view->IsCollapsed());
  EXPECT_EQ(r, expanded);
  EXPECT_TRUE(editor->getFrame()->isChild(view->GetStrip(0)->GetFaderStrip()->GetFader()));
  EXPECT_EQ(view->GetCollapseButton()->getValue(), 1.0f);
}

TEST_F(MonViewTest, ProcessingSwitchedOffAndOnRebuildsAfterTheEvent) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  const unsigned builds = view->GetBuildCount();
  ASSERT_EQ(profile->SetMonitorActive(0, false, 0), S_OK);
  EXPECT_TRUE(view->IsRebuildPending()) << "posted, not run inside the model's event";
  EXPECT_EQ(view->GetStripCount(), 2u);
  RunPending();
  CRect r, presets;
  view->GetSize(r);
  EXPECT_EQ(r.getHeight(), 0);
  EXPECT_EQ(view->GetMemberCount(), 0u);
  editor->GetSection(SEC_PRESETS)->GetSize(presets);
  EXPECT_EQ(presets.top, r.top);

  ASSERT_EQ(profile->SetMonitorActive(0, true, 0), S_OK);
  RunPending();
  EXPECT_EQ(view->GetBuildCount(), builds + 1);
  view->GetSize(r);
  EXPECT_GT(r.getHeight(), 328);
  editor->GetSection(SEC_PRESETS)->GetSize(presets);
  EXPECT_EQ(presets.top, r.bottom) << "re-stacked from the monitor section on";
}

TEST_F(MonViewTest, GroupEventsRebuildOnceOrPassToTheStrips) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  const unsigned builds = view->GetBuildCount();
  // Renaming passes to the strips: no rebuild.
  profile->SetGroupName(static_cast<unsigned>(cue), L"Cue 2", false);
  EXPECT_FALSE(view->IsRebuildPending());
  // A new monitor and a removal: one rebuild after the events.
  AddMonitor(L"Lounge", 2, {Set(L"Lounge pair", GT_OUTPUT_SET, kStereo, {11, 12})});
  profile->RemoveGroup(static_cast<unsigned>(playback), false);
  EXPECT_TRUE(view->IsRebuildPending());
  RunPending();
  EXPECT_EQ(view->GetBuildCount(), builds + 1);
  EXPECT_EQ(view->GetStripCount(), 3u);
}

TEST_F(MonViewTest, HeaderCountsTheProfileUnitsResources) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  auto counter = [&](unsigned i) { return std::string(view->GetHeader()->GetCounter(i)->getText()); };
  auto expected = [&] {
    const SMonResources r = ReadMonResources(Monitor());
    return "Sum fx: " + std::to_string(r.sumFxUsed) + "/" + std::to_string(r.sumFxCapacity);
  };
  EXPECT_EQ(counter(0), expected());
  // Summing the sources uses summing functions of the unit; the header follows.
  const std::string before = counter(0);
  profile->SetGroupOption(static_cast<unsigned>(profile->FindGroupByNumber(GT_SOURCES, 0)->id), 48, false);
  Write(ElementRow(profile->FindGroupByNumber(GT_SOURCES, 0)->id, 0), 1);
  Write(ElementRow(profile->FindGroupByNumber(GT_SOURCES, 0)->id, 1), 1);
  EXPECT_EQ(counter(0), expected());
  const SMonResources r = ReadMonResources(Monitor());
  EXPECT_GT(r.sumFxCapacity, 0u);
  (void)before;
}

TEST_F(MonViewTest, AnotherUnitsChangeReachesNoMember) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  CUnitMan* other = UnitOf(studio.ByModel(L"Mesko").Serial());
  CUnitMan* mine = UnitOf(ProfileUnit().Serial());
  ASSERT_NE(other, nullptr);
  ASSERT_NE(mine, nullptr);
  CKvButton* talk = view->GetLegend()->GetTalkButton()->GetButton(0);
  other->SetOnline(false);
  EXPECT_EQ(view->OnParChanged(other, true, 0, 0, 0, nullptr), KV_OK);
  EXPECT_TRUE(talk->getEnabledState());
  // The profile unit going offline disables legend and strips; back online enables them.
  mine->SetOnline(false);
  EXPECT_FALSE(talk->getEnabledState());
  EXPECT_FALSE(view->GetStrip(0)->GetFaderStrip()->GetFader()->getEnabledState());
  mine->SetOnline(true);
  EXPECT_TRUE(talk->getEnabledState());
  EXPECT_TRUE(view->GetStrip(1)->GetFaderStrip()->GetFader()->getEnabledState());
  talk->forget();
}

TEST_F(MonViewTest, ProfileUnitsChangeWithoutAUnitCountsAsOffline) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  // The profile unit leaves the list: the editor finds none; nothing asks the missing unit.
  inventory.Remove(ProfileUnit().Serial());
  ASSERT_EQ(editor->FindProfileUnit(), nullptr);
  EXPECT_EQ(view->OnProfileChanged(PC_UNITS, 0), S_OK);
  for (unsigned i = 0; i < view->GetStripCount(); ++i) {
    EXPECT_EQ(view->GetStrip(i)->GetUnit(), nullptr);
    EXPECT_FALSE(view->GetStrip(i)->GetFaderStrip()->GetFader()->getEnabledState());
  }
  EXPECT_EQ(view->GetLegend()->GetUnit(), nullptr);
  CKvButton* talk = view->GetLegend()->GetTalkButton()->GetButton(0);
  EXPECT_FALSE(talk->getEnabledState());
  talk->forget();
}

TEST_F(MonViewTest, TabMovesToTheNextStripsFaderEdit) {
  TwoMonitors();
  Open();
  CMonView* view = View();
  CKvTextEdit* first = view->GetStrip(0)->GetFaderStrip()->GetValueEdit();
  CKvTextEdit* second = view->GetStrip(1)->GetFaderStrip()->GetValueEdit();
  int group = 0;
  unsigned index = 0;
  ASSERT_TRUE(first->GetTabPos(&group, &index));
  view->OnTab(group, index, false);
  EXPECT_EQ(editor->getFrame()->getFocusView(), second);
}

// A profile opened over the one shown: the legend shows the talkback and dim levels and the
// talkback switch the file holds at once, a level set elsewhere (also while the section has no
// strips), and what the profile holds after a later rebuild. The file is the shown profile saved
// with the case's values; the shown profile holds the parameters' defaults (-20 dB, talkback off).
TEST_F(MonViewTest, TheLegendShowsTheValuesOfAnOpenedProfile) {
  struct Case {
    const char* name;
    bool monitors;  // false: a talkback-only profile (a legend, no strips)
    float talkLevel, dimLevel, talkOn;
  };
  const Case cases[] = {
      {"Dim -11.9", true, -20.0f, -11.9f, 0},
      {"Dim -35, Talk -7, talkback on", true, -7.0f, -35.0f, 1},
      // Without a monitor there is nothing to dim: the dim level stays as the profile holds it.
      {"talkback only: Talk -7, talkback on", false, -7.0f, -20.0f, 1},
  };
  TwoMonitors();
  Open();
  const u32 talkLevel = Row(CMonLegend::kTalkLevel, 0), dimLevel = Row(CMonLegend::kDimLevel, 0),
            talkOn = Row(CMonLegend::kTalkActive, 0);
  const std::string shown = profile->BuildProfileText();
  auto load = [&](std::string text) {
    std::FILE* file = ::fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(file, nullptr);
    LoadingStatusDialog dialog;
    EXPECT_EQ(profile->LoadProfileFrom(file, dialog, false), S_OK);
    std::fclose(file);
    ASSERT_TRUE(profile->IsMonitorActive(0)) << "the file's unit is ready: the load has finished";
    RunPending();
  };
  auto expectShown = [&](float talk, float dim, float on) {
    CMonLegend* legend = View()->GetLegend();
    ASSERT_NE(legend, nullptr);
    EXPECT_FLOAT_EQ(Value(talkLevel), talk) << "the profile holds the value";
    EXPECT_FLOAT_EQ(Value(dimLevel), dim) << "the profile holds the value";
    for (auto [knob, value] :
         {std::pair{legend->GetTalkKnob(), talk}, std::pair{legend->GetDimKnob(), dim}}) {
      SCOPED_TRACE(legend->GetTalkKnob() == knob ? "Talk" : "Dim");
      EXPECT_FLOAT_EQ(knob->GetKnob()->getValue(), value);
      EXPECT_FLOAT_EQ(knob->GetEdit()->getValue(), value);
      char text[32];
      std::snprintf(text, sizeof text, "%.1f ", static_cast<double>(value));
      EXPECT_EQ(knob->GetKnob()->getTooltipText().rfind(text, 0), 0u) << knob->GetKnob()->getTooltipText();
    }
    CKvButton* button = legend->GetTalkButton()->GetButton(0);
    EXPECT_EQ(button->getValue(), on);
    button->forget();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(shown);
    expectShown(-20.0f, -20.0f, 0);
    for (int number = 0; !c.monitors && number < 2; ++number) {
      SGroup* monitor = profile->FindGroupByNumber(GT_OUTPUTS, number);
      ASSERT_NE(monitor, nullptr);
      profile->RemoveGroup(static_cast<unsigned>(monitor->id), false);
    }
    Write(talkLevel, c.talkLevel);
    Write(dimLevel, c.dimLevel);
    Write(talkOn, c.talkOn);
    const std::string file = profile->BuildProfileText();
    load(shown);
    ASSERT_EQ(View()->GetStripCount(), 2u);

    load(file);
    ASSERT_EQ(View()->GetStripCount(), c.monitors ? 2u : 0u);
    expectShown(c.talkLevel, c.dimLevel, c.talkOn);
    Host().renderAll();
    viewtest::WriteScreen(Host(), std::string("monitor-legend-opened-") +
                                      (c.monitors ? "" : "talkback-only-") +
                                      (c.talkOn > 0.5f ? "talk-on" : "talk-off"));
    // A level set elsewhere (a remote's knob) shows, with or without strips.
    Write(talkLevel, -42.5f);
    expectShown(-42.5f, c.dimLevel, c.talkOn);
    // A later rebuild (a monitor added) keeps showing what the profile holds.
    const unsigned builds = View()->GetBuildCount();
    AddMonitor(L"Lounge", 2, {Set(L"Lounge pair", GT_OUTPUT_SET, kStereo, {11, 12})});
    RunPending();
    EXPECT_EQ(View()->GetBuildCount(), builds + 1);
    expectShown(-42.5f, c.dimLevel, c.talkOn);
  }
}
