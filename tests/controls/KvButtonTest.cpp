// On/off buttons: toggling on the press with the single-edit flag, no focus, titles on one or two
// lines.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvButton.h"

using namespace controlstest;
using viewtest::RecordingListener;

TEST(KvButton, APressTogglesAtOnceWithTheFlagFromAlt) {
  Screen s;
  auto listener = owned(new RecordingListener);
  auto face = TwoFaceBitmap(30, 40, CColor(60, 60, 60), CColor(0, 160, 0));
  auto* button = s.add(new CKvButton(CRect(10, 10, 40, 30), listener, 3, 1, face));
  EXPECT_EQ(s.host->mouseDown(CPoint(20, 20), kRButton | kAlt), kMouseEventHandled);
  EXPECT_FLOAT_EQ(button->getValue(), 1);
  ASSERT_EQ(listener->singleEditSeen.size(), 1u);
  EXPECT_TRUE(listener->singleEditSeen[0]);
  EXPECT_FALSE(button->getSingleEdit());
  EXPECT_EQ(listener->log,
            (std::vector<std::string>{"begin 3", "single on", "value 3", "single off", "end 3"}));
  s.host->mouseUp(CPoint(20, 20), kRButton);  // the release does nothing more
  EXPECT_FLOAT_EQ(button->getValue(), 1);
  EXPECT_EQ(listener->count("value"), 1);
  s.host->click(CPoint(20, 20));
  EXPECT_FLOAT_EQ(button->getValue(), 0);
  EXPECT_EQ(s.frame->getFocusView(), nullptr);  // a button never takes the focus
}

TEST(KvButton, TitlesNeedAnOffTitleAndTheOnTitleDefaultsToIt) {
  auto button = owned(new CKvButton(CRect(0, 0, 30, 20), nullptr, 1, 1, nullptr));
  button->SetTitles(nullptr, "On");
  EXPECT_EQ(button->GetOffTitle(), nullptr);
  button->SetTitles("Mute", nullptr);
  EXPECT_STREQ(button->GetOffTitle(), "Mute");
  EXPECT_STREQ(button->GetOnTitle(), "Mute");
  button->SetTitles("Off", "On");
  EXPECT_STREQ(button->GetOnTitle(), "On");
}

TEST(KvButton, ATooWideTitleWithABlankGoesOnTwoLines) {
  Screen s(200, 80);
  auto face = TwoFaceBitmap(40, 72, CColor(220, 220, 220), CColor(120, 200, 120));
  auto* twoLines = s.add(new CKvButton(CRect(10, 10, 50, 46), nullptr, 1, 1, face));
  twoLines->SetTitles("Input Gain", nullptr);
  auto* oneLine = s.add(new CKvButton(CRect(70, 10, 110, 46), nullptr, 2, 1, face));
  oneLine->SetTitles("Inputgainstage", nullptr);
  s.host->renderAll();
  viewtest::WriteScreen(*s.host, "controls-button-titles");
  // "Input" in the upper half, "Gain" in the lower half.
  const auto split = DarkRowRuns(*s.host, CRect(10, 10, 50, 46), 2, 160);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_LT(split[0].second, 28);
  EXPECT_GE(split[1].first, 28);
  // Without a blank the text stays on one line across the middle, even when it is too wide.
  const auto single = DarkRowRuns(*s.host, CRect(70, 10, 110, 46), 2, 160);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_LT(single[0].first, 28);
  EXPECT_GT(single[0].second, 28);
}

TEST(KvButton, TitleModeOtherThanOneShowsTheBitmapOnly) {
  Screen s(100, 60);
  auto face = TwoFaceBitmap(40, 72, CColor(220, 220, 220), CColor(120, 200, 120));
  auto* button = s.add(new CKvButton(CRect(10, 10, 50, 46), nullptr, 1, 0, face));
  button->SetTitles("Input Gain", nullptr);
  s.host->renderAll();
  EXPECT_EQ(DarkPixels(*s.host, CRect(10, 10, 50, 46), 160), 0);
}
