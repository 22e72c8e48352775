// Later starts of the built `korvan` beside a running one, as a user (or a file manager) makes
// them: each hands its file to the running instance and ends with 0 once the instance has taken
// it, and the instance opens the file. Twenty starts at once all do; so does a start while other
// connections of the same user sit idle on the instance's socket; a start that hands over a
// damaged file ends while the instance's error box about it is still open. A start whose
// running instance is stuck (stopped here) gives up within seconds, says why on stderr, ends
// with a status other than 0, and its file is not opened behind its back later. Which files the
// instance opened is read from the file system's notes of the files read in the test's folder.
// The error box goes to screens/korvan-handover-damaged-file.png.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/core/ShellText.h"
#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/ScreensDir.h"

namespace fs = std::filesystem;

namespace {

// Bound on every wait: only a hang reaches it.
constexpr double kHang = 30;

class ProgramHandOver : public NetNamespaceTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    NetNamespaceTest::SetUp();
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

  // Starts the running instance on a setting file of its own and waits until it listens.
  void StartFirst() {
    const fs::path own = folder / "own.kvs";
    std::ofstream(own, std::ios::binary).flush();
    first = std::make_unique<CProgram>(exe, folder, 0, std::vector<std::string>{own.string()});
    ASSERT_TRUE(first->Started());
    const fs::path socket = folder / "runtime" / shell::kMainWindowClass;
    ASSERT_TRUE(WaitFor([&] { return display.MainWindow(first->Pid()) != 0 && fs::exists(socket); }, 60))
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

TEST_F(ProgramHandOver, AStartHandingOverADamagedFileEndsWhileTheErrorBoxIsOpen) {
  StartFirst();
  auto later = Start(1, File("damaged.kvs", std::string(64, '\x7f') + "not a setting file"));
  ASSERT_TRUE(later->WaitEnd(kHang)) << "the later start waits for the error box";
  EXPECT_TRUE(later->ExitedWith(0)) << later->Status() << ", stderr:\n" << later->Stderr();
  unsigned long box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = display.TopWindow(first->Pid(), "Korvan", true)) != 0; }, kHang))
      << "no error box about the damaged file";
  EXPECT_EQ(Opened().count("damaged.kvs"), 1u);
  EXPECT_TRUE(display.Picture(box, kvtest::ScreensDir() / "korvan-handover-damaged-file.png"));
  // The next start is served while the box is still open.
  auto next = Start(2, File("next.kvs"));
  ASSERT_TRUE(next->WaitEnd(kHang));
  EXPECT_TRUE(next->ExitedWith(0)) << next->Status() << ", stderr:\n" << next->Stderr();
  display.Close(box);
  EXPECT_TRUE(WaitOpened("next.kvs"));
}

TEST_F(ProgramHandOver, AStartGivesUpOnAStuckInstanceSaysWhyAndItsFileStaysUnopened) {
  StartFirst();
  ASSERT_EQ(::kill(first->Pid(), SIGSTOP), 0);
  auto later = Start(1, File("stuck.kvs"));
  const bool ended = later->WaitEnd(kHang);
  ::kill(first->Pid(), SIGCONT);
  ASSERT_TRUE(ended) << "the later start waits for the stuck instance";
  EXPECT_TRUE(later->ExitedWith(1)) << later->Status();
  EXPECT_NE(later->Stderr().find("could not be handed to the running instance"), std::string::npos)
      << later->Stderr();
  // Going on, the instance serves the next start; the one that gave up was told its file was not
  // taken, so it stays unopened.
  auto next = Start(2, File("next.kvs"));
  ASSERT_TRUE(next->WaitEnd(kHang));
  EXPECT_TRUE(next->ExitedWith(0)) << next->Status() << ", stderr:\n" << next->Stderr();
  EXPECT_TRUE(WaitOpened("next.kvs"));
  EXPECT_EQ(Opened().count("stuck.kvs"), 0u);
}

}  // namespace
