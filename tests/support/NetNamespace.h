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

// Enters a new network namespace with loopback up; false (and why) when it cannot.
bool EnterNewNamespace(std::string* error);

// Adds a veth pair inside the current namespace: `hostName` with `hostAddress`/24, `unitName`
// with every address of `unitAddresses`/24; both ends up.
bool AddVethPair(const std::string& hostName, const std::string& hostAddress, const std::string& unitName,
                 const std::vector<std::string>& unitAddresses, std::string* error);

// Runs `ip` with the arguments (no shell); true when it exits with 0.
bool RunIp(const std::vector<std::string>& args, std::string* error);

}  // namespace netns

// A test fixture whose every test runs in a network namespace of its own.
class NetNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(netns::EnterNewNamespace(&error)) << error;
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
