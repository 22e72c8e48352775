#include "tools/unitsim/SimLinks.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unitsim {

namespace {

std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A route netlink socket that closes itself.
class CNetlink {
 public:
  CNetlink() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~CNetlink() {
    if (m_fd >= 0) close(m_fd);
  }
  CNetlink(const CNetlink&) = delete;
  CNetlink& operator=(const CNetlink&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

void PutAttribute(nlmsghdr* h, std::size_t room, unsigned short type, const void* data, std::size_t length) {
  const std::size_t at = NLMSG_ALIGN(h->nlmsg_len);
  if (at + RTA_SPACE(length) > room) return;
  auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(h) + at);
  a->rta_type = type;
  a->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  std::memcpy(RTA_DATA(a), data, length);
  h->nlmsg_len = static_cast<std::uint32_t>(at + RTA_SPACE(length));
}

// One interface of a link dump.
SLinkInfo LinkOf(const nlmsghdr* h) {
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
  SLinkInfo link;
  link.index = static_cast<unsigned>(info->ifi_index);
  link.up = (info->ifi_flags & IFF_UP) != 0;
  link.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
  int left = static_cast<int>(IFLA_PAYLOAD(h));
  for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
    if (a->rta_type == IFLA_IFNAME) {
      link.name = std::string(static_cast<const char*>(RTA_DATA(a)),
                              strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
    } else if (a->rta_type == IFLA_LINK && RTA_PAYLOAD(a) >= sizeof(int)) {
      int peer = 0;
      std::memcpy(&peer, RTA_DATA(a), sizeof peer);
      link.peer = peer > 0 ? static_cast<unsigned>(peer) : 0;
    } else if (a->rta_type == IFLA_LINK_NETNSID) {
      link.peerElsewhere = true;
    } else if (a->rta_type == IFLA_LINKINFO) {
      int innerLeft = static_cast<int>(RTA_PAYLOAD(a));
      for (const rtattr* b = static_cast<const rtattr*>(RTA_DATA(a)); RTA_OK(b, innerLeft);
           b = RTA_NEXT(b, innerLeft))
        if (b->rta_type == IFLA_INFO_KIND)
          link.kind = std::string(static_cast<const char*>(RTA_DATA(b)),
                                  strnlen(static_cast<const char*>(RTA_DATA(b)), RTA_PAYLOAD(b)));
    }
  }
  return link;
}

}  // namespace

bool Enclosed(const std::vector<SLinkInfo>& links, std::string* why) {
  for (const SLinkInfo& l : links) {
    if (!l.up || l.loopback) continue;
    if (l.kind == "veth" && !l.peerElsewhere) continue;
    *why = "the interface " + l.name + " leads out of the namespace";
    return false;
  }
  return true;
}

bool ReadLinks(std::vector<SLinkInfo>* links, std::string* error) {
  links->clear();
  CNetlink nl;
  if (nl.Fd() < 0) {
    *error = Why("netlink socket");
    return false;
  }
  struct {
    nlmsghdr h;
    ifinfomsg i;
  } request{};
  request.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.h.nlmsg_type = RTM_GETLINK;
  request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.h.nlmsg_seq = 1;
  request.i.ifi_family = AF_UNSPEC;
  if (send(nl.Fd(), &request, request.h.nlmsg_len, 0) < 0) {
    *error = Why("netlink link request");
    return false;
  }
  alignas(nlmsghdr) char buf[32768];
  for (;;) {
    const ssize_t n = recv(nl.Fd(), buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = Why("netlink link dump");
      return false;
    }
    if (n == 0) {
      *error = "netlink link dump ended early";
      return false;
    }
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) {
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        *error = std::string("netlink link dump: ") + std::strerror(-e->error);
        return false;
      }
      if (h->nlmsg_type == RTM_NEWLINK) links->push_back(LinkOf(h));
    }
  }
}

unsigned PeerInNamespace(unsigned ifindex) {
  std::vector<SLinkInfo> links;
  std::string error;
  if (ifindex == 0 || !ReadLinks(&links, &error)) return 0;
  for (const SLinkInfo& l : links)
    if (l.index == ifindex) return l.kind == "veth" && !l.peerElsewhere ? l.peer : 0;
  return 0;
}

bool AddAddressInEnclosedNamespace(unsigned ifindex, const std::string& address, int prefix,
                                   std::string* error) {
  std::vector<SLinkInfo> links;
  if (!ReadLinks(&links, error)) return false;
  if (!Enclosed(links, error)) return false;
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1 || prefix < 1 || prefix > 32) {
    *error = "not an address: " + address + "/" + std::to_string(prefix);
    return false;
  }
  CNetlink nl;
  if (nl.Fd() < 0) {
    *error = Why("netlink socket");
    return false;
  }
  struct {
    nlmsghdr h;
    ifaddrmsg a;
    char attributes[64];
  } request{};
  request.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.h.nlmsg_type = RTM_NEWADDR;
  request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
  request.h.nlmsg_seq = 1;
  request.a.ifa_family = AF_INET;
  request.a.ifa_prefixlen = static_cast<unsigned char>(prefix);
  request.a.ifa_scope = RT_SCOPE_UNIVERSE;
  request.a.ifa_index = ifindex;
  PutAttribute(&request.h, sizeof request, IFA_LOCAL, &a, sizeof a);
  PutAttribute(&request.h, sizeof request, IFA_ADDRESS, &a, sizeof a);
  if (prefix < 31) {
    in_addr broadcast{};
    broadcast.s_addr = a.s_addr | htonl(0xFFFFFFFFu >> prefix);
    PutAttribute(&request.h, sizeof request, IFA_BROADCAST, &broadcast, sizeof broadcast);
  }
  if (send(nl.Fd(), &request, request.h.nlmsg_len, 0) < 0) {
    *error = Why("netlink address request");
    return false;
  }
  alignas(nlmsghdr) char buf[4096];
  for (;;) {
    const ssize_t n = recv(nl.Fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Why("netlink address answer");
      return false;
    }
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type != NLMSG_ERROR) continue;
      const int e = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
      if (e == 0) return true;
      *error = "adding " + address + "/" + std::to_string(prefix) + ": " + std::strerror(-e);
      return false;
    }
  }
}

}  // namespace unitsim
