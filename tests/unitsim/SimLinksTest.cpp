// When the simulator may add an address to an interface: only in a namespace from which nothing
// leaves, whatever else is in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/unitsim/SimLinks.h"

using unitsim::SLinkInfo;

namespace {

SLinkInfo Link(const char* name, const char* kind, bool up, bool loopback = false,
               bool peerElsewhere = false) {
  SLinkInfo l;
  l.name = name;
  l.kind = kind;
  l.up = up;
  l.loopback = loopback;
  l.peerElsewhere = peerElsewhere;
  return l;
}

struct SEnclosedCase {
  std::vector<SLinkInfo> links;
  const char* leadsOut;  // the interface named when it is not enclosed; null when it is
};

class SimLinksEnclosed : public ::testing::TestWithParam<SEnclosedCase> {};

TEST_P(SimLinksEnclosed, OnlyLoopbackAndVethPairsWithinTheNamespaceCountAsEnclosed) {
  std::string why;
  const bool enclosed = unitsim::Enclosed(GetParam().links, &why);
  if (GetParam().leadsOut) {
    EXPECT_FALSE(enclosed);
    EXPECT_NE(why.find(GetParam().leadsOut), std::string::npos) << why;
  } else {
    EXPECT_TRUE(enclosed) << why;
  }
}

const SLinkInfo kLoopback = Link("lo", "", true, true);

INSTANTIATE_TEST_SUITE_P(
    Namespaces, SimLinksEnclosed,
    ::testing::Values(
        // A test's or the demo's namespace: the loopback and the studio link.
        SEnclosedCase{{kLoopback, Link("kvhost0", "veth", true), Link("kvunits0", "veth", true)}, nullptr},
        // Tunnels a new namespace may hold, down.
        SEnclosedCase{{kLoopback, Link("tunl0", "ipip", false), Link("sit0", "sit", false)}, nullptr},
        // A machine's adapter, a container's link to its host, a tunnel, a bridge.
        SEnclosedCase{{kLoopback, Link("eth0", "", true)}, "eth0"},
        SEnclosedCase{{kLoopback, Link("eth0", "veth", true, false, true)}, "eth0"},
        SEnclosedCase{{kLoopback, Link("kvunits0", "veth", true), Link("wg0", "wireguard", true)}, "wg0"},
        SEnclosedCase{{kLoopback, Link("br0", "bridge", true)}, "br0"}));

}  // namespace
