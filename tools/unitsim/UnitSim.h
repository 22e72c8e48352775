#pragma once

// The unit simulator: a studio of simulated network units and serial converters served on
// threads of its own. Each network unit answers discovery and echo datagrams on UDP port 10002
// of its own address, takes command connections on TCP port 10003 (23 in its recovery
// firmware) and sends meter datagrams to where a host asks; each serial converter sits on the far
// side of a pseudo-terminal whose name the studio gives. A unit's lines and datagrams can also be
// carried in process, without sockets.
//
//   unitsim::CUnitSim sim;
//   unitsim::SNetUnitConfig c;
//   c.type = "Varro"; c.serial = "VR0001"; c.name = "Room A"; c.address = "198.51.100.10";
//   unitsim::CNetUnit& unit = sim.AddNetUnit(c);
//   sim.Start();                      // false (and Errors()) when a socket cannot be had
//   ... connect to 198.51.100.10:10003; unit.PressKey(2, true); unit.SetFaults({.stall = true});
//
// A unit moves to a new address (its address-setting line, or a restart after new main settings)
// only where the simulator can serve it: at an address an interface holds, or one the simulator
// adds to the unit's interface, which it does only in a network namespace of its own that nothing
// leaves (SimLinks.h). Elsewhere the unit keeps its settings and goes on answering where it is, and
// the simulator says why (Errors).
//
// Run it only inside a private network namespace: it answers broadcasts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tools/unitsim/SimLinks.h"
#include "tools/unitsim/SimNetUnit.h"
#include "tools/unitsim/SimSerialUnit.h"

namespace unitsim {

inline constexpr int kDiscoveryPort = 10002;
inline constexpr int kDiscoveryReplyPort = 10004;

// A unit's byte stream and datagrams carried in process. The host writes with Write; what the
// unit sends arrives through the callbacks given to CUnitSim::Connect, on the simulator's thread.
class CInProcessLink {
 public:
  void Write(const std::string& bytes);
  void Close();
  bool Open() const { return m_open; }

 private:
  friend class CUnitSim;
  CNetUnit* m_unit = nullptr;
  int m_session = 0;
  std::atomic<bool> m_open{true};
  std::function<void(const std::string&)> m_toHost;
  std::function<void(const std::vector<std::uint8_t>&)> m_datagrams;
  std::function<void()> m_wake;
};

class CUnitSim {
 public:
  CUnitSim();
  ~CUnitSim();
  CUnitSim(const CUnitSim&) = delete;
  CUnitSim& operator=(const CUnitSim&) = delete;

  // Units may be added before or after Start; a unit added later is served from the next turn
  // of the simulator's thread.
  CNetUnit& AddNetUnit(SNetUnitConfig config);
  // Opens a pseudo-terminal for the converter; the host opens SerialPath of it.
  CSerialUnit& AddSerialUnit(SSerialUnitConfig config);
  std::string SerialPath(const CSerialUnit& unit) const;

  // Binds the sockets and starts the thread. False when some socket could not be had (the rest
  // still runs); Errors() says which.
  bool Start();
  void Stop();
  // What went wrong, in order: sockets that could not be had (a listener that cannot be had once,
  // while it is tried again), and each request of new settings a unit refused (with why: settings
  // it cannot use, or an address where it cannot be served).
  std::vector<std::string> Errors() const;
  // Stands in for the check whether the simulator runs in a network namespace of its own, the only
  // place where it adds addresses (tests play the machine's first namespace with it); null: the
  // real check.
  void SetNamespaceCheck(NamespaceCheck check);

  std::vector<CNetUnit*> NetUnits() const;
  CNetUnit* FindNetUnit(const std::string& serial) const;

  // Carries a unit's lines in process instead of over TCP.
  std::shared_ptr<CInProcessLink> Connect(CNetUnit& unit, std::function<void(const std::string&)> toHost,
                                          std::function<void(const std::vector<std::uint8_t>&)> datagrams);

 private:
  struct SNetEntry;
  struct SSerialEntry;
  struct SConnection;

  void Run();
  void Turn();
  void SetUp(SNetEntry& e);
  void UpdateListener(SNetEntry& e);
  // Makes sure an interface holds an address a unit is about to move to; why not, when it cannot.
  std::string ServeAt(const SNetEntry& e, const std::string& address, int prefix);
  void OnDiscoverySocket(int fd, SNetEntry* own);
  // Whether an address-setting line from a sender is a request of its own, not a copy of the last
  // one from another of the sender's adapters or over another path.
  bool NewAddressRequest(std::uint32_t fromAddress, std::uint16_t fromPort, const std::string& text);
  void Wake();
  void Error(const std::string& text);

  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<SNetEntry>> m_net;
  std::vector<std::unique_ptr<SSerialEntry>> m_serial;
  std::vector<std::unique_ptr<SConnection>> m_connections;
  std::vector<std::shared_ptr<CInProcessLink>> m_links;
  std::vector<std::string> m_errors;
  int m_wake = -1;
  int m_broadcast = -1;  // UDP 10002 on every address: discovery and address-setting broadcasts
  bool m_broadcastTried = false;
  std::tuple<std::uint32_t, std::uint16_t, std::string> m_lastBroadcast;
  Clock::time_point m_lastBroadcastAt;
  std::set<const SNetEntry*> m_lastBroadcastHeard;  // the units that heard the last broadcast
  std::string m_lastAddressLine;
  Clock::time_point m_lastAddressLineAt;
  std::set<std::pair<std::uint32_t, std::uint16_t>> m_lastAddressLineFrom;  // address and port of each copy
  NamespaceCheck m_namespaceCheck;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace unitsim
