// Units reached through the inventory and their links over real sockets and pseudo-terminals, on
// the program's loop, each test in a network namespace of its own with simulated units: a wanted
// network unit is found, echo-checked, connected and made ready; writes and the unit's own
// reports travel both ways; meters arrive through the link's listener; a dropped connection is
// reopened after the echo; a handshake that lost a reply is started over, one still taking
// replies is not; a serial converter becomes ready through its data window.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DevInfo.h"
#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "IKvParams.h"
#include "IPpmCallback.h"
#include "IPpmCntl.h"
#include "SerialInfo.h"
#include "UnitEntry.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/OskelSocket.h"
#include "app/inventory/SockCont.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "platform/net/TcpClient.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr const char* kUnitAddress = "198.51.100.10";
constexpr u32 kAdMute = 0x10038;
// The handshake watch of the links that go through a relay: a handshake is started over after
// this many ticks without progress.
constexpr unsigned kStallTicks = 3;

// What the line between the link and the unit does to the unit's answers.
enum class ELine {
  kDirect,  // no relay
  kLossy,   // loses the first answer to a board request, as a damaged line may
  kSlow,    // passes the answers of the handshake one at a time, kPace apart, as a slow one may
};

// Carries a command connection between the link and the unit on a thread of its own.
class Relay {
 public:
  // Time between two handshake answers on a slow line: well under a tick, while the whole
  // handshake (some 45 answers) takes many more ticks than the watch allows for a stall.
  static constexpr std::chrono::milliseconds kPace{150};

  Relay(ELine kind, int linkSide, int unitSide)
      : m_kind(kind), m_link(linkSide), m_unit(unitSide), m_thread([this] { Run(); }) {}
  ~Relay() {
    m_running = false;
    m_thread.join();
    ::close(m_link);
    ::close(m_unit);
  }
  std::atomic<bool> dropped{false};

 private:
  static bool IsHandshakeAnswer(const std::string& line) {
    for (const char* name : {":gdevid", ":ghwconf", ":gswver"})
      if (line.rfind(name, 0) == 0) return true;
    return false;
  }
  void Run() {
    using Clock = std::chrono::steady_clock;
    std::string pending;             // the start of a line of the unit
    std::deque<std::string> toLink;  // the unit's lines not passed on yet, in order
    Clock::time_point paced{};
    char buffer[4096];
    while (m_running) {
      int waitMs = 20;
      while (!toLink.empty()) {
        const bool slowed = m_kind == ELine::kSlow && IsHandshakeAnswer(toLink.front());
        const auto now = Clock::now();
        if (slowed && now < paced + kPace) {
          waitMs =
              static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(paced + kPace - now).count());
          break;
        }
        if (slowed) paced = now;
        const std::string& line = toLink.front();
        if (::send(m_link, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
          return;
        toLink.pop_front();
      }
      pollfd fds[2] = {{m_link, POLLIN, 0}, {m_unit, POLLIN, 0}};
      if (::poll(fds, 2, std::min(waitMs, 20)) <= 0) continue;
      if (fds[0].revents) {
        const ssize_t n = ::recv(m_link, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        if (::send(m_unit, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
      }
      if (fds[1].revents) {
        const ssize_t n = ::recv(m_unit, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
          std::string line = pending.substr(0, cr + 1);
          pending.erase(0, cr + 1);
          if (m_kind == ELine::kLossy && !dropped && line.find("ghwconf") != std::string::npos) {
            dropped = true;
            continue;
          }
          toLink.push_back(std::move(line));
        }
      }
    }
  }

  const ELine m_kind;
  int m_link;
  int m_unit;
  std::atomic<bool> m_running{true};
  std::thread m_thread;
};

// The program's link of a network unit, counting the lines it sent to the unit.
class CountingLink : public CSockCont {
 public:
  CountingLink(std::function<void(bool)> setupModified, std::shared_ptr<const SLinkEnv> env,
               std::shared_ptr<std::size_t> linesSent)
      : CSockCont(std::move(setupModified), std::move(env)), m_linesSent(std::move(linesSent)) {}
  tKvResult Send(char* data, int length) override {
    const tKvResult result = CSockCont::Send(data, length);
    if (result == 0 && data && length > 0)
      *m_linesSent += static_cast<std::size_t>(std::count(data, data + length, '\r'));
    return result;
  }

 private:
  std::shared_ptr<std::size_t> m_linesSent;
};

// The program's factory, with the machine's serial ports replaced by the simulator's pty, links
// that count their connections and the lines they sent, and optionally a relay in every command
// connection with a short handshake watch.
class StudioFactory : public CLinkFactory {
 public:
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports = serialPorts;
    return true;
  }
  CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
    auto env = std::make_shared<SLinkEnv>(*DefaultLinkEnv());
    env->connectTcp = [this](const std::string& address, u16 port, unsigned timeoutMs, int* fd) {
      int unitSide = -1;
      const int err = KvTcpConnect(address, port, timeoutMs, &unitSide);
      if (err != 0) return err;
      ++connects;
      if (line == ELine::kDirect) {
        *fd = unitSide;
        return 0;
      }
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        const int e = errno;
        ::close(unitSide);
        return e;
      }
      relays.push_back(std::make_unique<Relay>(line, sv[1], unitSide));
      *fd = sv[0];
      return 0;
    };
    if (line != ELine::kDirect) env->handshakeStallTicks = kStallTicks;
    return new CountingLink(std::move(setupModified), env, linesSent);
  }
  std::vector<SSerialInfo> serialPorts;
  ELine line = ELine::kDirect;
  std::vector<std::unique_ptr<Relay>> relays;
  int connects = 0;  // TCP connections the links made
  std::shared_ptr<std::size_t> linesSent = std::make_shared<std::size_t>(0);
};

class LinkIntegration : public NetNamespaceTest,
                        public IKvInventCallback,
                        public IKvInventParamCB,
                        public IPpmCallback {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(loop.IsInstalled());
    CreateMainThreadWindow();
  }
  void TearDown() override {
    KillTimer(nullptr, tick);
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
  }

  void StartStudio(std::vector<SSerialInfo> ports = {}, ELine line = ELine::kDirect) {
    auto factory = std::make_unique<StudioFactory>();
    factory->serialPorts = std::move(ports);
    factory->line = line;
    studio = factory.get();
    inventory =
        std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); },
                                           [this](bool m) { modified += m ? 1 : 0; }, std::move(factory));
    inventory->RegisterInventCallback(this);
    inventory->RegisterParCallback(this);
    // The main frame's one-second tick of every connected network unit; it also counts the ticks
    // at which the unit's handshake had not reported its configuration yet (flags 0 or identity).
    tick = KvSetTimer(0, 1000, [this] {
      if (const SUnitRecord* r = Record(); r && (r->statusFlags & ~static_cast<u32>(US_IDENTITY)) == 0)
        ++ticksAtIdentity;
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
  }
  unitsim::CNetUnit& AddNetUnit() {
    EXPECT_TRUE(AddStudioLink({kUnitAddress}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0001";
    c.name = "Booth";
    c.unitId = 3;
    c.address = kUnitAddress;
    c.meterIntervalMs = 50;
    return sim.AddNetUnit(c);
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  int State(const std::wstring& name) {
    int state = -1;
    return inventory->GetUnitState(name, &state) == 0 ? state : -1;
  }
  SUnitRecord* Record() {
    SDevInfo* d = inventory->FindDevice(L"VR0001");
    return d && d->sockCont ? d->sockCont->unitRecord : nullptr;
  }
  int IdentityRequests(const unitsim::CNetUnit& unit) {
    int n = 0;
    for (const std::string& line : unit.ReceivedLines()) n += line.find("gdevid") != std::string::npos;
    return n;
  }
  // Waits until the unit has taken every connection the links made and read every line they sent
  // (a connection that has ended apart): what it holds, refused and counted is known from then on.
  void UnitReadAll(const unitsim::CNetUnit& unit) {
    const int connects = studio->connects;
    const std::size_t lines = *studio->linesSent;
    ASSERT_TRUE(RunUntil([&] {
      return unit.SessionsTaken() >= connects && unit.ReceivedLines().size() >= lines;
    })) << unit.SessionsTaken()
        << " of " << connects << " connections, " << unit.ReceivedLines().size() << " of " << lines
        << " lines";
  }
  void FindAndConnect() {
    inventory->AddWantedDevice(L"VR0001");
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] { return State(L"VR0001") == USTATE_READY; }))
        << State(L"VR0001") << " flags " << std::hex << (Record() ? Record()->statusFlags : 0u);
  }

  HRESULT OnUnitStateChanged(std::wstring name, int state) override {
    states.emplace_back(name, state);
    return 0;
  }
  HRESULT OnUnitListChanged(unsigned, const SUnitEntry*) override { return 0; }
  tKvResult OnUnitParChanged(SSerialInfo*, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring*) override {
    if (device) reports.push_back({event, index, value});
    return 0;
  }
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    for (u32 i = 0; i < count; ++i) {
      meters.push_back(values[i]);
      values[i].consumed = 1;  // still shown: keep it subscribed
    }
    return 0;
  }

  struct SReport {
    int event;
    unsigned index;
    float value;
  };

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  UINT_PTR tick = 0;
  StudioFactory* studio = nullptr;
  int ticksAtIdentity = 0;
  int modified = 0;
  std::vector<std::pair<std::wstring, int>> states;
  std::vector<SReport> reports;
  std::vector<SPpmValue> meters;
};

TEST_F(LinkIntegration, AWantedUnitIsFoundConnectedAndMadeReady) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio();
  FindAndConnect();
  SDevInfo* device = inventory->FindDevice(L"VR0001");
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->connected);
  EXPECT_EQ(device->sockCont->linkKind, CSockCont::LINK_TCP);
  UnitReadAll(unit);
  EXPECT_EQ(studio->connects, 1);
  EXPECT_EQ(unit.SessionsTaken(), 1);
  EXPECT_EQ(unit.Sessions(), 1);
  EXPECT_EQ(unit.UnknownRequests(), std::vector<std::string>{});
  EXPECT_GT(modified, 0);
}

TEST_F(LinkIntegration, AWriteReachesTheUnitAndItsOwnChangesReachTheListeners) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio();
  FindAndConnect();
  IKvParams* params = Record()->params;
  u32 row = 0;
  ASSERT_EQ(params->FindParam(kAdMute, 0, &row), 0);
  ASSERT_EQ(params->SetValue(row, 1.0f, nullptr, 0, false, 0, 0, false, false), 0);
  ASSERT_TRUE(RunUntil([&] {
    const auto v = unit.Value("gadmute", {"1", "1"});
    return v.size() == 3 && v[2] == "1";
  }));

  u32 other = 0;
  ASSERT_EQ(params->FindParam(kAdMute, 2, &other), 0);
  reports.clear();
  const int before = modified;
  unit.Change("gadmute", {"1", "3", "1"});
  ASSERT_TRUE(RunUntil([&] {
    for (const SReport& r : reports)
      if (r.index == other && r.value == 1.0f) return true;
    return false;
  }));
  EXPECT_GT(modified, before);
}

TEST_F(LinkIntegration, MetersArriveThroughTheLinksListener) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio();
  FindAndConnect();
  unit.SetMeterLevel(3, -12.5, -10.0);
  IPpmCntl* ppm = Record()->params->GetPpmCntl();
  ASSERT_NE(ppm, nullptr);
  ASSERT_NE(ppm->RegisterPpmCallback(this), 0u);
  ASSERT_EQ(ppm->SubscribeMeter(false, 3), 0);
  ASSERT_TRUE(RunUntil([&] {
    for (const SPpmValue& m : meters)
      if (m.bank == 0 && m.channel == 3 && m.level == -12.5f) return true;
    return false;
  }));
  // The unit sends to the local address of the command connection.
  const auto streams = unit.MeterStreams();
  ASSERT_EQ(streams.size(), 1u);
  const std::wstring local = inventory->FindDevice(L"VR0001")->sockCont->GetSocket()->GetLocalAddress();
  EXPECT_FALSE(local.empty());
  EXPECT_EQ(std::wstring(streams[0].address.begin(), streams[0].address.end()), local);
}

TEST_F(LinkIntegration, ADroppedConnectionIsReopenedAfterTheEcho) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio();
  FindAndConnect();
  // Every line sent so far is read before the fault is set, so that a later one is what ends the
  // connection.
  UnitReadAll(unit);
  const int sessions = unit.SessionsTaken();
  const size_t lines = unit.ReceivedLines().size();
  unitsim::SFaults drop;
  drop.dropAfterLines = 1;
  unit.SetFaults(drop);
  // The next line the link sends (its keep-alive) ends the connection on the unit's side.
  ASSERT_TRUE(RunUntil([&] { return unit.ReceivedLines().size() > lines; }));
  unit.SetFaults({});
  ASSERT_TRUE(RunUntil([&] { return State(L"VR0001") == USTATE_NOT_RESPONDING; }));
  ASSERT_TRUE(RunUntil([&] { return State(L"VR0001") == USTATE_READY; })) << State(L"VR0001");
  // Over a connection of its own: the unit has taken one more.
  EXPECT_TRUE(RunUntil([&] { return unit.SessionsTaken() > sessions; })) << unit.SessionsTaken();
  EXPECT_EQ(inventory->FindDevice(L"VR0001")->sockCont->linkKind, CSockCont::LINK_TCP);
}

TEST_F(LinkIntegration, AHandshakeThatLostAReplyIsStartedOverAndCompletes) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio({}, ELine::kLossy);
  FindAndConnect();
  ASSERT_EQ(studio->relays.size(), 1u);
  EXPECT_TRUE(studio->relays[0]->dropped);
  // The unit was asked for its identity twice: the first handshake and the one started over.
  EXPECT_EQ(IdentityRequests(unit), 2);
}

TEST_F(LinkIntegration, AHandshakeStillTakingRepliesIsNotStartedOver) {
  unitsim::CNetUnit& unit = AddNetUnit();
  ASSERT_TRUE(sim.Start());
  StartStudio({}, ELine::kSlow);
  inventory->AddWantedDevice(L"VR0001");
  inventory->RescanDevices();
  // Ready, or asked for its identity again.
  ASSERT_TRUE(RunUntil([&] { return State(L"VR0001") == USTATE_READY || IdentityRequests(unit) > 1; }));
  EXPECT_EQ(State(L"VR0001"), USTATE_READY) << ticksAtIdentity << " ticks at the identity";
  UnitReadAll(unit);
  EXPECT_EQ(IdentityRequests(unit), 1);
  EXPECT_EQ(studio->connects, 1);
  // The handshake stood at the unit's identity for longer than the watch allows a stall.
  EXPECT_GT(ticksAtIdentity, static_cast<int>(kStallTicks) + 1);
}

TEST_F(LinkIntegration, ASerialConverterOnAPtyBecomesReadyThroughItsDataWindow) {
  unitsim::SSerialUnitConfig config;
  config.name = "Booth";
  config.identityIntervalMs = 200;
  unitsim::CSerialUnit& conv = sim.AddSerialUnit(config);
  ASSERT_TRUE(sim.Start());
  const std::string path = sim.SerialPath(conv);
  SSerialInfo port;
  port.devicePath = std::wstring(path.begin(), path.end());
  port.portName = L"pts-converter";
  port.description = L"Simulated converter";
  port.friendlyName = L"Simulated converter (pts-converter)";
  port.available = true;
  StartStudio({port});
  ASSERT_EQ(inventory->GetPortCount(), 1u);
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), 0);
  ASSERT_TRUE(RunUntil([&] { return State(L"pts-converter") == USTATE_READY; })) << State(L"pts-converter");
  EXPECT_EQ(conv.Unknown(), 0);
  EXPECT_EQ(inventory->RemoveUnit(inventory->GetPort(0), nullptr), 0);
  EXPECT_EQ(inventory->GetPort(0)->dataCom, nullptr);
}

}  // namespace
