// Discovery, echo and address-setting datagrams of simulated units on a studio link, and the
// command `unitsim` serving units inside the test's namespace.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/unitsim/SimCommand.h"
#include "tools/unitsim/UnitSim.h"

namespace {

const std::regex kAnswer(
    R"(^[!:]edev,0,(\d),(\d\d?),'([^']{0,16})','([^']{0,6})',(\d{1,3}),'([^']{0,16})'\r$)");

int Udp(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendTo(int fd, const std::string& address, int port, const std::string& bytes) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Datagrams with their source addresses until `want` arrived or the guard ran out.
std::vector<std::pair<std::string, std::string>> Receive(int fd, std::size_t want,
                                                         int guardMs = kvtest::kHangGuardMs) {
  std::vector<std::pair<std::string, std::string>> got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, guardMs) <= 0) break;
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    got.emplace_back(std::string(buf, static_cast<std::size_t>(n)), text);
  }
  return got;
}

// The next datagram on `fd` (with IP_PKTINFO on), its source and the address it was sent to;
// empty when none came within the hang bound.
struct SDatagram {
  std::string text, from, to;
};
SDatagram ReceiveOne(int fd) {
  SDatagram d;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kvtest::kHangGuardMs) <= 0) return d;
  char buf[2048];
  sockaddr_in from{};
  iovec io{buf, sizeof buf};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &msg, 0);
  if (n < 0) return d;
  char text[INET_ADDRSTRLEN];
  d.text.assign(buf, static_cast<std::size_t>(n));
  d.from = inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
      d.to = inet_ntop(AF_INET, &reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr, text, sizeof text);
  return d;
}

// Waits until `done` holds; false when it did not within the hang bound.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(10000);
  }
  return true;
}

// The first line the unit at `address` answers on its command port to `request`; empty when it
// takes no connection or answers nothing.
std::string AskCommandPort(const std::string& address, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(10003);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    while (got.find('\r') == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kvtest::kHangGuardMs) <= 0) break;
      char buf[512];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return got.substr(0, got.find('\r') == std::string::npos ? got.size() : got.find('\r') + 1);
}

// Whether an interface of this namespace holds the address.
bool Held(const std::string& address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool held = false;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    held = held || address == text;
  }
  freeifaddrs(list);
  return held;
}

// The serial and source address of each discovery answer to one broadcast from the host.
std::map<std::string, std::string> Discover(std::size_t units,
                                            const std::string& host = netns::kHostAddress) {
  const int listener = Udp("0.0.0.0", 10004);
  const int asker = Udp(host, 0);
  SendTo(asker, "255.255.255.255", 10002, "?edev\r");
  close(asker);
  std::map<std::string, std::string> found;
  for (const auto& [text, from] : Receive(listener, units)) {
    std::smatch m;
    if (std::regex_match(text, m, kAnswer)) found[m[6]] = from;
  }
  close(listener);
  return found;
}

// A process in a network namespace of its own, for as long as the object lives (or the test's
// process: it ends with it).
class COtherNamespace {
 public:
  COtherNamespace() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
      const char ok = unshare(CLONE_NEWNET) == 0 ? '1' : '0';
      [[maybe_unused]] const ssize_t n = write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = '0';
    m_ready = m_pid > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  ~COtherNamespace() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  COtherNamespace(const COtherNamespace&) = delete;
  COtherNamespace& operator=(const COtherNamespace&) = delete;
  bool Ready() const { return m_ready; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

unitsim::SNetUnitConfig Unit(const std::string& type, const std::string& serial, const std::string& name,
                             int id, const std::string& address, bool recovery = false) {
  unitsim::SNetUnitConfig c;
  c.type = type;
  c.serial = serial;
  c.name = name;
  c.unitId = id;
  c.address = address;
  c.recovery = recovery;
  return c;
}

class SimDiscovery : public NetNamespaceTest {};

TEST_F(SimDiscovery, UnitsAnswerABroadcastAtPort10004) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.10", "198.51.100.11"}));
  unitsim::CUnitSim sim;
  sim.AddNetUnit(Unit("Varro", "VR0001", "Room A", 3, "198.51.100.10"));
  sim.AddNetUnit(Unit("Selva", "SV0002", "Desk", 12, "198.51.100.11", true));
  ASSERT_TRUE(sim.Start());
  const int listener = Udp("0.0.0.0", 10004);
  ASSERT_GE(listener, 0);
  const int one = 1;
  setsockopt(listener, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  // As the program asks: from a socket on the adapter's address with port 0, closed at once.
  const int asker = Udp(netns::kHostAddress, 0);
  SendTo(asker, "255.255.255.255", 10002, "?edev\r");
  close(asker);
  const auto answers = Receive(listener, 2);
  ASSERT_EQ(answers.size(), 2u);
  std::map<std::string, std::smatch> bySerial;
  std::map<std::string, std::string> source;
  for (const auto& [text, from] : answers) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, kAnswer)) << text;
    bySerial[m[6]] = m;
    source[m[6]] = from;
  }
  ASSERT_EQ(bySerial.count("VR0001"), 1u);
  ASSERT_EQ(bySerial.count("SV0002"), 1u);
  EXPECT_EQ(bySerial["VR0001"][1], "1");
  EXPECT_EQ(bySerial["VR0001"][2], "3");
  EXPECT_EQ(bySerial["VR0001"][3], "Room A");
  EXPECT_EQ(bySerial["VR0001"][4], "Varro");
  EXPECT_EQ(source["VR0001"], "198.51.100.10");
  EXPECT_EQ(bySerial["SV0002"][1], "0") << "recovery firmware";
  EXPECT_EQ(source["SV0002"], "198.51.100.11");
  // Then each unit is asked alone from another address of the host, the one that answers later
  // first: its answer, sent to that address, comes next. A second answer to the broadcast, sent
  // to the address the broadcast came from, would come before it.
  for (const char* address : {"198.51.100.11", "198.51.100.10"}) {
    const int again = Udp("127.0.0.1", 0);
    SendTo(again, address, 10002, "?edev\r");
    close(again);
    const SDatagram next = ReceiveOne(listener);
    EXPECT_EQ(next.to, "127.0.0.1") << "one answer per unit: " << next.text << " from " << next.from;
    EXPECT_EQ(next.from, address) << next.text;
  }
  close(listener);
}

TEST_F(SimDiscovery, EchoAndAddressLines) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.10", "198.51.100.11"}));
  unitsim::CUnitSim sim;
  unitsim::CNetUnit& a = sim.AddNetUnit(Unit("Ralda", "RA0001", "", 1, "198.51.100.10"));
  unitsim::CNetUnit& b = sim.AddNetUnit(Unit("Ralda", "RA0002", "", 2, "198.51.100.11"));
  ASSERT_TRUE(sim.Start());
  const int s = Udp(netns::kHostAddress, 0);
  const std::string echo("\x0A\x00QVN Echo", 10);
  SendTo(s, "198.51.100.10", 10002, echo);
  auto back = Receive(s, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].first, echo);
  EXPECT_EQ(back[0].second, "198.51.100.10");
  // What is not echoed is told by the echo of a later request: it comes back first.
  SendTo(s, "198.51.100.10", 10002, echo.substr(0, 9));
  SendTo(s, "198.51.100.10", 10002, echo);
  back = Receive(s, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].first, echo) << "only the exact request is echoed";

  unitsim::SFaults f;
  f.ignoreEcho = true;
  a.SetFaults(f);
  SendTo(s, "198.51.100.10", 10002, echo);
  SendTo(s, "198.51.100.11", 10002, echo);
  back = Receive(s, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].second, "198.51.100.11") << "the unit that ignores echoes answered";

  const std::string line = "%eip,'RA0002',0,'198.51.100.30','255.255.255.0','198.51.100.1',1\r";
  SendTo(s, "255.255.255.255", 10002, line);
  close(s);
  for (int i = 0; i < kvtest::kHangGuardMs / 10 && b.AddressLines().empty(); ++i) usleep(10000);
  EXPECT_EQ(b.AddressLines(), std::vector<std::string>{line});
  EXPECT_TRUE(a.AddressLines().empty());
}

// The address-setting broadcast, as the program sends it for a unit that is not connected: the
// unit it names moves at once, to an address no interface held before too, and answers discovery,
// echo and its command port there, no longer at the old address; a unit given settings it cannot
// use keeps its own, and the simulator says why.
TEST_F(SimDiscovery, AUnitTakesTheAddressTheBroadcastGivesItAndServesThere) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.10", "198.51.100.11"}));
  ASSERT_FALSE(Held("203.0.113.20"));
  unitsim::CUnitSim sim;
  unitsim::CNetUnit& a = sim.AddNetUnit(Unit("Ralda", "RA0001", "", 1, "198.51.100.10"));
  unitsim::CNetUnit& b = sim.AddNetUnit(Unit("Ralda", "RA0002", "", 2, "198.51.100.11"));
  ASSERT_TRUE(sim.Start());
  const int s = Udp(netns::kHostAddress, 0);
  SendTo(s, "255.255.255.255", 10002, "%eip,'RA0002',0,'203.0.113.20','255.255.255.0','0.0.0.0',1\r");
  SendTo(s, "255.255.255.255", 10002, "%eip,'RA0001',0,'198.51.100.40','255.0.255.0','0.0.0.0',1\r");
  ASSERT_TRUE(WaitFor([&] { return !a.AddressLines().empty() && !b.AddressLines().empty(); }));
  EXPECT_EQ(b.Address(), "203.0.113.20");
  EXPECT_EQ(a.Address(), "198.51.100.10");

  const std::map<std::string, std::string> found = Discover(2);
  EXPECT_EQ(found,
            (std::map<std::string, std::string>{{"RA0001", "198.51.100.10"}, {"RA0002", "203.0.113.20"}}));
  EXPECT_TRUE(Held("203.0.113.20")) << "the unit's interface took its new address";

  const std::string echo("\x0A\x00QVN Echo", 10);
  // The echo at the address it left goes first: an answer to it would come back before the one
  // from its new address.
  SendTo(s, "198.51.100.11", 10002, echo);
  SendTo(s, "203.0.113.20", 10002, echo);
  const auto back = Receive(s, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].second, "203.0.113.20") << "nothing answers at the address it left";
  close(s);
  EXPECT_EQ(AskCommandPort("203.0.113.20", "?gip\r"),
            ":gip,0,0,'203.0.113.20','255.255.255.0','0.0.0.0','020000000001'\r");
  EXPECT_EQ(AskCommandPort("198.51.100.11", "?gip\r"), "");

  const std::vector<std::string> errors = sim.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("RA0001 keeps 198.51.100.10: the mask 255.0.255.0"), std::string::npos)
      << errors[0];
}

// The ways a unit can be sent settings it cannot take: it keeps its own and goes on answering
// discovery and its command port where it was, and the simulator says why once for each request
// (each sent twice here, as a user who presses OK again).
struct SRefusalCase {
  const char* what;
  const char* address;   // where the unit answers (a second unit answers at the next address)
  bool studioLink;       // on the studio link; else in a namespace with only the loopback
  bool wayOut;           // with a veth pair whose other end lies in another namespace
  bool firstNamespace;   // the namespace check answers: the machine's first namespace
  bool overConnection;   // new main settings ("sip") and a restart; else the address-setting broadcast
  std::string settings;  // the DHCP switch, address, mask and gateway as the line carries them
  const char* refusal;   // what is said after "RA0001 keeps ADDRESS: "
};

void PrintTo(const SRefusalCase& c, std::ostream* out) {
  *out << c.what;
}

class SimRefusal : public NetNamespaceTest, public ::testing::WithParamInterface<SRefusalCase> {};

// Sends bytes to a unit's command port and reads until `until` came (or the guard ran out).
std::string Converse(const std::string& address, const std::string& bytes, const std::string& until) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(10003);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    while (got.find(until) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kvtest::kHangGuardMs) <= 0) break;
      char buf[512];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return got;
}

TEST_P(SimRefusal, AUnitKeepsSettingsItCannotTakeAndSaysWhyForEachRequest) {
  const SRefusalCase& c = GetParam();
  const std::string address = c.address;
  const std::string next = c.studioLink ? "198.51.100.11" : "127.0.0.22";
  const std::string host = c.studioLink ? netns::kHostAddress : "127.0.0.1";
  if (c.studioLink) ASSERT_TRUE(AddStudioLink({address, next}));
  COtherNamespace other;
  if (c.wayOut) {
    ASSERT_TRUE(other.Ready());
    std::string error;
    ASSERT_TRUE(netns::RunIp({"link", "add", "kvout0", "type", "veth", "peer", "name", "kvout1", "netns",
                              std::to_string(other.Pid())},
                             &error))
        << error;
    ASSERT_TRUE(netns::RunIp({"link", "set", "kvout0", "up"}, &error)) << error;
  }
  unitsim::CUnitSim sim;
  if (c.firstNamespace)
    sim.SetNamespaceCheck([](std::string* why) {
      *why = "this is the machine's first network namespace";
      return false;
    });
  unitsim::SNetUnitConfig config = Unit("Ralda", "RA0001", "", 1, address);
  config.rebootMs = 50;
  unitsim::CNetUnit& unit = sim.AddNetUnit(config);
  sim.AddNetUnit(Unit("Ralda", "RA0002", "", 2, next));
  ASSERT_TRUE(sim.Start()) << sim.Errors()[0];
  const std::string gip = ":gip,0,0,'" + address + "','255.255.255.0','0.0.0.0','020000000001'\r";

  for (std::size_t request = 1; request <= 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request));
    if (c.overConnection) {
      const std::string said = Converse(address, "&sip," + c.settings + "\r&srestart,1\r", ":srestart,0\r");
      ASSERT_NE(said.find(":srestart,0\r"), std::string::npos) << said;
      ASSERT_TRUE(WaitFor([&] { return unit.RestartCount() == static_cast<int>(request); }));
    } else {
      // From a socket of its own, as the program sends each request.
      const int s = Udp(host, 0);
      SendTo(s, "255.255.255.255", 10002, "%eip,'RA0001'," + c.settings + ",1\r");
      close(s);
    }
    ASSERT_TRUE(WaitFor([&] { return sim.Errors().size() >= request; })) << "nothing said";
    // It answers its command port where it was, with the settings it had.
    ASSERT_TRUE(WaitFor([&] { return AskCommandPort(address, "?gip\r") == gip; }))
        << AskCommandPort(address, "?gip\r");
  }
  EXPECT_EQ(unit.Address(), address);
  EXPECT_EQ(Discover(2, host), (std::map<std::string, std::string>{{"RA0001", address}, {"RA0002", next}}));
  EXPECT_FALSE(Held("203.0.113.20")) << "no address was added";
  const std::vector<std::string> errors = sim.Errors();
  ASSERT_EQ(errors.size(), 2u) << "once for each request: " << testing::PrintToString(errors);
  for (const std::string& e : errors)
    EXPECT_NE(e.find("RA0001 keeps " + address + ": " + c.refusal), std::string::npos) << e;
}

using namespace std::string_literals;

const char kServedFirst[] =
    "it cannot be served at 203.0.113.20: no interface holds it, and the simulator adds none here: this is "
    "the machine's first network namespace";
const char kServedLoopback[] =
    "it cannot be served at 203.0.113.20: neither it nor 127.0.0.21 is an interface's address";
const char kNul[] = "the address '10.77.0.5\\x00' holds a character that is no part of an address";

INSTANTIATE_TEST_SUITE_P(
    Ways, SimRefusal,
    ::testing::Values(
        SRefusalCase{"outside a namespace, by the broadcast", "198.51.100.10", true, false, true, false,
                     "0,'203.0.113.20','255.255.255.0','0.0.0.0'", kServedFirst},
        SRefusalCase{"outside a namespace, by new settings and a restart", "198.51.100.10", true, false, true,
                     true, "0,'203.0.113.20','255.255.255.0','0.0.0.0'", kServedFirst},
        SRefusalCase{"loopback only, by the broadcast", "127.0.0.21", false, false, false, false,
                     "0,'203.0.113.20','255.255.255.0','0.0.0.0'", kServedLoopback},
        SRefusalCase{"loopback only, by new settings and a restart", "127.0.0.21", false, false, false, true,
                     "0,'203.0.113.20','255.255.255.0','0.0.0.0'", kServedLoopback},
        SRefusalCase{
            "a way out of the namespace", "198.51.100.10", true, true, false, false,
            "0,'203.0.113.20','255.255.255.0','0.0.0.0'",
            "it cannot be served at 203.0.113.20: no interface holds it, and the simulator adds none "
            "here: the interface kvout0 leads out of the namespace"},
        SRefusalCase{"another unit's address", "198.51.100.10", true, false, false, false,
                     "0,'198.51.100.11','255.255.255.0','0.0.0.0'",
                     "it cannot be served at 198.51.100.11: RA0002 answers there"},
        SRefusalCase{"a NUL byte, by the broadcast", "198.51.100.10", true, false, false, false,
                     "0,'10.77.0.5\0','255.0.0.0','0.0.0.0'"s, kNul},
        SRefusalCase{"a NUL byte, by new settings", "198.51.100.10", true, false, false, true,
                     "0,'10.77.0.5\0','255.0.0.0','0.0.0.0'"s, kNul}));

// A listener the simulator cannot have (another socket holds the port) is said once, not on every
// turn, and the unit is served there once the port is free.
TEST_F(SimDiscovery, AListenerThatCannotBeHadIsSaidOnce) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(10003);
  inet_pton(AF_INET, "198.51.100.10", &a.sin_addr);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  unitsim::CUnitSim sim;
  sim.AddNetUnit(Unit("Ralda", "RA0001", "", 1, "198.51.100.10"));
  EXPECT_FALSE(sim.Start());
  // Each discovery round takes a turn of the simulator at least.
  for (int round = 0; round < 5; ++round)
    ASSERT_EQ(Discover(1), (std::map<std::string, std::string>{{"RA0001", "198.51.100.10"}}));
  std::vector<std::string> errors = sim.Errors();
  ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("listen tcp 198.51.100.10:10003"), std::string::npos) << errors[0];
  close(holder);
  EXPECT_TRUE(WaitFor([&] { return !AskCommandPort("198.51.100.10", "?gip\r").empty(); }));
  EXPECT_EQ(sim.Errors().size(), 1u);
}

// The check itself: a test's namespace is one of its own; process 1's is not, whether it can be
// read or not.
TEST_F(SimDiscovery, TheNamespaceCheckTellsATestsNamespaceFromTheFirst) {
  std::string why;
  EXPECT_EQ(unitsim::JudgeNamespace(unitsim::ReadNamespaceFacts(), &why), unitsim::tNamespaceKind::Own)
      << why;
  EXPECT_TRUE(unitsim::InOwnNamespace(&why)) << why;
  EXPECT_NE(unitsim::JudgeNamespace(unitsim::ReadNamespaceFacts("/proc/1"), &why),
            unitsim::tNamespaceKind::Own);
}

TEST_F(SimDiscovery, TheCommandServesUnitsUntilStopped) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
  CSimCommand command(
      {"--unit", "type=Vesko,serial=VK0009,name=Stage,address=198.51.100.10,id=9", "--serial", "name=Conv"});
  ASSERT_TRUE(command.Started());
  const std::string printed = command.ReadUntil("ready\n");
  EXPECT_NE(printed.find("network VK0009 198.51.100.10 Vesko\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("serial Conv /dev/pts/"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ready\n"), std::string::npos) << printed;

  const int listener = Udp("0.0.0.0", 10004);
  // Settings the unit cannot use, sent twice (each from a socket of its own, as the program sends a
  // request) and heard before the discovery request that follows them.
  const std::string refused = "%eip,'VK0009',0,'198.51.100.20','255.255.0.255','0.0.0.0',1\r";
  const int first = Udp(netns::kHostAddress, 0);
  SendTo(first, "255.255.255.255", 10002, refused);
  close(first);
  const int asker = Udp(netns::kHostAddress, 0);
  SendTo(asker, "255.255.255.255", 10002, refused);
  SendTo(asker, "255.255.255.255", 10002, "?edev\r");
  const auto answers = Receive(listener, 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, "!edev,0,1,9,'Stage','Vesko',0,'VK0009'\r");
  EXPECT_EQ(answers[0].second, "198.51.100.10");
  close(asker);
  close(listener);

  EXPECT_EQ(command.Wait(true), 0);
  const std::string said = "unitsim: VK0009 keeps 198.51.100.10: the mask 255.255.0.255";
  const std::size_t at = command.Err().find(said);
  ASSERT_NE(at, std::string::npos) << command.Err();
  EXPECT_NE(command.Err().find(said, at + 1), std::string::npos)
      << "said for each request: " << command.Err();
}

}  // namespace
