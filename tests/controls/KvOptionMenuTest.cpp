// Option menus: the popup with the click background drawn at once, the chosen entry, the focus.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvOptionMenu.h"

using namespace controlstest;
using viewtest::RecordingListener;

TEST(KvOptionMenu, APressShowsTheClickFaceAtOnceOpensThePopupAndTakesTheChoice) {
  Screen s(160, 60);
  auto listener = owned(new RecordingListener);
  auto face = FilledBitmap(80, 16, CColor(180, 180, 180));
  auto clickFace = FilledBitmap(80, 16, CColor(0, 120, 220));
  auto* menu = s.add(new CKvOptionMenu(CRect(10, 10, 90, 26), listener, 9, face, clickFace));
  menu->addEntry("44.1 kHz");
  menu->addEntry("48 kHz");
  menu->addEntry("96 kHz");
  menu->setFontColor(kBlackCColor);
  s.host->renderAll();
  EXPECT_EQ(s.host->pixel(12, 12), CColor(180, 180, 180));
  CColor seenDuringPopup;
  s.host->setPopupHandler([&](COptionMenu* m) {
    // The host has not painted: what shows is what was drawn straight into the back buffer.
    seenDuringPopup = s.host->pixel(12, 12);
    EXPECT_EQ(s.frame->getFocusView(), m);
    return 2;
  });
  s.host->mouseDown(CPoint(20, 15));
  EXPECT_EQ(seenDuringPopup, CColor(0, 120, 220));
  EXPECT_FLOAT_EQ(menu->getValue(), 2);
  EXPECT_EQ(listener->count("value 9"), 1);
  EXPECT_EQ(s.host->pixel(12, 12), CColor(180, 180, 180));  // closed again, drawn at once too
  viewtest::WriteScreen(*s.host, "controls-option-menu");
}

TEST(KvOptionMenu, OnlyLeftRightOrTheFourthModifierOpenIt) {
  Screen s;
  auto* menu = s.add(new CKvOptionMenu(CRect(10, 10, 90, 26), nullptr, 1, nullptr, nullptr));
  menu->addEntry("a");
  s.host->setPopupChoice(-1);
  EXPECT_EQ(s.host->mouseDown(CPoint(20, 15), kMButton), kMouseEventNotHandled);
  EXPECT_EQ(s.host->getPopupCount(), 0);
  s.host->mouseDown(CPoint(20, 15), kRButton);
  EXPECT_EQ(s.host->getPopupCount(), 1);
}

TEST(KvOptionMenu, IsTransparentAndShowsTheValueTextOrTheEntryTitle) {
  Screen s(160, 60);
  auto* menu = s.add(new CKvOptionMenu(CRect(10, 10, 90, 26), nullptr, 1, nullptr, nullptr));
  EXPECT_TRUE(menu->getTransparency());
  menu->addEntry("Internal");
  menu->setFontColor(kBlackCColor);
  s.host->renderAll();
  EXPECT_GT(DarkPixels(*s.host, CRect(10, 10, 90, 26)), 5);
  EXPECT_EQ(s.host->pixel(11, 11), kWhiteCColor);  // no back painted
}

// A face with an arrow at its right: the entry's text stays left of the arrow, centred in the
// room that is left; a text too long for that room ends with an ellipsis instead of running on.
TEST(KvOptionMenu, TheTextKeepsClearOfTheArrow) {
  struct Case {
    const char* title;
    bool cut;
  };
  const Case cases[] = {{"Parametric Eq", false}, {"Parametric Eq with a long name", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Screen s(160, 60);
    auto* menu = s.add(new CKvOptionMenu(CRect(10, 10, 94, 26), nullptr, 1, nullptr, nullptr));
    menu->setArrowRoom(CKvOptionMenu::kMenuArrowRoom);
    menu->setFont(kNormalFontSmaller);
    menu->setHoriAlign(kCenterText);
    menu->setFontColor(kBlackCColor);
    menu->addEntry(c.title);
    s.host->renderAll();
    const double arrowLeft = 94 - CKvOptionMenu::kMenuArrowRoom;
    EXPECT_EQ(DarkPixels(*s.host, CRect(arrowLeft, 10, 94, 26)), 0) << "no text over the arrow";
    EXPECT_GT(DarkPixels(*s.host, CRect(10, 10, arrowLeft, 26)), 20);
    auto context = owned(COffscreenContext::create(100, 20, 1.0));
    context->setFont(kNormalFontSmaller);
    const std::string shown = CKvOptionMenu::FitText(context.get(), c.title, arrowLeft - 10 - 2);
    EXPECT_EQ(shown != c.title, c.cut);
    if (c.cut) {
      EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
      EXPECT_EQ(std::string(c.title).rfind(shown.substr(0, shown.size() - 3), 0), 0u);
    }
  }
}
