// The program test's pictures (CProgramDisplay): a window's picture holds its own pixels where
// another window lies over it, and a window of one flat colour gives no picture. A window that its
// program unmaps and maps again, sizes anew or has not drawn yet just as the picture is taken (as
// a toolkit's file chooser does after a still moment) gives its picture once it can be read; a
// window that is gone gives none. The windows are made by a connection of their own, as the
// program's are, and changed by another one in a thread of its own.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/ProgramDisplay.h"
#include "tests/support/ScreensDir.h"

namespace fs = std::filesystem;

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
  const fs::path file = kvtest::ScreensDir() / "program-display-flat.png";
  std::error_code ec;
  fs::remove(file, ec);
  EXPECT_FALSE(display.Picture(flat, file, 2));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProgramDisplayTest, AWindowThatIsGoneGivesNoPicture) {
  const Window window = ColouredWindow(x, kRed, false);
  ASSERT_EQ(Corner(window), kRed);
  XDestroyWindow(x, window);
  XSync(x, False);
  const fs::path file = kvtest::ScreensDir() / "program-display-gone.png";
  std::error_code ec;
  fs::remove(file, ec);
  EXPECT_FALSE(display.Picture(window, file));
  EXPECT_FALSE(fs::exists(file));
}

// What the window's program does just as its picture is taken.
enum class EMeanwhile { MappedAgainLater, DrawnLater, SizedAnewOverAndOver };
struct SMeanwhile {
  const char* name;
  EMeanwhile what;
  int pictures;  // taken one after another while it goes on
};
const SMeanwhile kMeanwhile[] = {
    {"unmapped, mapped again a moment later", EMeanwhile::MappedAgainLater, 1},
    {"one flat colour, drawn a moment later", EMeanwhile::DrawnLater, 1},
    {"sized anew over and over", EMeanwhile::SizedAnewOverAndOver, 40},
};

TEST_F(ProgramDisplayTest, AWindowThatChangesJustThenGivesItsPictureOnceItCanBeRead) {
  for (const SMeanwhile& c : kMeanwhile) {
    SCOPED_TRACE(c.name);
    const Window window = ColouredWindow(x, kRed, c.what == EMeanwhile::DrawnLater);
    ASSERT_EQ(Corner(window), kRed);
    if (c.what == EMeanwhile::MappedAgainLater) {
      XUnmapWindow(x, window);
      XSync(x, False);
    }
    std::atomic<bool> stop{false};
    std::thread program([&] {
      Display* own = XOpenDisplay(nullptr);
      if (!own) return;
      if (c.what == EMeanwhile::SizedAnewOverAndOver) {
        for (unsigned n = 0; !stop; ++n) {
          XResizeWindow(own, window, n % 2 ? 200 : 260, n % 2 ? 120 : 150);
          XSync(own, False);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.what == EMeanwhile::MappedAgainLater) {
          XMapWindow(own, window);
        } else {
          const Window square = XCreateSimpleWindow(own, window, 160, 80, 30, 30, 0, 0, kGreen);
          XMapWindow(own, square);
        }
        XSync(own, False);
        // The square is this connection's: it would go with it.
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      XCloseDisplay(own);
    });
    const fs::path file =
        kvtest::ScreensDir() / ("program-display-meanwhile-" + std::to_string(&c - kMeanwhile) + ".png");
    for (int n = 0; n < c.pictures; ++n) {
      std::error_code ec;
      fs::remove(file, ec);
      EXPECT_TRUE(display.Picture(window, file)) << "picture " << n;
      EXPECT_TRUE(fs::exists(file)) << "picture " << n;
    }
    stop = true;
    program.join();
    XDestroyWindow(x, window);
    XSync(x, False);
  }
}

}  // namespace
