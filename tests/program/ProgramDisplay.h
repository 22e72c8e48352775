#pragma once

// The program test's own connection to the virtual display: finds the program's main window,
// closes it as a window manager does, and takes its picture. Kept apart from the test, whose
// other headers do not get along with the X headers' macros.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HangGuard.h"
#include "tests/support/WindowPixels.h"

struct _XDisplay;

class CProgramDisplay {
 public:
  // The display `name` (":97"); the test's own (DISPLAY) when none is given.
  explicit CProgramDisplay(const char* name = nullptr);
  ~CProgramDisplay();
  CProgramDisplay(const CProgramDisplay&) = delete;
  CProgramDisplay& operator=(const CProgramDisplay&) = delete;

  bool Open() const { return m_display != nullptr; }
  // The mapped top-level window of process `pid` whose title starts with "Korvan"; 0 if none.
  unsigned long MainWindow(pid_t pid) { return TopWindow(pid, "Korvan"); }
  // The mapped top-level window of process `pid` whose title starts with `title` (is `title` when
  // `exact`); 0 if none.
  unsigned long TopWindow(pid_t pid, const char* title, bool exact = false);
  // The mapped top-level windows of any process whose title starts with `title`.
  int CountTopWindows(const char* title);
  // The window's title; empty when it has none or is gone.
  std::string Title(unsigned long window);
  // What a window manager sends when the user clicks the window's close button.
  void Close(unsigned long window);
  // Gives `window` the keyboard focus and presses the key `keysym` (an X key name: "o",
  // "Return"), with Control held when `control` and Alt when `alt` (a button's underlined letter),
  // through the X test extension as a keyboard would; false when the display cannot. With `window`
  // 0 the key goes where the keyboard is (a popup menu that holds it).
  bool Key(unsigned long window, const char* keysym, bool control = false, bool alt = false);
  // The key (its X key code) that gives `keysym` at the first level of the first layout; 0 if
  // none does.
  unsigned KeyCodeOf(const char* keysym);
  // The X name of what the key `keycode` gives at the first level of the layout in use; empty
  // when it gives nothing.
  std::string KeysymOf(unsigned keycode);
  // Presses the key `keycode` in `window` as Key does, whatever it gives in the layout in use.
  bool PressKey(unsigned long window, unsigned keycode, bool control);
  // Types `text` (letters, digits and ". / _ -") into `window` as Key does.
  bool Type(unsigned long window, const std::string& text);
  // Presses and releases the mouse button `button` (1 the left, 3 the right) at the point
  // `x`, `y` of `window`, through the X test extension as a mouse would; false when the display
  // cannot.
  bool Click(unsigned long window, int x, int y, unsigned button = 1);
  // Whether the pointer is over `window` or a window inside it, with no window above it there:
  // where a click now goes to that window.
  bool PointerIn(unsigned long window);
  // The popup menu of process `pid` that is shown (a mapped window the window manager does not
  // frame, larger than a tooltip); 0 if none.
  unsigned long PopupMenu(pid_t pid);
  // The tray icon of process `pid`: its window that a tray host has taken in (the embedding's
  // _XEMBED_INFO on it, mapped inside the host's window); 0 if none.
  unsigned long TrayIcon(pid_t pid);
  // Whether a tray host runs on the display: the tray's selection of the screen has an owner.
  bool TrayHostRuns();
  // Whether the window manager keeps `window` minimised (its WM_STATE reads iconic).
  bool Minimised(unsigned long window);
  // Asks the window manager to minimise `window`, as its minimise button does.
  bool Minimise(unsigned long window);
  // Gives `window` the keyboard focus; true once the server has it there.
  bool Focus(unsigned long window);
  // Whether `window`, or a window inside it, has the keyboard focus.
  bool Focused(unsigned long window);
  // The text of the PRIMARY selection: what is selected in a text field of any program; empty
  // when nothing is or its owner does not answer within `seconds`.
  std::string Selection(double seconds);
  // Whether the top-level window `upper` lies above `lower`.
  bool OnTopOf(unsigned long upper, unsigned long lower);
  // Where the top-level window lies on the screen and its size, as the server has it; false when
  // it cannot be read.
  bool Geometry(unsigned long window, int* x, int* y, int* width, int* height);
  // Moves the top-level window to `x`, `y` of the screen, as a user drags it where no window
  // manager runs; false when the display cannot.
  bool Move(unsigned long window, int x, int y);
  // Whether a window manager has put the window into a frame of its own (stacked and placed it).
  bool Framed(unsigned long window);
  // The window's outer rectangle on the screen as the program counts it: the window with the
  // frame the window manager gives it (the extents it names in _NET_FRAME_EXTENTS), the window
  // alone without one. False when the window cannot be read.
  bool OuterRect(unsigned long window, int* left, int* top, int* width, int* height);
  // Whether the window manager shows the window maximised (both ways, in its _NET_WM_STATE).
  bool Maximized(unsigned long window);
  // Asks the window manager to restore the maximised window, as a taskbar's menu does.
  void Unmaximize(unsigned long window);
  // Drags the top-level `window` by its window manager's frame as a user does, through the X test
  // extension: the left button pressed at the point x, y of the screen (above the window, in the
  // frame's title bar), the pointer moved by dx, dy in steps, and the button let go. A manager on
  // a busy machine takes the pointer's events late, and sent all at once a drag went by without a
  // move: here each step waits until the window has followed it (the manager moves the window on
  // the pointer's moves after it has begun the move, so a step the window has not followed is
  // given a move again: a pixel off and back), the button is let go only where the window has come
  // to, and the drag ends once the manager has let go of the pointer with the window where the
  // drag took it. False, and why in *failure, when the point is not on the frame above the
  // window, the display cannot, or the window did not follow within `seconds`.
  bool Drag(unsigned long window, int x, int y, int dx, int dy, double seconds, std::string* failure);
  // The screen's own window, for a picture of all of it.
  unsigned long Root();
  // A window of the test's own over the whole screen, with the keyboard focus: what a user works
  // in meanwhile. 0 when it cannot be made; Uncover takes it away.
  unsigned long Cover();
  void Uncover(unsigned long cover);
  // Whether an X server answers on the display `name` (":97").
  static bool Serves(const char* name);
  // Whether a window manager runs on the display: the window its root names as the manager's
  // check window exists.
  bool ManagerRuns();
  // Waits until the window's picture stays the same over six looks 50 ms apart: the program has
  // nothing left to draw there (a list it fills, a folder it reads) and waits for input. False
  // when that does not happen within `seconds`.
  bool Settled(unsigned long window, double seconds);
  // Whether the window's lower four fifths (below the menus) show more than one plain colour:
  // the client view has been drawn.
  bool ClientDrawn(unsigned long window);
  // The window's own pixels (0xRRGGBB, row by row; see CWindowPixels), read while the server
  // holds every other client, so that the window cannot change between the reading of its size
  // and of its pixels; false when the window cannot be read now (gone, or not mapped just then).
  bool Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width, int* height);
  // Writes the window's picture as a PNG, for a person to look at. The window's program or a
  // window manager may unmap, size or frame it anew at any moment, also after a still one, and a
  // window that was just made may not have drawn yet: the picture is taken again, 50 ms apart,
  // until the window can be read and shows more than one colour. False (and no file, and a line on
  // stderr that says why) when the window is gone, or when within `seconds` it could not be read
  // or stayed one flat colour, and when the file cannot be written.
  bool Picture(unsigned long window, const std::filesystem::path& path,
               double seconds = kvtest::kHangGuardSeconds);
  // Writes pixels as Grab gives them as a PNG.
  static bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
                       const std::filesystem::path& path);

 private:
  // Grab's reading of the window from row `top` down.
  bool GrabFrom(unsigned long window, std::vector<std::uint32_t>* pixels, int* width, int* height, int top);

  _XDisplay* m_display;
  kvtest::CWindowPixels m_pixels;
  unsigned long m_requestor = 0;  // where the selection's owner puts its text
};
