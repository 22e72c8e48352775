// The built `korvan` as a user meets it before any unit: started where no display can be opened
// (a display number nobody serves, or no display named at all) it says so in one line on stderr
// and ends with 1, without the toolkit's criticals or a signal; File > Open of a file of another
// kind, typed into the toolkit's file dialog, opens a box that says why; Save As then shows its
// dialog on the setting file's folder and is cancelled, and the program closes with 0 and nothing
// on stderr. That run is started as by hand, without the leak checker's options of the test run:
// the sanitizer build reports no leak of the libraries behind the dialogs with the suppressions it
// carries. The box goes to screens/korvan-open-wrong-kind.png. Under a Cyrillic layout the key of
// Settings > Options opens it.
// Under a window manager the start and the close print nothing of the toolkit, and a first run's
// device list comes up over the main window.
// The window comes up where its close stored it, with and without a window manager, brought whole
// onto the screen where it would lie off it in whole or in part (and no larger than the screen),
// also on a screen the toolkit scales twice, and restores from maximised at the size it was stored
// at.
// With a tray host (trayer) beside the manager, the tray icon's menu leaves the program free to
// end: Quit from it, or the window's close, Ctrl+Q or a signal after the menu was opened, end it
// with 0 and nothing on stderr. A left click on the icon hides the window in front and brings a
// hidden or minimised one back. The window hidden into the tray stays reachable: a later start
// brings it back (with the file it hands over), a tray host that ends gives it back minimised and
// a minimise without a tray is the window manager's own; with no tray host at the start the window
// stays shown with the start's file and a box says so, and a host started later takes the icon in.
// The first show from the tray lays the editor out over the whole window.
// Ctrl+S on a setting file opened through a link writes the file the link ends at, and the
// settings file kept as a link stays one; made read-only, the same Ctrl+S opens a box and writes
// nothing, and the end says in one line that the read-only settings file was not saved.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/program/SettingsFile.h"
#include "tests/setup/SettingFileBuilder.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/ScreensDir.h"
#include "tests/support/WindowManager.h"

namespace fs = std::filesystem;

namespace {

// Bound on every wait: only a hang reaches it.
constexpr double kHang = kvtest::kHangGuardSeconds;

// A setting file that names one unit, ZZ9999, that is not there: its loading box waits for it.
std::string GoneSetupText() {
  const std::vector<u8> bytes =
      setup_test::FileBuilder().Header().Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {}).End().bytes;
  return std::string(bytes.begin(), bytes.end());
}

// The program's main window once its title names the start's file "own.kvs": the start's load is
// over and the program runs its main loop. 0 when that does not come within the hang bound.
unsigned long ShownWindow(CProgramDisplay& display, CProgram& program) {
  unsigned long main = 0;
  const bool shown = WaitFor(
      [&] {
        main = display.MainWindow(program.Pid());
        return main != 0 && display.Title(main).find("own.kvs") != std::string::npos;
      },
      kHang);
  return shown ? main : 0;
}

class ProgramShell : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    exe = ProgramBesideTheTest();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    folder = NewProgramFolder("kv_shell");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(folder, ec);
  }

  fs::path exe, folder;
};

// How often the program's file dialogs took `file`: the count of its entry in the toolkit's
// recent-files list `list`; 0 when the list does not name it.
int TimesTaken(const fs::path& list, const fs::path& file) {
  const std::string text = ReadFile(list);
  const std::size_t entry = text.find("<bookmark href=\"file://" + file.string() + "\"");
  if (entry == std::string::npos) return 0;
  const std::size_t end = text.find("</bookmark>", entry);
  const std::string key = "count=\"";
  const std::size_t count = text.find(key, entry);
  if (count == std::string::npos || count > end) return 0;
  return std::atoi(text.c_str() + count + key.size());
}

TEST_F(ProgramShell, WithoutADisplayItSaysSoInOneLineAndEndsWithOne) {
  // The first display number from 97 on that no server answers on.
  std::string unserved;
  for (int n = 97; n < 200 && unserved.empty(); ++n)
    if (!CProgramDisplay::Serves((":" + std::to_string(n)).c_str())) unserved = ":" + std::to_string(n);
  ASSERT_FALSE(unserved.empty());
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string named;  // what the line names
  };
  const Case cases[] = {
      {"a display nobody serves", {"DISPLAY=" + unserved, "WAYLAND_DISPLAY"}, unserved},
      {"no display named", {"DISPLAY", "WAYLAND_DISPLAY"}, "DISPLAY"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProgram program(exe, folder, ++run, {}, c.environment);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitEnd(kHang)) << "it waits for a display";
    EXPECT_TRUE(program.ExitedWith(1)) << program.Status() << ", stderr:\n" << program.Stderr();
    const std::string said = program.Stderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("korvan: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
  }
}

TEST_F(ProgramShell, FileOpenOfAnotherKindSaysWhySaveAsIsCancelledAndAStartByHandEndsClean) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  // Opened at the start, the setting file makes its folder the one the file dialog starts in.
  const fs::path own = folder / "own.kvs";
  std::ofstream(own, std::ios::binary).flush();
  std::ofstream(folder / "unit.flash", std::ios::binary) << "firmware";
  // A setting file with content beside it, as a studio's folder holds: the dialogs list it with
  // the icon of its guessed type, whose picture the toolkit loads then.
  std::string studio;
  for (int i = 0; i < 3000; ++i) studio += static_cast<char>(i * 7 % 256);
  std::ofstream(folder / "studio.kvs", std::ios::binary) << studio;
  // The toolkit's recent-files list goes to the test's folder, not the user's.
  CProgram program(exe, folder, 1, {own.string()}, {"LSAN_OPTIONS", "XDG_DATA_HOME=" + folder.string()});
  ASSERT_TRUE(program.Started());
  // Up once the file of the start is open: the program is then at its main loop, where the key
  // of File > Open is answered (within the start's load it would be dropped).
  const unsigned long main = ShownWindow(display, program);
  ASSERT_NE(main, 0u) << program.Status() << ", stderr:\n" << program.Stderr();

  // File > Open by its key, once, with the focus in the window.
  ASSERT_TRUE(display.Focus(main));
  ASSERT_TRUE(display.Key(main, "o", true));
  unsigned long dialog = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = display.TopWindow(program.Pid(), "Select a file")) != 0; }, kHang))
      << "no file dialog";
  // Once the dialog has read its folder and shows it, the location field (Control+L) takes the
  // name. Before Return the field is read back: all of it selected (Control+A) is the PRIMARY
  // selection.
  ASSERT_TRUE(display.Settled(dialog, kHang)) << "the file dialog keeps changing";
  // Given again while the toolkit has the dialog unmapped just then.
  ASSERT_TRUE(WaitFor([&] { return display.Focus(dialog); }, kHang));
  ASSERT_TRUE(display.Key(dialog, "l", true));
  ASSERT_TRUE(display.Type(dialog, "unit.flash"));
  ASSERT_TRUE(display.Key(dialog, "a", true));
  std::string typed;
  const bool held = WaitFor([&] { return (typed = display.Selection(kHang)) == "unit.flash"; }, kHang);
  if (!held) display.Picture(dialog, kvtest::ScreensDir() / "korvan-open-dialog-typed.png");
  ASSERT_TRUE(held) << "the location field holds \"" << typed << "\"";
  // Before Return the dialog has done with the typing: its picture stays the same. On a busy
  // machine a Return that came while it still answered the typed name went by, and the dialog
  // stayed open with the name selected in its field.
  ASSERT_TRUE(display.Settled(dialog, kHang)) << "the file dialog keeps changing after the typing";
  ASSERT_TRUE(display.Focused(dialog));
  ASSERT_TRUE(display.Key(dialog, "Return"));

  // The field holds the whole name and has the keyboard: the one Return opens the file.
  unsigned long box = 0;
  const bool boxed =
      WaitFor([&] { return (box = display.TopWindow(program.Pid(), "Korvan", true)) != 0; }, kHang);
  // A dialog still open shows what it made of the name.
  if (unsigned long still = boxed ? 0 : display.TopWindow(program.Pid(), "Select a file"))
    display.Picture(still, kvtest::ScreensDir() / "korvan-open-dialog-unanswered.png");
  ASSERT_TRUE(boxed) << "no box about the file after the Return";
  EXPECT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Select a file") == 0; }, kHang))
      << "the dialog stays open";
  // Its picture once the box is drawn (until then it is one flat colour: Picture waits).
  EXPECT_TRUE(display.Picture(box, kvtest::ScreensDir() / "korvan-open-wrong-kind.png"));
  display.Close(box);
  ASSERT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Korvan", true) == 0; }, kHang));

  // File > Save As by its key: the dialog shows the folder with own.kvs in it, and Escape ends it.
  ASSERT_TRUE(display.Focus(main));
  ASSERT_TRUE(display.Key(main, "S", true));
  unsigned long saveAs = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (saveAs = display.TopWindow(program.Pid(), "Save As", true)) != 0; }, kHang))
      << "no Save As dialog";
  ASSERT_TRUE(display.Settled(saveAs, kHang)) << "the Save As dialog keeps changing";
  ASSERT_TRUE(WaitFor([&] { return display.Focus(saveAs); }, kHang));
  ASSERT_TRUE(display.Key(saveAs, "Escape"));
  ASSERT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Save As", true) == 0; }, kHang))
      << "Escape does not end the Save As dialog";

  display.Close(main);
  ASSERT_TRUE(program.WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(program.ExitedWith(0)) << program.Status() << ", stderr:\n" << program.Stderr();
  EXPECT_EQ(program.Stderr(), "");
  // Every file a file dialog takes goes into the toolkit's recent-files list, counted.
  EXPECT_EQ(TimesTaken(folder / "recently-used.xbel", folder / "unit.flash"), 1)
      << "the recent-files list holds:\n"
      << ReadFile(folder / "recently-used.xbel");
}

// A setting file and the settings file, each kept as a link into another folder (as dotfile
// managers keep them), are written where the links end: Ctrl+S writes the set-up there, the close
// the settings, and both links stay. Made read-only, neither is written: Ctrl+S opens a box
// (screens/korvan-save-read-only.png) and the program stays; its close ends with 0 and one line.
TEST_F(ProgramShell, SavesGoThroughLinksAndNeverOverReadOnlyFiles) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  fs::create_directories(folder / "ref");
  fs::create_directories(folder / "dotfiles");
  fs::create_directories(folder / "config" / "korvan");
  const fs::path real = folder / "ref" / "real.kvs";
  std::ofstream(real, std::ios::binary).flush();
  const fs::path own = folder / "own.kvs";
  fs::create_symlink("ref/real.kvs", own);
  const fs::path settings = folder / "config" / "korvan" / "settings.ini";
  const fs::path kept = folder / "dotfiles" / "settings.ini";
  std::ofstream(kept, std::ios::binary)
      << "[" << kSettingsKey << "]\nOpenLast=dword:0\nSaveSettings=dword:0\n";
  fs::create_symlink("../../dotfiles/settings.ini", settings);
  auto entries = [](const fs::path& at) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const std::string keptBefore = ReadFile(kept);
    const std::string realBefore = ReadFile(real);
    if (readOnly) {
      fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      fs::permissions(kept, fs::perms::owner_read);
    }
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    CProgram program(exe, folder, readOnly ? 2 : 1, {own.string()});
    ASSERT_TRUE(program.Started());
    const unsigned long main = ShownWindow(display, program);
    ASSERT_NE(main, 0u) << program.Status() << ", stderr:\n" << program.Stderr();
    ASSERT_TRUE(display.Focus(main));
    ASSERT_TRUE(display.Key(main, "s", true));
    if (!readOnly) {
      ASSERT_TRUE(WaitFor([&] { return fs::file_size(real) > 0; }, kHang)) << "Ctrl+S wrote nothing there";
    } else {
      unsigned long box = 0;
      ASSERT_TRUE(
          WaitFor([&] { return (box = display.TopWindow(program.Pid(), "Korvan", true)) != 0; }, kHang))
          << "no box about the read-only file";
      EXPECT_TRUE(display.Picture(box, kvtest::ScreensDir() / "korvan-save-read-only.png"));
      display.Close(box);
      ASSERT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Korvan", true) == 0; }, kHang));
      EXPECT_NE(display.MainWindow(program.Pid()), 0u) << "the program ended";
    }
    display.Close(main);
    ASSERT_TRUE(program.WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status() << ", stderr:\n" << program.Stderr();
    EXPECT_TRUE(fs::is_symlink(own));
    EXPECT_TRUE(fs::is_symlink(settings));
    EXPECT_EQ(entries(folder / "ref"), std::vector<std::string>{"real.kvs"});
    EXPECT_EQ(entries(folder / "dotfiles"), std::vector<std::string>{"settings.ini"});
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    if (readOnly) {
      EXPECT_EQ(program.Stderr(), "korvan: the settings file " + settings.string() +
                                      " is read-only; the settings of this run were not saved\n");
      EXPECT_EQ(ReadFile(real), realBefore);
      EXPECT_EQ(after.st_ino, before.st_ino) << "the setting file was replaced";
      EXPECT_EQ(ReadFile(kept), keptBefore);
    } else {
      EXPECT_EQ(program.Stderr(), "");
      EXPECT_EQ(ReadFile(own), ReadFile(real));
      SSettings stored(settings);
      ASSERT_TRUE(stored.loaded);
      EXPECT_NE(stored.Value(kSettingsKey, "WindowLeft"), "<absent>") << "the close stored no placement";
      EXPECT_EQ(stored.Value(kSettingsKey, "LastFile"), "sz:" + own.string());
    }
  }
}

// Under a layout of another script (Russian, with US English as the second layout), Control and
// the key that gives "," in the US layout open Settings > Options, as Control and the keys of the
// menus' letters open theirs: that key gives a Cyrillic letter there, and the layout's own comma
// lies on another key and level.
TEST_F(ProgramShell, UnderACyrillicLayoutTheOptionsKeyOpensOptions) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  // The key is the one that gives "," before the layout changes. The layout is changed for the
  // whole display: it must be the test's own, not a desktop's (which runs a window manager).
  ASSERT_FALSE(display.ManagerRuns()) << "the test's display is its own";
  const unsigned comma = display.KeyCodeOf("comma");
  ASSERT_NE(comma, 0u);
  ASSERT_EQ(std::system("setxkbmap -layout ru,us"), 0) << "setxkbmap does not run (scripts/deps installs it)";
  ASSERT_EQ(display.KeysymOf(comma), "Cyrillic_be");
  const fs::path own = folder / "own.kvs";
  std::ofstream(own, std::ios::binary).flush();
  CProgram program(exe, folder, 1, {own.string()});
  ASSERT_TRUE(program.Started());
  // At its main loop once the file of the start is open.
  const unsigned long main = ShownWindow(display, program);
  ASSERT_NE(main, 0u) << program.Status() << ", stderr:\n" << program.Stderr();
  ASSERT_TRUE(display.Focus(main));
  ASSERT_TRUE(display.PressKey(main, comma, true));
  unsigned long options = 0;
  const bool opened =
      WaitFor([&] { return (options = display.TopWindow(program.Pid(), "Options", true)) != 0; }, kHang);
  if (opened) display.Settled(options, kHang);
  display.Picture(opened ? options : main, kvtest::ScreensDir() / "korvan-options-by-key-cyrillic.png");
  EXPECT_TRUE(opened) << "Control and the comma key opened no Options";
  if (opened) {
    ASSERT_TRUE(display.Key(options, "Escape"));
    ASSERT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Options", true) == 0; }, kHang));
  }
  display.Close(main);
  ASSERT_TRUE(program.WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(program.ExitedWith(0)) << program.Status() << ", stderr:\n" << program.Stderr();
}

// A window manager (openbox) on the display: wx shows every top-level window there only once it
// knows the manager's frame, and the start printed a critical of the toolkit each time, the main
// window being laid out at the size of its native window as first made, 2 x 1 pixels, too small
// for its menu bar. A first run's device list, which came up with the main window, was stacked
// below it by the manager: a main window that took no input. The start on a setting file and a
// first run, whose device list is over the main window, and their closes print nothing of the
// toolkit.
TEST_F(ProgramShell, UnderAWindowManagerTheStartAndTheClosePrintNothingOfTheToolkit) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  ASSERT_FALSE(display.ManagerRuns()) << "the test's display is its own";
  // The manager, with its output in the test's folder, ended with the test.
  const fs::path managerOutput = folder / "openbox.txt";
  const pid_t manager = ::fork();
  if (manager == 0) {
    const int out = ::open(managerOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(manager, 0);
  struct SEnd {
    pid_t pid;
    ~SEnd() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } endManager{manager};
  ASSERT_TRUE(WaitFor([&] { return display.ManagerRuns(); }, kHang))
      << "openbox does not run (scripts/deps installs it):\n"
      << ReadFile(managerOutput);

  struct SCase {
    const char* what;
    bool firstRun;  // nothing to restore: the device list comes up
  };
  const SCase cases[] = {{"a start on a setting file", false}, {"a first run", true}};
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path own = folder / "own.kvs";
    std::ofstream(own, std::ios::binary).flush();
    std::vector<std::string> args;
    if (!c.firstRun) args.push_back(own.string());
    CProgram program(exe, folder, ++run, args, {"LSAN_OPTIONS"});
    ASSERT_TRUE(program.Started());
    unsigned long main = 0, list = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          main = display.MainWindow(program.Pid());
          if (c.firstRun) return main != 0 && (list = display.TopWindow(program.Pid(), "Device List")) != 0;
          return main != 0 && display.Title(main).find("own.kvs") != std::string::npos;
        },
        kHang))
        << program.Status() << ", stderr:\n"
        << program.Stderr();
    if (c.firstRun) {
      // The manager stacks a window as it takes it into a frame: after the frame, a step of its own.
      EXPECT_TRUE(WaitFor([&] { return display.Framed(main) && display.Framed(list); }, kHang));
      EXPECT_TRUE(WaitFor([&] { return display.OnTopOf(list, main); }, kHang))
          << "the device list is below the main window";
      display.Close(list);
      ASSERT_TRUE(WaitFor([&] { return display.TopWindow(program.Pid(), "Device List") == 0; }, kHang));
    }
    display.Close(main);
    ASSERT_TRUE(program.WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status() << ", stderr:\n" << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
  }
}

// Without a window manager nothing but the program stacks its windows: every box that comes up
// at a start comes over the main window it belongs to, also where it came up before the window
// was on the screen, and stays over it once the window has drawn: the box that says there is no
// notification area (tray mode 2, no tray host), with a file that waits for its unit (its
// loading box too), a setting file damaged part way, and a setting file's question about a port
// that is not there. The screens: screens/korvan-start-box-N.png.
TEST_F(ProgramShell, WithoutAWindowManagerEveryBoxAtTheStartComesOverTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  ASSERT_FALSE(display.ManagerRuns()) << "the test's display is its own, with no window manager";
  const std::string waits = GoneSetupText();
  const std::vector<u8> damagedBytes =
      setup_test::FileBuilder().Header().Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {}).U8(1).U32(2).bytes;
  const std::vector<u8> portBytes =
      setup_test::FileBuilder().Header().Port((folder / "no-such-port").string(), "Gone", 1).End().bytes;
  struct SCase {
    const char* what;
    int trayMode;
    std::string file;
    std::vector<const char*> boxes;  // the titles of the boxes that come up, each over the window
    bool laterStart;                  // then a later start brings the window to the front
  };
  const SCase cases[] = {
      {"no notification area", 2, "", {"Korvan"}, true},
      {"no notification area, a file that waits", 2, waits, {"Korvan", "Loading file"}, false},
      {"a damaged setting file", 0, std::string(damagedBytes.begin(), damagedBytes.end()), {"Korvan"}, false},
      {"a port that is not there", 0, std::string(portBytes.begin(), portBytes.end()), {"Korvan"}, false},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder / "config" / "korvan" / "settings.ini", std::ios::binary)
        << "[" << kSettingsKey << "]\nSystemTrayIcon=dword:" << c.trayMode << "\n\n";
    const fs::path own = folder / "own.kvs";
    std::ofstream(own, std::ios::binary) << c.file;
    CProgram program(exe, folder, ++run, {own.string()}, {"LSAN_OPTIONS"});
    ASSERT_TRUE(program.Started());
    const pid_t pid = program.Pid();
    unsigned long main = 0;
    std::vector<unsigned long> boxes(c.boxes.size(), 0);
    const bool up = WaitFor(
        [&] {
          main = display.TopWindow(pid, "Korvan ");
          for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = display.TopWindow(pid, c.boxes[i], true);
          return main != 0 && std::find(boxes.begin(), boxes.end(), 0ul) == boxes.end();
        },
        kHang);
    const fs::path picture = kvtest::ScreensDir() / ("korvan-start-box-" + std::to_string(run) + ".png");
    if (!up) display.Picture(display.Root(), picture);
    ASSERT_TRUE(up) << "the window or a box does not come (" << picture.filename().string() << "); "
                    << program.Status() << ", stderr:\n"
                    << program.Stderr();
    // Once the window has drawn, and each box (its text's smoothed letters give many colours, a
    // blank face one or two; the loading box's bar runs on, so it never holds still), each box lies
    // over the window.
    EXPECT_TRUE(display.Settled(main, kHang));
    for (unsigned long box : boxes)
      EXPECT_TRUE(WaitFor(
          [&] {
            std::vector<std::uint32_t> pixels;
            int width = 0, height = 0;
            return display.Grab(box, &pixels, &width, &height) &&
                   std::set<std::uint32_t>(pixels.begin(), pixels.end()).size() > 8;
          },
          kHang));
    for (std::size_t i = 0; i < boxes.size(); ++i)
      EXPECT_TRUE(display.OnTopOf(boxes[i], main)) << "\"" << c.boxes[i] << "\" is below the main window ("
                                                   << picture.filename().string() << ")";
    EXPECT_TRUE(display.Picture(display.Root(), picture));
    if (c.laterStart) {
      // A later start brings the window to the front, over a window of the test's own: the box
      // comes over it again (it was left under the window, which then took no notice of it).
      const unsigned long cover = display.Cover();
      ASSERT_NE(cover, 0u);
      CProgram later(exe, folder, ++run, {}, {"LSAN_OPTIONS"});
      ASSERT_TRUE(later.Started());
      EXPECT_TRUE(later.WaitEnd(kHang)) << later.Status();
      EXPECT_TRUE(WaitFor([&] { return display.OnTopOf(main, cover); }, kHang)) << "the window was not brought up";
      for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(WaitFor([&] { return display.OnTopOf(boxes[i], main); }, kHang))
            << "\"" << c.boxes[i] << "\" stays below the window brought to the front";
      display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-start-box-later-start.png");
      display.Uncover(cover);
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.WaitEnd(kHang)) << program.Status();
  }
}

// The window's stored placement (its restored outer rectangle and whether it was maximised), on
// the test's 1600 x 1200 screen, with and without a window manager (openbox): the window comes up
// where it was stored, a rectangle off the screen (a monitor since unplugged) is brought onto it
// as far as the whole window shows, a window started maximised is restored at its stored size,
// and the close stores where the window is then. Under the manager the window came up at the
// screen's corner whatever was stored, and the close stored the corner; a window started
// maximised was restored with its outer size as the size inside its frame.
TEST_F(ProgramShell, TheWindowComesBackWhereItWasStoredAndTheCloseStoresWhereItIs) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  ASSERT_FALSE(display.ManagerRuns()) << "the test's display is its own";
  // Every case stores the window at its first run's size.
  constexpr int kWidth = 538, kHeight = 583;
  struct SRect {
    int left = 0, top = 0, width = kWidth, height = kHeight;
    bool operator==(const SRect&) const = default;
  };
  enum EThen { Close, Unmaximize, Move };
  struct SCase {
    const char* what;
    bool manager;
    bool maximized;  // as stored
    SRect stored;
    SRect shown;  // where the window comes up (restored, for a maximised one)
    EThen then;
    SRect closed;  // what the close stores
    int scale = 1;  // GDK_SCALE: stored and closed are the program's pixels, shown the screen's
  };
  const SCase cases[] = {
      {"under openbox, on the screen", true, false, {500, 400}, {500, 400}, Close, {500, 400}},
      {"under openbox, moved by its title bar", true, false, {500, 400}, {500, 400}, Move, {300, 250}},
      {"without a manager, on the screen", false, false, {500, 400}, {500, 400}, Close, {500, 400}},
      {"without a manager, off the screen", false, false, {2000, 1400}, {1062, 617}, Close, {1062, 617}},
      {"under openbox, off the screen", true, false, {2000, 1400}, {1062, 617}, Close, {1062, 617}},
      {"under openbox, maximised and closed so", true, true, {500, 400}, {500, 400}, Close, {500, 400}},
      {"under openbox, maximised and restored", true, true, {500, 400}, {500, 400}, Unmaximize, {500, 400}},
      {"without a manager, a sliver on the screen", false, false, {1500, 1100}, {1062, 617}, Close, {1062, 617}},
      {"without a manager, its title bar above the screen", false, false, {500, -100}, {500, 0}, Close, {500, 0}},
      // A screen of 1600 x 1200 that the toolkit scales twice holds 800 x 600 of the program's
      // pixels: the first run's place, 100,100 at 538 x 583, reaches below it.
      {"scaled twice, without a manager, its lower edge below the screen", false, false, {100, 100},
       {200, 34, 2 * kWidth, 2 * kHeight}, Close, {100, 17}, 2},
      // openbox draws its frame in the screen's pixels, and a frame's edge of an odd width is
      // counted as the toolkit rounds it: two pixels wider and one taller on the screen, a pixel
      // higher where the program stores it. Whole on the screen all the same.
      {"scaled twice, under openbox, its lower edge below the screen", true, false, {100, 100},
       {200, 33, 2 * kWidth + 2, 2 * kHeight + 1}, Close, {100, 16}, 2},
      {"scaled twice, on the screen", false, false, {100, 10}, {200, 20, 2 * kWidth, 2 * kHeight}, Close,
       {100, 10}, 2},
      {"scaled twice, larger than the screen", false, false, {50, 50, 900, 700}, {0, 0, 1600, 1200}, Close,
       {0, 0, 800, 600}, 2},
  };
  const fs::path own = folder / "own.kvs";
  std::ofstream(own, std::ios::binary).flush();
  const fs::path file = folder / "config" / "korvan" / "settings.ini";
  std::unique_ptr<kvtest::CWindowManager> manager;
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.manager && !manager) {
      manager = std::make_unique<kvtest::CWindowManager>();
      ASSERT_TRUE(manager->Runs()) << manager->Failure();
    } else if (!c.manager && manager) {
      manager.reset();
      ASSERT_TRUE(WaitFor([&] { return !display.ManagerRuns(); }, kHang));
    }
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "[" << kSettingsKey << "]\nWindowMax=dword:" << (c.maximized ? 1 : 0) << "\n";
      const int edges[] = {c.stored.left, c.stored.left + c.stored.width, c.stored.top,
                           c.stored.top + c.stored.height};
      const char* names[] = {"WindowLeft", "WindowRight", "WindowTop", "WindowBottom"};
      for (int n = 0; n < 4; ++n)
        out << names[n] << "=dword:" << static_cast<std::uint32_t>(edges[n]) << "\n";
    }
    CProgram program(exe, folder, ++run, {own.string()},
                     {"LSAN_OPTIONS", c.scale == 1 ? "GDK_SCALE" : "GDK_SCALE=" + std::to_string(c.scale)});
    ASSERT_TRUE(program.Started());
    const unsigned long main = ShownWindow(display, program);
    ASSERT_NE(main, 0u) << program.Status() << ", stderr:\n" << program.Stderr();
    SRect at{};
    const auto shows = [&](const SRect& wanted) {
      return WaitFor(
          [&] {
            return (!c.manager || display.Framed(main)) &&
                   display.OuterRect(main, &at.left, &at.top, &at.width, &at.height) && at == wanted;
          },
          kHang);
    };
    const std::string picture = "korvan-placement-" + std::to_string(run) + ".png";
    if (c.maximized) {
      const bool maximized = WaitFor(
          [&] {
            return display.Maximized(main) &&
                   display.OuterRect(main, &at.left, &at.top, &at.width, &at.height) &&
                   at == SRect{0, 0, 1600, 1200};
          },
          kHang);
      EXPECT_TRUE(maximized) << "at " << at.left << "," << at.top << " " << at.width << "x" << at.height;
      if (c.then == Unmaximize) {
        display.Unmaximize(main);
        EXPECT_TRUE(shows(c.shown)) << "restored at " << at.left << "," << at.top << " " << at.width << "x"
                                    << at.height;
      }
    } else {
      EXPECT_TRUE(shows(c.shown)) << "at " << at.left << "," << at.top << " " << at.width << "x" << at.height;
      if (c.then == Move) {
        // Dragged by its title bar, within the manager's frame above the window, step by step as
        // the manager follows (a busy manager let a drag sent all at once go by).
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(display.OuterRect(main, &x, &y, &width, &height));
        std::string failure;
        EXPECT_TRUE(display.Drag(main, x + width / 2, y + 5, c.closed.left - x, c.closed.top - y, kHang, &failure))
            << failure;
        const bool moved = WaitFor(
            [&] { return display.OuterRect(main, &at.left, &at.top, &at.width, &at.height) && at == c.closed; },
            kHang);
        EXPECT_TRUE(moved) << "moved to " << at.left << "," << at.top << " " << at.width << "x" << at.height;
      }
    }
    display.Picture(display.Root(), kvtest::ScreensDir() / picture);
    display.Close(main);
    ASSERT_TRUE(program.WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status() << ", stderr:\n" << program.Stderr();
    SSettings kept(file);
    ASSERT_TRUE(kept.loaded);
    const auto stored = [&](const char* name) { return kept.Value(kSettingsKey, name); };
    const auto dword = [](int value) { return "dword:" + std::to_string(static_cast<std::uint32_t>(value)); };
    EXPECT_EQ(stored("WindowMax"), dword(c.maximized && c.then != Unmaximize ? 1 : 0));
    EXPECT_EQ(stored("WindowLeft"), dword(c.closed.left));
    EXPECT_EQ(stored("WindowTop"), dword(c.closed.top));
    EXPECT_EQ(stored("WindowRight"), dword(c.closed.left + c.closed.width));
    EXPECT_EQ(stored("WindowBottom"), dword(c.closed.top + c.closed.height));
  }
}

// A program of the desktop (the window manager, the tray host) on the test's display, its
// output in a file; ended with the test.
class CDesktopProgram {
 public:
  CDesktopProgram(const std::vector<std::string>& args, const fs::path& output) {
    m_pid = ::fork();
    if (m_pid == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~CDesktopProgram() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  CDesktopProgram(const CDesktopProgram&) = delete;
  CDesktopProgram& operator=(const CDesktopProgram&) = delete;
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// openbox and a tray host on the test's display; each start is on a setting file (no first run's
// device list) with the tray mode asked for.
class ProgramTray : public ProgramShell {
 protected:
  void SetUp() override {
    ProgramShell::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(display.Open());
    // The display is the test's own; an earlier case's manager may still be going.
    ASSERT_TRUE(WaitFor([&] { return !display.ManagerRuns() && !display.TrayHostRuns(); }, kHang));
    manager = std::make_unique<CDesktopProgram>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                folder / "openbox.txt");
    ASSERT_TRUE(manager->Started());
    ASSERT_TRUE(WaitFor([&] { return display.ManagerRuns(); }, kHang))
        << "openbox does not run (scripts/deps installs it):\n"
        << ReadFile(folder / "openbox.txt");
    tray = std::make_unique<CDesktopProgram>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right"}, folder / "trayer.txt");
    ASSERT_TRUE(tray->Started());
    ASSERT_TRUE(WaitFor([&] { return display.TrayHostRuns(); }, kHang))
        << "trayer does not run (scripts/deps installs it):\n"
        << ReadFile(folder / "trayer.txt");
  }
  // Shows the program's window, hidden in the tray, from its icon: one left click once no window
  // shows, and waits until the manager shows it restored; 0 when it does not come. On failure
  // `showFailure` says which step failed (with the program's state and stderr), and a picture of
  // the screen is kept.
  unsigned long ShowFromTheIcon(CProgram& program) {
    const pid_t pid = program.Pid();
    const auto fail = [&](const std::string& why) -> unsigned long {
      showFailure = why + "; " + program.Status() + ", stderr:\n" + program.Stderr();
      display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-tray-show-failed.png");
      return 0;
    };
    if (!WaitFor([&] { return display.MainWindow(pid) == 0; }, kHang))
      return fail("the window was not hidden first");
    const unsigned long icon = display.TrayIcon(pid);
    if (!icon) return fail("no icon in the tray to click");
    if (!display.Click(icon, 8, 8, 1)) return fail("the display took no click");
    if (!display.PointerIn(icon)) return fail("the click was not delivered: the pointer is not over the icon");
    unsigned long main = 0;
    bool came = false;
    const bool named = WaitFor(
        [&] {
          main = display.MainWindow(pid);
          came = came || main != 0;
          return main != 0 && display.Title(main).find(".kvs") != std::string::npos;
        },
        kHang);
    if (!named && !came) return fail("no window came after the click");
    if (!named && !main) return fail("the window came and was hidden again");
    if (!named) return fail("the title never named the file: \"" + display.Title(main) + "\"");
    if (!WaitFor([&] { return display.Framed(main) && !display.Minimised(main); }, kHang))
      return fail(display.MainWindow(pid) != main ? "the window went again"
                  : display.Minimised(main)       ? "it stayed minimised"
                                                  : "it stayed unframed");
    return main;
  }
  std::string showFailure;
  // Picks an entry of the tray icon's menu ("Show" or "Hide"), opened by a right click, with a
  // click of the mouse on it: a key sent just as the menu comes up may come before the menu holds
  // the keyboard. The menu's entries are "Show", "Hide", a separator and "Quit", the separator
  // about a third the height of an entry.
  // On failure `menuFailure` says which step failed, and a picture of the screen is kept.
  bool MenuEntry(CProgram& program, const std::string& entry) {
    unsigned long menu = 0;
    const auto fail = [&](const std::string& why) {
      menuFailure = why;
      display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-tray-menu-failed.png");
      return false;
    };
    if (!ClickIcon(program, 3)) return fail("the icon could not be clicked");
    if (!WaitFor([&] { return (menu = display.PopupMenu(program.Pid())) != 0; }, kHang))
      return fail("no menu came after the right click");
    int x = 0, y = 0, width = 0, height = 0;
    if (!(menu = SettledMenu(program.Pid(), kHang)))
      return fail("the menu kept changing: " + Changes(display.PopupMenu(program.Pid()), program.Pid()));
    if (!display.Geometry(menu, &x, &y, &width, &height)) return fail("the menu's place could not be read");
    const double at = entry == "Show" ? 0.18 : 0.45;
    if (!display.Click(menu, width / 2, static_cast<int>(height * at), 1)) return fail("the entry could not be clicked");
    if (!WaitFor([&] { return display.PopupMenu(program.Pid()) == 0; }, kHang))
      return fail("the menu stayed open after the click on " + entry);
    return true;
  }
  std::string menuFailure;
  // The process's popup menu once its picture has held still for six looks. The one open is
  // looked for at each look: on a busy machine the first menu window the toolkit maps can go
  // again, with the menu then in another window (seen: the window first found could no longer be
  // read, and another was the open menu).
  unsigned long SettledMenu(pid_t pid, double seconds) {
    std::vector<std::uint32_t> last, now;
    unsigned long lastMenu = 0;
    int same = 0, width = 0, height = 0;
    unsigned long settled = 0;
    WaitFor(
        [&] {
          const unsigned long menu = display.PopupMenu(pid);
          if (!menu || !display.Grab(menu, &now, &width, &height)) {
            same = 0;
            lastMenu = 0;
            return false;
          }
          same = menu == lastMenu && now == last ? same + 1 : 0;
          lastMenu = menu;
          last.swap(now);
          if (same >= 6) settled = menu;
          return settled != 0;
        },
        seconds);
    return settled;
  }
  // What changes in `window` between two looks a third of a second apart, with both pictures
  // kept, and whether it is still the process's popup menu.
  std::string Changes(unsigned long window, pid_t pid) {
    std::vector<std::uint32_t> first, second;
    int width = 0, height = 0, width2 = 0, height2 = 0;
    const bool read = display.Grab(window, &first, &width, &height);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool readAgain = display.Grab(window, &second, &width2, &height2);
    std::string what = "the popup menu now " + std::to_string(display.PopupMenu(pid)) + ", the one read " +
                       std::to_string(window) + "; ";
    if (!read || !readAgain) return what + "it could not be read (" + std::to_string(read) + ", " +
                                  std::to_string(readAgain) + ")";
    if (width != width2 || height != height2)
      return what + "its size went from " + std::to_string(width) + "x" + std::to_string(height) + " to " +
             std::to_string(width2) + "x" + std::to_string(height2);
    int changed = 0, left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        if (first[at] == second[at]) continue;
        ++changed;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    CProgramDisplay::WritePng(first, width, height, kvtest::ScreensDir() / "korvan-tray-menu-changing-1.png");
    CProgramDisplay::WritePng(second, width, height, kvtest::ScreensDir() / "korvan-tray-menu-changing-2.png");
    return what + std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(changed) +
           " pixels changed" +
           (changed ? " within " + std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) +
                          "," + std::to_string(bottom)
                    : std::string());
  }
  // Whether the editor fills the window: the lower right of its client area (left of the editor's
  // scroll bar, above the lower one) is not of the window's own background, which shows beside
  // the menus.
  bool EditorWhole(unsigned long main) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!display.Grab(main, &pixels, &width, &height) || width < 100 || height < 100) return false;
    const auto at = [&](int x, int y) {
      return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    };
    return at(width - 40, height - 40) != at(width - 10, 10);
  }
  void TearDown() override {
    tray.reset();
    manager.reset();
    ProgramShell::TearDown();
  }

  // Starts the program on own.kvs with the tray mode `mode`.
  std::unique_ptr<CProgram> Launch(int mode, int run) {
    std::ofstream(folder / "config" / "korvan" / "settings.ini", std::ios::binary)
        << "[" << kSettingsKey << "]\nSystemTrayIcon=dword:" << mode << "\n\n";
    const fs::path own = folder / "own.kvs";
    std::ofstream(own, std::ios::binary).flush();
    auto program = std::make_unique<CProgram>(exe, folder, run, std::vector<std::string>{own.string()},
                                              std::vector<std::string>{"LSAN_OPTIONS"});
    EXPECT_TRUE(program->Started());
    return program;
  }
  // As Launch; returns once the program's icon is in the tray.
  std::unique_ptr<CProgram> Start(int mode, int run) {
    std::unique_ptr<CProgram> program = Launch(mode, run);
    EXPECT_TRUE(WaitFor([&] { return display.TrayIcon(program->Pid()) != 0; }, kHang))
        << "no tray icon; " << program->Status() << ", stderr:\n"
        << program->Stderr();
    return program;
  }
  // Starts the tray host again (once the last one has gone).
  void StartTrayHost() {
    ASSERT_TRUE(WaitFor([&] { return !display.TrayHostRuns(); }, kHang));
    tray = std::make_unique<CDesktopProgram>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right"}, folder / "trayer.txt");
    ASSERT_TRUE(tray->Started());
    ASSERT_TRUE(WaitFor([&] { return display.TrayHostRuns(); }, kHang)) << ReadFile(folder / "trayer.txt");
  }
  // Ends the tray host, as a panel that crashes or restarts does.
  void EndTrayHost() {
    tray.reset();
    ASSERT_TRUE(WaitFor([&] { return !display.TrayHostRuns(); }, kHang));
  }
  // The program's main window once it shows the start's file.
  unsigned long ShownWindow(CProgram& program) {
    const unsigned long main = ::ShownWindow(display, program);
    EXPECT_NE(main, 0u) << program.Status() << ", stderr:\n" << program.Stderr();
    return main;
  }
  // Clicks the middle of the program's tray icon with `button`.
  bool ClickIcon(CProgram& program, unsigned button) {
    const unsigned long icon = display.TrayIcon(program.Pid());
    return icon != 0 && display.Click(icon, 8, 8, button);
  }

  CProgramDisplay display;
  std::unique_ptr<CDesktopProgram> manager, tray;
};

TEST_F(ProgramTray, OnceItsMenuWasOpenedItStillEnds) {
  enum class EEnd { Quit, CloseButton, CtrlQ, Signal };
  struct SCase {
    const char* what;
    int mode;
    EEnd end;
  };
  const SCase cases[] = {
      {"Quit from the menu", 1, EEnd::Quit},
      {"Escape on the menu, then the window's close button", 1, EEnd::CloseButton},
      {"Escape on the menu, then Ctrl+Q", 1, EEnd::CtrlQ},
      {"Escape on the menu, then SIGTERM", 1, EEnd::Signal},
      {"a start in the tray only, Quit from the menu", 2, EEnd::Quit},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CProgram> program = Start(c.mode, ++run);
    ASSERT_FALSE(HasFatalFailure());
    // In the tray only, the start's window is minimised into the icon.
    if (c.mode == 2)
      ASSERT_TRUE(WaitFor(
          [&] { return display.TrayIcon(program->Pid()) != 0 && !display.MainWindow(program->Pid()); },
          kHang));
    const unsigned long main = c.mode == 2 ? 0 : ShownWindow(*program);
    ASSERT_TRUE(c.mode == 2 || main != 0);
    ASSERT_TRUE(ClickIcon(*program, 3));
    ASSERT_TRUE(WaitFor([&] { return display.PopupMenu(program->Pid()) != 0; }, kHang)) << "no menu";
    if (c.end == EEnd::Quit) {
      // Quit is the menu's last entry.
      ASSERT_TRUE(display.Key(0, "Up"));
      ASSERT_TRUE(display.Key(0, "Return"));
    } else {
      ASSERT_TRUE(display.Key(0, "Escape"));
      ASSERT_TRUE(WaitFor([&] { return display.PopupMenu(program->Pid()) == 0; }, kHang)) << "the menu stays";
      if (c.end == EEnd::CloseButton) {
        display.Close(main);
      } else if (c.end == EEnd::CtrlQ) {
        ASSERT_TRUE(display.Focus(main));
        ASSERT_TRUE(display.Key(main, "q", true));
      } else {
        ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
      }
    }
    ASSERT_TRUE(program->WaitEnd(kHang))
        << "it does not end; the main window is " << (display.MainWindow(program->Pid()) ? "shown" : "gone");
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

TEST_F(ProgramTray, ALeftClickOnTheIconHidesTheWindowInFrontAndBringsItBackOtherwise) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE("tray mode " + std::to_string(mode));
    std::unique_ptr<CProgram> program = Start(mode, mode);
    ASSERT_FALSE(HasFatalFailure());
    const pid_t pid = program->Pid();
    if (mode == 2) {
      // The start's window is in the tray only; the icon brings it back.
      ASSERT_TRUE(WaitFor([&] { return display.MainWindow(pid) == 0; }, kHang)) << "the window shows";
      ASSERT_TRUE(ClickIcon(*program, 1));
    }
    const unsigned long main = ShownWindow(*program);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(WaitFor([&] { return display.Framed(main) && !display.Minimised(main); }, kHang));
    // In front, with the keyboard: the click hides it, the next one brings it back.
    ASSERT_TRUE(WaitFor([&] { return display.Focus(main); }, kHang));
    ASSERT_TRUE(display.Settled(main, kHang));
    ASSERT_TRUE(ClickIcon(*program, 1));
    EXPECT_TRUE(WaitFor([&] { return display.MainWindow(pid) == 0; }, kHang)) << "the window in front stays";
    ASSERT_TRUE(ClickIcon(*program, 1));
    EXPECT_TRUE(WaitFor([&] { return display.MainWindow(pid) == main && !display.Minimised(main); }, kHang))
        << "the hidden window does not come back";
    // Minimised (in the tray only, that hides it too): the click brings it back, restored.
    ASSERT_TRUE(display.Minimise(main));
    ASSERT_TRUE(WaitFor([&] { return display.MainWindow(pid) == 0; }, kHang)) << "it is not minimised";
    ASSERT_TRUE(ClickIcon(*program, 1));
    EXPECT_TRUE(WaitFor([&] { return display.MainWindow(pid) == main && !display.Minimised(main); }, kHang))
        << "the minimised window does not come back";
    display.Close(main);
    ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

TEST_F(ProgramTray, ALaterStartBringsBackTheWindowHiddenIntoTheTray) {
  struct SCase {
    const char* what;
    int mode;
    bool shownFirst;  // false: hidden since the tray-only start, never shown
    bool file;        // the later start hands over a file
  };
  const SCase cases[] = {
      {"minimised into the tray, a later start without a file", 2, true, false},
      {"minimised into the tray, a later start with a file", 2, true, true},
      {"hidden since the tray-only start, a later start with a file", 2, false, true},
      {"hidden by a left click in tray mode 1, a later start without a file", 1, true, false},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CProgram> program = Start(c.mode, ++run);
    ASSERT_FALSE(HasFatalFailure());
    const pid_t pid = program->Pid();
    if (c.shownFirst) {
      const unsigned long main = c.mode == 2 ? ShowFromTheIcon(*program) : ShownWindow(*program);
      ASSERT_NE(main, 0u) << showFailure;
      ASSERT_TRUE(WaitFor([&] { return display.Framed(main) && display.Focus(main); }, kHang));
      ASSERT_TRUE(display.Settled(main, kHang));
      if (c.mode == 2)
        ASSERT_TRUE(display.Minimise(main));
      else
        ASSERT_TRUE(ClickIcon(*program, 1));
    }
    ASSERT_TRUE(WaitFor([&] { return display.MainWindow(pid) == 0; }, kHang)) << "the window shows";
    const fs::path other = folder / "other.kvs";
    std::ofstream(other, std::ios::binary).flush();
    CProgram later(exe, folder, ++run, c.file ? std::vector<std::string>{other.string()} : std::vector<std::string>{},
                   {"LSAN_OPTIONS"});
    ASSERT_TRUE(later.WaitEnd(kHang));
    EXPECT_TRUE(later.ExitedWith(0)) << later.Status() << ", stderr:\n" << later.Stderr();
    unsigned long main = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          main = display.MainWindow(pid);
          return main != 0 && !display.Minimised(main) &&
                 (!c.file || display.Title(main).find("other.kvs") != std::string::npos);
        },
        kHang))
        << "the window stays hidden; " << (main ? display.Title(main) : std::string("no window"));
    if (main) {
      EXPECT_TRUE(display.Settled(main, kHang));
      EXPECT_TRUE(EditorWhole(main)) << "the editor is not laid out whole";
      display.Close(main);
    } else {
      ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

TEST_F(ProgramTray, TheFirstShowFromTheTrayDrawsTheEditorWhole) {
  std::unique_ptr<CProgram> program = Start(2, 1);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return display.MainWindow(program->Pid()) == 0; }, kHang)) << "the window shows";
  const unsigned long main = ShowFromTheIcon(*program);
  ASSERT_NE(main, 0u) << showFailure;
  ASSERT_TRUE(display.Settled(main, kHang));
  display.Picture(main, kvtest::ScreensDir() / "korvan-tray-first-show.png");
  EXPECT_TRUE(EditorWhole(main)) << "the editor is not laid out whole (screens/korvan-tray-first-show.png)";
  display.Close(main);
  ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

// Without a notification area at the start: the window stays shown with the start's file, the
// box that says so comes over the drawn window without holding the start, a minimise is an
// ordinary one, and a tray host that starts later takes the icon in (and the minimised window).
TEST_F(ProgramTray, WithNoTrayHostAtTheStartTheWindowStaysShownAndALaterHostTakesTheIcon) {
  EndTrayHost();
  ASSERT_FALSE(HasFatalFailure());
  std::unique_ptr<CProgram> program = Launch(2, 1);
  const pid_t pid = program->Pid();
  const unsigned long main = ShownWindow(*program);
  if (!main) display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-tray-none-waits.png");
  ASSERT_NE(main, 0u) << "the start's file waits (screens/korvan-tray-none-waits.png)";
  unsigned long box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = display.TopWindow(pid, "Korvan", true)) != 0; }, kHang))
      << "nothing says that there is no tray";
  EXPECT_TRUE(display.MainWindow(pid) == main && !display.Minimised(main));
  EXPECT_TRUE(display.Settled(main, kHang) && EditorWhole(main)) << "the window behind the box is blank";
  display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-tray-none.png");
  ASSERT_TRUE(WaitFor([&] { return display.Focus(box); }, kHang));
  ASSERT_TRUE(display.Key(box, "Return"));
  ASSERT_TRUE(WaitFor([&] { return display.TopWindow(pid, "Korvan", true) == 0; }, kHang)) << "the box stays";
  ASSERT_TRUE(display.Settled(main, kHang));
  EXPECT_TRUE(display.MainWindow(pid) == main && !display.Minimised(main)) << "the window does not stay shown";
  // No tray: a minimise is the window manager's own.
  ASSERT_TRUE(display.Minimise(main));
  EXPECT_TRUE(WaitFor([&] { return display.Minimised(main); }, kHang)) << "the window is hidden";
  // A host that starts now takes the icon in, and the minimised window goes into it.
  StartTrayHost();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(WaitFor([&] { return display.TrayIcon(pid) != 0; }, kHang)) << "no icon in the later host";
  EXPECT_TRUE(WaitFor([&] { return !display.Minimised(main) && display.MainWindow(pid) == 0; }, kHang))
      << "the minimised window does not go into the tray";
  EXPECT_EQ(ShowFromTheIcon(*program), main) << showFailure;
  display.Close(main);
  ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

TEST_F(ProgramTray, ATrayHostThatEndsLeavesTheWindowReachable) {
  struct SCase {
    const char* what;
    int mode;
    bool hiddenWhenTheHostEnds;
  };
  const SCase cases[] = {
      {"shown when the host ends, then minimised", 2, false},
      {"minimised into the tray when the host ends", 2, true},
      {"hidden by a left click in tray mode 1 when the host ends", 1, true},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!tray) StartTrayHost();
    ASSERT_FALSE(HasFatalFailure());
    std::unique_ptr<CProgram> program = Start(c.mode, ++run);
    ASSERT_FALSE(HasFatalFailure());
    const pid_t pid = program->Pid();
    const unsigned long main = c.mode == 2 ? ShowFromTheIcon(*program) : ShownWindow(*program);
    ASSERT_NE(main, 0u) << showFailure;
    ASSERT_TRUE(WaitFor([&] { return display.Framed(main) && display.Focus(main); }, kHang));
    ASSERT_TRUE(display.Settled(main, kHang));
    if (c.hiddenWhenTheHostEnds) {
      if (c.mode == 2)
        ASSERT_TRUE(display.Minimise(main));
      else
        ASSERT_TRUE(ClickIcon(*program, 1));
      ASSERT_TRUE(WaitFor([&] { return display.MainWindow(pid) == 0 && !display.Minimised(main); }, kHang));
    }
    EndTrayHost();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return display.TrayIcon(pid) == 0; }, kHang));
    if (c.hiddenWhenTheHostEnds) {
      // The window hidden into the tray comes back as a minimised window.
      EXPECT_TRUE(WaitFor([&] { return display.Minimised(main); }, kHang)) << "the window stays hidden";
    } else {
      ASSERT_TRUE(display.Minimise(main));
      EXPECT_TRUE(WaitFor([&] { return display.Minimised(main); }, kHang)) << "the window is hidden";
    }
    // The host back: the icon comes back, and brings the window back.
    StartTrayHost();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitFor([&] { return display.TrayIcon(pid) != 0; }, kHang)) << "the icon does not come back";
    if (c.mode == 2)
      EXPECT_TRUE(WaitFor([&] { return !display.Minimised(main) && display.MainWindow(pid) == 0; }, kHang))
          << "the minimised window does not go into the tray";
    EXPECT_EQ(ShowFromTheIcon(*program), main) << showFailure;
    display.Close(main);
    ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

// A modal dialog open over the window: a minimise does not take the window into the tray from
// under it (it stays the window manager's own until the dialog has closed), and every way of
// showing the window shows it at once with the dialog in front of it: a later start with or
// without a file (whose file opens once the dialog has closed), the icon's left click, and its
// right click, which shows no menu then (the toolkit would pass no click to its entries).
TEST_F(ProgramTray, WithADialogOpenTheWindowStaysReachableAndEveryShowBringsTheDialogInFront) {
  enum class EWay { LaterStart, LaterStartWithFile, LeftClick, RightClick };
  struct SCase {
    const char* what;
    EWay way;
  };
  const SCase cases[] = {
      {"a later start without a file", EWay::LaterStart},
      {"a later start with a file", EWay::LaterStartWithFile},
      {"the icon's left click", EWay::LeftClick},
      {"the icon's right click", EWay::RightClick},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CProgram> program = Start(2, ++run);
    ASSERT_FALSE(HasFatalFailure());
    const pid_t pid = program->Pid();
    const unsigned long main = ShowFromTheIcon(*program);
    ASSERT_NE(main, 0u) << showFailure;
    ASSERT_TRUE(WaitFor([&] { return display.Framed(main) && display.Focus(main); }, kHang));
    ASSERT_TRUE(display.Settled(main, kHang));
    ASSERT_TRUE(display.Key(main, "comma", true));
    unsigned long options = 0;
    ASSERT_TRUE(WaitFor([&] { return (options = display.TopWindow(pid, "Options", true)) != 0; }, kHang))
        << "Options does not open";
    ASSERT_TRUE(display.Settled(options, kHang));
    ASSERT_TRUE(display.Minimise(main));
    EXPECT_TRUE(WaitFor([&] { return display.Minimised(main); }, kHang))
        << "the window went into the tray from under Options";
    const fs::path other = folder / "other.kvs";
    std::ofstream(other, std::ios::binary).flush();
    if (c.way == EWay::LaterStart || c.way == EWay::LaterStartWithFile) {
      CProgram later(exe, folder, ++run,
                     c.way == EWay::LaterStartWithFile ? std::vector<std::string>{other.string()}
                                                       : std::vector<std::string>{},
                     {"LSAN_OPTIONS"});
      ASSERT_TRUE(later.WaitEnd(kHang));
      EXPECT_TRUE(later.ExitedWith(0)) << later.Status() << ", stderr:\n" << later.Stderr();
    } else {
      ASSERT_TRUE(ClickIcon(*program, c.way == EWay::LeftClick ? 1 : 3));
    }
    const bool shown = WaitFor(
        [&] {
          return display.MainWindow(pid) == main && !display.Minimised(main) &&
                 display.TopWindow(pid, "Options", true) == options && display.OnTopOf(options, main);
        },
        kHang);
    EXPECT_TRUE(!shown || WaitFor([&] { return display.ClientDrawn(options); }, kHang)) << "Options comes back blank";
    display.Picture(display.Root(), kvtest::ScreensDir() / ("korvan-tray-dialog-" + std::to_string(run) + ".png"));
    EXPECT_TRUE(shown) << "the window " << (display.MainWindow(pid) ? "shows" : "does not show") << ", Options "
                       << (display.TopWindow(pid, "Options", true) ? "shows" : "does not show");
    if (display.TopWindow(pid, "Options", true)) ASSERT_TRUE(display.Key(options, "Escape"));
    EXPECT_TRUE(WaitFor([&] { return display.TopWindow(pid, "Options", true) == 0; }, kHang));
    if (c.way == EWay::LaterStartWithFile)
      EXPECT_TRUE(WaitFor([&] { return display.Title(main).find("other.kvs") != std::string::npos; }, kHang))
          << "the handed file does not open once Options has closed";
    if (display.MainWindow(pid) == main)
      display.Close(main);
    else
      ::kill(pid, SIGTERM);
    ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

// A file's "Loading file" box waiting for a unit that is not there, opened by a later start: the
// tray menu's Hide is refused, a minimise takes the box with the window and keeps it out of the
// tray, and the icon's left click brings the window back with the box in front of it.
TEST_F(ProgramTray, WhileAFileLoadsTheWindowIsNotHiddenFromUnderItsBox) {
  std::unique_ptr<CProgram> program = Start(2, 1);
  ASSERT_FALSE(HasFatalFailure());
  const pid_t pid = program->Pid();
  const unsigned long main = ShowFromTheIcon(*program);
  ASSERT_NE(main, 0u) << showFailure;
  ASSERT_TRUE(WaitFor([&] { return display.Framed(main) && display.Focus(main); }, kHang));
  const fs::path gone = folder / "gone.kvs";
  std::ofstream(gone, std::ios::binary) << GoneSetupText();
  CProgram later(exe, folder, 2, std::vector<std::string>{gone.string()}, {"LSAN_OPTIONS"});
  ASSERT_TRUE(later.WaitEnd(kHang));
  EXPECT_TRUE(later.ExitedWith(0)) << later.Status() << ", stderr:\n" << later.Stderr();
  unsigned long box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = display.TopWindow(pid, "Loading file", true)) != 0; }, kHang))
      << "no loading box waits";
  const auto boxInFront = [&] {
    return display.MainWindow(pid) == main && !display.Minimised(main) &&
           display.TopWindow(pid, "Loading file", true) == box && display.OnTopOf(box, main);
  };
  ASSERT_TRUE(WaitFor(boxInFront, kHang));
  ASSERT_TRUE(MenuEntry(*program, "Hide")) << menuFailure;
  // The box's bar moves on, the window behind it stays still.
  EXPECT_TRUE(display.Settled(main, kHang));
  EXPECT_TRUE(boxInFront()) << "the tray's Hide took the window from under its box";
  ASSERT_TRUE(display.Minimise(main));
  EXPECT_TRUE(WaitFor([&] { return display.Minimised(main); }, kHang)) << "the window went into the tray";
  ASSERT_TRUE(ClickIcon(*program, 1));
  EXPECT_TRUE(WaitFor(boxInFront, kHang)) << "the window does not come back with its box in front";
  display.Picture(display.Root(), kvtest::ScreensDir() / "korvan-tray-loading.png");
  if (display.TopWindow(pid, "Loading file", true)) ASSERT_TRUE(display.Key(box, "Escape"));
  EXPECT_TRUE(WaitFor([&] { return display.TopWindow(pid, "Loading file", true) == 0; }, kHang));
  if (display.MainWindow(pid) == main)
    display.Close(main);
  else
    ::kill(pid, SIGTERM);
  ASSERT_TRUE(program->WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status() << ", stderr:\n" << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

}  // namespace

