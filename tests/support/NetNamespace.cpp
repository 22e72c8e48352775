/*
 * Gives the calling thread a network of its own and sets it up by running the ip program once for
 * each step. The free functions act on whatever namespace the thread is in, so EnterNewNamespace
 * has to come first. CNetNamespace enters it on construction and keeps the error text as its
 * state: once a step has failed, later calls return false without running anything.
 */
#include "tests/support/NetNamespace.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace netns {

bool RunIp(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> all{"ip"};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn; the
  // list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The child starts in the namespace of this thread.
  const int rc = posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    *error = std::string("cannot run ip: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  // A signal may interrupt the wait; trying again keeps the child from being left unreaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line = "ip";
    for (const std::string& a : args) line += " " + a;
    *error = "failed: " + line;
    return false;
  }
  return true;
}

bool EnterNewNamespace(std::string* error, bool* refused) {
  if (refused) *refused = false;
  if (unshare(CLONE_NEWNET) != 0) {
    if (refused) *refused = true;
    *error =
        std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno) + " (needs root or a user namespace)";
    return false;
  }
  // A new namespace starts with loopback down. If this step fails, the thread has already moved
  // and stays there.
  return RunIp({"link", "set", "lo", "up"}, error);
}

// The pair must exist before its ends can take addresses. The first failing step ends the work,
// and what was already added remains.
bool AddVethPair(const std::string& hostName, const std::string& hostAddress, const std::string& unitName,
                 const std::vector<std::string>& unitAddresses, std::string* error) {
  if (!RunIp({"link", "add", hostName, "type", "veth", "peer", "name", unitName}, error)) return false;
  if (!RunIp({"addr", "add", hostAddress + "/24", "dev", hostName}, error)) return false;
  for (const std::string& a : unitAddresses)
    if (!RunIp({"addr", "add", a + "/24", "dev", unitName}, error)) return false;
  return RunIp({"link", "set", hostName, "up"}, error) && RunIp({"link", "set", unitName, "up"}, error);
}

}  // namespace netns

namespace {

bool IsDocumentationAddress(const std::string& address) {
  return address.rfind("198.51.100.", 0) == 0 || address.rfind("203.0.113.", 0) == 0;
}

}  // namespace

CNetNamespace::CNetNamespace() { netns::EnterNewNamespace(&m_error, &m_refused); }

bool CNetNamespace::AddVethPair(const std::string& nameA, const std::string& addressA, const std::string& nameB,
                                const std::string& addressB) {
  if (!Ok()) return false;
  if (!IsDocumentationAddress(addressA) || !IsDocumentationAddress(addressB)) {
    m_error = "test addresses must come from 198.51.100.0/24 or 203.0.113.0/24";
    return false;
  }
  return netns::AddVethPair(nameA, addressA, nameB, {addressB}, &m_error);
}

bool CNetNamespace::AddAddress(const std::string& device, const std::string& addressWithPrefix) {
  if (!Ok()) return false;
  if (!IsDocumentationAddress(addressWithPrefix)) {
    m_error = "test addresses must come from 198.51.100.0/24 or 203.0.113.0/24";
    return false;
  }
  // The address brings its own prefix length here, whereas AddVethPair appends /24.
  return netns::RunIp({"addr", "add", addressWithPrefix, "dev", device}, &m_error);
}
