// The client view's scroll sizes: a page a tenth and a line a hundredth of the editor's size on
// each axis; a wheel notch three lines, at most a page; a touchpad's parts of a notch add up.

#include <gtest/gtest.h>

#include "app/shell/core/ScrollSizes.h"

TEST(ScrollSizes, PagesLinesAndWheelSteps) {
  CScrollSizes sizes;
  sizes.SetTotal(2043, 1391);
  EXPECT_EQ(sizes.Page(true), 204);
  EXPECT_EQ(sizes.Line(true), 20);
  EXPECT_EQ(sizes.Page(false), 139);
  EXPECT_EQ(sizes.Line(false), 13);

  struct Case {
    bool horizontal;
    int rotation, delta, lines;
    int pixels;
  } cases[] = {
      {false, 120, 120, 3, 39},    // a notch: three lines
      {false, -240, 120, 3, -78},  // two the other way
      {true, 120, 120, 3, 60},     // sideways, lines of the width
      {false, 120, 120, 20, 139},  // never more than a page a turn
      {false, 120, 0, 3, 0},       // a wheel without a notch size moves nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    EXPECT_EQ(sizes.WheelPixels(c.horizontal, c.rotation, c.delta, c.lines), c.pixels);
  }

  // A touchpad's tenths of a notch: 3.9 pixels each, a whole notch after ten.
  int moved = 0;
  for (int i = 0; i < 10; ++i) moved += sizes.WheelPixels(false, 12, 120, 3);
  EXPECT_EQ(moved, 39);

  // A tiny editor still moves a pixel a line.
  sizes.SetTotal(40, 60);
  EXPECT_EQ(sizes.Line(true), 1);
  EXPECT_EQ(sizes.WheelPixels(false, 120, 120, 3), 3);
}
