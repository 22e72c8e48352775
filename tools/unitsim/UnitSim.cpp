/*
 * Serves simulated units over UDP, TCP, pseudo-terminals and in-process links from one thread that
 * repeats Turn. A turn brings the sockets in line with the units' addresses, waits briefly for
 * input, feeds that input to the units, then lets them act on the time and carries off what they
 * produced. Other threads add units, open links and read errors. They share the lists with the
 * turn under m_mutex, which is released only while the turn waits in poll. The unit objects hold
 * the protocol; the code here moves bytes and decides who hears a datagram.
 */
#include "tools/unitsim/UnitSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/unitsim/SimLinks.h"

namespace unitsim {

namespace {

// Longest wait for input in one turn. Units are polled for work that falls due by time, so a turn
// must come round even when no descriptor has anything to read.
constexpr int kTurnMs = 5;
constexpr std::size_t kEchoLength = 10;
const std::uint8_t kEcho[kEchoLength] = {0x0A, 0x00, 'Q', 'V', 'N', ' ', 'E', 'c', 'h', 'o'};

// Reads errno, so the callers build the text before they call close, which could overwrite it.
std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// False unless the text is a dotted IPv4 address; host names and an empty text are refused.
bool ToAddress(const std::string& text, int port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<std::uint16_t>(port));
  return inet_pton(AF_INET, text.c_str(), &out->sin_addr) == 1;
}

// Returns a bound, non-blocking socket, or -1 with the reason in error. With pktinfo set, each
// received datagram carries the index of the interface it came in on, which a socket bound to
// every address could not tell otherwise.
int UdpSocket(const std::string& address, int port, bool pktinfo, std::string* error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Why("udp socket");
    return -1;
  }
  const int one = 1;
  // The socket for all addresses and each unit's own socket share one port. Both sides need this
  // option, or the second bind would fail.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  if (pktinfo) setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  sockaddr_in a;
  if (!ToAddress(address, port, &a) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *error = Why("bind udp " + address + ":" + std::to_string(port));
    close(fd);
    return -1;
  }
  return fd;
}

int TcpListener(const std::string& address, int port, std::string* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Why("tcp socket");
    return -1;
  }
  const int one = 1;
  // Lets a listener bind again while old connections on the port are still winding down, as after
  // a unit's move or a restart of the program.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a;
  if (!ToAddress(address, port, &a) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, 8) != 0) {
    *error = Why("listen tcp " + address + ":" + std::to_string(port));
    close(fd);
    return -1;
  }
  return fd;
}

// The index of the interface that carries an address; 0 when none does.
unsigned InterfaceOf(const std::string& address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  unsigned index = 0;
  in_addr want{};
  inet_pton(AF_INET, address.c_str(), &want);
  for (ifaddrs* i = list; i && !index; i = i->ifa_next) {
    // Some interfaces have no address at all, so the pointer has to be tested before the family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == want.s_addr)
      index = if_nametoindex(i->ifa_name);
  }
  freeifaddrs(list);
  return index;
}

// Sends what the socket takes now and leaves the rest in pending for the next turn, so a slow host
// cannot hold up the other units. MSG_NOSIGNAL turns a write to a closed connection into an error
// instead of a SIGPIPE that would end the process.
void SendAllBytes(int fd, std::string* pending) {
  while (!pending->empty()) {
    const ssize_t n = send(fd, pending->data(), pending->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return;
    pending->erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace

// One network unit with its sockets. The entries are held by pointer and stay in m_net until the
// simulator goes, so the raw pointers kept by connections, links and callbacks outlast growth of
// the list.
struct CUnitSim::SNetEntry {
  std::unique_ptr<CNetUnit> unit;
  // True once SetUp has tried, even if a socket failed. Turn clears it when the unit's address
  // changes.
  bool setUp = false;
  int udp = -1;
  int listener = -1;
  // The port last asked for, kept also when the listener could not be opened; 0 when none is
  // wanted.
  int listenPort = 0;
  std::string serial;
  unsigned ifindex = 0;
  unsigned linkPeer = 0;  // the other end of its interface's veth pair in this namespace
  in_addr_t address = 0;  // network order, as the mask
  in_addr_t mask = 0;
  std::string boundAddress;  // the address the sockets above are bound to
  std::string listenError;   // why the listener could not be had the last time it was tried
  Clock::time_point listenAgainAt;
};

struct CUnitSim::SSerialEntry {
  std::unique_ptr<CSerialUnit> unit;
  int master = -1;
  int slave = -1;  // kept open so the master never sees a hang-up
  std::string path;
  // Output the pseudo-terminal has not taken yet.
  std::vector<std::uint8_t> pending;
};

struct CUnitSim::SConnection {
  CNetUnit* unit;
  int fd;
  int session;
  std::string pending;
  // Marks the connection for removal at the end of the turn. It is not removed at once because the
  // turn's poll list still points to it.
  bool closing = false;
};

// The unit takes the bytes on the caller's thread. The wake-up then makes the simulator's thread
// fetch the answer without waiting out its poll.
void CInProcessLink::Write(const std::string& bytes) {
  if (!m_open) return;
  m_unit->OnStream(m_session, bytes.data(), bytes.size(), Clock::now());
  if (m_wake) m_wake();
}

// The exchange lets one caller through, so the session is closed once even if the host and the
// simulator's thread both call this.
void CInProcessLink::Close() {
  if (m_open.exchange(false)) m_unit->CloseSession(m_session);
}

// If the eventfd cannot be had, Wake does nothing and new work waits for the poll timeout at most.
CUnitSim::CUnitSim() {
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CUnitSim::~CUnitSim() {
  // The thread has to be joined before the descriptors are closed, since a turn may be polling
  // them.
  Stop();
  for (auto& e : m_net) {
    if (e->udp >= 0) close(e->udp);
    if (e->listener >= 0) close(e->listener);
  }
  for (auto& s : m_serial) {
    if (s->master >= 0) close(s->master);
    if (s->slave >= 0) close(s->slave);
  }
  for (auto& c : m_connections) close(c->fd);
  if (m_broadcast >= 0) close(m_broadcast);
  if (m_wake >= 0) close(m_wake);
}

// The sockets are not opened here: the entry only joins the list, and either Start or the next
// turn sets it up. The returned reference stays valid for the simulator's lifetime.
CNetUnit& CUnitSim::AddNetUnit(SNetUnitConfig config) {
  auto e = std::make_unique<SNetEntry>();
  e->unit = std::make_unique<CNetUnit>(std::move(config));
  e->serial = e->unit->Serial();
  CNetUnit& unit = *e->unit;
  unit.SetSendNow([this] { Wake(); });
  // The unit asks on the simulator's thread, in a turn (m_mutex held).
  unit.SetAddressCheck([this, entry = e.get()](const std::string& address, int prefix) {
    return ServeAt(*entry, address, prefix);
  });
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_net.push_back(std::move(e));
  }
  Wake();
  return unit;
}

// Opens the pseudo-terminal at once, so its path is known before Start. If no terminal can be had,
// the error is noted, the unit is still added and its path stays empty.
CSerialUnit& CUnitSim::AddSerialUnit(SSerialUnitConfig config) {
  auto e = std::make_unique<SSerialEntry>();
  e->unit = std::make_unique<CSerialUnit>(std::move(config));
  e->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char name[128] = {};
  if (e->master < 0 || grantpt(e->master) != 0 || unlockpt(e->master) != 0 ||
      ptsname_r(e->master, name, sizeof name) != 0) {
    Error(Why("pseudo-terminal"));
  } else {
    e->path = name;
    termios tio{};
    tcgetattr(e->master, &tio);
    // In its default mode the terminal would echo input, translate line ends and act on control
    // characters, all of which would spoil a binary stream.
    cfmakeraw(&tio);
    tcsetattr(e->master, TCSANOW, &tio);
    e->slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  CSerialUnit& unit = *e->unit;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serial.push_back(std::move(e));
  }
  Wake();
  return unit;
}

// Finds the entry by the identity of the unit object, not by its name; empty when the unit belongs
// to no entry.
std::string CUnitSim::SerialPath(const CSerialUnit& unit) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& e : m_serial)
    if (e->unit.get() == &unit) return e->path;
  return {};
}

std::vector<CNetUnit*> CUnitSim::NetUnits() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<CNetUnit*> units;
  for (const auto& e : m_net) units.push_back(e->unit.get());
  return units;
}

CNetUnit* CUnitSim::FindNetUnit(const std::string& serial) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& e : m_net)
    if (e->unit->Serial() == serial) return e->unit.get();
  return nullptr;
}

// The session opens right away, and the link is shared between the host and m_links until it is
// closed. The link points to the unit and to this simulator, so it must not be used after the
// simulator is destroyed.
std::shared_ptr<CInProcessLink> CUnitSim::Connect(
    CNetUnit& unit, std::function<void(const std::string&)> toHost,
    std::function<void(const std::vector<std::uint8_t>&)> datagrams) {
  auto link = std::make_shared<CInProcessLink>();
  link->m_unit = &unit;
  link->m_session = unit.OpenSession(Clock::now());
  link->m_toHost = std::move(toHost);
  link->m_datagrams = std::move(datagrams);
  link->m_wake = [this] { Wake(); };
  std::lock_guard<std::mutex> lock(m_mutex);
  m_links.push_back(link);
  return link;
}

// Takes m_mutex, which is not recursive. Code that already holds it, such as SetUp, appends to
// m_errors directly.
void CUnitSim::Error(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errors.push_back(text);
}

std::vector<std::string> CUnitSim::Errors() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_errors;
}

void CUnitSim::SetNamespaceCheck(NamespaceCheck check) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_namespaceCheck = std::move(check);
}

// Adds one to the eventfd's counter, which ends a poll in progress. It takes no lock, so it can be
// called with m_mutex held, and several calls before the next turn cost just one read.
void CUnitSim::Wake() {
  if (m_wake < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
}

bool CUnitSim::Start() {
  if (m_running) return Errors().empty();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Done before the thread starts, so that the sockets' errors are already in the list when
    // Start returns its verdict.
    for (auto& e : m_net) SetUp(*e);
  }
  m_running = true;
  m_thread = std::thread([this] { Run(); });
  return Errors().empty();
}

void CUnitSim::Stop() {
  // Only the first call after a Start goes on to join; later ones, such as the destructor's,
  // return here.
  if (!m_running.exchange(false)) return;
  Wake();
  if (m_thread.joinable()) m_thread.join();
}

// Called with m_mutex held.
void CUnitSim::SetUp(SNetEntry& e) {
  if (e.setUp) return;
  // Set before the attempt, so a failed bind is reported once and not repeated each turn.
  e.setUp = true;
  std::string error;
  const std::string address = e.unit->Address();
  e.boundAddress = address;
  if (address.empty()) return;  // reached only in process
  // One socket on all addresses serves every unit. It is tried once, when the first unit with an
  // address is set up.
  if (!m_broadcastTried) {
    m_broadcastTried = true;
    m_broadcast = UdpSocket("0.0.0.0", kDiscoveryPort, true, &error);
    if (m_broadcast < 0) m_errors.push_back(error);
  }
  in_addr a{}, m{};
  inet_pton(AF_INET, address.c_str(), &a);
  // An unreadable mask falls back to 255.255.255.0.
  if (inet_pton(AF_INET, e.unit->Mask().c_str(), &m) != 1) m.s_addr = htonl(0xFFFFFF00u);
  e.ifindex = InterfaceOf(address);
  e.linkPeer = PeerInNamespace(e.ifindex);
  e.udp = UdpSocket(address, kDiscoveryPort, false, &error);
  if (e.udp < 0) m_errors.push_back(error);
  e.address = a.s_addr;
  e.mask = m.s_addr;
  UpdateListener(e);
}

// Brings the listener in line with the port the unit wants now, which may change while it runs.
// Connections already accepted have descriptors of their own and outlive the listener.
void CUnitSim::UpdateListener(SNetEntry& e) {
  const int want = e.unit->Address().empty() ? 0 : e.unit->ListenPort();
  // Nothing to do when the port is unchanged and either none is wanted or the listener is up.
  if (want == e.listenPort && (want == 0 || e.listener >= 0)) return;
  const Clock::time_point now = Clock::now();
  // A listener that could not be had is tried again a second later, not on every turn.
  if (want == e.listenPort && now < e.listenAgainAt) return;
  if (e.listener >= 0) close(e.listener);
  e.listener = -1;
  e.listenPort = want;
  if (!want) return;
  std::string error;
  e.listener = TcpListener(e.unit->Address(), want, &error);
  if (e.listener >= 0) {
    e.listenError.clear();
    return;
  }
  // Said once while it fails the same way.
  if (error != e.listenError) m_errors.push_back(error);
  e.listenError = error;
  e.listenAgainAt = now + std::chrono::seconds(1);
}

// An empty result means the address can be served; otherwise it is the reason. The order matters:
// another unit's claim is checked before the interfaces, because that unit's address is normally
// on an interface too and would pass the next test. Runs with m_mutex held, so it reads m_net
// without locking.
std::string CUnitSim::ServeAt(const SNetEntry& e, const std::string& address, int prefix) {
  for (const auto& other : m_net)
    if (other.get() != &e && other->boundAddress == address) return other->serial + " answers there";
  if (InterfaceOf(address)) return {};
  // The interface the unit is on takes the address too, where the simulator may add one.
  if (e.boundAddress.empty()) return "the unit is reached only in process";
  if (!e.ifindex) return "neither it nor " + e.boundAddress + " is an interface's address";
  std::string why;
  if (!AddAddressInOwnNamespace(e.ifindex, address, prefix, m_namespaceCheck, &why))
    return "no interface holds it, and the simulator adds none here: " + why;
  return {};
}

// Example within one second: a line from adapter A, port 5001, is new. The same from A:5001 is a
// copy, and from B:6001 also, since B was not heard yet. From A:5002 it is a new request, and the
// record starts afresh with that sender. Copies do not extend the second, which runs from the
// accepted request.
bool CUnitSim::NewAddressRequest(std::uint32_t fromAddress, std::uint16_t fromPort, const std::string& text) {
  // The sender sends a request from a socket of its own on each of its adapters, and a copy may
  // come in twice (looped back and over the link). The same line from an adapter not heard yet is
  // a copy; from an adapter heard already, through another socket, it is a request again.
  const Clock::time_point now = Clock::now();
  if (text == m_lastAddressLine && now - m_lastAddressLineAt < std::chrono::seconds(1)) {
    bool adapterHeard = false;
    for (const auto& [address, port] : m_lastAddressLineFrom) {
      if (address != fromAddress) continue;
      if (port == fromPort) return false;
      adapterHeard = true;
    }
    if (!adapterHeard) {
      m_lastAddressLineFrom.insert({fromAddress, fromPort});
      return false;
    }
  }
  m_lastAddressLine = text;
  m_lastAddressLineAt = now;
  m_lastAddressLineFrom = {{fromAddress, fromPort}};
  return true;
}

void CUnitSim::Run() {
  while (m_running) Turn();
}

// One datagram on a discovery socket: `own` is the unit whose address it was sent to, or null
// for the socket that takes broadcasts.
void CUnitSim::OnDiscoverySocket(int fd, SNetEntry* own) {
  std::uint8_t buf[2048];
  sockaddr_in from{};
  iovec iov{buf, sizeof buf};
  // Ancillary data is read through cmsghdr pointers, so the buffer needs that type's alignment.
  alignas(cmsghdr) char control[256];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
  if (n <= 0) return;
  // Stays 0 on a unit's own socket, which does not ask for the interface.
  unsigned ifindex = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
      ifindex = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex;
  const std::string text(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));

  std::vector<SNetEntry*> units;
  // Set for a repeated broadcast. It keeps an address-setting line from being handed to the units
  // a second time.
  bool again = false;
  if (own) {
    units.push_back(own);
  } else {
    // A broadcast can reach the socket more than once (looped back to the sender's interface and
    // through the link); a unit hears it once, from whichever copy reaches it first.
    const auto key = std::make_tuple(from.sin_addr.s_addr, from.sin_port, text);
    // The sender's address, its port and the text must all match within 200 ms. The time is that
    // of the first copy and is not moved on by later ones.
    again = key == m_lastBroadcast && Clock::now() - m_lastBroadcastAt < std::chrono::milliseconds(200);
    if (!again) {
      m_lastBroadcast = key;
      m_lastBroadcastAt = Clock::now();
      m_lastBroadcastHeard.clear();
    }
    // Every unit on the link it came in on (the interface, or the other end of its veth pair:
    // a broadcast from the host's end reaches the units' end), or in the sender's subnet, answers.
    for (auto& e : m_net) {
      // A unit without a socket of its own has nothing to answer from, and one already listed
      // heard an earlier copy.
      if (e->udp < 0 || m_lastBroadcastHeard.count(e.get())) continue;
      const bool sameLink = ifindex != 0 && (e->ifindex == ifindex || e->linkPeer == ifindex);
      const bool sameSubnet = ((from.sin_addr.s_addr ^ e->address) & e->mask) == 0;
      if (sameLink || sameSubnet) {
        units.push_back(e.get());
        m_lastBroadcastHeard.insert(e.get());
      }
    }
  }
  // Echo is answered only when sent to the unit's own address, and the whole datagram must match
  // in length and content.
  if (own && static_cast<std::size_t>(n) == kEchoLength && std::memcmp(buf, kEcho, kEchoLength) == 0) {
    if (own->unit->AnswersEcho())
      sendto(own->udp, buf, kEchoLength, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    return;
  }
  if (text == "?edev\r") {
    // The answer goes to the sender's address but to the fixed reply port, whatever port the
    // question came from. Each unit sends from its own socket, so the source address tells the
    // host where that unit is.
    sockaddr_in to = from;
    to.sin_port = htons(kDiscoveryReplyPort);
    for (SNetEntry* e : units) {
      if (!e->unit->Reachable()) continue;
      const std::string answer = e->unit->DiscoveryAnswer();
      sendto(e->udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    return;
  }
  // What a unit refused is said at the end of the turn (TakeRefusals).
  if (text.rfind("%eip,", 0) == 0 && !again && NewAddressRequest(from.sin_addr.s_addr, from.sin_port, text))
    for (auto& e : m_net) e->unit->OnAddressLine(text);
}

// One round of the simulator's thread. The lists fds and what run in parallel: what[i] says which
// kind of descriptor fds[i] is and which object it belongs to.
void CUnitSim::Turn() {
  std::vector<pollfd> fds;
  enum Kind { Wakeup, Broadcast, Udp, Listener, Conn, Pty };
  std::vector<std::pair<Kind, void*>> what;
  auto add = [&](int fd, Kind k, void* p) {
    fds.push_back({fd, POLLIN, 0});
    what.emplace_back(k, p);
  };
  {
    // After Start only this thread opens or closes the units' sockets, so the descriptors gathered
    // here stay good while the lock is released for the poll.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_net)
      if (e->setUp && e->unit->Address() != e->boundAddress) {
        // The unit came back under another address, or took one from an address-setting line:
        // its sockets move there.
        if (e->udp >= 0) close(e->udp);
        if (e->listener >= 0) close(e->listener);
        e->udp = -1;
        e->listener = -1;
        e->listenPort = 0;
        e->setUp = false;
      }
    for (auto& e : m_net) SetUp(*e);
    if (m_wake >= 0) add(m_wake, Wakeup, nullptr);
    if (m_broadcast >= 0) add(m_broadcast, Broadcast, nullptr);
    for (auto& e : m_net) {
      if (e->udp >= 0) add(e->udp, Udp, e.get());
      if (e->listener >= 0) add(e->listener, Listener, e.get());
    }
    for (auto& c : m_connections) add(c->fd, Conn, c.get());
    for (auto& s : m_serial)
      if (s->master >= 0) add(s->master, Pty, s.get());
  }
  poll(fds.data(), fds.size(), kTurnMs);
  const Clock::time_point now = Clock::now();

  // Held to the end of the turn, including the calls to the hosts' callbacks. A callback must
  // therefore not call a simulator method that takes m_mutex, such as Errors or Connect, or it
  // would deadlock.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Hang-ups and errors are let through as well, since the read that follows is what reveals a
    // closed connection.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto [kind, p] = what[i];
    switch (kind) {
      case Wakeup: {
        std::uint64_t v;
        // Reading sets the counter back to 0; otherwise each later poll would return at once.
        [[maybe_unused]] const ssize_t n = read(m_wake, &v, sizeof v);
        break;
      }
      case Broadcast:
        OnDiscoverySocket(m_broadcast, nullptr);
        break;
      case Udp: {
        auto* e = static_cast<SNetEntry*>(p);
        OnDiscoverySocket(e->udp, e);
        break;
      }
      case Listener: {
        auto* e = static_cast<SNetEntry*>(p);
        const int fd = accept4(e->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Each line goes out when it is due, not held back until the host acknowledged the last.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<SConnection>();
        c->unit = e->unit.get();
        c->fd = fd;
        c->session = e->unit->OpenSession(now);
        m_connections.push_back(std::move(c));
        break;
      }
      case Conn: {
        auto* c = static_cast<SConnection*>(p);
        char buf[4096];
        // A result of 0 means the host closed its end. EAGAIN and EINTR only mean nothing was read
        // this time, and other errors end the connection.
        const ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
          c->unit->OnStream(c->session, buf, static_cast<std::size_t>(n), now);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          c->closing = true;
        break;
      }
      case Pty: {
        auto* s = static_cast<SSerialEntry*>(p);
        std::uint8_t buf[1024];
        const ssize_t n = read(s->master, buf, sizeof buf);
        if (n > 0) s->unit->OnBytes(buf, static_cast<std::size_t>(n));
        break;
      }
    }
  }

  for (auto& e : m_net) {
    // Poll comes first because it can bring about the rest: refusals, another listening port and
    // datagrams are collected after it, in the same turn.
    e->unit->Poll(now);
    for (std::string& refusal : e->unit->TakeRefusals()) m_errors.push_back(std::move(refusal));
    UpdateListener(*e);
    for (CNetUnit::SDatagram& d : e->unit->TakeDatagrams()) {
      // A datagram of a session carried in process goes to that link's callback and never out
      // through a socket, even if the link gave no callback.
      bool inProcess = false;
      for (auto& l : m_links)
        if (l->m_unit == e->unit.get() && l->m_session == d.session) {
          inProcess = true;
          if (l->m_open && l->m_datagrams) l->m_datagrams(d.bytes);
        }
      sockaddr_in to;
      if (!inProcess && e->udp >= 0 && ToAddress(d.address, d.port, &to))
        sendto(e->udp, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }
  for (auto& c : m_connections) {
    bool close = false;
    c->pending += c->unit->TakeOutput(c->session, now, &close);
    SendAllBytes(c->fd, &c->pending);
    if (close) c->closing = true;
  }
  // Runs after the output was offered to the socket, so a last line sent together with a close
  // still has its chance to go out.
  std::erase_if(m_connections, [](const std::unique_ptr<SConnection>& c) {
    if (!c->closing) return false;
    c->unit->CloseSession(c->session);
    shutdown(c->fd, SHUT_RDWR);
    close(c->fd);
    return true;
  });
  for (auto& l : m_links) {
    if (!l->m_open) continue;
    bool close = false;
    const std::string out = l->m_unit->TakeOutput(l->m_session, now, &close);
    if (!out.empty() && l->m_toHost) l->m_toHost(out);
    if (close) l->Close();
  }
  // Also drops links the host closed itself. The host's own pointer keeps such a link object
  // alive.
  std::erase_if(m_links, [](const std::shared_ptr<CInProcessLink>& l) { return !l->m_open; });
  for (auto& s : m_serial) {
    if (s->master < 0) continue;
    s->unit->Poll(now);
    const std::vector<std::uint8_t> out = s->unit->TakeOutput();
    s->pending.insert(s->pending.end(), out.begin(), out.end());
    // Without a reader on the other end the backlog would grow for ever, so only the newest 65536
    // bytes are kept: of 65546, the oldest 10 go.
    if (s->pending.size() > 65536) s->pending.erase(s->pending.begin(), s->pending.end() - 65536);
    while (!s->pending.empty()) {
      const ssize_t n = write(s->master, s->pending.data(), s->pending.size());
      if (n <= 0) break;
      s->pending.erase(s->pending.begin(), s->pending.begin() + n);
    }
  }
}

}  // namespace unitsim
