#pragma once

// A network namespace of the test's own: the units' fixed ports can be bound and interfaces added
// without touching other tests that run at the same time, and nothing leaves it.
//
//   CNetNamespace ns;                        // loopback up, nothing else
//   if (!ns.Ok()) GTEST_SKIP() << ns.Error();
//   ns.AddVethPair("kv0", "198.51.100.1", "kv1", "198.51.100.2");
//
// It moves the calling thread (threads it starts later follow) into the new namespace for the rest
// of the process; ctest runs every test in a process of its own. Needs CAP_SYS_ADMIN, which the
// namespace of scripts/test gives. Addresses come from the documentation ranges only.

#include <string>
#include <vector>

class CNetNamespace {
 public:
  CNetNamespace();

  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

  // Adds a veth pair with both ends in this namespace, each end with its /24 address and up.
  // False (with Error set) when a step fails.
  bool AddVethPair(const std::string& nameA, const std::string& addressA, const std::string& nameB,
                   const std::string& addressB);
  // Adds a further address (with its prefix, e.g. "203.0.113.5/24") to an interface.
  bool AddAddress(const std::string& device, const std::string& addressWithPrefix);

 private:
  // Runs the ip tool with these arguments (no shell); false when it fails.
  bool Ip(const std::vector<std::string>& args);
  std::string m_error;
};
