#pragma once

// A private network namespace for one test, so that tests which bind the units' fixed ports or
// add interfaces can run side by side. Entering it moves the calling thread (and every thread it
// starts afterwards) into a fresh namespace with the loopback interface up. A veth pair with both
// ends inside gives the host side and the units addresses of the documentation ranges, on which
// broadcasts work as on a studio network; nothing can leave the namespace.
//
//   class MyTest : public NetNamespaceTest {};     // each test in a namespace of its own
//   TEST_F(MyTest, X) { ASSERT_TRUE(AddStudioLink({"198.51.100.10"})); ... }

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netns {

// Host side and unit side of the studio link made by AddStudioLink.
inline constexpr const char* kHostAddress = "198.51.100.1";
inline constexpr const char* kHostInterface = "kvhost0";
inline constexpr const char* kUnitInterface = "kvunits0";

// Enters a new network namespace with loopback up; false (and why) when it cannot. `refused`, when
// given, tells whether the system refused the namespace itself (no root and no user namespace: a
// test then skips) rather than a later step failing (loopback could not be brought up).
bool EnterNewNamespace(std::string* error, bool* refused = nullptr);

// Adds a veth pair inside the current namespace: `hostName` with `hostAddress`/24, `unitName`
// with every address of `unitAddresses`/24; both ends up.
bool AddVethPair(const std::string& hostName, const std::string& hostAddress, const std::string& unitName,
                 const std::vector<std::string>& unitAddresses, std::string* error);

// Runs `ip` with the arguments (no shell); true when it exits with 0.
bool RunIp(const std::vector<std::string>& args, std::string* error);

}  // namespace netns

// A test fixture whose every test runs in a network namespace of its own; where the system makes
// none (no root, no user namespace), each skips with the reason.
class NetNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    bool refused = false;
    if (netns::EnterNewNamespace(&error, &refused)) return;
    if (refused) GTEST_SKIP() << error;
    FAIL() << error;
  }
  // The studio link: the host at kHostAddress, the units at the given addresses.
  ::testing::AssertionResult AddStudioLink(const std::vector<std::string>& unitAddresses) {
    std::string error;
    if (netns::AddVethPair(netns::kHostInterface, netns::kHostAddress, netns::kUnitInterface, unitAddresses,
                           &error))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }
};

// The same namespace as an object, for tests that enter it themselves:
//
//   CNetNamespace ns;                        // loopback up, nothing else
//   if (ns.Refused()) GTEST_SKIP() << ns.Error();
//   ASSERT_TRUE(ns.Ok()) << ns.Error();
//   ns.AddVethPair("kv0", "198.51.100.1", "kv1", "198.51.100.2");
//
// It moves the calling thread (threads it starts later follow) into the new namespace for the rest
// of the process; ctest runs every test in a process of its own. Addresses come from the
// documentation ranges only.
class CNetNamespace {
 public:
  CNetNamespace();

  bool Ok() const { return m_error.empty(); }
  // Whether the system refused the namespace itself (no root and no user namespace).
  bool Refused() const { return m_refused; }
  const std::string& Error() const { return m_error; }

  // Adds a veth pair with both ends in this namespace, each end with its /24 address and up.
  // False (with Error set) when a step fails.
  bool AddVethPair(const std::string& nameA, const std::string& addressA, const std::string& nameB,
                   const std::string& addressB);
  // Adds a further address (with its prefix, e.g. "203.0.113.5/24") to an interface.
  bool AddAddress(const std::string& device, const std::string& addressWithPrefix);

 private:
  std::string m_error;
  bool m_refused = false;
};
