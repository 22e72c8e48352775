#include "support/NetNamespace.h"

#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

bool SetLinkUp(const char* name, std::string* error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq req{};
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (ok) {
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  if (!ok) *error = std::string("bringing up ") + name + ": " + std::strerror(errno);
  close(fd);
  return ok;
}

bool IsDocumentationAddress(const std::string& address) {
  return address.rfind("198.51.100.", 0) == 0 || address.rfind("203.0.113.", 0) == 0;
}

}  // namespace

CNetNamespace::CNetNamespace() {
  if (unshare(CLONE_NEWNET) != 0) {
    m_error = std::string("no network namespace of our own: ") + std::strerror(errno);
    return;
  }
  SetLinkUp("lo", &m_error);
}

bool CNetNamespace::Ip(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ip"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) {
    m_error = "cannot run ip";
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  m_error = "ip";
  for (const std::string& a : args) m_error += " " + a;
  m_error += " failed";
  return false;
}

bool CNetNamespace::AddVethPair(const std::string& nameA, const std::string& addressA,
                                const std::string& nameB, const std::string& addressB) {
  if (!Ok()) return false;
  if (!IsDocumentationAddress(addressA) || !IsDocumentationAddress(addressB)) {
    m_error = "test addresses must come from 198.51.100.0/24 or 203.0.113.0/24";
    return false;
  }
  return Ip({"link", "add", nameA, "type", "veth", "peer", "name", nameB}) &&
         Ip({"addr", "add", addressA + "/24", "dev", nameA}) &&
         Ip({"addr", "add", addressB + "/24", "dev", nameB}) && Ip({"link", "set", nameA, "up"}) &&
         Ip({"link", "set", nameB, "up"});
}

bool CNetNamespace::AddAddress(const std::string& device, const std::string& addressWithPrefix) {
  if (!Ok()) return false;
  if (!IsDocumentationAddress(addressWithPrefix)) {
    m_error = "test addresses must come from 198.51.100.0/24 or 203.0.113.0/24";
    return false;
  }
  return Ip({"addr", "add", addressWithPrefix, "dev", device});
}
