// A stored window placement on the screens there are now: a rectangle off every screen comes onto
// the nearest, as far as the whole window fits; anything that shows on a screen stays.

#include <gtest/gtest.h>

#include "app/shell/core/ScreenPlacement.h"

TEST(ScreenPlacement, ARectangleOffEveryScreenComesOntoTheNearest) {
  const SScreenArea one{0, 0, 1600, 1200};
  // A second monitor to the right of the first, shorter, and a work area with a panel at the top.
  const SScreenArea right{1600, 0, 2880, 1024};
  const SScreenArea panel{0, 30, 1600, 1200};
  struct Case {
    const char* what;
    std::vector<SScreenArea> areas;
    SPlacement stored, placed;
  } cases[] = {
      {"on the screen", {one}, {false, 500, 400, 1038, 983}, {false, 500, 400, 1038, 983}},
      {"partly off the screen stays",
       {one},
       {false, 1500, 1100, 2038, 1683},
       {false, 1500, 1100, 2038, 1683}},
      {"below and right of it", {one}, {false, 2000, 1400, 2538, 1983}, {false, 1062, 617, 1600, 1200}},
      {"left of it, maximised", {one}, {true, -900, 100, -362, 683}, {true, 0, 100, 538, 683}},
      {"above a panel", {panel}, {false, 300, -700, 838, -117}, {false, 300, 30, 838, 613}},
      {"larger than the screen", {one}, {false, 1700, -3000, 3500, -1000}, {false, 0, 0, 1800, 2000}},
      {"on the monitor that is left",
       {one, right},
       {false, 1700, 900, 2238, 1483},
       {false, 1700, 900, 2238, 1483}},
      {"on a monitor unplugged, nearest the right one",
       {one, right},
       {false, 3000, 200, 3538, 783},
       {false, 2342, 200, 2880, 783}},
      {"nothing known of the screens", {}, {false, 2000, 1400, 2538, 1983}, {false, 2000, 1400, 2538, 1983}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SPlacement p = PlacedOnScreen(c.stored, c.areas);
    EXPECT_EQ(p.maximized, c.placed.maximized);
    EXPECT_EQ(p.left, c.placed.left);
    EXPECT_EQ(p.top, c.placed.top);
    EXPECT_EQ(p.right, c.placed.right);
    EXPECT_EQ(p.bottom, c.placed.bottom);
  }
}
