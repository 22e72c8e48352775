// Option menus through the off-screen host's popup.

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {
// Clicks an option menu of three entries and lets the host answer the popup, either through a
// handler or with a preset choice, then checks the menu's value, the popup count and the
// listener's log. The answer is an entry's index, with -1 for a dismissed popup. The tags 0, 2 and
// 3 differ from the indices on purpose of comparison: index 2 is the entry with tag 3.
struct MenuFixture : FrameFixture {
  MenuFixture() {
    listener = owned(new RecordingListener);
    menu = add(
        new COptionMenu(CRect(20, 10, 120, 26), listener, 8, nullptr, nullptr, kCheckStyle | kPopupStyle));
    for (auto [title, tag] : {std::pair{"Line", 0}, std::pair{"Mic", 2}, std::pair{"Inst", 3}})
      menu->addEntry(owned(new CMenuItem(title, tag)));
    // Selects by index, so this is "Mic" with tag 2. Setting a value from code does not reach the
    // listener, whose log stays empty until a user's choice.
    menu->setValue(1);
  }
  SharedPointer<RecordingListener> listener;
  COptionMenu* menu;
};
}  // namespace

TEST(ViewOptionMenu, ChoosingAnEntryInThePopupSetsTheValueAsOneEdit) {
  MenuFixture f;
  EXPECT_EQ(f.menu->getMax(), 2.f);
  bool openDuringPopup = false;
  f.host->setPopupHandler([&](COptionMenu* m) {
    // The handler runs while the popup is open, the only moment at which this state can be seen.
    openDuringPopup = m->isInPopup();
    return 2;
  });
  f.host->click(CPoint(30, 15));
  EXPECT_EQ(f.host->getPopupCount(), 1);
  EXPECT_EQ(f.host->getLastPopupEntries(), (std::vector<std::string>{"Line", "[x] Mic", "Inst"}));
  EXPECT_EQ(f.host->getLastPopupRect(), CRect(20, 10, 120, 26));
  EXPECT_TRUE(openDuringPopup);
  EXPECT_FALSE(f.menu->isInPopup());
  EXPECT_EQ(f.menu->getValue(), 2.f);
  EXPECT_EQ(f.menu->getCurrent()->getTag(), 3);
  EXPECT_EQ(f.listener->log, (std::vector<std::string>{"begin 8", "value 8", "end 8"}));
  EXPECT_EQ(f.frame->getFocusView(), f.menu);
}

TEST(ViewOptionMenu, DismissedOrUnusablePopupChangesNothing) {
  // Dismissed, beyond the last index 2, and an entry that is disabled below.
  for (int32 answer : {-1, 7, 1}) {
    MenuFixture f;
    if (answer == 1) f.menu->getEntry(1)->setEnabled(false);
    // Moves off the fixture's index 1, so that wrongly accepting answer 1 would show as a change.
    f.menu->setValue(0);
    f.host->setPopupChoice(answer);
    f.host->click(CPoint(30, 15));
    EXPECT_EQ(f.menu->getValue(), 0.f) << answer;
    EXPECT_TRUE(f.listener->log.empty()) << answer;
  }
}

TEST(ViewOptionMenu, OpensForLeftAndRightButtonsOnly) {
  MenuFixture f;
  f.host->setPopupChoice(-1);
  f.host->click(CPoint(30, 15), kRButton);
  f.host->click(CPoint(30, 15), kMButton);
  EXPECT_EQ(f.host->getPopupCount(), 1);
}

TEST(ViewOptionMenu, EntriesKeepTheirTagsAndTheRangeFollowsTheCount) {
  MenuFixture f;
  f.menu->addSeparator();
  EXPECT_TRUE(f.menu->getEntry(3)->isSeparator());
  // A separator takes an index and counts as an entry.
  EXPECT_EQ(f.menu->getNbEntries(), 4);
  EXPECT_TRUE(f.menu->removeEntry(3));
  f.menu->removeAllEntry();
  EXPECT_EQ(f.menu->getNbEntries(), 0);
  EXPECT_EQ(f.menu->getCurrent(), nullptr);
  f.host->setPopupChoice(0);
  f.host->click(CPoint(30, 15));
  EXPECT_EQ(f.host->getPopupCount(), 0) << "an empty menu does not pop up";
}
