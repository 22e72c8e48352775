/*
 * Enumerates the IPv4 interfaces that are up, and sends a datagram from each through a short-lived
 * socket bound to its address. Addresses stay in network byte order from the system's list to the
 * socket calls, so they are never swapped; only the port is converted.
 */
#include "platform/net/NetAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

std::string IPv4ToString(std::uint32_t addr) {
  const auto* b = reinterpret_cast<const unsigned char*>(&addr);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

std::vector<SNetAdapter> GetIpv4Adapters() {
  std::vector<SNetAdapter> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  std::set<std::string> seen;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    // Only the first address of an interface counts.
    if (!seen.insert(it->ifa_name).second) continue;
    std::uint32_t addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
    out.push_back({it->ifa_name, addr, IPv4ToString(addr)});
  }
  freeifaddrs(list);
  return out;
}

int SendFromEveryAdapter(const std::string& payload, std::uint32_t destination, std::uint16_t port,
                         bool includeUnset) {
  int sent = 0;
  for (const SNetAdapter& adapter : GetIpv4Adapters()) {
    if (adapter.addr == 0 && !includeUnset) continue;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) continue;
    int on = 1;
    // Zero initialisation leaves the port at 0, which lets the system choose a free source port.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = adapter.addr;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    to.sin_port = htons(port);
    // The steps run in order and stop at the first failure; whichever way it ends, the socket is
    // closed below.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(payload.size()))
      ++sent;
    close(fd);
  }
  return sent;
}
