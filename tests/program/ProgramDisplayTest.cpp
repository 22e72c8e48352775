// The program test's pictures (CProgramDisplay): a window's picture holds its own pixels where
// another window lies over it, and a window of one flat colour gives no picture. The windows are
// made by a connection of their own, as the program's are.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/program/ProgramDisplay.h"
#include "tests/support/ScreensDir.h"

namespace {

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A mapped top-level window at (40, 40), 200 x 120, in one colour; a green square in its lower
// right corner unless plain.
Window ColouredWindow(Display* x, unsigned long colour, bool plain) {
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 40, 200, 120, 0, 0, colour);
  XMapWindow(x, window);
  if (!plain) {
    const Window square = XCreateSimpleWindow(x, window, 160, 80, 30, 30, 0, 0, kGreen);
    XMapWindow(x, square);
  }
  XSync(x, False);
  return window;
}

class ProgramDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(display.Open());
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
  }
  // The colour at (10, 10) of the window's pixels, once the server has filled the window in
  // (black before); 0xFFFFFFFF when the window cannot be read.
  unsigned long Corner(Window window) {
    unsigned long colour = 0xFFFFFFFF;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    for (int tries = 0; tries < 100 && (colour == 0xFFFFFFFF || colour == 0); ++tries) {
      XSync(x, False);
      if (display.Grab(window, &pixels, &width, &height) && width == 200 && height == 120)
        colour = pixels[10 * 200 + 10];
    }
    return colour;
  }

  CProgramDisplay display;  // made before the windows, as in the program test
  Display* x = XOpenDisplay(nullptr);
};

TEST_F(ProgramDisplayTest, AWindowUnderAnotherGivesItsOwnPixels) {
  const Window below = ColouredWindow(x, kRed, false);
  ColouredWindow(x, kBlue, false);  // at the same place, over the first
  EXPECT_EQ(Corner(below), kRed);
}

TEST_F(ProgramDisplayTest, AWindowOfOneFlatColourGivesNoPicture) {
  const Window flat = ColouredWindow(x, kRed, true);
  EXPECT_EQ(Corner(flat), kRed);
  EXPECT_FALSE(display.Picture(flat, kvtest::ScreensDir() / "program-display-flat.png"));
}

}  // namespace
