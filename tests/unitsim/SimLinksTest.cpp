// When the simulator may add an address to an interface: only in a network namespace of its own
// (not the machine's first one) from which nothing leaves, whatever else is in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

// What /proc shows of a network namespace and the namespaces around it, and what the simulator
// makes of it. Inode numbers below 0xF0000000 are those the kernel gives its first namespaces.
struct SJudgeCase {
  const char* what;
  unitsim::SNamespaceFacts facts;
  unitsim::tNamespaceKind kind;
  const char* why;  // part of the reason given for First and Unknown
};

void PrintTo(const SJudgeCase& c, std::ostream* out) {
  *out << c.what;
}

unitsim::SNamespaceId Id(std::uint64_t inode) {
  unitsim::SNamespaceId id;
  id.known = true;
  id.device = 4;
  id.inode = inode;
  return id;
}

unitsim::SNamespaceId Unreadable() {
  unitsim::SNamespaceId id;
  id.error = "/proc/1/ns/net: Permission denied";
  return id;
}

constexpr std::uint64_t kFirstNet = 0xEFFFFFF9u;
constexpr std::uint64_t kFirstMnt = 0xEFFFFFF8u;
constexpr std::uint64_t kFirstPid = 0xEFFFFFFCu;
constexpr std::uint64_t kFirstUser = 0xEFFFFFFDu;
constexpr std::uint64_t kMade = 0xF0000123u;         // a namespace made after the start
constexpr std::uint64_t kMadeOther = 0xF0000456u;    // another one
constexpr std::uint64_t kOldFirstNet = 0xF0000098u;  // the first one, numbered as older kernels do

// Facts in the order net, mnt, owner of net, net of process 1, PID namespace of process 1.
unitsim::SNamespaceFacts Facts(unitsim::SNamespaceId net, unitsim::SNamespaceId mnt,
                               unitsim::SNamespaceId owner, unitsim::SNamespaceId initNet,
                               unitsim::SNamespaceId initPid) {
  return {net, mnt, owner, initNet, initPid};
}

class SimLinksNamespace : public ::testing::TestWithParam<SJudgeCase> {};

TEST_P(SimLinksNamespace, OnlyANamespaceShownToBeMadeAfterTheFirstIsOwn) {
  const SJudgeCase& c = GetParam();
  std::string why;
  EXPECT_EQ(unitsim::JudgeNamespace(c.facts, &why), c.kind);
  if (c.why) EXPECT_NE(why.find(c.why), std::string::npos) << why;
}

using unitsim::tNamespaceKind;

INSTANTIATE_TEST_SUITE_P(
    Facts, SimLinksNamespace,
    ::testing::Values(
        SJudgeCase{"its own namespace cannot be read",
                   Facts(Unreadable(), Id(kFirstMnt), Id(kMade), Id(kMade), Id(kFirstPid)),
                   tNamespaceKind::Unknown, "cannot be read"},
        // The first namespace on a kernel that numbers it by a constant, whoever owns what.
        SJudgeCase{"the first, by its number",
                   Facts(Id(kFirstNet), Id(kFirstMnt), Id(kFirstUser), Unreadable(), Unreadable()),
                   tNamespaceKind::First, "the machine's first network namespace"},
        SJudgeCase{"the first, by its number, owner unknown",
                   Facts(Id(kFirstNet), Id(kMade), Unreadable(), Unreadable(), Unreadable()),
                   tNamespaceKind::First, "the machine's first network namespace"},
        // The first namespace on an older kernel: the one process 1 runs in.
        SJudgeCase{"the first, as process 1's",
                   Facts(Id(kOldFirstNet), Id(kMade), Id(kFirstUser), Id(kOldFirstNet), Id(kFirstPid)),
                   tNamespaceKind::First, "process 1"},
        SJudgeCase{"a container's, as its process 1's",
                   Facts(Id(kMade), Id(kMade), Id(kMadeOther), Id(kMade), Id(kMadeOther)),
                   tNamespaceKind::First, "process 1"},
        SJudgeCase{"the first, as an older kernel shows it to a user who cannot read process 1",
                   Facts(Id(kOldFirstNet), Id(kOldFirstNet + 1), Id(kFirstUser), Unreadable(), Unreadable()),
                   tNamespaceKind::Unknown, "Permission denied"},
        SJudgeCase{"the first, process 1 in a PID namespace of its own elsewhere",
                   Facts(Id(kOldFirstNet), Id(kMade), Id(kFirstUser), Id(kMadeOther), Id(kMade)),
                   tNamespaceKind::Unknown, "cannot be told"},
        // Made after it.
        SJudgeCase{"made by root, the kernel numbering its first namespaces",
                   Facts(Id(kMade), Id(kFirstMnt), Id(kFirstUser), Unreadable(), Unreadable()),
                   tNamespaceKind::Own, nullptr},
        SJudgeCase{"made by root, process 1 elsewhere",
                   Facts(Id(kMade), Id(kMadeOther), Id(kFirstUser), Id(kOldFirstNet), Id(kFirstPid)),
                   tNamespaceKind::Own, nullptr},
        SJudgeCase{"made in a user namespace of its own",
                   Facts(Id(kMade), Id(kMadeOther), Id(kMadeOther + 1), Unreadable(), Unreadable()),
                   tNamespaceKind::Own, nullptr},
        SJudgeCase{"made by root, nothing more to be read",
                   Facts(Id(kMade), Unreadable(), Unreadable(), Unreadable(), Unreadable()),
                   tNamespaceKind::Unknown, "Permission denied"}));

}  // namespace
