// The program as a user runs it: the built `korvan` (a process of its own, beside this test in
// bin/ of the build folder) on the virtual display, with simulated network units on a veth link
// in this test's own network namespace and a settings folder of its own whose wanted units are
// written in the form scripts/run writes them. Checked from the units' side and from the
// settings file, as a user would find them: the wanted units (and only they) are connected and
// through their handshake; a close by the window manager ends the program with 0, nothing on
// stderr, and the window and the units kept; a second start connects the same units again; a
// third start told to end by SIGTERM once its window has settled keeps the settings too. Told to
// end while the device list of a start without units is open, or one opened from the routing
// presets dialog (a modal dialog inside another), or with the file chooser of a firmware update
// open inside them, the program ends the same way. A settings file that could not be read at the
// start is not written in that run, also once it can be; one that can no longer be read at the end
// holds up no end. Told to end during a two-stage firmware update, the program starts no stage
// that nobody answered for, and a stage under way gets its end. Under "Always save file", ended
// by SIGTERM, a hang-up or the end of its X server (one of the test's own), it writes the changed
// setting file and keeps the window and the units; so it does on a Wayland display at the end of
// its compositor (a weston of the test's own). Started by `nohup`, it outlasts a hang-up. Left
// without its display, it sends a running firmware stage its end, says in one line what it left
// unsaved under an open save question, and, held up in its end, ends with 1 at the bound with
// the settings stored first. Under "Always save file" with its setting file read-only, SIGTERM or
// a hang-up ends it with 0 and one line that names the file, which is left as it was. The
// picture of the main window
// with its units ready goes to
// screens/korvan-program.png, the list and the chooser of a firmware update to
// screens/korvan-device-list-firmware.png and screens/korvan-firmware-chooser.png.

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/FlashTestFiles.h"
#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/program/SettingsFile.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/ScreensDir.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

namespace {

struct SUnit {
  const char* type;
  const char* serial;
  const char* name;
  const char* address;
  bool wanted;
};
// Three wanted units of three kinds (converter, router, desk controller) and one the program
// finds but is not asked to connect.
const SUnit kUnits[] = {
    {"Ralda", "SIM1001", "Converter", "198.51.100.11", true},
    {"Varro", "SIM1003", "Router A", "198.51.100.13", false},
    {"Vesko", "SIM1004", "Router B", "198.51.100.14", true},
    {"Selva", "SIM1005", "Desk", "198.51.100.15", true},
};

// Connects to the unit at `address` as a host of the test's own and waits for its answer to a
// line: the unit has then taken this connection, and before it every connection made to it
// earlier (it takes them in the order they came). False when no answer came.
bool ConnectionTakenAfterEarlierOnes(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(10003);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const std::string line = "?aliverequest\r";
  bool answered = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    while (!answered) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
              .count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[256];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answered = std::memchr(buf, '\r', static_cast<std::size_t>(n)) != nullptr;
    }
  }
  close(fd);
  return answered;
}

class ProgramTest : public NetNamespaceTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    exe = ProgramBesideTheTest();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    std::vector<std::string> addresses;
    for (const SUnit& u : kUnits) addresses.push_back(u.address);
    ASSERT_TRUE(AddStudioLink(addresses));
    for (const SUnit& u : kUnits) {
      unitsim::SNetUnitConfig c;
      c.type = u.type;
      c.serial = u.serial;
      c.name = u.name;
      c.address = u.address;
      c.unitId = static_cast<int>(&u - kUnits) + 1;
      units[u.serial] = &sim.AddNetUnit(c);
    }
    ASSERT_TRUE(sim.Start());
    folder = NewProgramFolder("kv_program");
    ASSERT_FALSE(folder.empty());
    settings = folder / "config" / "korvan" / "settings.ini";
  }
  void TearDown() override {
    sim.Stop();
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(folder, ec);
  }

  // The wanted units as scripts/run writes them: one group per unit, no group of their parent.
  void WriteWantedUnits() {
    std::vector<std::string> serials;
    for (const SUnit& u : kUnits)
      if (u.wanted) serials.push_back(u.serial);
    WriteWantedUnits(serials);
  }
  // With `workDir`, the folder the file dialogs start in.
  void WriteWantedUnits(const std::vector<std::string>& serials, const fs::path& workDir = {}) {
    WriteWantedUnitsTo(settings, serials, workDir);
  }
  // The same into the settings file `file` (of another program folder).
  static void WriteWantedUnitsTo(const fs::path& file, const std::vector<std::string>& serials,
                                 const fs::path& workDir = {}) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!workDir.empty()) out << "[" << kSettingsKey << "]\nWorkDir=sz:" << workDir.string() << "\n\n";
    int n = 0;
    for (const std::string& serial : serials)
      out << "[" << kSettingsKey << "\\Devices\\Device" << n++ << "]\nDevIP=sz:\nDevSN=sz:" << serial
          << "\n\n";
  }

  // The unit is connected and has been taken through a handshake (identity, boards, versions)
  // to the reading of its values since it had received `linesBefore` lines.
  bool ConnectedAndThrough(const SUnit& u, std::size_t linesBefore) {
    unitsim::CNetUnit* unit = units[u.serial];
    return unit->Sessions() >= 1 && HandshakeThrough(unit->ReceivedLines(), linesBefore);
  }

  // Starts the program and waits until the main window is up and every wanted unit is connected
  // anew and through its handshake; returns the window. `underNohup`: started by `nohup`.
  unsigned long StartAndConnect(std::unique_ptr<CProgram>& program, int run, bool underNohup = false) {
    std::map<std::string, std::size_t> before;
    for (const SUnit& u : kUnits) before[u.serial] = units[u.serial]->ReceivedLines().size();
    program = underNohup ? std::make_unique<CProgram>("/usr/bin/nohup", folder, run,
                                                      std::vector<std::string>{exe.string()})
                         : std::make_unique<CProgram>(exe, folder, run);
    EXPECT_TRUE(program->Started());
    unsigned long window = 0;
    // What the last look found: a unit's link may drop and come back later on a loaded machine, so
    // the units are judged by the look in which they were all through together.
    std::map<std::string, bool> through;
    const bool up = WaitFor(
        [&] {
          if (!window) window = TestDisplay().MainWindow(program->Pid());
          bool all = true;
          for (const SUnit& u : kUnits)
            if (u.wanted) all = (through[u.serial] = ConnectedAndThrough(u, before[u.serial])) && all;
          return all && window != 0;
        },
        kvtest::kHangGuardSeconds);
    // Each wanted unit asks whether the program is alive: the program answers after the lines it
    // sent before, so once the answers are in, the units have read every line sent until then. A
    // unit whose link dropped before the answer asks again on the connection the program makes next.
    std::map<std::string, unsigned> asked;
    for (const SUnit& u : kUnits)
      if (u.wanted && up) asked[u.serial] = units[u.serial]->AskAlive();
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const auto& [serial, tag] : asked)
            if (!units[serial]->AliveAnswered(tag)) return false;
          return true;
        },
        kvtest::kHangGuardSeconds))
        << "run " << run << ": the program did not answer the units' alive requests";
    for (const SUnit& u : kUnits) {
      if (!u.wanted) {
        EXPECT_EQ(units[u.serial]->ReceivedLines().size(), before[u.serial])
            << u.serial << " was not asked for";
        continue;
      }
      EXPECT_TRUE(through[u.serial]) << "run " << run << ": " << u.serial << " sessions "
                                     << units[u.serial]->Sessions() << " lines "
                                     << units[u.serial]->ReceivedLines().size() - before[u.serial];
      EXPECT_EQ(units[u.serial]->UnknownRequests(), std::vector<std::string>{}) << u.serial;
    }
    EXPECT_TRUE(up) << "run " << run << ": window " << window << ", " << program->Status() << ", stderr:\n"
                    << program->Stderr();
    return window;
  }

  // A program's Device List (Ctrl+L), the key given once its window has the keyboard, and again
  // three seconds after the last while no list shows: a window just mapped or just given the
  // keyboard may let the first one go by. 0 when none came.
  unsigned long OpenDeviceList(pid_t pid, unsigned long main) {
    EXPECT_TRUE(TestDisplay().Settled(main, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(WaitFor([&] { return TestDisplay().Focus(main); }, kvtest::kHangGuardSeconds));
    unsigned long shown = 0;
    auto given = std::chrono::steady_clock::now() - std::chrono::seconds(3);
    EXPECT_TRUE(WaitFor(
        [&] {
          if ((shown = TestDisplay().TopWindow(pid, "Device List")) != 0) return true;
          if (std::chrono::steady_clock::now() - given >= std::chrono::seconds(3)) {
            TestDisplay().Key(main, "L", true);
            given = std::chrono::steady_clock::now();
          }
          return false;
        },
        kvtest::kHangGuardSeconds));
    return shown;
  }

  // Presses the Refresh button of the Device List `list` (65, 316, 50 by 14 of its 474 by 337
  // layout units), once the list has settled.
  void PressRefresh(unsigned long list) {
    ASSERT_TRUE(TestDisplay().Settled(list, kvtest::kHangGuardSeconds));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(TestDisplay().Geometry(list, &left, &top, &width, &height));
    ASSERT_TRUE(TestDisplay().Click(list, width * 90 / 474, height * 323 / 337));
    EXPECT_TRUE(TestDisplay().PointerIn(list)) << "the click went to another window";
  }

  // In the device list `list`, opens the menu of a connected unit's row: a right click on the
  // row's address selects the row and opens it. Returns once the menu is shown. One click: a list
  // that the units' reports change under the click takes it all the same.
  void OpenUnitMenu(CProgram& program, unsigned long list) {
    ASSERT_TRUE(On().Settled(list, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(On().Picture(list, kvtest::ScreensDir() / "korvan-device-list-firmware.png"));
    int x = 0, y = 0;
    ASSERT_TRUE(WaitFor([&] { return TickedRow(list, &x, &y); }, kvtest::kHangGuardSeconds))
        << "no ticked unit in the list";
    ASSERT_TRUE(On().Click(list, x + 40, y, 3));
    ASSERT_TRUE(WaitFor([&] { return On().PopupMenu(program.Pid()) != 0; }, kvtest::kHangGuardSeconds))
        << "no menu";
  }

  // What `unit` saw of firmware updates since its log held `from` lines: the count of records, and
  // the other steps (start, end, restart) in turn into *events.
  static std::size_t FirmwareSeen(unitsim::CNetUnit& unit, std::size_t from, std::vector<std::string>* events) {
    const std::vector<std::string> log = unit.FirmwareLog();
    std::size_t records = 0;
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].rfind("S3", 0) == 0)
        ++records;
      else
        events->push_back(log[i]);
    return records;
  }

  // In the device list `list`, opens the firmware update of a connected unit from its row's menu,
  // whose last entry it is, and presses the update's "File ..." button; returns once the file
  // chooser is shown.
  void OpenFirmwareChooser(CProgram& program, unsigned long list) {
    ASSERT_NO_FATAL_FAILURE(OpenUnitMenu(program, list));
    ASSERT_TRUE(On().Key(0, "Up"));
    ASSERT_TRUE(On().Key(0, "Return"));
    unsigned long update = 0;
    ASSERT_TRUE(WaitFor([&] { return (update = On().TopWindow(program.Pid(), "Firmware Update")) != 0; },
                        kvtest::kHangGuardSeconds));
    // Given the keyboard, the update hands it to its first control that takes it: "File ...".
    // Given again while the toolkit has the dialog unmapped just then.
    ASSERT_TRUE(WaitFor([&] { return On().Focus(update); }, kvtest::kHangGuardSeconds));
    ASSERT_TRUE(On().Settled(update, kvtest::kHangGuardSeconds));
    ASSERT_TRUE(On().Key(update, "space"));
    unsigned long chooser = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (chooser = On().TopWindow(program.Pid(), "Select a file", true)) != 0; },
                kvtest::kHangGuardSeconds));
    EXPECT_TRUE(On().Settled(chooser, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(On().Picture(chooser, kvtest::ScreensDir() / "korvan-firmware-chooser.png"));
  }

  // Takes the file the chooser `chooser` has selected, as a user does with Return: the chooser
  // opens in the firmware folder (the setting "WorkDir"), whose only file is selected then. (A path
  // typed into its location field would not do: the toolkit's completion of the folders typed
  // leaves strings behind, which the leak checker reports at the program's end.) A busy chooser
  // may let a Return go by: it is given again, three seconds after the last, while the chooser
  // still shows with the keyboard and no box has come (ProgramShell's File > Open does the same).
  // Returns the box of the program that follows.
  unsigned long TakeTheChosenFile(CProgram& program, unsigned long chooser) {
    EXPECT_TRUE(On().Settled(chooser, kvtest::kHangGuardSeconds)) << "the chooser keeps changing";
    EXPECT_TRUE(WaitFor([&] { return On().Focus(chooser); }, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(On().Key(chooser, "Return"));
    unsigned long box = 0;
    auto given = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor(
        [&] {
          if ((box = On().TopWindow(program.Pid(), "Korvan", true)) != 0) return true;
          if (std::chrono::steady_clock::now() - given > std::chrono::seconds(3) &&
              On().TopWindow(program.Pid(), "Select a file", true) == chooser && On().Focus(chooser)) {
            On().Key(chooser, "Return");
            given = std::chrono::steady_clock::now();
          }
          return false;
        },
        kvtest::kHangGuardSeconds))
        << "no box after the chooser";
    return box;
  }

  // A point on the row of a ticked unit in the device list (its lists start 7 of the dialog's 474
  // layout units across; the serial ports' list is hidden, and none of its ports is ticked): its
  // tick box is filled with the theme's blue, which a selected row shows all across instead.
  bool TickedRow(unsigned long list, int* x, int* y) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!On().Grab(list, &pixels, &width, &height)) return false;
    const auto blue = [&](int px, int py) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(py) * width + px];
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      return b > 180 && r < 120 && g < 180;
    };
    const int left = width * 7 / 474, top = 0, bottom = height;
    for (int py = top; py < bottom; ++py)
      for (int px = left; px < left + 40 && px < width; ++px)
        if (blue(px, py) && !blue(width / 2, py)) {
          // The middle of the box, down its column.
          int end = py;
          while (end + 1 < bottom && blue(px, end + 1)) ++end;
          *x = px;
          *y = (py + end) / 2;
          return true;
        }
    return false;
  }

  // The settings hold the window and every wanted unit with the address it was reached at
  // (none when `units` is false).
  void ExpectKept(int run, bool units = true) {
    SSettings kept(settings);
    ASSERT_TRUE(kept.loaded) << run;
    std::map<std::string, std::string> expected;
    for (const SUnit& u : kUnits)
      if (u.wanted && units) expected[std::string("sz:") + u.serial] = std::string("sz:") + u.address;
    EXPECT_EQ(kept.Units(), expected) << "run " << run;
    for (const char* name : {"WindowLeft", "WindowTop", "WindowRight", "WindowBottom", "AdViewState"})
      EXPECT_EQ(kept.Value(kSettingsKey, name).rfind("dword:", 0), 0u) << "run " << run << " " << name;
  }

  // The test's display (DISPLAY), connected at its first use: a test that works on X servers of
  // its own holds no connection to it, and so cannot be ended by its loss (Xlib ends the process
  // whose connection breaks).
  CProgramDisplay& TestDisplay() {
    if (!testDisplay) {
      testDisplay = std::make_unique<CProgramDisplay>();
      EXPECT_TRUE(testDisplay->Open()) << "the test's display " << std::getenv("DISPLAY") << " cannot be opened";
    }
    return *testDisplay;
  }
  // The display the helpers above work on: the test's, or one of a test's own (`shownOn`).
  CProgramDisplay& On() { return shownOn ? *shownOn : TestDisplay(); }

  fs::path exe, folder, settings;
  std::unique_ptr<CProgramDisplay> testDisplay;
  CProgramDisplay* shownOn = nullptr;
  unitsim::CUnitSim sim;
  std::map<std::string, unitsim::CNetUnit*> units;
};

TEST_F(ProgramTest, StartsConnectsTheWantedUnitsClosesAndKeepsThemAcrossStarts) {
  // First start: the units scripts/run names.
  WriteWantedUnits();
  std::unique_ptr<CProgram> program;
  unsigned long window = StartAndConnect(program, 1);
  ASSERT_NE(window, 0ul);
  // The editor shows the units once their values are read: the client view is drawn then.
  EXPECT_TRUE(WaitFor([&] { return TestDisplay().ClientDrawn(window); }, kvtest::kHangGuardSeconds));
  EXPECT_TRUE(TestDisplay().Picture(window, kvtest::ScreensDir() / "korvan-program.png"));
  TestDisplay().Close(window);
  ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
  EXPECT_EQ(program->Stderr(), "");
  ExpectKept(1);

  // Second start on what the first one left: the same units again.
  window = StartAndConnect(program, 2);
  ASSERT_NE(window, 0ul);
  TestDisplay().Close(window);
  ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
  EXPECT_EQ(program->Stderr(), "");
  ExpectKept(2);

  // Third start, from the units alone again, told to end once nothing moves on its window (no
  // window event follows the signal then): it ends through its close.
  WriteWantedUnits();
  window = StartAndConnect(program, 3);
  ASSERT_NE(window, 0ul);
  EXPECT_TRUE(WaitFor([&] { return TestDisplay().ClientDrawn(window); }, kvtest::kHangGuardSeconds));
  EXPECT_TRUE(TestDisplay().Settled(window, kvtest::kHangGuardSeconds));
  ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
  ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
  EXPECT_EQ(program->Stderr(), "");
  ExpectKept(3);
}

// Started by `nohup`, which leaves the hang-up ignored for the program it starts, the program keeps
// it ignored: it is not caught, and a hang-up sent to it (the terminal it was started from closed)
// leaves it running, its units answered after it. SIGTERM still ends it through its close.
TEST_F(ProgramTest, StartedUnderNohupItOutlastsAHangUp) {
  WriteWantedUnits();
  std::unique_ptr<CProgram> program;
  const unsigned long window = StartAndConnect(program, 1, true);
  ASSERT_NE(window, 0ul);
  // The signal masks the kernel shows for it: SIGHUP is bit 0 of each.
  const auto mask = [&](const std::string& name) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(program->Pid()) + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    return 0ull;
  };
  EXPECT_EQ(mask("SigIgn") & 1, 1u) << "the hang-up is not ignored";
  EXPECT_EQ(mask("SigCgt") & 1, 0u) << "the hang-up is caught";
  ASSERT_EQ(::kill(program->Pid(), SIGHUP), 0);
  // A turn of its loop after the hang-up: each wanted unit's alive request is answered.
  for (const SUnit& u : kUnits) {
    if (!u.wanted) continue;
    const unsigned tag = units[u.serial]->AskAlive();
    EXPECT_TRUE(WaitFor([&] { return units[u.serial]->AliveAnswered(tag) || program->WaitEnd(0); },
                        kvtest::kHangGuardSeconds));
  }
  EXPECT_FALSE(program->WaitEnd(0)) << "ended by the hang-up: " << program->Status();
  EXPECT_EQ(TestDisplay().MainWindow(program->Pid()), window);
  EXPECT_EQ(program->Stderr(), "");
  ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
  ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
  EXPECT_EQ(program->Stderr(), "");
  ExpectKept(1);
}

// Told to end while the device list is open, the program closes the list and ends through its
// close, with the settings kept: the list a start with no units stored opens before the main loop
// runs, and the list opened from the routing presets dialog (Ctrl+Shift+R, then its "Open device
// list..." button), one modal dialog inside another. So it does with a unit's menu open in the list
// (a right click on its row), and with the file chooser of a firmware update open (the menu's
// "Firmware Update...", then "File ..."): a native dialog of the toolkit inside the firmware
// update inside the list, inside the routing presets too, told by SIGTERM or by SIGINT.
TEST_F(ProgramTest, ToldToEndWhileADeviceListIsOpenItEndsThroughItsClose) {
  struct SCase {
    const char* name;
    bool fromRoutingPresets;
    enum { kNothing, kUnitMenu, kFirmwareChooser } inList;  // what is open inside the list
    int signal;
  } cases[] = {
      {"the start's device list", false, SCase::kNothing, SIGTERM},
      {"the device list inside the routing presets", true, SCase::kNothing, SIGTERM},
      {"a unit's menu in the device list", false, SCase::kUnitMenu, SIGTERM},
      {"the firmware chooser inside the firmware update inside the device list", false,
       SCase::kFirmwareChooser, SIGTERM},
      {"the same, told by SIGINT", false, SCase::kFirmwareChooser, SIGINT},
      {"the firmware chooser four dialogs deep, from the routing presets", true, SCase::kFirmwareChooser,
       SIGTERM},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++run;
    std::unique_ptr<CProgram> program;
    const bool withUnits = c.fromRoutingPresets || c.inList != SCase::kNothing;
    std::map<std::string, int> taken;
    for (const SUnit& u : kUnits) taken[u.serial] = units[u.serial]->SessionsTaken();
    if (withUnits) {
      WriteWantedUnits();
      const unsigned long window = StartAndConnect(program, run);
      ASSERT_NE(window, 0ul);
      if (c.fromRoutingPresets) {
        ASSERT_TRUE(TestDisplay().Key(window, "R", true));
        unsigned long presets = 0;
        ASSERT_TRUE(
            WaitFor([&] { return (presets = TestDisplay().TopWindow(program->Pid(), "Routing Presets")) != 0; },
                    kvtest::kHangGuardSeconds));
        // A click on its "Open device list..." button (259, 7, 88 by 14 of the dialog's 709 by
        // 310 units). Given the keyboard, the dialog would hand it to the units' box instead once
        // Router B, which keeps routing presets, is ready, which may come before or after the
        // dialog opens.
        // Its size as the server has it: a reading of its pixels may fail just then, when the
        // toolkit sizes or maps the dialog anew after a still moment.
        ASSERT_TRUE(TestDisplay().Settled(presets, kvtest::kHangGuardSeconds));
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_TRUE(TestDisplay().Geometry(presets, &left, &top, &width, &height));
        ASSERT_TRUE(TestDisplay().Click(presets, width * 303 / 709, height * 14 / 310));
      } else {
        ASSERT_TRUE(TestDisplay().Key(window, "L", true));
      }
    } else {
      program = std::make_unique<CProgram>(exe, folder, run);
      ASSERT_TRUE(program->Started());
    }
    unsigned long list = 0;
    EXPECT_TRUE(WaitFor([&] { return (list = TestDisplay().TopWindow(program->Pid(), "Device List")) != 0; },
                        kvtest::kHangGuardSeconds))
        << program->Status() << ", stderr:\n"
        << program->Stderr();
    if (c.inList != SCase::kNothing) ASSERT_NE(list, 0ul);
    if (c.inList == SCase::kUnitMenu) ASSERT_NO_FATAL_FAILURE(OpenUnitMenu(*program, list));
    if (c.inList == SCase::kFirmwareChooser) ASSERT_NO_FATAL_FAILURE(OpenFirmwareChooser(*program, list));
    ASSERT_EQ(::kill(program->Pid(), c.signal), 0);
    ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
    EXPECT_EQ(program->Stderr(), "");
    ExpectKept(run, withUnits);
    // Without units the program connected none: the test's own connection, made after the end,
    // is the only one each unit took.
    if (!withUnits)
      for (const SUnit& u : kUnits) {
        EXPECT_TRUE(ConnectionTakenAfterEarlierOnes(u.address)) << u.serial;
        EXPECT_EQ(units[u.serial]->SessionsTaken(), taken[u.serial] + 1) << u.serial;
      }
  }
}

// Two Korvans on one machine (another user's, or one started with -m): the units answer to one
// port of the machine, which the one that runs first keeps. The later one starts without it,
// says so in one line on stderr and in its Device List (screens/korvan-second-device-list.png),
// and connects nothing; the first one's Refresh after that still hears the units: it finds and
// connects a wanted unit that came up meanwhile, and its units stay connected.
TEST_F(ProgramTest, ASecondKorvanOnTheMachineLeavesTheFirstItsUnits) {
  WriteWantedUnits({"SIM1001", "SIM1004", "SIM1005", "SIM1006"});
  std::unique_ptr<CProgram> first;
  const unsigned long window = StartAndConnect(first, 1);
  ASSERT_NE(window, 0ul);

  const fs::path otherFolder = NewProgramFolder("kv_program_second");
  ASSERT_FALSE(otherFolder.empty());
  std::map<std::string, int> sessions;
  for (const SUnit& u : kUnits) sessions[u.serial] = units[u.serial]->SessionsTaken();
  CProgram second(exe, otherFolder, 1, {"-m"});
  ASSERT_TRUE(second.Started());
  unsigned long secondWindow = 0;
  ASSERT_TRUE(WaitFor([&] { return (secondWindow = TestDisplay().MainWindow(second.Pid())) != 0; },
                      kvtest::kHangGuardSeconds))
      << second.Status() << ", stderr:\n"
      << second.Stderr();
  const std::string said =
      "korvan: another program on this machine uses UDP port 10004, so units cannot be found from here\n";
  EXPECT_EQ(second.Stderr(), said);
  const auto openList = [&](pid_t pid, unsigned long main) { return OpenDeviceList(pid, main); };
  const unsigned long secondList = openList(second.Pid(), secondWindow);
  ASSERT_NE(secondList, 0ul);
  EXPECT_TRUE(TestDisplay().Settled(secondList, kvtest::kHangGuardSeconds));
  EXPECT_TRUE(TestDisplay().Picture(secondList, kvtest::ScreensDir() / "korvan-second-device-list.png"));

  // A wanted unit comes up after both have started; the first one's Refresh (the Device List's
  // button, 65, 316, 50 by 14 of its 474 by 337 units) looks for it.
  std::string error;
  ASSERT_TRUE(netns::RunIp({"addr", "add", "198.51.100.16/24", "dev", netns::kUnitInterface}, &error)) << error;
  unitsim::SNetUnitConfig late;
  late.type = "Varro";
  late.serial = "SIM1006";
  late.name = "Router C";
  late.address = "198.51.100.16";
  late.unitId = 6;
  unitsim::CNetUnit& router = sim.AddNetUnit(late);
  const unsigned long list = openList(first->Pid(), window);
  ASSERT_NE(list, 0ul);
  ASSERT_TRUE(TestDisplay().Settled(list, kvtest::kHangGuardSeconds));
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(TestDisplay().Geometry(list, &left, &top, &width, &height));
  ASSERT_TRUE(TestDisplay().Click(list, width * 90 / 474, height * 323 / 337));
  EXPECT_TRUE(WaitFor([&] { return router.Sessions() >= 1 && HandshakeThrough(router.ReceivedLines(), 0); },
                      kvtest::kHangGuardSeconds))
      << "the first program did not find the unit: sessions " << router.Sessions();
  // Its units are still connected and answered, and none was connected by the second program.
  for (const SUnit& u : kUnits) {
    if (!u.wanted) continue;
    const unsigned tag = units[u.serial]->AskAlive();
    EXPECT_TRUE(WaitFor([&] { return units[u.serial]->AliveAnswered(tag); }, kvtest::kHangGuardSeconds))
        << u.serial;
  }
  for (const SUnit& u : kUnits) EXPECT_EQ(units[u.serial]->SessionsTaken(), sessions[u.serial]) << u.serial;

  ASSERT_EQ(::kill(second.Pid(), SIGTERM), 0);
  ASSERT_TRUE(second.WaitEnd(kvtest::kHangGuardSeconds)) << second.Status();
  EXPECT_TRUE(second.ExitedWith(0)) << second.Status();
  EXPECT_EQ(second.Stderr(), said);
  ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
  ASSERT_TRUE(first->WaitEnd(kvtest::kHangGuardSeconds)) << first->Status();
  EXPECT_TRUE(first->ExitedWith(0)) << first->Status();
  EXPECT_EQ(first->Stderr(), "");
  std::error_code ec;
  if (!HasFailure()) fs::remove_all(otherFolder, ec);
}

// The broadcasts that reach the units' port, as a further listener there hears them (the units
// bind it with address reuse, and every such socket gets each broadcast).
class CBroadcastEar {
 public:
  CBroadcastEar() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(10002);
    m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~CBroadcastEar() {
    if (m_fd >= 0) close(m_fd);
  }
  CBroadcastEar(const CBroadcastEar&) = delete;
  CBroadcastEar& operator=(const CBroadcastEar&) = delete;
  bool Bound() const { return m_bound; }
  // The looks for units ("?edev") heard so far.
  int Looks() {
    char buf[2048];
    ssize_t n = 0;
    while ((n = recv(m_fd, buf, sizeof buf, 0)) >= 0)
      if (std::string(buf, static_cast<std::size_t>(n)) == "?edev\r") ++m_looks;
    return m_looks;
  }

 private:
  int m_fd = -1;
  bool m_bound = false;
  int m_looks = 0;
};

// Two Korvans on one machine, and the first one ends: closed by the window manager, or killed. The
// port it held is free then, and the later one's next Refresh takes it, finds the units and
// connects the one it wants; the line about the port has left its Device List
// (screens/korvan-later-device-list-<case>.png). A Refresh while the first one still runs leaves
// the port to it and adds nothing to the later one's stderr, whose one line from its start stays.
TEST_F(ProgramTest, ALaterKorvanTakesTheAnswerPortAtItsRefreshOnceTheFirstHasEnded) {
  struct SCase {
    const char* name;
    bool killed;  // kill -9, else closed by the window manager
  } cases[] = {{"closed", false}, {"killed", true}};
  const std::string said =
      "korvan: another program on this machine uses UDP port 10004, so units cannot be found from here\n";
  const SUnit& wantedLater = kUnits[1];  // the router the first one does not want
  ASSERT_FALSE(wantedLater.wanted);
  unitsim::CNetUnit& router = *units[wantedLater.serial];
  CBroadcastEar ear;
  ASSERT_TRUE(ear.Bound());
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++run;
    WriteWantedUnits();
    std::unique_ptr<CProgram> first;
    const unsigned long firstWindow = StartAndConnect(first, run);
    ASSERT_NE(firstWindow, 0ul);

    const fs::path laterFolder = NewProgramFolder("kv_program_later");
    ASSERT_FALSE(laterFolder.empty());
    WriteWantedUnitsTo(laterFolder / "config" / "korvan" / "settings.ini", {wantedLater.serial});
    CProgram later(exe, laterFolder, run, {"-m"});
    ASSERT_TRUE(later.Started());
    unsigned long laterWindow = 0;
    ASSERT_TRUE(WaitFor([&] { return (laterWindow = TestDisplay().MainWindow(later.Pid())) != 0; },
                        kvtest::kHangGuardSeconds))
        << later.Status() << ", stderr:\n"
        << later.Stderr();
    EXPECT_EQ(later.Stderr(), said);
    const unsigned long list = OpenDeviceList(later.Pid(), laterWindow);
    ASSERT_NE(list, 0ul);

    // A Refresh while the first one runs: the look goes out, the first one keeps the port.
    const int looks = ear.Looks();
    ASSERT_NO_FATAL_FAILURE(PressRefresh(list));
    EXPECT_TRUE(WaitFor([&] { return ear.Looks() > looks; }, kvtest::kHangGuardSeconds)) << "no look went out";
    const std::size_t linesBefore = router.ReceivedLines().size();
    EXPECT_EQ(later.Stderr(), said);

    // The first one ends.
    if (c.killed) {
      ASSERT_EQ(::kill(first->Pid(), SIGKILL), 0);
      ASSERT_TRUE(first->WaitEnd(kvtest::kHangGuardSeconds)) << first->Status();
    } else {
      TestDisplay().Close(firstWindow);
      ASSERT_TRUE(first->WaitEnd(kvtest::kHangGuardSeconds)) << first->Status();
      EXPECT_TRUE(first->ExitedWith(0)) << first->Status();
      EXPECT_EQ(first->Stderr(), "");
    }
    EXPECT_EQ(router.ReceivedLines().size(), linesBefore) << "the later one found its unit before its Refresh";

    // The later one's Refresh finds the unit it wants and connects it.
    ASSERT_NO_FATAL_FAILURE(PressRefresh(list));
    EXPECT_TRUE(WaitFor([&] { return ConnectedAndThrough(wantedLater, linesBefore); }, kvtest::kHangGuardSeconds))
        << "the later program did not find its unit after the first one had ended: sessions "
        << router.Sessions() << ", stderr:\n"
        << later.Stderr();
    EXPECT_TRUE(TestDisplay().Settled(list, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(TestDisplay().Picture(
        list, kvtest::ScreensDir() / ("korvan-later-device-list-" + std::string(c.name) + ".png")));
    EXPECT_EQ(later.Stderr(), said) << "a look said more";

    ASSERT_EQ(::kill(later.Pid(), SIGTERM), 0);
    ASSERT_TRUE(later.WaitEnd(kvtest::kHangGuardSeconds)) << later.Status();
    EXPECT_TRUE(later.ExitedWith(0)) << later.Status();
    EXPECT_EQ(later.Stderr(), said);
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(laterFolder, ec);
  }
}

// A settings file that exists but cannot be read at the start (a folder in its place here; its
// permissions or a want of descriptors alike) leaves the program without its units, and it says
// so once on stderr, and in a box as soon as the start has something to store. Whatever it would
// save at its end was made without the file: the file is not written in that run, also when it
// has become readable meanwhile, and the wanted units in it stay.
TEST_F(ProgramTest, ASettingsFileUnreadableAtTheStartIsNotWrittenInThatRun) {
  fs::create_directories(settings);
  std::unique_ptr<CProgram> program = std::make_unique<CProgram>(exe, folder, 1);
  ASSERT_TRUE(program->Started());
  EXPECT_TRUE(WaitFor([&] { return TestDisplay().TopWindow(program->Pid(), "Device List") != 0; },
                      kvtest::kHangGuardSeconds))
      << program->Status() << ", stderr:\n"
      << program->Stderr();
  unsigned long box = 0;
  EXPECT_TRUE(WaitFor([&] { return (box = TestDisplay().TopWindow(program->Pid(), "Korvan", true)) != 0; },
                      kvtest::kHangGuardSeconds))
      << "no box about the settings";
  if (box) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    // Drawn once its text is there: the letters' smoothed edges give many colours, a blank face
    // and its frame only one or two.
    EXPECT_TRUE(WaitFor(
        [&] {
          if (!TestDisplay().Grab(box, &pixels, &width, &height)) return false;
          return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size() > 8;
        },
        kvtest::kHangGuardSeconds));
    EXPECT_TRUE(TestDisplay().Picture(box, kvtest::ScreensDir() / "korvan-settings-not-saved.png"));
    // Answered, it leaves the device list over the main window, where the user works on.
    TestDisplay().Close(box);
    EXPECT_TRUE(WaitFor([&] { return TestDisplay().TopWindow(program->Pid(), "Korvan", true) == 0; },
                        kvtest::kHangGuardSeconds));
    const unsigned long list = TestDisplay().TopWindow(program->Pid(), "Device List");
    const unsigned long main = TestDisplay().MainWindow(program->Pid());
    EXPECT_TRUE(list && main && TestDisplay().OnTopOf(list, main)) << "the main window came over the device list";
  }
  fs::remove(settings);
  WriteWantedUnits();
  const std::string wanted = ReadFile(settings);
  ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
  ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
  EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
  EXPECT_EQ(program->Stderr(), "korvan: " + settings.string() +
                                   " could not be read (Is a directory); settings are not saved to it\n");
  EXPECT_EQ(ReadFile(settings), wanted) << "the file was written";
}

// A settings file that could be read at the start and can no longer be read at the end (its
// permissions, or a folder in its place as here) is refused first by what the end stores. Told to
// end, the program ends at once, with the store's line on stderr and no box that a log-out would
// wait for; closed by the user, it says so in a box while its window is still there and ends once
// the box is answered. Either way the file stays as it is.
TEST_F(ProgramTest, ASettingsFileThatCanNoLongerBeReadHoldsUpNoEnd) {
  const std::string line =
      "korvan: " + settings.string() + " could not be read (Is a directory); settings are not saved to it\n";
  int run = 0;
  for (bool byUser : {false, true}) {
    SCOPED_TRACE(byUser ? "closed by the user" : "told to end");
    std::error_code ec;
    fs::remove_all(settings, ec);
    WriteWantedUnits();
    std::unique_ptr<CProgram> program;
    const unsigned long window = StartAndConnect(program, ++run);
    ASSERT_NE(window, 0ul);
    EXPECT_TRUE(WaitFor([&] { return TestDisplay().ClientDrawn(window); }, kvtest::kHangGuardSeconds));
    EXPECT_TRUE(TestDisplay().Settled(window, kvtest::kHangGuardSeconds));
    const std::string title = TestDisplay().Title(window);
    ASSERT_EQ(title.rfind("Korvan ", 0), 0u) << title;
    fs::remove(settings);
    fs::create_directories(settings);
    const auto box = [&] { return TestDisplay().TopWindow(program->Pid(), "Korvan", true); };
    if (byUser)
      TestDisplay().Close(window);
    else
      ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    unsigned long shown = 0;
    EXPECT_TRUE(
        WaitFor([&] { return program->WaitEnd(0) || (shown = box()) != 0; }, kvtest::kHangGuardSeconds))
        << program->Status();
    if (byUser) {
      EXPECT_NE(shown, 0ul) << "the close said nothing";
      EXPECT_EQ(TestDisplay().TopWindow(program->Pid(), title.c_str(), true), window)
          << "the window went before the box";
      // Drawn once its text is there (ASettingsFileUnreadableAtTheStartIsNotWrittenInThatRun).
      std::vector<std::uint32_t> pixels;
      int width = 0, height = 0;
      const auto drawn = [&] {
        return TestDisplay().Grab(shown, &pixels, &width, &height) &&
               std::set<std::uint32_t>(pixels.begin(), pixels.end()).size() > 8;
      };
      if (shown) {
        EXPECT_TRUE(WaitFor(drawn, kvtest::kHangGuardSeconds));
        EXPECT_TRUE(TestDisplay().Picture(shown, kvtest::ScreensDir() / "korvan-settings-not-saved-at-close.png"));
      }
    } else {
      EXPECT_EQ(shown, 0ul) << "a box holds up the end";
    }
    if (shown) TestDisplay().Close(shown);
    ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
    EXPECT_EQ(program->Stderr(), line);
    EXPECT_TRUE(fs::is_directory(settings));
  }
}

// Told to end while a two-stage firmware update of Router A (a router of the first generation
// with old firmware, the only unit ticked) is open, the program answers none of the update's
// questions and ends with 0: while the question whether to restart the unit is open and the unit,
// restarted by hand, is back and taken up again, it starts no second stage; while a long first
// stage is being written, that stage gets its end. Either way the unit keeps the stages it has.
TEST_F(ProgramTest, ToldToEndDuringATwoStageFirmwareUpdateItStartsNoStage) {
  struct SCase {
    const char* name;
    unsigned firstStageRecords;
    bool atRestartQuestion;  // told to end at the restart question, else while the first stage runs
  } cases[] = {
      {"at the restart question, the unit restarted and back", 40, true},
      {"while a long first stage is being written", 4000, false},
  };
  const SUnit& router = kUnits[1];
  ASSERT_EQ(std::string(router.serial), "SIM1003");
  unitsim::CNetUnit* unit = units[router.serial];
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t logBefore = unit->FirmwareLog().size();
    // The image: the first stage below the unit's split address, one record above it.
    std::vector<unsigned> addresses = flash_test::Addresses(0x1000000, c.firstStageRecords);
    addresses.push_back(0x1700000);
    // The firmware folder holds the file alone: the chooser opens there with it selected.
    const fs::path firmware = folder / "firmware";
    fs::create_directories(firmware);
    std::ofstream(firmware / "varro-2.3.0.0.flash", std::ios::binary | std::ios::trunc)
        << flash_test::FlashText("Varro", "2.3.0.0", addresses);

    WriteWantedUnits({router.serial}, firmware);
    const std::size_t linesBefore = unit->ReceivedLines().size();
    auto program = std::make_unique<CProgram>(exe, folder, ++run);
    ASSERT_TRUE(program->Started());
    unsigned long window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!window) window = TestDisplay().MainWindow(program->Pid());
          return window != 0 && unit->Sessions() >= 1 && HandshakeThrough(unit->ReceivedLines(), linesBefore);
        },
        kvtest::kHangGuardSeconds))
        << program->Status() << ", stderr:\n"
        << program->Stderr();
    ASSERT_TRUE(TestDisplay().Key(window, "L", true));
    unsigned long list = 0;
    ASSERT_TRUE(WaitFor([&] { return (list = TestDisplay().TopWindow(program->Pid(), "Device List")) != 0; },
                        kvtest::kHangGuardSeconds));
    ASSERT_NO_FATAL_FAILURE(OpenFirmwareChooser(*program, list));
    const unsigned long chooser = TestDisplay().TopWindow(program->Pid(), "Select a file", true);
    ASSERT_NE(chooser, 0ul);
    const unsigned long confirm = TakeTheChosenFile(*program, chooser);
    ASSERT_NE(confirm, 0ul);
    // "You are about to change the firmware ...": Yes, its default.
    ASSERT_TRUE(TestDisplay().Settled(confirm, kvtest::kHangGuardSeconds));
    ASSERT_TRUE(TestDisplay().Key(confirm, "Return"));
    ASSERT_TRUE(WaitFor([&] { return unit->FirmwareLog().size() > logBefore; }, kvtest::kHangGuardSeconds))
        << "nothing programmed";

    if (c.atRestartQuestion) {
      // The first stage's end, then "Firmware update is not complete. ... restart the unit now?".
      ASSERT_TRUE(WaitFor(
          [&] {
            const std::vector<std::string> log = unit->FirmwareLog();
            return log.back() == "end" && TestDisplay().TopWindow(program->Pid(), "Korvan", true) != 0;
          },
          kvtest::kHangGuardSeconds))
          << "no restart question";
      // Restarted by hand, the unit is taken up again by the program, and has read what the
      // program sent until it answered the unit's alive request.
      const std::size_t before = unit->ReceivedLines().size();
      unit->Reboot(800, false);
      ASSERT_TRUE(
          WaitFor([&] { return unit->Sessions() >= 1 && HandshakeThrough(unit->ReceivedLines(), before); },
                  kvtest::kHangGuardSeconds))
          << "the unit was not taken up again";
      const unsigned tag = unit->AskAlive();
      ASSERT_TRUE(WaitFor([&] { return unit->AliveAnswered(tag); }, kvtest::kHangGuardSeconds));
      ASSERT_NE(TestDisplay().TopWindow(program->Pid(), "Korvan", true), 0ul) << "the question is still open";
    } else {
      ASSERT_TRUE(WaitFor([&] { return unit->FirmwareLines() >= 50; }, kvtest::kHangGuardSeconds));
    }
    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->WaitEnd(kvtest::kHangGuardSeconds)) << program->Status();
    EXPECT_TRUE(program->ExitedWith(0)) << program->Status();
    EXPECT_EQ(program->Stderr(), "");

    // What the unit saw: one stage, ended; the restart by hand, where there was one.
    std::vector<std::string> events;
    const std::size_t records = FirmwareSeen(*unit, logBefore, &events);
    if (c.atRestartQuestion) {
      EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart"}));
      EXPECT_EQ(records, c.firstStageRecords);
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
      EXPECT_LT(records, c.firstStageRecords) << "the stage was not under way at the end";
    }
  }
}

// An X server of the test's own (tests/support/own-display, beside the test), which the test can
// end under the program as a desktop session's end ends its server.
class COwnServer {
 public:
  COwnServer() {
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    const std::string launcher = (ProgramBesideTheTest().parent_path() / "own-display").string();
    m_launcher = ::fork();
    if (m_launcher == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      // Its display's name on stdout, then it lasts until the test closes its stdin.
      ::execl(launcher.c_str(), launcher.c_str(), "sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    std::string line;
    char c = 0;
    while (m_launcher > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    m_name = line;
  }
  ~COwnServer() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_launcher > 0) ::waitpid(m_launcher, nullptr, 0);
    // A killed server leaves its socket behind, which would keep its number from later servers.
    if (m_killed && m_name.size() > 1) ::unlink(("/tmp/.X11-unix/X" + m_name.substr(1)).c_str());
  }
  COwnServer(const COwnServer&) = delete;
  COwnServer& operator=(const COwnServer&) = delete;

  // ":N"; empty when no server could be started.
  const std::string& Name() const { return m_name; }
  // Sends `signal` to the server itself, the launcher's child of that name; false when none.
  bool End(int signal) {
    std::istringstream children(ReadFile("/proc/" + std::to_string(m_launcher) + "/task/" +
                                         std::to_string(m_launcher) + "/children"));
    for (pid_t child = 0; children >> child;)
      if (ReadFile("/proc/" + std::to_string(child) + "/comm") == "Xvfb\n") {
        m_killed = signal == SIGKILL;
        return ::kill(child, signal) == 0;
      }
    return false;
  }

 private:
  pid_t m_launcher = -1;
  int m_stdin = -1;
  std::string m_name;
  bool m_killed = false;
};

// A Wayland compositor of the test's own (weston, with its X11 backend on the test's display: its
// headless backend offers no seat, without which the toolkit cannot run), listening as `name` in
// the runtime folder `runtime`, which the test can end under the program as a desktop session's end
// ends it. Its output goes to `log`.
class CCompositor {
 public:
  // The weston on the PATH; empty when there is none.
  static std::string Program() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
      if (!folder.empty() && ::access((folder + "/weston").c_str(), X_OK) == 0) return folder + "/weston";
    return {};
  }
  CCompositor(const fs::path& runtime, const std::string& name, const fs::path& log)
      : m_socket(runtime / name) {
    const std::string program = Program(), runtimeVariable = "XDG_RUNTIME_DIR=" + runtime.string(),
                      socket = "--socket=" + name, out = log.string();
    if (program.empty()) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0) ::_exit(126);
      ::dup2(o, 1);
      ::dup2(o, 2);
      ::putenv(const_cast<char*>(runtimeVariable.c_str()));
      ::unsetenv("WAYLAND_DISPLAY");
      ::execl(program.c_str(), program.c_str(), "--backend=x11-backend.so", "--use-pixman", socket.c_str(),
              "--idle-time=0", "--width=1280", "--height=1024", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~CCompositor() {
    if (m_pid > 0 && !m_ended) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  CCompositor(const CCompositor&) = delete;
  CCompositor& operator=(const CCompositor&) = delete;

  // Whether it listens: its socket is there, and it runs.
  bool Listening() {
    return WaitFor([&] { return Running() && fs::exists(m_socket); }, kvtest::kHangGuardSeconds) && Running();
  }
  // Sends it `signal` and waits for its end; false when it did not end.
  bool End(int signal) {
    if (m_pid <= 0 || m_ended || ::kill(m_pid, signal) != 0) return false;
    return WaitFor([&] { return !Running(); }, kvtest::kHangGuardSeconds);
  }

 private:
  bool Running() {
    if (m_pid > 0 && !m_ended && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_ended = true;
    return m_pid > 0 && !m_ended;
  }
  fs::path m_socket;
  pid_t m_pid = -1;
  bool m_ended = false;
};

// The value a setting file (.kvs) holds for a unit's parameter `id` at `key`, into *value: its
// records are {u8 type, u32 length, payload}; a unit record (type 3) has a fixed part of 664 bytes
// after its length, then its parameter list, a u32 count and entries {u32 id, u32 key, u32 type,
// u32 size, size bytes}, a number's 4 bytes a float (app/inventory/KvSetup.cpp). False when no unit
// record lists it.
bool StoredValue(const fs::path& file, std::uint32_t id, std::uint32_t key, float* value) {
  const std::string bytes = ReadFile(file);
  const auto u32At = [&](std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  for (std::size_t at = 0; at + 5 <= bytes.size();) {
    const std::size_t length = u32At(at + 1), end = at + 1 + length;
    if (length < 4 || end > bytes.size()) return false;
    if (bytes[at] == 3 && length >= 668) {
      std::size_t entry = at + 5 + 664 + 4;
      for (std::uint32_t n = u32At(at + 5 + 664); n > 0 && entry + 16 <= end; --n) {
        const std::uint32_t size = u32At(entry + 12);
        if (u32At(entry) == id && u32At(entry + 4) == key && size == 4) {
          std::memcpy(value, bytes.data() + entry + 16, 4);
          return true;
        }
        entry += 16 + size;
      }
    }
    at = end;
  }
  return false;
}

// Under "Always save file", with a setting file open and changed by a unit's front panel (the
// title marks it), the program ends as its close ends it however it is ended: told to by SIGTERM,
// by the hang-up of the terminal it runs in, or left without its display when the X server ends
// (SIGTERM, as at the end of a desktop session) or dies (SIGKILL). The file is written, and the
// settings hold the window's placement (where it was moved to) and the unit of the run. Told to end, it ends
// with 0 and says nothing; without its display it ends with 1, after one line that says why, waiting for no
// box.
TEST_F(ProgramTest, EndedByASignalOrTheLossOfItsDisplayItSavesAsItsCloseDoes) {
  struct SCase {
    const char* name;
    int signal;
    bool toTheServer;  // the signal ends the X server, else it goes to the program
  } cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"a hang-up", SIGHUP, false},
      {"the X server ended", SIGTERM, true},
      {"the X server killed", SIGKILL, true},
  };
  const SUnit& router = kUnits[1];
  ASSERT_EQ(std::string(router.serial), "SIM1003");
  unitsim::CNetUnit* unit = units[router.serial];
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++run;
    COwnServer server;
    ASSERT_FALSE(server.Name().empty()) << "no X server of the test's own";
    auto own = std::make_unique<CProgramDisplay>(server.Name().c_str());
    ASSERT_TRUE(own->Open());
    // Router A the only wanted unit, "Always save file", no placement stored: what the end stores
    // is all there is.
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:1\n\n"
        << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:" << router.serial << "\n\n";
    const fs::path file = folder / ("studio-" + std::to_string(run) + ".kvs");
    std::ofstream(file, std::ios::binary).flush();
    const std::size_t before = unit->ReceivedLines().size();
    CProgram program(exe, folder, run, {file.string()}, {"DISPLAY=" + server.Name()});
    ASSERT_TRUE(program.Started());
    // Up once the router is connected and its values read: its meters are set up after the reads
    // ("sppmenable"), and every value read marks the set-up changed.
    unsigned long window = 0;
    const std::string changed = file.filename().string() + "*";
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!window) window = own->MainWindow(program.Pid());
          const std::vector<std::string> lines = unit->ReceivedLines();
          return window && HandshakeThrough(lines, before) &&
                 std::any_of(
                     lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                     [](const std::string& l) { return l.find("sppmenable") != std::string::npos; }) &&
                 own->Title(window).find(changed) != std::string::npos;
        },
        kvtest::kHangGuardSeconds))
        << own->Title(window) << ", " << program.Status() << ", stderr:\n"
        << program.Stderr();
    // The window moved away from where the start put it, as a user drags it.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(own->Geometry(window, &x, &y, &width, &height));
    const int movedX = x + 97, movedY = y + 61;
    ASSERT_TRUE(own->Move(window, movedX, movedY));
    ASSERT_TRUE(
        WaitFor([&] { return own->Geometry(window, &x, &y, &width, &height) && x == movedX && y == movedY; },
                kvtest::kHangGuardSeconds));
    // A control turned on the unit; once the program has answered the unit's next question it has
    // taken the change, and the move told it before.
    const std::vector<std::string> mute = unit->Value("gadmute", {"1", "1"});
    ASSERT_EQ(mute.size(), 3u);
    const float muted = mute[2] == "1" ? 0.0f : 1.0f;
    unit->Change("gadmute", {"1", "1", muted == 1.0f ? "1" : "0"});
    const unsigned tag = unit->AskAlive();
    ASSERT_TRUE(WaitFor([&] { return unit->AliveAnswered(tag); }, kvtest::kHangGuardSeconds));
    EXPECT_EQ(own->Title(window).find(changed), own->Title(window).size() - changed.size())
        << own->Title(window);

    if (c.toTheServer) {
      own.reset();
      ASSERT_TRUE(server.End(c.signal));
    } else {
      ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
    }
    ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
    if (c.toTheServer) {
      EXPECT_TRUE(program.ExitedWith(1)) << program.Status();
      EXPECT_EQ(program.Stderr(), "korvan: the display " + server.Name() + " has gone; the program ends\n");
    } else {
      EXPECT_TRUE(program.ExitedWith(0)) << program.Status();
      EXPECT_EQ(program.Stderr(), "");
    }
    EXPECT_GT(fs::file_size(file), 1000u) << "the setting file was not written";
    // The control as changed: input 1's mute, the unit's row 0x10038 at key 0.
    float stored = -1.0f;
    EXPECT_TRUE(StoredValue(file, 0x10038, 0, &stored)) << "the setting file lists no input mute";
    EXPECT_EQ(stored, muted) << "the setting file holds the control as it was before the change";
    SSettings kept(settings);
    ASSERT_TRUE(kept.loaded);
    EXPECT_EQ(kept.Units(), (std::map<std::string, std::string>{
                                {std::string("sz:") + router.serial, std::string("sz:") + router.address}}));
    const std::map<std::string, int> placement = {
        {"WindowLeft", x}, {"WindowTop", y}, {"WindowRight", x + width}, {"WindowBottom", y + height}};
    for (const auto& [name, value] : placement)
      EXPECT_EQ(kept.Value(kSettingsKey, name.c_str()), "dword:" + std::to_string(value)) << name;
    EXPECT_EQ(kept.Value(kSettingsKey, "WindowMax"), "dword:0");
  }
}

// Under "Always save file", with its setting file marked read-only (opened by its name, or
// through a link) and changed by the unit's values (the title marks it), the program told to end
// by SIGTERM or a hang-up writes nothing over the file: it ends with 0 and says in one line that
// the changes to the read-only file were not saved, and, in the same line, that the settings of
// the run were not either where the settings file is read-only too. The files keep their inode and
// bytes, a link stays.
TEST_F(ProgramTest, ToldToEndUnderAlwaysSaveItLeavesAReadOnlySettingFileAsItWas) {
  const SUnit& router = kUnits[1];
  unitsim::CNetUnit* unit = units[router.serial];
  struct SCase {
    const char* name;
    int signal;
    bool throughLink;
    bool settingsReadOnly;
  };
  const SCase cases[] = {
      {"SIGTERM", SIGTERM, false, false},
      {"a hang-up, through a link", SIGHUP, true, false},
      {"SIGTERM, the settings file read-only too", SIGTERM, false, true},
      {"a hang-up, the settings file read-only too", SIGHUP, true, true},
  };
  int run = 0;
  for (const SCase& c : cases) {
    const bool throughLink = c.throughLink;
    SCOPED_TRACE(c.name);
    ++run;
    ::chmod(settings.c_str(), 0644);  // writable again, where it exists
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:1\n\n"
        << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:" << router.serial << "\n\n";
    const std::string settingsBytes = ReadFile(settings);
    if (c.settingsReadOnly) fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(folder / "ref");
    const fs::path real = folder / "ref" / ("reference-" + std::to_string(run) + ".kvs");
    std::ofstream(real, std::ios::binary).flush();
    fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path file = throughLink ? folder / ("studio-" + std::to_string(run) + ".kvs") : real;
    if (throughLink) fs::create_symlink(real, file);
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    const std::size_t heard = unit->ReceivedLines().size();
    CProgram program(exe, folder, run, {file.string()});
    ASSERT_TRUE(program.Started());
    unsigned long window = 0;
    const std::string changed = file.filename().string() + "*";
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!window) window = TestDisplay().MainWindow(program.Pid());
          return window && HandshakeThrough(unit->ReceivedLines(), heard) &&
                 TestDisplay().Title(window).find(changed) != std::string::npos;
        },
        kvtest::kHangGuardSeconds))
        << TestDisplay().Title(window) << ", " << program.Status() << ", stderr:\n"
        << program.Stderr();
    ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
    ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status();
    EXPECT_EQ(program.Stderr(),
              "korvan: told to end; the changes to the setting file " + file.filename().string() +
                  " (read-only) were not saved" +
                  (c.settingsReadOnly ? "; the settings file " + settings.string() +
                                            " is read-only; the settings of this run were not saved"
                                      : "") +
                  "\n");
    if (c.settingsReadOnly) EXPECT_EQ(ReadFile(settings), settingsBytes) << "the settings file was written";
    ::chmod(settings.c_str(), 0644);  // writable again, where it exists
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the setting file was replaced";
    EXPECT_EQ(fs::file_size(real), 0u) << "the setting file was written";
    EXPECT_EQ(fs::is_symlink(file), throughLink);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder / "ref")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), static_cast<std::size_t>(run)) << "something was left beside the file";
  }
}

// On a Wayland display (a real compositor, weston), the program ends with its compositor as it ends
// with its X server: under "Always save file", with a setting file open and changed by a unit's
// front panel, the compositor ended (SIGTERM, as at the end of a desktop session) or killed, the
// program writes the changed file and the settings (the unit of the run), says why in one line and
// ends with 1.
TEST_F(ProgramTest, EndedWithItsWaylandCompositorItSavesAsWithoutItsXServer) {
  if (CCompositor::Program().empty()) GTEST_SKIP() << "no weston to run a Wayland display with";
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"the compositor ended", SIGTERM}, {"the compositor killed", SIGKILL}};
  const SUnit& router = kUnits[1];
  ASSERT_EQ(std::string(router.serial), "SIM1003");
  unitsim::CNetUnit* unit = units[router.serial];
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++run;
    // The compositor and the program share the runtime folder, as on a desktop.
    const std::string name = "wayland-test-" + std::to_string(run);
    CCompositor compositor(folder / "runtime", name, folder / ("weston-" + std::to_string(run) + ".txt"));
    ASSERT_TRUE(compositor.Listening()) << ReadFile(folder / ("weston-" + std::to_string(run) + ".txt"));
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:1\n\n"
        << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:" << router.serial << "\n\n";
    const fs::path file = folder / ("studio-" + std::to_string(run) + ".kvs");
    std::ofstream(file, std::ios::binary).flush();
    const std::size_t before = unit->ReceivedLines().size();
    CProgram program(exe, folder, run, {file.string()}, {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + name});
    ASSERT_TRUE(program.Started());
    // Up once the router is connected and its values read (every value read marks the set-up
    // changed); its meters are set up after the reads.
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::vector<std::string> lines = unit->ReceivedLines();
          return HandshakeThrough(lines, before) &&
                 std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                             [](const std::string& l) { return l.find("sppmenable") != std::string::npos; });
        },
        kvtest::kHangGuardSeconds))
        << program.Status() << ", stderr:\n"
        << program.Stderr();
    // A control turned on the unit; once the program has answered the unit's next question it has
    // taken the change.
    const std::vector<std::string> mute = unit->Value("gadmute", {"1", "1"});
    ASSERT_EQ(mute.size(), 3u);
    const float muted = mute[2] == "1" ? 0.0f : 1.0f;
    unit->Change("gadmute", {"1", "1", muted == 1.0f ? "1" : "0"});
    const unsigned tag = unit->AskAlive();
    ASSERT_TRUE(WaitFor([&] { return unit->AliveAnswered(tag); }, kvtest::kHangGuardSeconds));
    ASSERT_EQ(program.Stderr(), "") << "the program does not run as on a desktop";

    ASSERT_TRUE(compositor.End(c.signal));
    ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
    EXPECT_TRUE(program.ExitedWith(1)) << program.Status();
    EXPECT_EQ(program.Stderr(), "korvan: the display " + name + " has gone; the program ends\n");
    // The file opened again: the control as changed, input 1's mute, the unit's row 0x10038 at key 0.
    float stored = -1.0f;
    EXPECT_TRUE(StoredValue(file, 0x10038, 0, &stored)) << "the setting file was not written";
    EXPECT_EQ(stored, muted) << "the setting file holds the control as it was before the change";
    SSettings kept(settings);
    ASSERT_TRUE(kept.loaded);
    EXPECT_EQ(kept.Units(), (std::map<std::string, std::string>{
                                {std::string("sz:") + router.serial, std::string("sz:") + router.address}}));
  }
}


// Left without its display while a long first stage of a two-stage firmware update of Router A is
// being written (the X server of the test's own ended, as at the end of a desktop session), the
// program sends that stage its end before it ends, as an end told by a signal does: the unit sees
// the stage start and end, with part of its records. The program says why in one line and ends
// with 1.
TEST_F(ProgramTest, LeftWithoutItsDisplayDuringAFirmwareStageItSendsTheStageItsEnd) {
  const SUnit& router = kUnits[1];
  ASSERT_EQ(std::string(router.serial), "SIM1003");
  unitsim::CNetUnit* unit = units[router.serial];
  COwnServer server;
  ASSERT_FALSE(server.Name().empty()) << "no X server of the test's own";
  auto own = std::make_unique<CProgramDisplay>(server.Name().c_str());
  ASSERT_TRUE(own->Open());
  shownOn = own.get();
  const std::size_t logBefore = unit->FirmwareLog().size();
  constexpr unsigned kFirstStageRecords = 4000;
  std::vector<unsigned> addresses = flash_test::Addresses(0x1000000, kFirstStageRecords);
  addresses.push_back(0x1700000);
  const fs::path firmware = folder / "firmware";
  fs::create_directories(firmware);
  std::ofstream(firmware / "varro-2.3.0.0.flash", std::ios::binary | std::ios::trunc)
      << flash_test::FlashText("Varro", "2.3.0.0", addresses);
  WriteWantedUnits({router.serial}, firmware);
  const std::size_t linesBefore = unit->ReceivedLines().size();
  CProgram program(exe, folder, 1, {}, {"DISPLAY=" + server.Name()});
  ASSERT_TRUE(program.Started());
  unsigned long window = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!window) window = own->MainWindow(program.Pid());
        return window != 0 && unit->Sessions() >= 1 && HandshakeThrough(unit->ReceivedLines(), linesBefore);
      },
      kvtest::kHangGuardSeconds))
      << program.Status() << ", stderr:\n"
      << program.Stderr();
  ASSERT_TRUE(own->Key(window, "L", true));
  unsigned long list = 0;
  ASSERT_TRUE(WaitFor([&] { return (list = own->TopWindow(program.Pid(), "Device List")) != 0; },
                      kvtest::kHangGuardSeconds));
  ASSERT_NO_FATAL_FAILURE(OpenFirmwareChooser(program, list));
  const unsigned long chooser = own->TopWindow(program.Pid(), "Select a file", true);
  ASSERT_NE(chooser, 0ul);
  const unsigned long confirm = TakeTheChosenFile(program, chooser);
  ASSERT_NE(confirm, 0ul);
  ASSERT_TRUE(own->Settled(confirm, kvtest::kHangGuardSeconds));
  ASSERT_TRUE(own->Key(confirm, "Return"));
  ASSERT_TRUE(WaitFor([&] { return unit->FirmwareLines() >= 50; }, kvtest::kHangGuardSeconds))
      << "nothing programmed";

  shownOn = nullptr;
  own.reset();
  ASSERT_TRUE(server.End(SIGTERM));
  ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
  EXPECT_TRUE(program.ExitedWith(1)) << program.Status();
  EXPECT_EQ(program.Stderr(), "korvan: the display " + server.Name() + " has gone; the program ends\n");
  std::vector<std::string> events;
  const std::size_t records = FirmwareSeen(*unit, logBefore, &events);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
  EXPECT_LT(records, kFirstStageRecords) << "the stage was not under way at the end";
}

// The end without the display is bounded: where it is held up (here its line on stderr, a pipe
// that nobody reads any more and that is full, as a terminal whose output was stopped holds it),
// it ends with 1 after the bound, not killed by the alarm's signal; what needs no file, the
// window's placement (moved there) and the unit of the run, was stored before.
TEST_F(ProgramTest, AnEndWithoutItsDisplayThatIsHeldUpEndsWith1AndHasStoredTheSettings) {
  const SUnit& router = kUnits[1];
  unitsim::CNetUnit* unit = units[router.serial];
  COwnServer server;
  ASSERT_FALSE(server.Name().empty()) << "no X server of the test's own";
  auto own = std::make_unique<CProgramDisplay>(server.Name().c_str());
  ASSERT_TRUE(own->Open());
  WriteWantedUnits({router.serial});
  // Its stderr a pipe the test holds both ends of (CProgram opens the path it is given).
  const fs::path err = folder / "stderr-1.txt";
  ASSERT_EQ(::mkfifo(err.c_str(), 0600), 0);
  const int reader = ::open(err.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = ::open(err.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::string said;
  const auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  };
  const std::size_t before = unit->ReceivedLines().size();
  CProgram program(exe, folder, 1, {}, {"DISPLAY=" + server.Name()});
  ASSERT_TRUE(program.Started());
  unsigned long window = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        drain();
        if (!window) window = own->MainWindow(program.Pid());
        return window && own->ClientDrawn(window) && HandshakeThrough(unit->ReceivedLines(), before);
      },
      kvtest::kHangGuardSeconds))
      << program.Status() << ", stderr:\n"
      << said;
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(own->Geometry(window, &x, &y, &width, &height));
  const int movedX = x + 83, movedY = y + 47;
  ASSERT_TRUE(own->Move(window, movedX, movedY));
  ASSERT_TRUE(WaitFor(
      [&] {
        drain();
        return own->Geometry(window, &x, &y, &width, &height) && x == movedX && y == movedY;
      },
      kvtest::kHangGuardSeconds));
  // Once the program has answered the unit, it has taken the move, told before.
  const unsigned tag = unit->AskAlive();
  ASSERT_TRUE(WaitFor([&] { return unit->AliveAnswered(tag); }, kvtest::kHangGuardSeconds));
  drain();
  EXPECT_EQ(said, "");
  // The pipe filled up.
  const std::string fill(4096, '.');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(writer, fill.data(), fill.size())) > 0;) filled += static_cast<std::size_t>(n);
  ASSERT_GT(filled, 0u);

  own.reset();
  ASSERT_TRUE(server.End(SIGTERM));
  ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
  EXPECT_TRUE(program.ExitedWith(1)) << program.Status();
  said.clear();
  drain();
  EXPECT_EQ(said, std::string(filled, '.')) << "the line was not held up";
  ::close(writer);
  ::close(reader);
  SSettings kept(settings);
  ASSERT_TRUE(kept.loaded);
  EXPECT_EQ(kept.Units(), (std::map<std::string, std::string>{
                              {std::string("sz:") + router.serial, std::string("sz:") + router.address}}));
  EXPECT_EQ(kept.Value(kSettingsKey, "WindowLeft"), "dword:" + std::to_string(x));
  EXPECT_EQ(kept.Value(kSettingsKey, "WindowTop"), "dword:" + std::to_string(y));
}

// Left without its display while the close's save question is open (under "Ask", a setting file
// changed by its unit's values), the program answers nothing, writes nothing and says it all in
// one line: the display that has gone, the file whose changes were not saved, and a read-only
// settings file that kept none of the run's settings. It ends with 1.
TEST_F(ProgramTest, LeftWithoutItsDisplayUnderASaveQuestionItSaysSoInOneLine) {
  const SUnit& router = kUnits[1];
  unitsim::CNetUnit* unit = units[router.serial];
  int run = 0;
  for (const bool settingsReadOnly : {false, true}) {
    SCOPED_TRACE(settingsReadOnly ? "the settings file read-only" : "the settings file writable");
    ++run;
    COwnServer server;
    ASSERT_FALSE(server.Name().empty()) << "no X server of the test's own";
    auto own = std::make_unique<CProgramDisplay>(server.Name().c_str());
    ASSERT_TRUE(own->Open());
    ::chmod(settings.c_str(), 0644);  // writable again, where it exists
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:0\n\n"
        << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:" << router.serial << "\n\n";
    const std::string settingsBytes = ReadFile(settings);
    if (settingsReadOnly) fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read);
    const fs::path file = folder / "studio.kvs";
    std::ofstream(file, std::ios::binary | std::ios::trunc).flush();
    const std::size_t before = unit->ReceivedLines().size();
    CProgram program(exe, folder, run, {file.string()}, {"DISPLAY=" + server.Name()});
    ASSERT_TRUE(program.Started());
    // Every value read marks the set-up changed: the title says so once the router is read.
    unsigned long window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!window) window = own->MainWindow(program.Pid());
          return window && HandshakeThrough(unit->ReceivedLines(), before) &&
                 own->Title(window).find("studio.kvs*") != std::string::npos;
        },
        kvtest::kHangGuardSeconds))
        << own->Title(window) << ", " << program.Status() << ", stderr:\n"
        << program.Stderr();
    // File > Exit by its key.
    ASSERT_TRUE(own->Key(window, "q", true));
    unsigned long question = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (question = own->TopWindow(program.Pid(), "Korvan", true)) != 0 || program.WaitEnd(0); },
        kvtest::kHangGuardSeconds));
    ASSERT_NE(question, 0ul) << "no save question: " << own->Title(window) << ", " << program.Status()
                             << ", stderr:\n"
                             << program.Stderr();
    ASSERT_TRUE(own->Settled(question, kvtest::kHangGuardSeconds));

    own.reset();
    ASSERT_TRUE(server.End(SIGTERM));
    ASSERT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << program.Status();
    EXPECT_TRUE(program.ExitedWith(1)) << program.Status();
    EXPECT_EQ(program.Stderr(),
              "korvan: the display " + server.Name() +
                  " has gone; the program ends; the changes to the setting file studio.kvs were "
                  "not saved" +
                  (settingsReadOnly ? "; the settings file " + settings.string() +
                                          " is read-only; the settings of this run were not saved"
                                    : "") +
                  "\n");
    EXPECT_EQ(fs::file_size(file), 0u) << "the file was written";
    if (settingsReadOnly) {
      EXPECT_EQ(ReadFile(settings), settingsBytes) << "the settings file was written";
      ::chmod(settings.c_str(), 0644);  // writable again, where it exists
      continue;
    }
    SSettings kept(settings);
    ASSERT_TRUE(kept.loaded);
    EXPECT_EQ(kept.Units(), (std::map<std::string, std::string>{
                                {std::string("sz:") + router.serial, std::string("sz:") + router.address}}));
  }
}

}  // namespace
