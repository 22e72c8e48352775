#pragma once

// The network namespace the simulator serves in, as far as it changes it: a unit given an address
// that no interface holds moves there only when the simulator may add that address to the unit's
// interface, which it does only in a network namespace of its own (not the machine's first one)
// from which nothing leaves (the private namespace of a test or of the demo), never on a machine's
// own network.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace unitsim {

// One namespace as its file under /proc shows it.
struct SNamespaceId {
  bool known = false;  // the file could be read
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string error;  // why it could not
};

// What tells a network namespace from the machine's first one, read under /proc.
struct SNamespaceFacts {
  SNamespaceId net;       // the network namespace in question
  SNamespaceId mnt;       // the mount namespace of the same thread or process
  SNamespaceId netOwner;  // the user namespace that owns `net`
  SNamespaceId initNet;   // the network namespace of process 1
  SNamespaceId initPid;   // the PID namespace of process 1
};

enum class tNamespaceKind {
  First,    // the machine's first network namespace (or the one process 1 runs in)
  Own,      // a network namespace made after it
  Unknown,  // the facts do not tell
};

// Which kind of namespace the facts show, and why (said for First and Unknown).
tNamespaceKind JudgeNamespace(const SNamespaceFacts& facts, std::string* why);

// The facts of the namespaces of `subject`, a directory of /proc: "/proc/thread-self" (the
// calling thread) or "/proc/PID".
SNamespaceFacts ReadNamespaceFacts(const std::string& subject = "/proc/thread-self");

// Whether the calling thread runs in a network namespace of its own (JudgeNamespace of its facts
// is Own); otherwise false and why. The simulator adds addresses only there.
bool InOwnNamespace(std::string* why);

// A stand-in for InOwnNamespace (tests play the machine's first namespace with it); null: the real
// check.
using NamespaceCheck = std::function<bool(std::string* why)>;

// One interface of the namespace.
struct SLinkInfo {
  unsigned index = 0;
  std::string name;
  std::string kind;  // the driver's kind ("veth", ...); empty for a device without one (an adapter)
  bool up = false;
  bool loopback = false;
  bool peerElsewhere = false;  // the other end of a pair lies in another namespace
  unsigned peer = 0;           // the index of the other end of a pair
};

// Whether nothing leaves the namespace through these interfaces: each that is up is the loopback
// or one end of a veth pair whose other end is in the same namespace. Otherwise false, and `why`
// names the interface that leads out.
bool Enclosed(const std::vector<SLinkInfo>& links, std::string* why);

// The interfaces of the calling thread's namespace; false (and why) when they cannot be read.
bool ReadLinks(std::vector<SLinkInfo>* links, std::string* error);

// The other end of the veth pair an interface is one end of, when it lies in this namespace: the
// two ends make one link. 0 when there is none (or the interfaces cannot be read).
unsigned PeerInNamespace(unsigned ifindex);

// Adds an IPv4 address with its prefix length to an interface, only in a network namespace of its
// own (`ownNamespace`, or InOwnNamespace when it is null) that is enclosed (above); false (and why)
// when it is not or the address cannot be added.
bool AddAddressInOwnNamespace(unsigned ifindex, const std::string& address, int prefix,
                              const NamespaceCheck& ownNamespace, std::string* error);

}  // namespace unitsim
