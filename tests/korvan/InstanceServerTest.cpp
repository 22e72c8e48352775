// The hand-over between a later start and the running instance's socket, on real sockets: a
// hand-over is taken when its frame is whole, however the peer's bytes are cut into writes, and
// bytes after the frame change nothing; it is answered before it is acted on, and while the loop
// does not run at all; what was answered but not handed on when the instance closes is given
// back; idle peers shut no hand-over out, and a message that waits unread at its deadline is
// still taken; many starts at once all land; where no descriptor is free for a connection the
// instance rests rather than spins, says so once, and takes it once one is free; a later start
// gives up on an instance that does not take its arguments within its time, and says why.
// The place: of many starts at once exactly one listens and the rest hand over to it; a start
// while the instance ends waits for that end and then takes the place; a start told to stop while
// it waits ends at once; a stale socket is replaced, one that answers never; a folder of any
// depth serves; and where the instance cannot listen, it says why.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ManualLoopUntil.h"
#include "app/shell/core/ShellText.h"
#include "app/shell/core/SingleInstance.h"
#include "platform/loop/GLibLoop.h"
#include "platform/loop/ManualLoop.h"
#include "support/FileOpens.h"
#include "tests/support/HangGuard.h"

namespace {

// Bound on anything the tests wait for on the wire: only a hang reaches it.
constexpr auto kHang = std::chrono::seconds(kvtest::kHangGuardMs / 1000);

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return address;
}

int ConnectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = Address(path);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Whether the other side has closed fd (end of file; nothing was to be sent on it).
bool ClosedByPeer(int fd) {
  u8 byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Waits until `events` show on fd (the instance's thread acts in its own time); false when they
// did not within the hang bound.
bool WaitForEvents(int fd, short events) {
  const auto end = std::chrono::steady_clock::now() + kHang;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 100) > 0 && (p.revents & events)) return true;
  }
  return false;
}

// Waits until the other side has closed fd.
bool WaitClosedByPeer(int fd) {
  return WaitForEvents(fd, POLLIN) && ClosedByPeer(fd);
}

// The instance's answer on fd: its four bytes, or what came before the hang bound or the end.
std::vector<u8> AnswerOn(int fd) {
  std::vector<u8> got;
  while (got.size() < 4 && WaitForEvents(fd, POLLIN)) {
    u8 bytes[4];
    const ssize_t n = ::recv(fd, bytes, 4 - got.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    got.insert(got.end(), bytes, bytes + n);
  }
  return got;
}

// Runs the loop until done holds, and once more; false when it did not within the hang bound.
bool RunLoopUntil(CManualLoop& loop, const std::function<bool()>& done) {
  if (!kvtest::RunManualLoopUntil(loop, done, static_cast<int>(kHang.count() * 1000))) return false;
  loop.RunPending();
  return true;
}

std::string TempFolder() {
  char pattern[] = "/tmp/kv_instance_XXXXXX";
  EXPECT_NE(::mkdtemp(pattern), nullptr);
  return pattern;
}

class InstanceServer : public testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder();
    path = folder + "/korvan";
    ASSERT_TRUE(server.Listen(path, [this](const std::vector<std::string>& args) {
      handled.push_back(args);
      if (onHandled) onHandled();
    }));
  }
  void TearDown() override {
    server.Close();
    std::filesystem::remove_all(folder);
  }
  bool PumpUntil(const std::function<bool()>& done) { return RunLoopUntil(loop, done); }
  // Listens again, with the server's thread changed as options say.
  void Relisten(shell::CInstanceServer::SServeOptions options) {
    server.Close();
    server.SetServeOptions(std::move(options));
    ASSERT_TRUE(
        server.Listen(path, [this](const std::vector<std::string>& args) { handled.push_back(args); }));
  }
  // A later start's hand-over; once it was taken, the loop runs until the list has reached the
  // handler too (the server's thread answers first and hands the list to the loop after).
  shell::SHandOver HandOver(const std::vector<std::string>& args) {
    const std::size_t before = handled.size();
    auto result = std::async(std::launch::async, [&] { return shell::ForwardCommandLine(path, args); });
    EXPECT_TRUE(PumpUntil([&] {
      return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "the hand-over hangs";
    const shell::SHandOver taken = result.get();
    if (taken.taken)
      EXPECT_TRUE(PumpUntil([&] { return handled.size() > before; }))
          << "a taken list never reached the handler";
    return taken;
  }

  CManualLoop loop;
  shell::CInstanceServer server;
  std::string folder, path;
  std::vector<std::vector<std::string>> handled;
  std::function<void()> onHandled;
};

TEST_F(InstanceServer, TakesTheFrameHoweverTheBytesArrive) {
  const std::vector<std::string> args = {"korvan", "/home/studio/Booth.kvs"};
  const std::vector<u8> message = shell::EncodeHandOver(args);
  const std::vector<u8> after = {0, 0, 'x', 1};
  struct SCase {
    const char* name;
    std::vector<std::size_t> writes;  // sizes of the writes, the rest in one last write
    bool trailing;
  } cases[] = {
      {"whole", {}, false},
      {"in pieces", {3, 9}, false},
      {"with bytes after it in the same write", {}, true},
      {"with bytes after it in a later write", {message.size()}, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    handled.clear();
    std::vector<u8> bytes = message;
    if (c.trailing) bytes.insert(bytes.end(), after.begin(), after.end());
    const int fd = ConnectTo(path);
    loop.RunPending();
    std::size_t at = 0;
    for (std::size_t n : c.writes) {
      ASSERT_EQ(::send(fd, bytes.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
      at += n;
      loop.RunPending();
    }
    // Bytes after a frame already answered meet a closed connection.
    (void)!::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    EXPECT_EQ(AnswerOn(fd), std::vector<u8>(4, 0)) << "taken";
    ::close(fd);
    EXPECT_TRUE(PumpUntil([&] { return !handled.empty(); }));
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], args);
  }
}

// The instance acts on a file (opens it, shows a box about it) only after the later start has its
// answer: the handler here waits for the later start to have ended.
TEST_F(InstanceServer, AnswersBeforeItActsOnTheArguments) {
  const std::vector<std::string> args = {"korvan", "/home/studio/Damaged.kvs"};
  std::promise<shell::SHandOver> ended;
  std::shared_future<shell::SHandOver> senderEnded = ended.get_future().share();
  bool senderHadEnded = false;
  onHandled = [&] { senderHadEnded = senderEnded.wait_for(kHang) == std::future_status::ready; };
  std::thread sender([&] { ended.set_value(shell::ForwardCommandLine(path, args)); });
  EXPECT_TRUE(PumpUntil([&] { return !handled.empty(); }));
  sender.join();
  EXPECT_TRUE(senderHadEnded) << "the later start still waited while the file was acted on";
  EXPECT_TRUE(senderEnded.get().taken) << senderEnded.get().failure;
  EXPECT_EQ(handled, std::vector<std::vector<std::string>>{args});
}

// A later start that has given up before its answer (it told its user so) has nothing opened:
// here it reads nothing any more once its message is sent, so the answer cannot reach it.
TEST_F(InstanceServer, DropsAHandOverWhoseSenderHasGone) {
  const std::vector<u8> message = shell::EncodeHandOver({"korvan", "/home/studio/Late.kvs"});
  const int fd = ConnectTo(path);
  ASSERT_EQ(::shutdown(fd, SHUT_RD), 0);
  ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
  // The instance has read the message and let the connection go.
  EXPECT_TRUE(WaitForEvents(fd, POLLHUP));
  ::close(fd);
  loop.RunPending();
  loop.RunPending();
  EXPECT_TRUE(handled.empty());
  // The instance still serves the next one.
  EXPECT_TRUE(HandOver({"korvan", "/home/studio/Next.kvs"}).taken);
  EXPECT_EQ(handled.size(), 1u);
}

// Connections of the same user that send nothing (as many as the instance keeps waiting for, and
// more) neither keep a later start out nor stay for ever.
TEST_F(InstanceServer, IdlePeersShutNoHandOverOut) {
  for (std::size_t idle : {std::size_t{8}, shell::kMaxPendingPeers + 8}) {
    SCOPED_TRACE(std::to_string(idle) + " idle connections");
    handled.clear();
    std::vector<int> peers;
    for (std::size_t i = 0; i < idle; ++i) {
      peers.push_back(ConnectTo(path));
      loop.RunPending();
    }
    const std::vector<std::string> args = {"korvan", "/home/studio/Room " + std::to_string(idle) + ".kvs"};
    const shell::SHandOver result = HandOver(args);
    EXPECT_TRUE(result.found);
    EXPECT_TRUE(result.taken) << result.failure;
    EXPECT_EQ(handled, std::vector<std::vector<std::string>>{args});
    // Each goes at its deadline.
    for (std::size_t i = 0; i < peers.size(); ++i)
      EXPECT_TRUE(WaitClosedByPeer(peers[i])) << "idle peer " << i;
    for (int fd : peers) ::close(fd);
    loop.RunPending();
  }
}

// A peer that sends part of a message and then nothing more is let go at its deadline too.
TEST_F(InstanceServer, APeerThatStopsHalfWayIsLetGo) {
  const std::vector<u8> message = shell::EncodeHandOver({"korvan", "/home/studio/Half.kvs"});
  const int fd = ConnectTo(path);
  ASSERT_EQ(::send(fd, message.data(), message.size() / 2, MSG_NOSIGNAL),
            static_cast<ssize_t>(message.size() / 2));
  EXPECT_FALSE(ClosedByPeer(fd));
  EXPECT_TRUE(WaitClosedByPeer(fd));
  ::close(fd);
  loop.RunPending();
  EXPECT_TRUE(handled.empty());
}

// On the program's own loop: a peer whose whole message waits unread when its deadline comes (the
// server's thread was held up elsewhere) is answered, not let go. Here the thread takes the
// connection only once the message is sent, and a peer's deadline is the moment it is taken.
TEST(InstanceServerOnGLib, AMessageWaitingAtItsDeadlineIsTaken) {
  CGLibLoop loop;
  ASSERT_TRUE(loop.IsInstalled());
  const std::string folder = TempFolder(), path = folder + "/korvan";
  std::vector<std::vector<std::string>> handled;
  std::promise<void> sent;
  std::shared_future<void> whenSent = sent.get_future().share();
  shell::CInstanceServer server;
  shell::CInstanceServer::SServeOptions options;
  options.peerTimeoutMs = 0;
  options.accept = [whenSent](int listener) {
    whenSent.wait();
    return shell::AcceptPeer(listener);
  };
  server.SetServeOptions(options);
  ASSERT_TRUE(server.Listen(path, [&](const std::vector<std::string>& args) { handled.push_back(args); }));
  const std::vector<std::string> args = {"korvan", "/home/studio/Busy.kvs"};
  const std::vector<u8> message = shell::EncodeHandOver(args);
  const int fd = ConnectTo(path);
  EXPECT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
  sent.set_value();
  EXPECT_EQ(AnswerOn(fd), std::vector<u8>(4, 0)) << "taken";
  ::close(fd);
  const auto end = std::chrono::steady_clock::now() + kHang;
  while (handled.empty() && std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(handled, std::vector<std::vector<std::string>>{args});
  server.Close();
  std::filesystem::remove_all(folder);
}

TEST_F(InstanceServer, TwentyStartsAtOnceAllLand) {
  constexpr int kStarts = 20;
  std::vector<std::future<shell::SHandOver>> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(std::async(std::launch::async, [this, i] {
      return shell::ForwardCommandLine(path, {"korvan", "/home/studio/Take " + std::to_string(i) + ".kvs"});
    }));
  std::size_t ended = 0;
  EXPECT_TRUE(PumpUntil([&] {
    ended = 0;
    for (auto& s : starts) ended += s.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return ended == starts.size() && handled.size() >= starts.size();
  })) << ended
      << " of " << kStarts << " ended, " << handled.size() << " handled";
  std::set<std::string> landed;
  for (const auto& args : handled) landed.insert(args.at(1));
  for (int i = 0; i < kStarts; ++i) {
    const shell::SHandOver result = starts[static_cast<std::size_t>(i)].get();
    EXPECT_TRUE(result.taken) << "start " << i << ": " << result.failure;
    EXPECT_EQ(landed.count("/home/studio/Take " + std::to_string(i) + ".kvs"), 1u) << "start " << i;
  }
  EXPECT_EQ(handled.size(), static_cast<std::size_t>(kStarts));
}

// The answer never waits for the loop: later starts are answered while it does not run at all
// (a file's load or a box holds it), and their lists reach the handler once it runs, in the order
// they came.
TEST_F(InstanceServer, AnswersWhileTheLoopDoesNotRunAndHandsOnInOrderOnceItRuns) {
  const std::vector<std::vector<std::string>> lists = {{"korvan", "/home/studio/First.kvs"},
                                                       {"korvan", "/home/studio/Second.kvs"}};
  for (const auto& args : lists) {
    const shell::SHandOver result = shell::ForwardCommandLine(path, args);
    EXPECT_TRUE(result.taken) << result.failure;
  }
  EXPECT_TRUE(handled.empty()) << "handled off the loop";
  EXPECT_TRUE(PumpUntil([&] { return handled.size() == lists.size(); }));
  EXPECT_EQ(handled, lists);
}

// Told to end, the instance gives back what it answered but has not handed to the handler yet (the
// loop has not run since), oldest first, for its caller to name; the handler never gets it.
TEST_F(InstanceServer, ClosingGivesBackWhatWasAnsweredButNotHandedOn) {
  const std::vector<std::vector<std::string>> lists = {
      {"korvan", "/home/studio/First.kvs"},
      {"korvan", "/home/studio/Second.kvs", "/home/studio/Talk.kvprof"}};
  for (const auto& args : lists) {
    const shell::SHandOver result = shell::ForwardCommandLine(path, args);
    EXPECT_TRUE(result.taken) << result.failure;
  }
  EXPECT_EQ(server.Close(), lists);
  loop.RunPending();
  EXPECT_TRUE(handled.empty());
}

// Takes connections as the instance does, but finds no descriptor free for the next `refuse`
// tries; counts the tries of both kinds.
struct SScarceDescriptors {
  std::atomic<int> refuse{0};
  std::atomic<int> refused{0};
  std::atomic<int> taken{0};
  int Accept(int listener) {
    if (refuse > 0) {
      --refuse;
      ++refused;
      errno = EMFILE;
      return -1;
    }
    const int fd = shell::AcceptPeer(listener);
    if (fd >= 0) ++taken;
    return fd;
  }
  shell::CInstanceServer::SServeOptions Options(int backOffMs) {
    shell::CInstanceServer::SServeOptions options;
    options.accept = [this](int listener) { return Accept(listener); };
    options.acceptBackOffMs = backOffMs;
    // Connected peers wait for the test's message however slow the machine.
    options.peerTimeoutMs = 3600 * 1000;
    return options;
  }
};

bool WaitForCount(const std::atomic<int>& count, int value) {
  const auto end = std::chrono::steady_clock::now() + kHang;
  while (count < value && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return count >= value;
}

// Where no descriptor is free, a waiting connection cannot be taken and the socket stays
// readable: the instance leaves it alone rather than ask again at once (one try while two
// connected peers are served one after the other), and says so once.
TEST_F(InstanceServer, WithNoDescriptorFreeItRestsAndSaysSoOnce) {
  SScarceDescriptors descriptors;
  Relisten(descriptors.Options(3600 * 1000));
  const int first = ConnectTo(path), second = ConnectTo(path);
  ASSERT_TRUE(WaitForCount(descriptors.taken, 2));
  testing::internal::CaptureStderr();
  descriptors.refuse = INT_MAX;
  const int waiting = ConnectTo(path);
  ASSERT_TRUE(WaitForCount(descriptors.refused, 1));
  // Each answer is a turn of the server's thread, the second one after the first.
  for (int fd : {first, second}) {
    const std::vector<u8> message = shell::EncodeHandOver({"korvan", "/home/studio/Served.kvs"});
    EXPECT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    EXPECT_EQ(AnswerOn(fd), std::vector<u8>(4, 0)) << "taken";
  }
  EXPECT_EQ(descriptors.refused, 1) << "asked again at once";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvan: later starts wait until a connection can be taken: Too many open files\n");
  for (int fd : {first, second, waiting}) ::close(fd);
}

// Once a descriptor is free again, the waiting later start is taken; the shortage, over several
// tries, was told once.
TEST_F(InstanceServer, WithADescriptorFreeAgainTheWaitingStartIsTaken) {
  SScarceDescriptors descriptors;
  Relisten(descriptors.Options(10));
  descriptors.refuse = 3;
  testing::internal::CaptureStderr();
  const std::vector<std::string> args = {"korvan", "/home/studio/Patient.kvs"};
  const shell::SHandOver result = HandOver(args);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.taken) << result.failure;
  EXPECT_EQ(handled, std::vector<std::vector<std::string>>{args});
  EXPECT_EQ(descriptors.refused, 3);
  EXPECT_EQ(said, "korvan: later starts wait until a connection can be taken: Too many open files\n");
}

// ---- the later start's side against instances that do not take its arguments ----

// A listening socket of this test's making, served by a function on a thread of its own.
class FakeInstance {
 public:
  FakeInstance(const std::string& path, int backlog) : path(path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, backlog), 0);
  }
  ~FakeInstance() {
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
    if (server.joinable()) server.join();
    for (int c : held) ::close(c);
  }
  // Accepts one connection, reads the message and does `act` with the connection.
  void ServeOne(std::function<void(int)> act) {
    server = std::thread([this, act] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      u8 buffer[4096];
      (void)!::recv(c, buffer, sizeof buffer, 0);
      act(c);
      ::close(c);
    });
  }
  // Fills the queue of connections the instance has not taken.
  void FillQueue() {
    for (;;) {
      const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      const sockaddr_un address = Address(path);
      if (::connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(c);
        return;
      }
      held.push_back(c);
    }
  }
  std::string path;
  int fd = -1;
  std::thread server;
  std::vector<int> held;
};

TEST(HandOver, GivesUpOnAnInstanceThatDoesNotTakeItAndSaysWhy) {
  constexpr int kTimeoutMs = 300;
  struct SCase {
    const char* name;
    std::function<void(FakeInstance&)> behave;
    const char* said;  // part of the reason given
  } cases[] = {
      {"it accepts nothing", [](FakeInstance&) {}, "did not answer within 0.3 s"},
      {"its queue of connections is full", [](FakeInstance& i) { i.FillQueue(); },
       "took no connection within 0.3 s"},
      {"it reads and never answers",
       [](FakeInstance& i) {
         i.ServeOne([](int c) {
           u8 byte;
           (void)!::recv(c, &byte, 1, 0);  // until the later start closes
         });
       },
       "did not answer within 0.3 s"},
      {"it closes without an answer", [](FakeInstance& i) { i.ServeOne([](int) {}); },
       "closed the connection without an answer"},
      {"it refuses",
       [](FakeInstance& i) {
         i.ServeOne([](int c) {
           const u8 one[4] = {1, 0, 0, 0};
           (void)!::send(c, one, sizeof one, MSG_NOSIGNAL);
         });
       },
       "refused the command line (answer 1)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = TempFolder();
    {
      FakeInstance instance(folder + "/korvan", 0);
      c.behave(instance);
      auto result = std::async(std::launch::async, [&] {
        return shell::ForwardCommandLine(instance.path, {"korvan", "/home/studio/Booth.kvs"}, kTimeoutMs);
      });
      if (result.wait_for(kHang) != std::future_status::ready) {
        ADD_FAILURE() << "the later start hangs";
        ::close(instance.fd);  // lets it go, to end the test
        instance.fd = -1;
      }
      const shell::SHandOver handOver = result.get();
      EXPECT_TRUE(handOver.found);
      EXPECT_FALSE(handOver.taken);
      EXPECT_NE(handOver.failure.find(c.said), std::string::npos) << handOver.failure;
    }
    std::filesystem::remove_all(folder);
  }
}

TEST(HandOver, NoListenerMeansThisStartIsTheFirst) {
  const std::string folder = TempFolder();
  {
    // A socket left by an instance that ended without removing it.
    FakeInstance stale(folder + "/stale", 1);
  }
  for (const std::string& path : {folder + "/none", folder + "/stale"}) {
    SCOPED_TRACE(path);
    const shell::SHandOver result = shell::ForwardCommandLine(path, {"korvan", "/home/studio/Booth.kvs"});
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(result.taken);
  }
  std::filesystem::remove_all(folder);
}

// ---- the place: one running instance however many start at once ----

class InstancePlace : public testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder();
    path = folder + "/korvan";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Starts with args from a thread of its own (a start of its own, with a server of its own); the
  // lists its server is handed land in handled[which].
  std::future<shell::SHandOver> StartAsync(shell::CInstanceServer& server, std::size_t which,
                                           std::vector<std::string> args) {
    return std::async(std::launch::async, [this, &server, which, args] {
      return server.Start(path, args, [this, which](const std::vector<std::string>& list) {
        handled[which].push_back(list);
      });
    });
  }
  bool PumpUntil(const std::function<bool()>& done) { return RunLoopUntil(loop, done); }

  CManualLoop loop;
  std::string folder, path;
  std::map<std::size_t, std::vector<std::vector<std::string>>> handled;
};

// Starts at the same moment: exactly one becomes the running instance, every other hands its list
// to it, and it gets every list.
TEST_F(InstancePlace, StartsAtTheSameMomentMakeOneInstanceThatGetsEveryList) {
  for (std::size_t starts : {std::size_t{2}, std::size_t{10}}) {
    SCOPED_TRACE(std::to_string(starts) + " starts");
    handled.clear();
    std::vector<std::unique_ptr<shell::CInstanceServer>> servers;
    std::vector<std::future<shell::SHandOver>> results;
    for (std::size_t i = 0; i < starts; ++i) servers.push_back(std::make_unique<shell::CInstanceServer>());
    for (std::size_t i = 0; i < starts; ++i)
      results.push_back(
          StartAsync(*servers[i], i, {"korvan", "/home/studio/Start " + std::to_string(i) + ".kvs"}));
    std::vector<std::size_t> instances;
    for (std::size_t i = 0; i < starts; ++i) {
      ASSERT_EQ(results[i].wait_for(kHang), std::future_status::ready) << "start " << i << " hangs";
      const shell::SHandOver result = results[i].get();
      if (!result.found) {
        EXPECT_EQ(result.failure, "");
        instances.push_back(i);
      } else {
        EXPECT_TRUE(result.taken) << "start " << i << ": " << result.failure;
      }
    }
    ASSERT_EQ(instances.size(), 1u) << "running instances";
    const std::size_t instance = instances[0];
    EXPECT_TRUE(servers[instance]->IsListening());
    EXPECT_TRUE(PumpUntil([&] { return handled[instance].size() == starts - 1; }));
    std::set<std::string> landed;
    for (const auto& list : handled[instance]) landed.insert(list.at(1));
    for (std::size_t i = 0; i < starts; ++i)
      if (i != instance)
        EXPECT_EQ(landed.count("/home/studio/Start " + std::to_string(i) + ".kvs"), 1u) << "start " << i;
    EXPECT_EQ(handled.size(), 1u) << "only the running instance is handed lists";
  }
}

// An instance that has decided to end stops listening but keeps its place while it stores its
// settings: a start meanwhile neither hands over to it nor takes its place, and becomes the
// running instance once it is gone.
TEST_F(InstancePlace, AStartWhileTheInstanceEndsWaitsForItsEndAndTakesThePlace) {
  auto ending = std::make_unique<shell::CInstanceServer>();
  ASSERT_TRUE(ending->Listen(path, [](const std::vector<std::string>&) {}));
  EXPECT_TRUE(ending->Close().empty());
  EXPECT_FALSE(shell::FindRunningInstance(path));
  shell::CInstanceServer next;
  auto result = StartAsync(next, 1, {"korvan", "/home/studio/Next.kvs"});
  // It waits for the end, however long (here: while the test looks).
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "the start did not wait for the instance's end";
  // Asked of the socket, not of `next`, whose start runs on another thread.
  EXPECT_FALSE(shell::FindRunningInstance(path));
  ending.reset();
  ASSERT_EQ(result.wait_for(kHang), std::future_status::ready);
  const shell::SHandOver started = result.get();
  EXPECT_FALSE(started.found) << started.failure;
  EXPECT_TRUE(next.IsListening());
  EXPECT_TRUE(shell::ForwardCommandLine(path, {"korvan", "/home/studio/Later.kvs"}).taken);
}

// The opens of the lock file of the place at path: each look of a start at the place opens it.
std::shared_ptr<kvtest::CFileOpens> PlaceLooks(const std::string& path) {
  const std::filesystem::path place(path);
  auto looks =
      std::make_shared<kvtest::CFileOpens>(place.parent_path().string(), place.filename().string() + ".lock");
  EXPECT_TRUE(looks->Ok());
  return looks;
}

// Told to stop while it waits (the program's Ctrl+C and SIGTERM make the descriptor readable), a
// start ends at once, whatever it waits for, though its times are far longer than the test's
// bound: it hands nothing over and takes no place.
TEST_F(InstancePlace, AStartToldToStopWhileItWaitsEndsAtOnce) {
  constexpr int kLongMs = 2 * static_cast<int>(kHang.count()) * 1000;
  struct SCase {
    const char* name;
    // Makes what the start waits for at path; the function returned holds it, and says whether
    // the start waits for it yet.
    std::function<std::function<bool()>(const std::string& path)> make;
  } cases[] = {
      {"an instance that ends",
       [](const std::string& path) -> std::function<bool()> {
         auto ending = std::make_shared<shell::CInstanceServer>();
         EXPECT_TRUE(ending->Listen(path, [](const std::vector<std::string>&) {}));
         ending->Close();
         auto looks = PlaceLooks(path);
         return [ending, looks] { return looks->Count() >= 2; };  // it looked again
       }},
      {"an instance whose queue of connections is full",
       [](const std::string& path) -> std::function<bool()> {
         auto full = std::make_shared<FakeInstance>(path, 0);
         full->FillQueue();
         auto looks = PlaceLooks(path);
         return [full, looks] { return looks->Count() >= 1; };  // past its look at the place
       }},
      {"an instance that reads and never answers",
       [](const std::string& path) -> std::function<bool()> {
         auto read = std::make_shared<std::atomic<bool>>(false);
         auto silent = std::make_shared<FakeInstance>(path, 1);
         silent->ServeOne([read](int c) {
           *read = true;
           u8 byte;
           (void)!::recv(c, &byte, 1, 0);  // until the start closes
         });
         return [silent, read] { return read->load(); };
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<bool()> waits = c.make(path);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    shell::CInstanceServer server;
    auto result = std::async(std::launch::async, [&] {
      return server.Start(
          path, {"korvan", "/home/studio/Stopped.kvs"}, [](const std::vector<std::string>&) {}, kLongMs,
          kLongMs, stop);
    });
    EXPECT_TRUE(PumpUntil(waits)) << "the start does not wait";
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(result.wait_for(kHang), std::future_status::ready) << "the start did not stop";
    const shell::SHandOver stopped = result.get();
    EXPECT_TRUE(stopped.stopped) << stopped.failure;
    EXPECT_TRUE(stopped.found);
    EXPECT_FALSE(stopped.taken);
    EXPECT_FALSE(server.IsListening());
    ::close(stop);
    waits = nullptr;
    std::filesystem::remove(path);
  }
}

// What lies at the socket's place: a socket left by an instance that crashed is replaced; one that
// answers, even without the place's lock (a program that does not take it), never is: the start
// hands over to it.
TEST_F(InstancePlace, AStaleSocketIsReplacedAndOneThatAnswersNever) {
  { FakeInstance crashed(path, 1); }
  ASSERT_TRUE(std::filesystem::exists(path));
  {
    shell::CInstanceServer server;
    std::string why;
    EXPECT_TRUE(server.Listen(
        path, [](const std::vector<std::string>&) {}, &why))
        << why;
    EXPECT_TRUE(shell::FindRunningInstance(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the instance leaves no socket behind";
  // It answers every connection that brings a message with 0.
  FakeInstance answering(path, 4);
  answering.server = std::thread([&answering] {
    for (int c; (c = ::accept(answering.fd, nullptr, nullptr)) >= 0; ::close(c)) {
      u8 buffer[4096];
      const u8 zero[4] = {0, 0, 0, 0};
      if (::recv(c, buffer, sizeof buffer, 0) > 0) (void)!::send(c, zero, sizeof zero, MSG_NOSIGNAL);
    }
  });
  shell::CInstanceServer server;
  const shell::SHandOver result =
      server.Start(path, {"korvan", "/home/studio/Booth.kvs"}, [](const std::vector<std::string>&) {});
  EXPECT_TRUE(result.found);
  EXPECT_TRUE(result.taken) << result.failure;
  EXPECT_FALSE(server.IsListening());
}

// The socket's place in a folder of any depth (a demo kept in a deep folder): the instance listens
// there and a later start reaches it.
TEST_F(InstancePlace, AFolderOfAnyDepthServes) {
  std::string deep = folder;
  while (deep.size() < 150) deep += "/a-folder-of-the-studio";
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  for (std::string f = deep; f != folder; f = std::filesystem::path(f).parent_path().string())
    ::chmod(f.c_str(), 0700);
  const std::string deepPath = deep + "/" + shell::kMainWindowClass;
  ASSERT_GT(deepPath.size(), sizeof(sockaddr_un{}.sun_path));
  shell::CInstanceServer server;
  std::string why;
  ASSERT_TRUE(server.Listen(
      deepPath, [this](const std::vector<std::string>& list) { handled[0].push_back(list); }, &why))
      << why;
  EXPECT_TRUE(std::filesystem::is_socket(deepPath));
  EXPECT_TRUE(shell::FindRunningInstance(deepPath));
  const shell::SHandOver result = shell::ForwardCommandLine(deepPath, {"korvan", "/home/studio/Deep.kvs"});
  EXPECT_TRUE(result.taken) << result.failure;
  EXPECT_TRUE(PumpUntil([&] { return handled[0].size() == 1; }));
  server.Close();
  EXPECT_FALSE(std::filesystem::exists(deepPath));
}

// Where the instance cannot listen, it can say why in one line; the start runs on as an instance
// of its own.
TEST_F(InstancePlace, WhereItCannotListenItSaysWhy) {
  struct SCase {
    const char* name;
    std::function<void(const std::string& folder, const std::string& path)> make;
    const char* said;
  } cases[] = {
      {"the folder is missing",
       [](const std::string& f, const std::string&) { std::filesystem::remove_all(f); },
       "No such file or directory"},
      {"others may enter the folder",
       [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0755); },
       "is not this user's own with mode 0700"},
      {"a file that is no socket is in the socket's place",
       [](const std::string&, const std::string& p) { std::ofstream(p) << "mine"; }, "cannot listen at"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string own = TempFolder(), socket = own + "/korvan";
    c.make(own, socket);
    shell::CInstanceServer server;
    const shell::SHandOver result =
        server.Start(socket, {"korvan", "/home/studio/Booth.kvs"}, [](const std::vector<std::string>&) {});
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(server.IsListening());
    EXPECT_NE(result.failure.find(c.said), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find(own), std::string::npos) << "names the place: " << result.failure;
    EXPECT_EQ(result.failure.find('\n'), std::string::npos) << "one line: " << result.failure;
    std::filesystem::remove_all(own);
  }
}

}  // namespace
