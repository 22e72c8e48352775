#pragma once

// The network namespace the simulator serves in, as far as it changes it: a unit given an address
// that no interface holds moves there only when the simulator may add that address to the unit's
// interface, which it does only in a namespace from which nothing leaves (the private namespace of
// a test or of the demo), never on a machine's own network.

#include <string>
#include <vector>

namespace unitsim {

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

// Adds an IPv4 address with its prefix length to an interface, only when the namespace is
// enclosed (above); false (and why) when it is not or the address cannot be added.
bool AddAddressInEnclosedNamespace(unsigned ifindex, const std::string& address, int prefix,
                                   std::string* error);

}  // namespace unitsim
