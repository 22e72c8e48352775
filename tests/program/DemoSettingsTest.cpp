// The demo's settings as scripts/demo-settings writes them for scripts/run: what a new demo folder
// and a folder of an older demo get, and the program started on them as the demo starts it (the
// serial converter's port named through the link in the demo folder, KORVAN_SERIAL_PORTS naming
// the link): the stored converter is reached at every start, though its pseudo-terminal changes.
// And scripts/run itself with the programs beside the test: later starts while its demo runs, a
// demo whose file dialog keeps the toolkit's state in the demo folder and its terminal quiet, and
// a demo in a folder deeper than a socket address can name.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/shell/core/ShellText.h"
#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/program/SettingsFile.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

namespace {

// Bound on every wait for the programs: only a hang reaches it (a loaded machine makes a start of
// the sanitizer build take many times as long as on a quiet one).
constexpr double kHang = kvtest::kHangGuardSeconds;

// A demo folder of its own, removed when the test passed.
struct SDemoFolder {
  SDemoFolder() {
    char pattern[] = "/tmp/kv_demo_XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
  }
  ~SDemoFolder() {
    std::error_code ec;
    if (!path.empty() && !::testing::Test::HasFailure()) fs::remove_all(path, ec);
  }
  fs::path Settings() const { return path / "config" / "korvan" / "settings.ini"; }
  fs::path path;
};

TEST(DemoSettings, ANewFolderConnectsTheSerialConverterAndTwoNetworkUnits) {
  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  const std::string converter = RunDemoSettings(demo.path);
  EXPECT_EQ(converter, (demo.path / "serial-converter").string());
  SSettings s(demo.Settings());
  ASSERT_TRUE(s.loaded);
  EXPECT_EQ(s.Units(), (std::map<std::string, std::string>{{"sz:SIM1004", "sz:"}, {"sz:SIM1005", "sz:"}}));
  EXPECT_EQ(s.Ports(),
            (std::vector<std::pair<std::string, std::string>>{{"sz:" + converter, "sz:Serial port"}}));
  EXPECT_EQ(s.Value(kSettingsKey, "DeviceListShowSerialDevices"), "dword:1");
}

// A folder that an older demo and the program left: the network converter SIM1001 and the
// pseudo-terminal's number of that start stored, next to what the user chose.
TEST(DemoSettings, AnOlderDemoFolderGetsTheLinkAndKeepsWhatStillWorks) {
  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  fs::create_directories(demo.Settings().parent_path());
  const std::string key = kSettingsKey;
  {
    std::ofstream out(demo.Settings(), std::ios::binary);
    out << "[" << key << "]\nWindowRight=dword:1600\nDeviceListShowSerialDevices=dword:0\n\n"
        << "[" << key << "\\Devices]\n\n"
        << "[" << key << "\\Devices\\Device0]\nDevIP=sz:198.51.100.11\nDevSN=sz:SIM1001\n\n"
        << "[" << key << "\\Devices\\Device1]\nDevIP=sz:198.51.100.13\nDevSN=sz:SIM1003\n\n"
        << "[" << key << "\\Devices\\Device2]\nDevIP=sz:198.51.100.15\nDevSN=sz:SIM1005\n\n"
        << "[" << key << "\\Ports]\n\n"
        << "[" << key << "\\Ports\\Port0]\nPortName=sz:pts/1\nPortDesc=sz:Pseudo-terminal\n\n"
        << "[" << key << "\\Ports\\Port1]\nPortName=sz:ttyUSB0\nPortDesc=sz:FT232R USB UART\n";
  }
  const std::string converter = RunDemoSettings(demo.path);
  EXPECT_EQ(converter, (demo.path / "serial-converter").string());
  {
    SSettings s(demo.Settings());
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.Units(), (std::map<std::string, std::string>{{"sz:SIM1003", "sz:198.51.100.13"},
                                                             {"sz:SIM1005", "sz:198.51.100.15"}}));
    EXPECT_EQ(s.Ports(), (std::vector<std::pair<std::string, std::string>>{
                             {"sz:" + converter, "sz:Serial port"}, {"sz:ttyUSB0", "sz:FT232R USB UART"}}));
    EXPECT_EQ(s.Value(kSettingsKey, "WindowRight"), "dword:1600");
    EXPECT_EQ(s.Value(kSettingsKey, "DeviceListShowSerialDevices"), "dword:0") << "the user's choice";
  }

  // From now on the file is the program's: the user unticked the converter, and a further start
  // leaves that as it is.
  {
    std::ofstream out(demo.Settings(), std::ios::binary | std::ios::trunc);
    out << "[" << key << "\\Devices\\Device0]\nDevIP=sz:198.51.100.15\nDevSN=sz:SIM1005\n";
  }
  const std::string before = ReadFile(demo.Settings());
  EXPECT_EQ(RunDemoSettings(demo.path), converter);
  EXPECT_EQ(ReadFile(demo.Settings()), before);
}

class DemoStart : public NetNamespaceTest {};

// Two starts on one demo folder, the converter on another pseudo-terminal at the second (as when
// other programs hold the first ones): each start reaches the stored converter through the link.
TEST_F(DemoStart, TheStoredConverterIsReachedAtEveryStart) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::error_code ec;
  const fs::path exe = ProgramBesideTheTest();
  ASSERT_TRUE(fs::exists(exe)) << exe;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  unitsim::CUnitSim sim;
  unitsim::CSerialUnit* converters[] = {&sim.AddSerialUnit({}), &sim.AddSerialUnit({})};
  ASSERT_TRUE(sim.Start());
  ASSERT_NE(sim.SerialPath(*converters[0]), sim.SerialPath(*converters[1]));

  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  const std::string link = RunDemoSettings(demo.path);
  MakeProgramFolders(demo.path);
  ::setenv("KORVAN_SERIAL_PORTS", link.c_str(), 1);
  for (int run = 1; run <= 2; ++run) {
    unitsim::CSerialUnit& converter = *converters[run - 1];
    fs::remove(link, ec);
    fs::create_symlink(sim.SerialPath(converter), link, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The program asks a converter it found for its parameter block.
    auto reached = [&] {
      for (int r : converter.Requests())
        if (r == 1) return true;
      return false;
    };
    CProgram program(exe, demo.path, run);
    ASSERT_TRUE(program.Started());
    unsigned long window = 0;
    const bool up = WaitFor(
        [&] {
          if (!window) window = display.MainWindow(program.Pid());
          return window != 0 && reached();
        },
        kHang);
    EXPECT_TRUE(up) << "run " << run << ": window " << window << ", requests " << converter.Requests().size()
                    << ", " << program.Status() << ", stderr:\n"
                    << program.Stderr();
    if (window) display.Close(window);
    ASSERT_TRUE(program.WaitEnd(kHang)) << program.Status();
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status();
    SSettings kept(demo.Settings());
    EXPECT_EQ(kept.Ports(),
              (std::vector<std::pair<std::string, std::string>>{{"sz:" + link, "sz:Serial port"}}))
        << "run " << run;
    // scripts/run asks again at every start.
    EXPECT_EQ(RunDemoSettings(demo.path), link);
  }
  ::unsetenv("KORVAN_SERIAL_PORTS");
  sim.Stop();
}

// The processes whose parent is `pid`, named `name` when one is given (the process table is read,
// as a shell script's children are another program's).
std::vector<pid_t> ChildrenOf(pid_t pid, const std::string& name = "") {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string stat = ReadFile(e.path() / "stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // pid (comm) state ppid ...
    const pid_t parent = std::atoi(stat.c_str() + close + 4);
    if (parent == pid && (name.empty() || stat.substr(open + 1, close - open - 1) == name))
      children.push_back(std::atoi(stat.c_str()));
  }
  return children;
}

// Ends whatever a script started below `pid` that is still there (a start that a test gave up
// on, which would leave its simulator and program behind).
struct SEndBelow {
  ~SEndBelow() { End(pid); }
  static void End(pid_t parent) {
    for (pid_t child : ChildrenOf(parent)) {
      End(child);
      ::kill(child, SIGKILL);
    }
  }
  pid_t pid;
};

// A later start of scripts/run while its demo runs: its arguments, whether it starts in the
// folder of the files, whether the demo's Korvan is stuck meanwhile, and what it ends with.
struct SLaterRun {
  const char* what;
  std::vector<std::string> args;  // "FILES/" stands for the folder of the files
  bool fromTheFilesFolder;
  bool stuck;
  int status;
  const char* title;  // what the demo's window title then names
  const char* told;   // what the start says on stdout ("FILES/" as in args)
  const char* said;   // what it says on stderr; "": nothing
};

// scripts/run as a user starts it, on a demo folder of the test's own, with the programs beside
// the test. While its demo runs, later starts hand their files to the demo's Korvan and end with
// that start's status, saying what became of them; a start that was answered brings the demo's
// window to the front, over a window of the test's, and the file of one that gave up is not opened
// later. None starts a second simulator or window or moves the serial converter's link. Once the
// demo ended, a start brings the demo up again.
TEST_F(DemoStart, LaterRunsHandTheirFilesToTheRunningDemo) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::error_code ec;
  const fs::path bin = ProgramBesideTheTest().parent_path();
  ASSERT_TRUE(fs::exists(bin / "korvan") && fs::exists(bin / "unitsim")) << bin;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  const fs::path files = demo.path / "files";
  fs::create_directories(files);
  const fs::path script = fs::path(KV_SOURCE_DIR) / "scripts" / "run";
  const fs::path socket = demo.path / "runtime" / shell::kMainWindowClass;
  const fs::path link = demo.path / "serial-converter";
  ::setenv("KV_RUN_NO_BUILD", "1", 1);
  ::setenv("KV_RUN_BIN", bin.c_str(), 1);
  ::setenv("KV_RUN_DEMO_DIR", demo.path.c_str(), 1);

  // Starts the demo with `args` and waits for its window: the demo's Korvan, or 0.
  auto startDemo = [&](CProgram& run, unsigned long* window) -> pid_t {
    pid_t korvan = 0;
    WaitFor(
        [&] {
          if (!korvan) {
            const std::vector<pid_t> found = ChildrenOf(run.Pid(), "korvan");
            if (!found.empty()) korvan = found.front();
          }
          if (korvan && !*window) *window = display.MainWindow(korvan);
          return (*window != 0 && fs::exists(socket)) || run.WaitEnd(0);
        },
        kHang);
    return *window ? korvan : 0;
  };

  CProgram first(script, demo.path, 0);
  SEndBelow firstLeftovers{first.Pid()};
  unsigned long window = 0;
  const pid_t korvan = startDemo(first, &window);
  ASSERT_NE(korvan, 0) << first.Status() << ", stderr:\n" << first.Stderr();
  const fs::path pty = fs::read_symlink(link, ec);
  ASSERT_FALSE(pty.empty());

  // One file is opened: the units that connect change the studio it holds, so that a further one
  // would first ask whether to save the changes.
  const SLaterRun rows[] = {
      {"a file named from its folder", {"take1.kvs"}, true, false, 0, "take1.kvs", "FILES/take1.kvs", ""},
      {"no file: the window comes to the front", {}, false, false, 0, "take1.kvs", "to the front", ""},
      {"the demo's Korvan is stuck",
       {"FILES/take2.kvs"},
       false,
       true,
       1,
       "take1.kvs",
       "FILES/take2.kvs",
       "could not be handed to the running instance"},
  };
  auto inFiles = [&](std::string text) {
    for (std::size_t at; (at = text.find("FILES/")) != std::string::npos;)
      text.replace(at, 6, files.string() + "/");
    return text;
  };
  // Whether the demo's window has come to the front, over `cover`.
  auto cameForward = [&](unsigned long cover) {
    return WaitFor([&] { return display.OnTopOf(window, cover); }, kHang);
  };
  int run = 1;
  for (const SLaterRun& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args;
    for (std::string a : row.args) {
      a = inFiles(a);
      std::ofstream(fs::path(a).is_absolute() ? fs::path(a) : files / a).flush();
      args.push_back(a);
    }
    // What the user works in meanwhile lies over the demo's window.
    unsigned long cover = display.Cover();
    ASSERT_NE(cover, 0u);
    ASSERT_TRUE(display.OnTopOf(cover, window));
    if (row.stuck) ASSERT_EQ(::kill(korvan, SIGSTOP), 0);
    const fs::path here = fs::current_path();
    if (row.fromTheFilesFolder) fs::current_path(files);
    CProgram later(script, demo.path, run++, args);
    SEndBelow laterLeftovers{later.Pid()};
    fs::current_path(here);
    const bool ended = later.WaitEnd(kHang);
    if (row.stuck) ::kill(korvan, SIGCONT);
    EXPECT_TRUE(ended) << "the later start runs on (a second demo?)";
    EXPECT_TRUE(later.ExitedWith(row.status)) << later.Status() << ", stderr:\n" << later.Stderr();
    EXPECT_NE(later.Stdout().find(inFiles(row.told)), std::string::npos) << later.Stdout();
    if (*row.said) {
      EXPECT_NE(later.Stderr().find(row.said), std::string::npos) << later.Stderr();
      // A start that fails on purpose is no less checked for what went wrong in it: a leak or a
      // runtime error would end it with the same status.
      EXPECT_EQ(later.Stderr().find("Sanitizer"), std::string::npos) << later.Stderr();
      EXPECT_EQ(later.Stderr().find("runtime error"), std::string::npos) << later.Stderr();
    } else {
      EXPECT_EQ(later.Stderr(), "");
    }
    if (row.status == 0) {
      EXPECT_TRUE(cameForward(cover)) << "the demo's window stays behind";
    } else {
      // Not opened later: the demo's Korvan goes on and serves the starts after this one, in
      // turn. Once two of them brought its window to the front, it has dealt with this start's
      // connection and opened whatever it took from it.
      for (int next = 0; next < 2; ++next) {
        display.Uncover(cover);
        cover = display.Cover();
        ASSERT_NE(cover, 0u);
        CProgram after(script, demo.path, run++);
        SEndBelow afterLeftovers{after.Pid()};
        ASSERT_TRUE(after.WaitEnd(kHang));
        EXPECT_TRUE(after.ExitedWith(0)) << after.Status() << ", stderr:\n" << after.Stderr();
        EXPECT_TRUE(cameForward(cover)) << "a start after the stuck one is not served";
      }
    }
    display.Uncover(cover);
    EXPECT_TRUE(WaitFor([&] { return display.Title(window).find(row.title) != std::string::npos; }, kHang))
        << display.Title(window);
    // A question or an error box of the demo's Korvan would be titled "Korvan" alone.
    EXPECT_EQ(display.TopWindow(korvan, "Korvan", true), 0u) << "a box of the demo's Korvan is open";
    EXPECT_EQ(display.CountTopWindows("Korvan "), 1);
    EXPECT_EQ(fs::read_symlink(link, ec), pty);
  }

  // Told to end, as at a log-out: the changed studio stays unsaved, without a question.
  ::kill(korvan, SIGTERM);
  ASSERT_TRUE(first.WaitEnd(kHang)) << first.Status();
  EXPECT_TRUE(first.ExitedWith(0)) << first.Status() << ", stderr:\n" << first.Stderr();
  EXPECT_FALSE(fs::exists(socket));

  // No demo runs now: the next start is the demo again, with its file.
  std::ofstream(files / "take3.kvs").flush();
  CProgram again(script, demo.path, run, {(files / "take3.kvs").string()});
  SEndBelow againLeftovers{again.Pid()};
  unsigned long next = 0;
  const pid_t korvanAgain = startDemo(again, &next);
  ASSERT_NE(korvanAgain, 0) << again.Status() << ", stderr:\n" << again.Stderr();
  EXPECT_TRUE(WaitFor([&] { return display.Title(next).find("take3.kvs") != std::string::npos; }, kHang))
      << display.Title(next);
  ::kill(korvanAgain, SIGTERM);
  ASSERT_TRUE(again.WaitEnd(kHang)) << again.Status();
  EXPECT_TRUE(again.ExitedWith(0)) << again.Status() << ", stderr:\n" << again.Stderr();
  for (const char* name : {"KV_RUN_NO_BUILD", "KV_RUN_BIN", "KV_RUN_DEMO_DIR"}) ::unsetenv(name);
}

// scripts/run as a user without a desktop session starts it: their own home folder (the test's
// here, the demo folder inside it as build/demo of a clone there), none of the variables that
// name the toolkit's folders and no session bus. The toolkit's file dialog, File > Open opened
// and cancelled, keeps its recent files in the demo folder, stores its own settings without a
// word on the terminal (the desktop's store, which asks the session bus, warned at every dialog),
// and nothing in the home folder outside the demo folder is written until the demo ended.
TEST_F(DemoStart, AFileDialogOfTheDemoWritesNothingOutsideItsFolderAndNothingOnTheTerminal) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const fs::path bin = ProgramBesideTheTest().parent_path();
  ASSERT_TRUE(fs::exists(bin / "korvan") && fs::exists(bin / "unitsim")) << bin;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  SDemoFolder top;
  ASSERT_FALSE(top.path.empty());
  const fs::path home = top.path / "home", demo = home / "demo";
  fs::create_directories(demo);
  const fs::path script = fs::path(KV_SOURCE_DIR) / "scripts" / "run";
  // The start's output goes beside the home folder.
  CProgram run(script, top.path, 0, {},
               {"HOME=" + home.string(), "KV_RUN_NO_BUILD=1", "KV_RUN_BIN=" + bin.string(),
                "KV_RUN_DEMO_DIR=" + demo.string(), "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS"});
  SEndBelow leftovers{run.Pid()};
  pid_t korvan = 0;
  unsigned long window = 0;
  WaitFor(
      [&] {
        if (!korvan) {
          const std::vector<pid_t> found = ChildrenOf(run.Pid(), "korvan");
          if (!found.empty()) korvan = found.front();
        }
        if (korvan && !window) window = display.MainWindow(korvan);
        return window != 0 || run.WaitEnd(0);
      },
      kHang);
  ASSERT_NE(window, 0u) << run.Status() << ", stderr:\n" << run.Stderr();

  // File > Open by its key, once, with the keyboard in the window.
  ASSERT_TRUE(WaitFor([&] { return display.Focus(window); }, kHang))
      << "the window does not take the keyboard";
  ASSERT_TRUE(display.Key(window, "o", true));
  unsigned long dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (dialog = display.TopWindow(korvan, "Select a file")) != 0; }, kHang))
      << "no file dialog";
  ASSERT_TRUE(display.Settled(dialog, kHang)) << "the file dialog keeps changing";
  ASSERT_TRUE(display.Key(dialog, "Escape"));
  ASSERT_TRUE(WaitFor([&] { return display.TopWindow(korvan, "Select a file") == 0; }, kHang))
      << "the file dialog stays open";

  display.Close(window);
  ASSERT_TRUE(run.WaitEnd(kHang)) << "the close hangs";
  EXPECT_TRUE(run.ExitedWith(0)) << run.Status();
  EXPECT_EQ(run.Stderr(), "");
  EXPECT_EQ(run.Stdout(), "");

  std::vector<std::string> outside;
  bool recentInTheDemo = false;
  std::error_code ec;
  for (auto e = fs::recursive_directory_iterator(home, ec); !ec && e != fs::recursive_directory_iterator();
       e.increment(ec)) {
    if (e->path() == demo) {
      e.disable_recursion_pending();
      continue;
    }
    outside.push_back(e->path().string());
  }
  for (auto e = fs::recursive_directory_iterator(demo, ec); !ec && e != fs::recursive_directory_iterator();
       e.increment(ec))
    if (e->path().filename() == "recently-used.xbel") recentInTheDemo = true;
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(outside, std::vector<std::string>{}) << "written outside the demo folder";
  EXPECT_TRUE(recentInTheDemo) << "the file dialog's recent files are not in the demo folder";
}

}  // namespace

// ---- a demo kept in a deep folder ----

namespace {

// A demo folder far deeper than a socket's address can name (a checkout deep in a home folder,
// KV_RUN_DEMO_DIR pointing deeper still): its Korvan listens all the same, says nothing about it,
// and a later scripts/run hands its file over to it.
TEST_F(DemoStart, ADemoInADeepFolderTakesTheFilesOfLaterRuns) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const fs::path bin = ProgramBesideTheTest().parent_path();
  ASSERT_TRUE(fs::exists(bin / "korvan") && fs::exists(bin / "unitsim")) << bin;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  SDemoFolder top;
  ASSERT_FALSE(top.path.empty());
  fs::path deep = top.path;
  while (deep.string().size() < 150) deep /= "the-studio-demo";
  fs::create_directories(deep / "files");
  const fs::path socket = deep / "runtime" / shell::kMainWindowClass;
  ASSERT_GT(socket.string().size(), 107u);
  const fs::path script = fs::path(KV_SOURCE_DIR) / "scripts" / "run";
  ::setenv("KV_RUN_NO_BUILD", "1", 1);
  ::setenv("KV_RUN_BIN", bin.c_str(), 1);
  ::setenv("KV_RUN_DEMO_DIR", deep.c_str(), 1);

  CProgram demo(script, deep, 0);
  SEndBelow demoLeftovers{demo.Pid()};
  pid_t korvan = 0;
  unsigned long window = 0;
  WaitFor(
      [&] {
        const std::vector<pid_t> found = ChildrenOf(demo.Pid(), "korvan");
        if (!found.empty()) korvan = found.front();
        if (korvan && !window) window = display.MainWindow(korvan);
        return (window != 0 && fs::exists(socket)) || demo.WaitEnd(0);
      },
      kHang);
  ASSERT_NE(window, 0u) << demo.Status() << ", stderr:\n" << demo.Stderr();
  EXPECT_TRUE(fs::is_socket(socket)) << "the demo's Korvan does not listen; stderr:\n" << demo.Stderr();

  const fs::path file = deep / "files" / "deep.kvs";
  std::ofstream(file).flush();
  CProgram later(script, deep, 1, {file.string()});
  SEndBelow laterLeftovers{later.Pid()};
  ASSERT_TRUE(later.WaitEnd(kHang)) << "the later start does not end";
  EXPECT_TRUE(later.ExitedWith(0)) << later.Status() << ", stderr:\n" << later.Stderr();
  EXPECT_TRUE(WaitFor([&] { return display.Title(window).find("deep.kvs") != std::string::npos; }, kHang))
      << display.Title(window);
  EXPECT_EQ(display.CountTopWindows("Korvan "), 1);

  ::kill(korvan, SIGTERM);
  ASSERT_TRUE(demo.WaitEnd(kHang)) << demo.Status();
  EXPECT_TRUE(demo.ExitedWith(0)) << demo.Status() << ", stderr:\n" << demo.Stderr();
  EXPECT_EQ(demo.Stderr().find("cannot hand their files"), std::string::npos) << demo.Stderr();
  EXPECT_FALSE(fs::exists(socket));
  for (const char* name : {"KV_RUN_NO_BUILD", "KV_RUN_BIN", "KV_RUN_DEMO_DIR"}) ::unsetenv(name);
}

}  // namespace
