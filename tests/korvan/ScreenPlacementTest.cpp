// A stored window placement on the screens there are now: a rectangle off every screen comes onto
// the nearest; one that shows on a screen only in part comes whole onto the screen that shows the
// most of it; one larger than the screen is made its size; one whole on the screens stays.

#include <gtest/gtest.h>

#include <limits>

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
      {"below and right of it", {one}, {false, 2000, 1400, 2538, 1983}, {false, 1062, 617, 1600, 1200}},
      {"left of it, maximised", {one}, {true, -900, 100, -362, 683}, {true, 0, 100, 538, 683}},
      {"above a panel", {panel}, {false, 300, -700, 838, -117}, {false, 300, 30, 838, 613}},
      {"larger than the screen", {one}, {false, 1700, -3000, 3500, -1000}, {false, 0, 0, 1600, 1200}},
      {"on the monitor that is left",
       {one, right},
       {false, 1700, 300, 2238, 883},
       {false, 1700, 300, 2238, 883}},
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

TEST(ScreenPlacement, ARectangleThatShowsOnlyInPartComesWholeOntoTheScreen) {
  const SScreenArea one{0, 0, 1600, 1200};
  // The same screen scaled twice (800 x 600 of the toolkit's pixels), a second monitor to the right
  // of the first and shorter, and a work area with a panel at the top.
  const SScreenArea scaled{0, 0, 800, 600};
  const SScreenArea right{1600, 0, 2880, 1024};
  const SScreenArea panel{0, 30, 1600, 1200};
  struct Case {
    const char* what;
    std::vector<SScreenArea> areas;
    SPlacement stored, placed;
  } cases[] = {
      {"the first run's place on a screen scaled twice, its lower edge below it",
       {scaled},
       {false, 100, 100, 638, 683},
       {false, 100, 17, 638, 600}},
      {"a sliver of it on the screen", {one}, {false, 1500, 1100, 2038, 1683}, {false, 1062, 617, 1600, 1200}},
      {"its title bar above the screen", {one}, {false, 500, -20, 1038, 563}, {false, 500, 0, 1038, 583}},
      {"its title bar under a panel", {panel}, {false, 300, 10, 838, 593}, {false, 300, 30, 838, 613}},
      {"its left edge off the screen, maximised",
       {scaled},
       {true, -40, 10, 498, 593},
       {true, 0, 10, 538, 593}},
      {"larger than the screen both ways", {scaled}, {false, 100, 100, 1000, 800}, {false, 0, 0, 800, 600}},
      {"taller than the screen", {scaled}, {false, 100, 50, 638, 750}, {false, 100, 0, 638, 600}},
      {"across two monitors, whole on them",
       {one, right},
       {false, 1300, 100, 1838, 683},
       {false, 1300, 100, 1838, 683}},
      {"across two monitors, below the shorter one, onto the one that shows the most",
       {one, right},
       {false, 1300, 600, 1838, 1183},
       {false, 1062, 600, 1600, 1183}},
      {"on the right monitor, below it", {one, right}, {false, 2000, 900, 2538, 1483}, {false, 2000, 441, 2538, 1024}},
      {"whole on the screen stays", {scaled}, {false, 0, 0, 800, 600}, {false, 0, 0, 800, 600}},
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

// Edges as a hand-edited settings file may hold them: any give a window whole on the screens (a
// rectangle with no size fills the area nearest its left top corner).
TEST(ScreenPlacement, AnyStoredEdgesGiveAWindowOnTheScreen) {
  const SScreenArea one{0, 0, 1600, 1200};
  const SScreenArea right{1600, 0, 2880, 1024};
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* what;
    std::vector<SScreenArea> areas;
    SPlacement stored, placed;
  } cases[] = {
      {"edges at the ends of the range", {one}, {false, kMin, kMin, kMax, kMax}, {false, 0, 0, 1600, 1200}},
      {"the whole range wide", {one, right}, {false, kMin, 100, kMax, 200}, {false, 0, 100, 1600, 200}},
      {"far below and right", {one, right}, {false, kMax - 10, kMax - 10, kMax, kMax}, {false, 2870, 1014, 2880, 1024}},
      {"far above and left", {one}, {false, kMin, kMin, kMin + 538, kMin + 583}, {false, 0, 0, 538, 583}},
      {"no size, off the screen", {one}, {false, 5000, 5000, 5000, 5000}, {false, 0, 0, 1600, 1200}},
      {"no size, on the right monitor", {one, right}, {false, 2000, 300, 2000, 300}, {false, 1600, 0, 2880, 1024}},
      {"the wrong way round, off the screen", {one}, {false, -300, -300, -900, -800}, {false, 0, 0, 1600, 1200}},
      {"the wrong way round, maximised", {one}, {true, 1038, 983, 500, 400}, {true, 0, 0, 1600, 1200}},
      {"the wrong way round at the ends of the range", {one, right}, {false, kMax, kMax, kMin, kMin},
       {false, 1600, 0, 2880, 1024}},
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
