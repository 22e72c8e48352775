// Later starts of the built `korvan` beside a running one, as a user (or a file manager) makes
// them: each hands its file to the running instance and ends with 0 once the instance has taken
// it, and the instance opens the file. Twenty starts at once all do; so does a start while other
// connections of the same user sit idle on the instance's socket; a start that hands over a
// damaged file ends while the instance's error box about it is still open, and a second damaged
// file handed over then is read only once that box is answered, and gets its own box. A start
// whose running instance is stuck (stopped here) gives up within seconds, says why on stderr, ends
// with a status other than 0, and its file is not opened behind its back later. While the loading
// dialog of a handed file waits for units that are not there, Ctrl+O, File > Exit on its key and
// the close button do not reach the main window; Cancel ends the dialog (a setting file given up so
// is named nowhere, and a close under "Always save file" writes nothing over it), and Exit then ends
// the instance with 0 and no sanitizer report, as SIGTERM does while the dialog waits. Which files the
// instance opened is read from the file system's notes of the files read in the test's folder.
//
// With a simulated router that the instance connects, and setting files the instance saved of it
// itself: two files handed over 50 ms apart (by the test, in a known order) are opened one after
// the other, in that order, so the title, the last file and the router all end on the second, and
// Ctrl+S writes that file; told to end (SIGTERM) while the files of twenty starts wait behind the
// loading of one, and handed more while it ends, the instance ends with 0 and names the files it
// took but did not open.
// Without a running instance, starts at the same moment (two, ten) make one running instance that
// opens every start's file, and every other start ends with 0; a start while the instance ends
// waits for that end rather than running beside it on the same settings, and then runs with its
// file; a start while the instance's UI loop is held is answered at once, and its file opens once
// the loop is free; a start told to end while it waits ends at once with 1 and says its files were
// not handed over; an instance that cannot listen says why in one line.
// A name given relative is made whole by the start that got it: a start in another folder hands the
// running instance that folder's file, not the one of the same name in the running instance's
// folder, and a first start and a further one ("-m") store whole names as the last file and in the
// recent list.
// The error boxes go to screens/korvan-handover-damaged-file*.png.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/core/ShellText.h"
#include "app/shell/core/SingleInstance.h"
#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/program/SettingsFile.h"
#include "tests/setup/SettingFileBuilder.h"
#include "tests/support/FileOpens.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/ScreensDir.h"
#include "tests/support/WindowManager.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

namespace {

// Bound on every wait: only a hang reaches it.
constexpr double kHang = kvtest::kHangGuardSeconds;

// A setting file that names one unit, ZZ9999, that is not there: its loading dialog waits for it.
std::string GoneSetupText() {
  const std::vector<u8> bytes =
      setup_test::FileBuilder().Header().Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {}).End().bytes;
  return std::string(bytes.begin(), bytes.end());
}

class ProgramHandOver : public NetNamespaceTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    exe = ProgramBesideTheTest();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    ASSERT_TRUE(display.Open());
    folder = NewProgramFolder("kv_handover");
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder / "handed");
    notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notes, 0);
    ASSERT_GE(::inotify_add_watch(notes, (folder / "handed").c_str(), IN_CLOSE_NOWRITE), 0);
  }
  void TearDown() override {
    for (int fd : idle) ::close(fd);
    if (first) ::kill(first->Pid(), SIGCONT);
    first.reset();
    if (notes >= 0) ::close(notes);
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(folder, ec);
  }

  // A setting file in the handed folder: empty (a studio without units) or damaged.
  fs::path File(const std::string& name, const std::string& bytes = "") {
    const fs::path path = folder / "handed" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Starts the running instance on a setting file of its own (an empty one unless given) and
  // waits until it listens.
  void StartFirst(fs::path own = {}) {
    if (own.empty()) {
      own = folder / "own.kvs";
      std::ofstream(own, std::ios::binary).flush();
    }
    first = std::make_unique<CProgram>(exe, folder, 0, std::vector<std::string>{own.string()});
    ASSERT_TRUE(first->Started());
    const fs::path socket = folder / "runtime" / shell::kMainWindowClass;
    ASSERT_TRUE(WaitFor([&] { return display.MainWindow(first->Pid()) != 0 && fs::exists(socket); },
                        kvtest::kHangGuardSeconds))
        << first->Status() << ", stderr:\n"
        << first->Stderr();
  }

  // A later start naming `file`.
  std::unique_ptr<CProgram> Start(int run, const fs::path& file) {
    auto program = std::make_unique<CProgram>(exe, folder, run, std::vector<std::string>{file.string()});
    EXPECT_TRUE(program->Started());
    return program;
  }

  // The files of the handed folder read so far (opened for reading and closed: only the instance
  // does; the test writes them).
  const std::set<std::string>& Opened() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(notes, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len) opened.insert(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    return opened;
  }
  bool WaitOpened(const std::string& name) {
    return WaitFor([&] { return Opened().count(name) == 1; }, kHang);
  }

  // A connection of the same user to the instance's socket that sends nothing.
  int Idle() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  (folder / "runtime" / shell::kMainWindowClass).c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(fd);
    return fd;
  }

  fs::path exe, folder;
  CProgramDisplay display;
  std::unique_ptr<CProgram> first;
  int notes = -1;
  std::set<std::string> opened;
  std::vector<int> idle;
};

TEST_F(ProgramHandOver, TwentyStartsAtOnceAllHandOverEndWithZeroAndEveryFileOpens) {
  StartFirst();
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<CProgram>> starts;
  for (int i = 0; i < kStarts; ++i) starts.push_back(Start(i + 1, File("take" + std::to_string(i) + ".kvs")));
  for (int i = 0; i < kStarts; ++i) {
    CProgram& p = *starts[static_cast<std::size_t>(i)];
    ASSERT_TRUE(p.WaitEnd(kHang)) << "start " << i << " hangs";
    EXPECT_TRUE(p.ExitedWith(0)) << "start " << i << ": " << p.Status() << ", stderr:\n" << p.Stderr();
    EXPECT_EQ(p.Stderr(), "") << "start " << i;
  }
  for (int i = 0; i < kStarts; ++i)
    EXPECT_TRUE(WaitOpened("take" + std::to_string(i) + ".kvs")) << "start " << i << "'s file was not opened";
}

TEST_F(ProgramHandOver, IdleConnectionsOnTheSocketShutNoStartOut) {
  StartFirst();
  for (int i = 0; i < 8; ++i) Idle();
  auto later = Start(1, File("booth.kvs"));
  ASSERT_TRUE(later->WaitEnd(kHang)) << "the later start hangs";
  EXPECT_TRUE(later->ExitedWith(0)) << later->Status() << ", stderr:\n" << later->Stderr();
  EXPECT_TRUE(WaitOpened("booth.kvs"));
  // The instance lets the idle ones go.
  std::size_t closed = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        u8 byte;
        while (closed < idle.size() && ::recv(idle[closed], &byte, 1, MSG_DONTWAIT) == 0) ++closed;
        return closed == idle.size();
      },
      kHang))
      << closed << " of " << idle.size() << " idle connections let go";
}

TEST_F(ProgramHandOver, AStartHandingOverADamagedFileEndsWhileTheErrorBoxIsOpenAndTheNextBoxWaitsForIt) {
  StartFirst();
  auto later = Start(1, File("damaged.kvs", std::string(64, '\x7f') + "not a setting file"));
  ASSERT_TRUE(later->WaitEnd(kHang)) << "the later start waits for the error box";
  EXPECT_TRUE(later->ExitedWith(0)) << later->Status() << ", stderr:\n" << later->Stderr();
  unsigned long box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = display.TopWindow(first->Pid(), "Korvan", true)) != 0; }, kHang))
      << "no error box about the damaged file";
  EXPECT_EQ(Opened().count("damaged.kvs"), 1u);
  EXPECT_TRUE(display.Picture(box, kvtest::ScreensDir() / "korvan-handover-damaged-file.png"));
  // The next start, with a damaged file too, is served while the box is still open; its file
  // waits until the box is answered, and then has a box of its own.
  auto next = Start(2, File("next.kvs", std::string(64, '\x7f') + "not a setting file either"));
  ASSERT_TRUE(next->WaitEnd(kHang));
  EXPECT_TRUE(next->ExitedWith(0)) << next->Status() << ", stderr:\n" << next->Stderr();
  // A file read under the box would be read within a pass of the instance's loop after its answer;
  // its own box would then be dropped (one error box at a time), so the second box awaited below
  // would not come either.
  EXPECT_EQ(Opened().count("next.kvs"), 0u) << "read under the first file's box";
  display.Close(box);
  EXPECT_TRUE(WaitOpened("next.kvs"));
  unsigned long second = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        second = display.TopWindow(first->Pid(), "Korvan", true);
        return second != 0 && second != box;
      },
      kHang))
      << "no error box about the second damaged file";
  // Once the box has drawn itself (Picture waits for that, as for the first box).
  EXPECT_TRUE(display.Picture(second, kvtest::ScreensDir() / "korvan-handover-damaged-file-2.png"));
  display.Close(second);
}

// While the loading dialog of a handed file waits for units that are not there (as once the units
// vanished), nothing the user does behind it reaches the window: not Ctrl+O, nor File > Exit on its
// key, nor the window's close button (as a window manager closes it); the program runs on. The
// dialog's Cancel is the way out, and File > Exit then ends the program. Told to end (SIGTERM)
// while the dialog waits, the program ends the dialog first. Either way it ends with 0 and without
// a sanitizer's report; a setting file or profile given up is named nowhere, no save writes over
// the setting file, and a profile handed over with the setting file is not opened once SIGTERM
// came. A file of the start's own command line, loading at the start, behaves the same.
TEST_F(ProgramHandOver, ClosesBehindAWaitingLoadingDialogAreRefusedAndExitAfterCancelOrSigtermEndsCleanly) {
  const std::string setupText = GoneSetupText();
  const fs::path setupFile = File("gone.kvs", setupText);
  const fs::path profileFile =
      File("gone.kvprof",
           "program_name=Korvan\r\nfile_ver=1.2\r\nprofile_unit=ZZ9999,3,Booth\r\nprofile_type=mon_proc,0\r\n"
           "group_desc=21,2,32,0,0,0,0,2\r\ngroup_name=Speakers\r\nelem_desc=65,1,3\r\nelem_desc=66,1,3\r\n"
           "group_desc=60,32,128,0,32,0,0,1\r\ngroup_name=Control Room\r\nelem_desc=21,2,3\r\n");
  enum class EEnd { Exit, CloseButton, Terminate };
  struct SCase {
    const char* name;
    std::vector<fs::path> files;
    bool atStart;  // the start's own files, else handed over to the running instance
    EEnd end;
  } cases[] = {
      {"a setting file, File > Exit", {setupFile}, false, EEnd::Exit},
      {"a setting file, the close button", {setupFile}, false, EEnd::CloseButton},
      {"a setting file, SIGTERM", {setupFile}, false, EEnd::Terminate},
      {"a profile, File > Exit", {profileFile}, false, EEnd::Exit},
      {"a profile, the close button", {profileFile}, false, EEnd::CloseButton},
      {"a profile, SIGTERM", {profileFile}, false, EEnd::Terminate},
      {"a setting file with a profile, File > Exit", {setupFile, profileFile}, false, EEnd::Exit},
      {"a setting file with a profile, SIGTERM", {setupFile, profileFile}, false, EEnd::Terminate},
      {"the start's profile, File > Exit", {profileFile}, true, EEnd::Exit},
  };
  const std::string socket = (folder / "runtime" / shell::kMainWindowClass).string();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool withSetup = c.files.front() == setupFile;
    // Each start with settings of its own: none opens the last files of the one before. Under
    // "Always save file" a close saves a changed setting file without asking.
    std::ofstream(folder / "config" / "korvan" / "settings.ini", std::ios::binary)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:1\n\n";
    Opened();
    opened.clear();
    if (c.atStart) {
      StartFirst(c.files.front());
    } else {
      StartFirst();
      std::vector<std::string> args{"korvan"};
      for (const fs::path& file : c.files) args.push_back(file.string());
      const shell::SHandOver handed = shell::ForwardCommandLine(socket, args);
      ASSERT_TRUE(handed.taken) << handed.failure;
    }
    if (HasFatalFailure()) return;
    unsigned long box = 0;
    auto boxWaits = [&] { return (box = display.TopWindow(first->Pid(), "Loading file", true)) != 0; };
    ASSERT_TRUE(WaitFor(boxWaits, kHang)) << "no loading dialog waits";
    const unsigned long window = display.MainWindow(first->Pid());
    ASSERT_NE(window, 0u);
    if (c.end == EEnd::Terminate) {
      // The first file's dialog waits: with a profile after it, the profile is still to come.
      ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
    } else {
      // The window's idle passes, which ask it for its menus' states, have run behind the dialog.
      EXPECT_TRUE(display.Settled(window, kHang));
      // Behind the dialog: Ctrl+O, then the close as the case makes it. Neither reaches the window.
      EXPECT_TRUE(display.Key(window, "o", true));
      if (c.end == EEnd::Exit)
        EXPECT_TRUE(display.Key(window, "q", true));
      else
        display.Close(window);
      // Cancel (Escape) in each dialog that waits; a profile handed with a setting file waits next.
      for (std::size_t n = 0; n < c.files.size(); ++n) {
        if (n > 0)
          ASSERT_TRUE(WaitFor(boxWaits, kHang)) << "the dialog of the file that follows does not come";
        const unsigned long cancelled = box;
        EXPECT_TRUE(display.Key(cancelled, "Escape"));
        ASSERT_TRUE(WaitFor(
            [&] { return display.TopWindow(first->Pid(), "Loading file", true) != cancelled; }, kHang))
            << "Cancel does not end the loading dialog";
      }
      // Given up, the setting file is named nowhere, nor the profile handed with it (the title
      // changes once the load has returned).
      if (withSetup) {
        const std::string title = shell::kProgramTitle;
        EXPECT_TRUE(WaitFor([&] { return display.Title(window) == title; }, kHang)) << display.Title(window);
      }
      // The window takes a command again: Settings > Options by its key opens its dialog. A close
      // that had reached the window would have taken it down by now, and a file dialog of the
      // Ctrl+O behind the loading dialog would have come before this one and kept it away. The
      // loading dialog enables the window again before it goes from the display, so the key,
      // given once, is taken.
      unsigned long options = 0;
      EXPECT_TRUE(display.Key(window, "comma", true));
      EXPECT_TRUE(
          WaitFor([&] { return (options = display.TopWindow(first->Pid(), "Options", true)) != 0; }, kHang))
          << "the window takes no command after the dialog"
          << (first->WaitEnd(0) ? "; the program ended: " + first->Status() : std::string());
      EXPECT_EQ(display.CountTopWindows("Select a file"), 0)
          << "Ctrl+O opened a file dialog behind the dialog";
      // Back at its main loop, the profile given up is not named either.
      EXPECT_EQ(display.Title(window).find("gone.kvprof"), std::string::npos) << display.Title(window);
      if (options) {
        EXPECT_TRUE(display.Key(options, "Escape"));
        EXPECT_TRUE(WaitFor([&] { return display.TopWindow(first->Pid(), "Options", true) == 0; }, kHang))
            << "the Options dialog stays open";
      }
    }
    // File > Exit ends it now: the window takes keys again once the Options dialog has gone.
    if (c.end != EEnd::Terminate) EXPECT_TRUE(display.Key(window, "q", true));
    ASSERT_TRUE(first->WaitEnd(kHang)) << "the program does not end";
    const std::string said = first->Stderr();
    EXPECT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    // Read once the program has ended: whatever it did to the files is done by then.
    if (withSetup) EXPECT_EQ(ReadFile(setupFile), setupText) << "a save wrote over the setting file given up";
    if (withSetup && c.files.size() > 1 && c.end == EEnd::Terminate)
      EXPECT_EQ(Opened().count(profileFile.filename().string()), 0u)
          << "the profile was opened after SIGTERM";
  }
}

TEST_F(ProgramHandOver, AStartGivesUpOnAStuckInstanceSaysWhyAndItsFileStaysUnopened) {
  StartFirst();
  ASSERT_EQ(::kill(first->Pid(), SIGSTOP), 0);
  auto later = Start(1, File("stuck.kvs"));
  const bool ended = later->WaitEnd(kHang);
  ::kill(first->Pid(), SIGCONT);
  ASSERT_TRUE(ended) << "the later start waits for the stuck instance";
  EXPECT_TRUE(later->ExitedWith(1)) << later->Status();
  const std::string said = later->Stderr();
  EXPECT_NE(said.find("could not be handed to the running instance"), std::string::npos) << said;
  // A start that fails on purpose is no less checked for what went wrong in it: a leak or a
  // runtime error would end it with the same status.
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
  // Going on, the instance serves the next start; the one that gave up was told its file was not
  // taken, so it stays unopened.
  auto next = Start(2, File("next.kvs"));
  ASSERT_TRUE(next->WaitEnd(kHang));
  EXPECT_TRUE(next->ExitedWith(0)) << next->Status() << ", stderr:\n" << next->Stderr();
  EXPECT_TRUE(WaitOpened("next.kvs"));
  EXPECT_EQ(Opened().count("stuck.kvs"), 0u);
}

// ---- names relative to the folder a start was made in ----

// Two folders of a user's, A and B, each with a setting file named plain.kvs; A's is damaged, so
// that an open of it shows an error box instead of the file's name in the title.
class ProgramRelativeNames : public ProgramHandOver {
 protected:
  void SetUp() override {
    ProgramHandOver::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a = folder / "A";
    b = folder / "B";
    fs::create_directories(a);
    fs::create_directories(b);
    std::ofstream(a / "own.kvs", std::ios::binary).flush();
    std::ofstream(a / "plain.kvs", std::ios::binary) << std::string(64, '\x7f') << "not a setting file";
    std::ofstream(b / "plain.kvs", std::ios::binary).flush();
  }
  std::string Title(const CProgram& program) {
    const unsigned long window = display.MainWindow(program.Pid());
    return window ? display.Title(window) : "";
  }
  std::string Stored(const char* name) {
    return SSettings(folder / "config" / "korvan" / "settings.ini").Value(kSettingsKey, name);
  }
  // `korvan own.kvs` in A, as a user starts it from a shell there; true once it shows the file.
  bool StartFirstInA() {
    first = std::make_unique<CProgram>(exe, folder, 0, std::vector<std::string>{"own.kvs"},
                                       std::vector<std::string>{}, a);
    const std::string title = std::string(shell::kProgramTitle) + " - own.kvs";
    const fs::path socket = folder / "runtime" / shell::kMainWindowClass;
    return first->Started() && WaitFor([&] { return Title(*first) == title && fs::exists(socket); }, kHang);
  }
  fs::path a, b;
};

// A first start in A with a relative name stores the whole name as the last file and in the
// recent list; so does a further instance ("-m") started in B, which opens B's file.
TEST_F(ProgramRelativeNames, AFirstStartAndAFurtherInstanceStoreTheWholeNamesOfRelativeNames) {
  ASSERT_TRUE(StartFirstInA()) << "title " << Title(*first) << ", " << first->Status() << ", stderr:\n"
                               << first->Stderr();
  const std::string own = "sz:" + (a / "own.kvs").string();
  EXPECT_TRUE(WaitFor([&] { return Stored("LastFile") == own && Stored("MRU0") == own; }, kHang))
      << "last file " << Stored("LastFile") << ", MRU0 " << Stored("MRU0");
  kvtest::CFileOpens decoy(a.string(), "plain.kvs");
  CProgram further(exe, folder, 1, {"-m", "plain.kvs"}, {}, b);
  ASSERT_TRUE(further.Started());
  const std::string title = std::string(shell::kProgramTitle) + " - plain.kvs";
  EXPECT_TRUE(WaitFor([&] { return Title(further) == title; }, kHang))
      << "title " << Title(further) << ", " << further.Status() << ", stderr:\n"
      << further.Stderr();
  const std::string plain = "sz:" + (b / "plain.kvs").string();
  EXPECT_TRUE(WaitFor([&] { return Stored("LastFile") == plain && Stored("MRU0") == plain; }, kHang))
      << "last file " << Stored("LastFile") << ", MRU0 " << Stored("MRU0");
  EXPECT_EQ(Stored("MRU1"), own);
  EXPECT_EQ(decoy.Count(), 0) << "A's plain.kvs was opened";
}

// Korvan running, started in A; in B, `korvan plain.kvs`: the start hands B's file over, the
// running instance opens it (its name in the title, no error box about A's damaged file of the
// same name) and stores its whole name.
TEST_F(ProgramRelativeNames, ARelativeNameHandedOverFromAnotherFolderOpensThatFoldersFile) {
  ASSERT_TRUE(StartFirstInA()) << "title " << Title(*first) << ", " << first->Status() << ", stderr:\n"
                               << first->Stderr();
  kvtest::CFileOpens decoy(a.string(), "plain.kvs"), meant(b.string(), "plain.kvs");
  CProgram later(exe, folder, 1, {"plain.kvs"}, {}, b);
  ASSERT_TRUE(later.Started());
  ASSERT_TRUE(later.WaitEnd(kHang)) << "the later start hangs";
  EXPECT_TRUE(later.ExitedWith(0)) << later.Status() << ", stderr:\n" << later.Stderr();
  const std::string title = std::string(shell::kProgramTitle) + " - plain.kvs";
  const std::string plain = "sz:" + (b / "plain.kvs").string();
  EXPECT_TRUE(WaitFor([&] { return Title(*first) == title && Stored("LastFile") == plain; }, kHang))
      << "title " << Title(*first) << ", last file " << Stored("LastFile") << ", error box "
      << (display.TopWindow(first->Pid(), "Korvan", true) != 0 ? "shown" : "none");
  EXPECT_EQ(Stored("MRU0"), plain);
  EXPECT_EQ(Stored("MRU1"), "sz:" + (a / "own.kvs").string());
  EXPECT_GE(meant.Count(), 1) << "B's plain.kvs was not opened";
  EXPECT_EQ(decoy.Count(), 0) << "A's plain.kvs was opened";
  EXPECT_EQ(display.TopWindow(first->Pid(), "Korvan", true), 0u) << "an error box";
}

// ---- one running instance, however the starts come ----

// Bound on the settling of starts at the same moment: ten starts of the sanitizer build share the
// machine.
constexpr double kStartsHang = 180;

// Holds the lock the program takes around every access to its settings: whatever of the program
// comes to its next setting stops there until the holder lets go.
class CSettingsLock {
 public:
  explicit CSettingsLock(const fs::path& lock) {
    m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_TRUE(m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0) << lock;
  }
  ~CSettingsLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CSettingsLock(const CSettingsLock&) = delete;
  CSettingsLock& operator=(const CSettingsLock&) = delete;

 private:
  int m_fd = -1;
};

// Whether process `pid` waits for the lock on `file` (the kernel's table of locks lists waiters
// with "->").
bool WaitsForLock(pid_t pid, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::istringstream table(ReadFile("/proc/locks"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode, who, where;
    words >> number >> arrow >> kind >> advisory >> mode >> who >> where;
    const std::string inode = ":" + std::to_string(st.st_ino);
    if (arrow == "->" && who == std::to_string(pid) && where.size() > inode.size() &&
        where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
      return true;
  }
  return false;
}

class ProgramInstance : public ProgramHandOver {
 protected:
  fs::path Socket() const { return folder / "runtime" / shell::kMainWindowClass; }
  fs::path SettingsLock() const { return folder / "config" / "korvan" / "settings.ini.lock"; }
  // The opens of the lock beside the socket from now on: each look of a start at the instance's
  // place opens it.
  kvtest::CFileOpens PlaceLooks() const {
    return kvtest::CFileOpens((folder / "runtime").string(), Socket().filename().string() + ".lock");
  }
  // Ends the running instance as a log-out does; false when it did not end with 0.
  static bool End(CProgram& instance) {
    ::kill(instance.Pid(), SIGTERM);
    return instance.WaitEnd(kHang) && instance.ExitedWith(0);
  }
};

// Starts at the same moment with no instance running, as a file manager makes them for a selection
// of files: one becomes the running instance and opens every start's file, one after another;
// every other start ends with 0.
TEST_F(ProgramInstance, StartsAtTheSameMomentMakeOneInstanceThatOpensEveryFile) {
  int run = 1;
  for (int count : {2, 10}) {
    SCOPED_TRACE(std::to_string(count) + " starts");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
      names.push_back(std::to_string(count) + "-at-once-" + std::to_string(i) + ".kvs");
    for (const std::string& name : names) File(name);
    std::vector<std::unique_ptr<CProgram>> starts;
    for (const std::string& name : names) starts.push_back(Start(run++, folder / "handed" / name));
    auto running = [&] {
      std::vector<CProgram*> still;
      for (auto& p : starts)
        if (!p->WaitEnd(0)) still.push_back(p.get());
      return still;
    };
    std::size_t opened = 0;
    const bool settled = WaitFor(
        [&] {
          opened = 0;
          for (const std::string& name : names) opened += Opened().count(name);
          return opened == names.size() && running().size() == 1;
        },
        kStartsHang);
    ASSERT_TRUE(settled) << running().size() << " instances running, " << opened << " of " << count
                         << " files opened";
    CProgram& instance = *running().front();
    EXPECT_TRUE(WaitFor([&] { return display.MainWindow(instance.Pid()) != 0; }, kHang));
    for (auto& p : starts)
      if (p.get() != &instance) {
        EXPECT_TRUE(p->ExitedWith(0)) << p->Status() << ", stderr:\n" << p->Stderr();
        EXPECT_EQ(p->Stderr(), "");
      }
    EXPECT_TRUE(End(instance)) << instance.Status() << ", stderr:\n" << instance.Stderr();
    EXPECT_FALSE(fs::exists(Socket()));
  }
}

// Once the instance has decided to end, a start neither hands over to it nor runs beside it on the
// same settings while it stores them: it waits for the end and then is the running instance, with
// its file. The instance is held in its end here: told to end while the test holds the settings'
// lock, it stops listening and waits for the lock at its first setting; then it is stopped.
TEST_F(ProgramInstance, AStartWhileTheInstanceEndsBecomesTheNextInstanceOnceItHasEnded) {
  StartFirst();
  // Once a handed file has opened (its folder is the working folder, the open's last setting), the
  // start is over and the instance waits at its main loop: the next setting it comes to is one of
  // its end.
  ASSERT_TRUE(shell::ForwardCommandLine(Socket().string(), {"korvan", File("ready.kvs").string()}).taken);
  ASSERT_TRUE(WaitFor(
      [&] {
        return SSettings(folder / "config" / "korvan" / "settings.ini").Value(kSettingsKey, "WorkDir") ==
               "sz:" + (folder / "handed").string();
      },
      kHang));
  {
    CSettingsLock settings(SettingsLock());
    ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
    ASSERT_TRUE(
        WaitFor([&] { return !fs::exists(Socket()) && WaitsForLock(first->Pid(), SettingsLock()); }, kHang))
        << "the instance goes on listening (" << fs::exists(Socket())
        << "), or stores no setting at its end (" << WaitsForLock(first->Pid(), SettingsLock()) << ")";
    ASSERT_EQ(::kill(first->Pid(), SIGSTOP), 0);
  }
  // The later start looks at the instance's place again and again (it opens the lock beside the
  // socket), or runs as an instance of its own (a window), or ends.
  kvtest::CFileOpens looks = PlaceLooks();
  ASSERT_TRUE(looks.Ok());
  int looked = 0;
  auto next = Start(1, File("next.kvs"));
  WaitFor(
      [&] {
        looked = looks.Count();
        return looked >= 3 || display.MainWindow(next->Pid()) != 0 || next->WaitEnd(0);
      },
      kHang);
  EXPECT_EQ(display.MainWindow(next->Pid()), 0u) << "a second instance runs while the first one ends";
  EXPECT_FALSE(next->WaitEnd(0)) << next->Status() << ", stderr:\n" << next->Stderr();
  EXPECT_EQ(Opened().count("next.kvs"), 0u);
  EXPECT_GE(looked, 3) << "the later start does not wait for the instance's place";
  ASSERT_EQ(::kill(first->Pid(), SIGCONT), 0);
  ASSERT_TRUE(first->WaitEnd(kHang)) << "the instance does not end";
  EXPECT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << first->Stderr();
  EXPECT_TRUE(WaitFor([&] { return display.MainWindow(next->Pid()) != 0 && fs::exists(Socket()); }, kHang))
      << next->Status() << ", stderr:\n"
      << next->Stderr();
  EXPECT_TRUE(WaitOpened("next.kvs"));
  EXPECT_TRUE(End(*next)) << next->Status() << ", stderr:\n" << next->Stderr();
}

// The instance answers a later start from a thread of its own: while its UI loop is held (it waits
// for the settings' lock in the open of a handed file, as a long load or a loaded machine would
// keep it), a later start is answered at once and ends with 0, and its file opens once the loop
// is free, after the one before it.
TEST_F(ProgramInstance, AStartIsAnsweredWhileTheInstanceIsBusyAndItsFileOpensOnceItIsFree) {
  StartFirst();
  std::optional<CSettingsLock> settings(std::in_place, SettingsLock());
  const shell::SHandOver busy =
      shell::ForwardCommandLine(Socket().string(), {"korvan", File("busy.kvs").string()});
  ASSERT_TRUE(busy.taken) << busy.failure;
  ASSERT_TRUE(WaitFor([&] { return WaitsForLock(first->Pid(), SettingsLock()); }, kHang))
      << "the instance's loop is not held";
  auto later = Start(1, File("later.kvs"));
  ASSERT_TRUE(later->WaitEnd(kHang)) << "the later start hangs";
  EXPECT_TRUE(later->ExitedWith(0)) << later->Status() << ", stderr:\n" << later->Stderr();
  EXPECT_EQ(later->Stderr(), "");
  EXPECT_TRUE(WaitsForLock(first->Pid(), SettingsLock())) << "the loop was let go meanwhile";
  EXPECT_EQ(Opened().count("later.kvs"), 0u) << "opened while the loop was held";
  settings.reset();
  EXPECT_TRUE(WaitOpened("later.kvs"));
  const fs::path last = folder / "handed" / "later.kvs";
  EXPECT_TRUE(WaitFor(
      [&] {
        return SSettings(folder / "config" / "korvan" / "settings.ini").Value(kSettingsKey, "LastFile") ==
               "sz:" + last.string();
      },
      kHang))
      << "the handed files did not open in turn";
}

// A later start told to end (Ctrl+C, SIGTERM as a log-out sends it, or the hang-up of the
// terminal it runs in) while it waits for the running instance ends at once, says that its files were not
// handed over, and ends with 1: whether it waits for an instance that ends (the test holds the instance's
// place without listening) or for an answer that does not come (the test listens too, and reads the start's
// message without answering). A start that did not heed the signal would end only at the end of
// its wait, saying why that ended. A start made to ignore the hang-up (started by `nohup`) keeps it
// ignored: it does not catch it, a hang-up leaves it waiting (it looks at the place twice more),
// and SIGTERM after it is what ends it.
TEST_F(ProgramInstance, AStartToldToEndWhileItWaitsEndsAtOnceAndHandsNothingOver) {
  struct SCase {
    const char* name;
    int signal;
    const char* said;
    bool listening;
    bool underNohup;  // started by `nohup`, and sent a hang-up before the signal
  } cases[] = {
      {"SIGTERM while the instance ends", SIGTERM, "SIGTERM", false, false},
      {"Ctrl+C while the instance does not answer", SIGINT, "SIGINT", true, false},
      {"a hang-up while the instance ends", SIGHUP, "SIGHUP", false, false},
      {"a hang-up under nohup, then SIGTERM", SIGTERM, "SIGTERM", false, true},
  };
  const int place = ::open((Socket().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(place >= 0 && ::flock(place, LOCK_EX) == 0);
  int run = 1;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    int listener = -1, peer = -1;
    if (c.listening) {
      listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Socket().c_str());
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(listener, 4), 0);
    }
    kvtest::CFileOpens looks = PlaceLooks();
    ASSERT_TRUE(looks.Ok());
    std::vector<u8> message;
    const fs::path file = File("told-to-end-" + std::to_string(run) + ".kvs");
    auto start = c.underNohup ? std::make_unique<CProgram>("/usr/bin/nohup", folder, run++,
                                                           std::vector<std::string>{exe.string(), file.string()})
                              : Start(run++, file);
    ASSERT_TRUE(start->Started());
    // It waits: it looked at the place again, or the test has its whole message.
    const bool waits = WaitFor(
        [&] {
          if (start->WaitEnd(0)) return true;
          if (!c.listening) return looks.Count() >= 2;
          if (peer < 0) peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          u8 bytes[4096];
          for (ssize_t n; peer >= 0 && (n = ::recv(peer, bytes, sizeof bytes, 0)) > 0;)
            message.insert(message.end(), bytes, bytes + n);
          return message.size() >= 8 &&
                 message.size() == 8 + (message[4] | message[5] << 8 | message[6] << 16 |
                                        static_cast<std::size_t>(message[7]) << 24);
        },
        kHang);
    ASSERT_TRUE(waits) << "the start does not wait";
    ASSERT_FALSE(start->WaitEnd(0)) << "it ended before it was told to: " << start->Status() << ", stderr:\n"
                                    << start->Stderr();
    if (c.underNohup) {
      // The signal masks the kernel shows for it: SIGHUP is bit 0 of each.
      const auto mask = [&](const std::string& name) {
        std::istringstream status(ReadFile("/proc/" + std::to_string(start->Pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
          if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
        return 0ull;
      };
      EXPECT_EQ(mask("SigIgn") & 1, 1u) << "the hang-up is not ignored";
      EXPECT_EQ(mask("SigCgt") & 1, 0u) << "the hang-up is caught";
      ASSERT_EQ(::kill(start->Pid(), SIGHUP), 0);
      const int looked = looks.Count();
      WaitFor([&] { return start->WaitEnd(0) || looks.Count() >= looked + 2; }, kHang);
      ASSERT_FALSE(start->WaitEnd(0)) << "ended by the hang-up: " << start->Status() << ", stderr:\n"
                                      << start->Stderr();
    }
    ASSERT_EQ(::kill(start->Pid(), c.signal), 0);
    ASSERT_TRUE(start->WaitEnd(kHang)) << "the start does not end";
    EXPECT_TRUE(start->ExitedWith(1)) << start->Status();
    EXPECT_EQ(start->Stderr(), std::string("korvan: told to end (") + c.said +
                                   ") while waiting for the running instance; this start's files were not "
                                   "handed over\n");
    if (peer >= 0) ::close(peer);
    if (listener >= 0) {
      ::close(listener);
      ::unlink(Socket().c_str());
    }
  }
  ::close(place);
}

// Where the instance cannot listen (a file that is no socket lies in the socket's place), it says
// why in one line on stderr, and runs on.
TEST_F(ProgramInstance, AnInstanceThatCannotListenSaysWhyInOneLine) {
  std::ofstream(Socket()) << "not a socket";
  first = std::make_unique<CProgram>(exe, folder, 0);
  ASSERT_TRUE(first->Started());
  ASSERT_TRUE(WaitFor([&] { return display.MainWindow(first->Pid()) != 0; }, kvtest::kHangGuardSeconds))
      << first->Stderr();
  const std::string said = first->Stderr();
  const std::string line = "korvan: later starts cannot hand their files to this one: cannot listen at " +
                           Socket().string() + ": ";
  const std::size_t at = said.find(line);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_NE(said.find('\n', at), std::string::npos);
  EXPECT_EQ(said.find("korvan:", at + 1), std::string::npos) << "more than one line: " << said;
  EXPECT_EQ(ReadFile(Socket()), "not a socket") << "the file in the socket's place was replaced";
}

}  // namespace

namespace {

constexpr const char* kRouterAddress = "198.51.100.13";

// The running instance with a simulated router it connects at start (a wanted unit of its
// settings), and "Don't save file" as the save option, so that no question about unsaved changes
// comes between the files.
class ProgramHandOverStudio : public ProgramHandOver {
 protected:
  void SetUp() override {
    ProgramHandOver::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(AddStudioLink({kRouterAddress}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0001";
    c.name = "Router";
    c.address = kRouterAddress;
    router = &sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start());
    WriteSettings(2);
  }
  // The settings the instance starts with: the router as its wanted unit, and the save option
  // (0 ask, 1 always save, 2 don't save).
  void WriteSettings(int saveSettings) {
    std::ofstream(folder / "config" / "korvan" / "settings.ini", std::ios::binary)
        << "[" << kSettingsKey << "]\nSaveSettings=dword:" << saveSettings << "\n\n"
        << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:VR0001\n\n";
  }
  void TearDown() override {
    ProgramHandOver::TearDown();
    sim.Stop();
  }

  // The mute of the router's first AD input as the router holds it: "0", "1", or "" before it
  // holds one.
  std::string Mute() {
    const std::vector<std::string> fields = router->Value("gadmute", {"1", "1"});
    return fields.size() == 3 ? fields[2] : "";
  }
  // The title of the running instance's main window.
  std::string Title() {
    const unsigned long window = display.MainWindow(first->Pid());
    return window ? display.Title(window) : "";
  }
  // The setting file the title names, with its "*" when changed.
  std::string Shown() {
    const std::string title = Title();
    const auto dash = title.rfind(" - ");
    return dash == std::string::npos ? "" : title.substr(dash + 3);
  }
  std::string LastFile() {
    return SSettings(folder / "config" / "korvan" / "settings.ini").Value(kSettingsKey, "LastFile");
  }
  // A file's inode: an atomic save puts a new one in place.
  static ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Ctrl+S, once, to the main window; true once the instance has saved `file` (a save puts a new
  // file in place) and names it unchanged.
  bool Save(const fs::path& file) {
    const std::string name = file.filename().string();
    const ino_t before = Inode(file);
    EXPECT_TRUE(display.Key(display.MainWindow(first->Pid()), "s", true));
    return WaitFor([&] { return Inode(file) != before && Shown() == name; }, kHang);
  }

  // The router mutes its first input (`mute`) from its front panel; once the instance has seen
  // it (its title marks the open file changed), Ctrl+S saves the file; returns what was written.
  // Every report of the unit marks the set-up changed: the file shown is unchanged before, so
  // that the mark is the front panel's.
  std::string ChangeAndSave(const fs::path& file, const std::string& mute) {
    const std::string name = file.filename().string();
    EXPECT_EQ(Shown(), name);
    router->Change("gadmute", {"1", "1", mute});
    EXPECT_TRUE(WaitFor([&] { return Shown() == name + "*"; }, kHang)) << Title();
    EXPECT_TRUE(Save(file)) << file << " was not saved; title " << Title();
    return ReadFile(file);
  }

  // Starts the instance on A.kvs with the router connected, and has it save A.kvs with the
  // router's first input muted and B.kvs with it open (B.kvs opened through a hand-over). The
  // instance is left on an empty C.kvs, the router muted.
  void SaveBothFiles() {
    b = File("B.kvs");
    StartAndSaveA();
    if (HasFatalFailure()) return;
    ASSERT_GT(aBytes.size(), 1000u);
    auto start = Start(100, b);
    ASSERT_TRUE(start->WaitEnd(kHang));
    ASSERT_TRUE(WaitFor([&] { return Shown().rfind("B.kvs", 0) == 0; }, kHang)) << Title();
    bBytes = ChangeAndSave(b, "0");
    ASSERT_GT(bBytes.size(), 1000u);
    ASSERT_NE(aBytes, bBytes);
    // The instance goes on to a file of its own, and the router back to A's mute.
    auto other = Start(101, File("C.kvs"));
    ASSERT_TRUE(other->WaitEnd(kHang));
    router->Change("gadmute", {"1", "1", "1"});
    ASSERT_TRUE(WaitFor([&] { return Shown() == "C.kvs*"; }, kHang)) << Title();
  }

  // Starts the instance on A.kvs, waits until the router is connected and drawn, and has the
  // instance save A.kvs with the router's first input muted.
  void StartAndSaveA() {
    a = File("A.kvs");
    StartFirst(a);
    // The instance sets up the router's meters ("sppmenable") once it has the answer to its meter
    // request, which it sends after its reads of the router's values; the router answers in turn
    // and the instance takes the answers in turn: by then it has taken in every value. Each of
    // them marked the set-up changed, A.kvs too.
    ASSERT_TRUE(WaitFor(
        [&] {
          const unsigned long window = display.MainWindow(first->Pid());
          const std::vector<std::string> lines = router->ReceivedLines();
          return window && display.ClientDrawn(window) && HandshakeThrough(lines, 0) &&
                 std::any_of(
                     lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find("sppmenable") != std::string::npos; }) &&
                 Mute() != "";
        },
        kHang))
        << "the router was not connected; title " << Title();
    ASSERT_TRUE(Save(a)) << "A.kvs was not saved; title " << Title();
    aBytes = ChangeAndSave(a, "1");
  }

  unitsim::CUnitSim sim;
  unitsim::CNetUnit* router = nullptr;
  fs::path a, b;
  std::string aBytes, bBytes;
};

TEST_F(ProgramHandOverStudio, TwoFilesHanded50msApartOpenInTurnAndASaveWritesTheOneShown) {
  SaveBothFiles();
  if (HasFatalFailure()) return;
  const ino_t aInode = Inode(a), bInode = Inode(b);
  // Handed over by the test itself, so that A surely comes first: two starts of the sanitizer
  // build 50 ms apart may reach the instance in either order.
  const std::string socket = (folder / "runtime" / shell::kMainWindowClass).string();
  const shell::SHandOver toA = shell::ForwardCommandLine(socket, {"korvan", a.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const shell::SHandOver toB = shell::ForwardCommandLine(socket, {"korvan", b.string()});
  EXPECT_TRUE(toA.taken) << toA.failure;
  EXPECT_TRUE(toB.taken) << toB.failure;
  // B came last: the title, the last file and the router's input all end on B.
  EXPECT_TRUE(
      WaitFor([&] { return Shown().rfind("B.kvs", 0) == 0 && LastFile() == "sz:" + b.string(); }, kHang))
      << "title " << Title() << ", last file " << LastFile();
  EXPECT_TRUE(WaitFor([&] { return Mute() == "0"; }, kHang)) << "the router holds A's mute";
  // Ctrl+S writes B, and A stays as it was.
  ASSERT_TRUE(display.Key(display.MainWindow(first->Pid()), "s", true));
  EXPECT_TRUE(WaitFor([&] { return Inode(b) != bInode && Shown() == "B.kvs"; }, kHang))
      << "B.kvs was not saved; title " << Title();
  EXPECT_EQ(Inode(a), aInode) << "A.kvs was written";
  EXPECT_TRUE(ReadFile(a) == aBytes) << "A.kvs changed";
}

// With the router connected and A.kvs saved of it, a file handed over whose unit is not there is
// cancelled in its loading dialog: the router keeps running under no file name (the title names
// none, the last file stays A.kvs), and under "Always save file" a change on the router and Exit
// write nothing, neither over the cancelled file nor over A.kvs. The close used to save the
// router's set-up over the cancelled file, whose own unit was never there.
TEST_F(ProgramHandOverStudio, AFileWhoseLoadIsCancelledIsNamedNowhereAndNoCloseWritesOverIt) {
  WriteSettings(1);
  StartAndSaveA();
  if (HasFatalFailure()) return;
  ASSERT_GT(aBytes.size(), 1000u);
  const std::string goneText = GoneSetupText();
  const fs::path gone = File("gone.kvs", goneText);
  auto start = Start(100, gone);
  ASSERT_TRUE(start->WaitEnd(kHang));
  unsigned long box = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (box = display.TopWindow(first->Pid(), "Loading file", true)) != 0; }, kHang))
      << "no loading dialog waits";
  ASSERT_TRUE(display.Key(box, "Escape"));
  ASSERT_TRUE(WaitFor([&] { return display.TopWindow(first->Pid(), "Loading file", true) == 0; }, kHang))
      << "Cancel does not end the loading dialog";
  EXPECT_TRUE(WaitFor([&] { return Title() == shell::kProgramTitle; }, kHang)) << Title();
  EXPECT_EQ(LastFile(), "sz:" + a.string());
  // A change on the router's front panel, then Exit.
  router->Change("gadmute", {"1", "1", "0"});
  EXPECT_TRUE(WaitFor([&] { return Mute() == "0"; }, kHang));
  EXPECT_TRUE(display.Key(display.MainWindow(first->Pid()), "q", true));
  ASSERT_TRUE(first->WaitEnd(kHang)) << "the program does not end";
  EXPECT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << first->Stderr();
  EXPECT_TRUE(ReadFile(gone) == goneText) << "the router's set-up was written over the cancelled file";
  EXPECT_TRUE(ReadFile(a) == aBytes) << "A.kvs changed";
}

TEST_F(ProgramHandOverStudio, ToldToEndWhileTwentyHandedFilesWaitTheInstanceEndsWithZero) {
  SaveBothFiles();
  if (HasFatalFailure()) return;
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<CProgram>> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(Start(i + 1, File("take" + std::to_string(i) + ".kvs", aBytes)));
  for (auto& p : starts) {
    ASSERT_TRUE(p->WaitEnd(kHang)) << "a start hangs";
    EXPECT_TRUE(p->ExitedWith(0)) << p->Status() << ", stderr:\n" << p->Stderr();
  }
  // A file is being loaded (it waits at least one poll of its loading dialog for the router).
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& name : Opened())
          if (name.rfind("take", 0) == 0) return true;
        return false;
      },
      kHang));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
  // Further hand-overs while it ends (by the test itself: a start of the sanitizer build takes
  // seconds to get this far): none of them may be loaded into what the ending takes down.
  const std::string socket = (folder / "runtime" / shell::kMainWindowClass).string();
  int late = 0;
  std::vector<std::string> handed;
  const bool ended = WaitFor(
      [&] {
        if (late < 40) {
          const std::string name = "late" + std::to_string(late++) + ".kvs";
          if (shell::ForwardCommandLine(socket, {"korvan", File(name, aBytes).string()}, 500).taken)
            handed.push_back(name);
        }
        return first->WaitEnd(0);
      },
      kHang);
  ASSERT_TRUE(ended) << "the instance does not end";
  const std::string said = first->Stderr();
  EXPECT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << said;
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
  // What was taken but not opened is named.
  for (int i = 0; i < kStarts; ++i)
    if (starts[static_cast<std::size_t>(i)]->ExitedWith(0))
      handed.push_back("take" + std::to_string(i) + ".kvs");
  for (const std::string& name : handed)
    EXPECT_TRUE(Opened().count(name) == 1 || said.find(name) != std::string::npos) << name << ", stderr:\n"
                                                                                   << said;
}

// Under a window manager (openbox), each run of the instance on a setting file of the router (its
// loading box comes and goes at the start) shows a box and ends: Ctrl+S on the file made
// read-only, its error box answered, then SIGTERM or SIGHUP; or the close's save question answered
// Yes or No. Three runs of each store the window where it came up, the frame's corner where the
// first close left it: such a run stored the corner of the window inside the frame, and each next
// start came up that much lower and further right.
TEST_F(ProgramHandOverStudio, UnderAWindowManagerEveryRunStoresTheWindowWhereItWasWhateverBoxItShowed) {
  ASSERT_FALSE(display.ManagerRuns()) << "the test's display is its own";
  kvtest::CWindowManager manager;
  ASSERT_TRUE(manager.Runs()) << manager.Failure();
  const fs::path settings = folder / "config" / "korvan" / "settings.ini";
  const auto placement = [&] {
    SSettings kept(settings);
    std::string text;
    for (const char* name : {"WindowLeft", "WindowTop", "WindowRight", "WindowBottom"})
      text += std::string(text.empty() ? "" : " ") + kept.Value(kSettingsKey, name);
    return text;
  };
  // The first run saves A.kvs of the router and closes without a box: the window stays at
  // 100,120, where the settings place it.
  std::ofstream(settings, std::ios::binary)
      << "[" << kSettingsKey << "]\nSaveSettings=dword:2\nWindowLeft=dword:100\nWindowTop=dword:120\n"
      << "WindowRight=dword:638\nWindowBottom=dword:703\n\n"
      << "[" << kSettingsKey << "\\Devices\\Device0]\nDevIP=sz:\nDevSN=sz:VR0001\n\n";
  StartAndSaveA();
  if (HasFatalFailure()) return;
  const unsigned long first0 = display.MainWindow(first->Pid());
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(WaitFor(
      [&] { return display.Framed(first0) && display.OuterRect(first0, &left, &top, &width, &height); },
      kHang));
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 120);
  display.Close(first0);
  ASSERT_TRUE(first->WaitEnd(kHang)) << "the close hangs";
  ASSERT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << first->Stderr();
  const std::string stored = placement();
  ASSERT_EQ(stored.rfind("dword:100 dword:120 ", 0), 0u) << stored;

  enum class EBox { ReadOnlySave, CloseQuestionYes, CloseQuestionNo };
  struct SCase {
    const char* what;
    EBox box;
    int signal;  // the end after the box; 0: the close itself
  };
  const SCase cases[] = {
      {"Ctrl+S on the read-only file, then SIGTERM", EBox::ReadOnlySave, SIGTERM},
      {"Ctrl+S on the read-only file, then SIGHUP", EBox::ReadOnlySave, SIGHUP},
      {"the close's save question answered Yes", EBox::CloseQuestionYes, 0},
      {"the close's save question answered No", EBox::CloseQuestionNo, 0},
  };
  int run = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool readOnly = c.box == EBox::ReadOnlySave;
    fs::permissions(a, readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
    // "Don't save file" for the signals' ends, "Ask" for the close's question; the rest as the
    // last run left it.
    {
      std::string text = ReadFile(settings);
      const std::string key = "SaveSettings=dword:";
      const std::size_t at = text.find(key);
      ASSERT_NE(at, std::string::npos) << text;
      text[at + key.size()] = readOnly ? '2' : '0';
      std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
    }
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE("run " + std::to_string(n + 1));
      first = std::make_unique<CProgram>(exe, folder, 200 + ++run, std::vector<std::string>{a.string()});
      ASSERT_TRUE(first->Started());
      unsigned long main = 0;
      // The file's load is over (its box gone, the title names it) and the router is read.
      ASSERT_TRUE(WaitFor(
          [&] {
            main = display.MainWindow(first->Pid());
            return main && display.TopWindow(first->Pid(), "Loading file", true) == 0 &&
                   Shown().rfind("A.kvs", 0) == 0 && display.Framed(main) && display.ClientDrawn(main);
          },
          kHang))
          << "title " << Title() << ", " << first->Status() << ", stderr:\n"
          << first->Stderr();
      ASSERT_TRUE(display.OuterRect(main, &left, &top, &width, &height));
      const std::string where = std::to_string(left) + "," + std::to_string(top);
      EXPECT_EQ(where, "100,120") << "the window came up elsewhere";
      const ino_t before = Inode(a);
      if (readOnly) {
        ASSERT_TRUE(display.Focus(main));
        ASSERT_TRUE(display.Key(main, "s", true));
      } else {
        router->Change("gadmute", {"1", "1", Mute() == "1" ? "0" : "1"});
        ASSERT_TRUE(WaitFor([&] { return Shown() == "A.kvs*"; }, kHang)) << Title();
        display.Close(main);
      }
      unsigned long box = 0;
      ASSERT_TRUE(
          WaitFor([&] { return (box = display.TopWindow(first->Pid(), "Korvan", true)) != 0; }, kHang))
          << "no box; title " << Title();
      ASSERT_TRUE(display.Settled(box, kHang));
      if (c.box == EBox::CloseQuestionNo)
        ASSERT_TRUE(display.Key(box, "n", false, true));
      else
        ASSERT_TRUE(display.Key(box, "Return"));
      if (c.signal) {
        ASSERT_TRUE(WaitFor([&] { return display.TopWindow(first->Pid(), "Korvan", true) == 0; }, kHang));
        ASSERT_EQ(::kill(first->Pid(), c.signal), 0);
      }
      ASSERT_TRUE(first->WaitEnd(kHang)) << "the end hangs";
      EXPECT_TRUE(first->ExitedWith(0)) << first->Status() << ", stderr:\n" << first->Stderr();
      EXPECT_EQ(Inode(a) != before, c.box == EBox::CloseQuestionYes)
          << "the file was saved, or not, against the answer";
      EXPECT_EQ(placement(), stored) << "the window, at " << where << ", was stored elsewhere";
    }
  }
  first.reset();
}

}  // namespace
