#pragma once

// The pixels of top-level windows as the X server holds them, for the tests' pictures. Made
// before the windows, it redirects the display's top-level windows (the Composite extension):
// each then draws into a picture of its own that the server puts on the screen as before, so
// that a window's pixels can be read even where another window lies over it. Without the
// extension a window's pixels are what the screen shows of it. Kept apart from the tests, whose
// other headers do not get along with the X headers' macros.

#include <cstdint>
#include <filesystem>
#include <vector>

struct _XDisplay;
struct _XImage;

namespace kvtest {

class CWindowPixels {
 public:
  // On an open connection, which stays the caller's; the redirection lasts as long as it.
  explicit CWindowPixels(_XDisplay* display);

  // Whether windows made from now on have pictures of their own.
  bool OwnPixels() const { return m_ownPixels; }
  // The window's pixels (0xRRGGBB, row by row) from row `top` down; false when the window cannot
  // be read.
  bool Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width, int* height, int top = 0);

 private:
  _XImage* Image(unsigned long window, int top);
  bool ParentIsRoot(unsigned long window);

  _XDisplay* m_display;
  bool m_ownPixels = false;
};

// True when every pixel has the colour of the first (a window that drew nothing).
bool OneFlatColour(const std::vector<std::uint32_t>& pixels);

// Writes pixels as Grab gives them as a PNG.
bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
              const std::filesystem::path& path);

}  // namespace kvtest
