/*
 * Tells whether the calling thread sits in a network namespace made for it, lists that namespace's
 * interfaces, and adds an IPv4 address there. Facts are read from files under /proc, and
 * JudgeNamespace decides from those facts alone, without a system call of its own. Interfaces and
 * addresses go through the kernel's route netlink socket, with a short-lived socket for each
 * request. AddAddressInOwnNamespace ties the parts together: the namespace check, then the
 * interface list and Enclosed, then the address, and only when each has passed is the change sent.
 * Failures come back as false, 0 or an unknown fact, mostly with a text that says why.
 */
#include "tools/unitsim/SimLinks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/nsfs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unitsim {

namespace {

// Reads errno, so it has to run straight after the call that failed, before another call can
// change the value.
std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The inode numbers the kernel gives its first namespaces: those of the user and PID namespaces
// since Linux 3.8, of the network namespace later, and of the mount namespace last of all (a
// kernel that numbers the first mount namespace so numbers the first network namespace so too).
// A namespace made later gets a number from 0xF0000000 on.
constexpr std::uint64_t kFirstUserNamespace = 0xEFFFFFFDu;
constexpr std::uint64_t kFirstPidNamespace = 0xEFFFFFFCu;
constexpr std::uint64_t kFirstNetNamespace = 0xEFFFFFF9u;
constexpr std::uint64_t kFirstMntNamespace = 0xEFFFFFF8u;

SNamespaceId IdOf(const struct stat& st) {
  SNamespaceId id;
  id.known = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

// Uses stat rather than lstat: the entry under /proc is a link, and following it gives the device
// and inode of the namespace itself, which is what Same and JudgeNamespace compare.
SNamespaceId ReadNamespaceId(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    SNamespaceId id;
    id.error = Why(path);
    return id;
  }
  return IdOf(st);
}

// The user namespace that owns the namespace of the file.
SNamespaceId ReadOwnerId(const std::string& path) {
  SNamespaceId id;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    id.error = Why(path);
    return id;
  }
  // The request returns a new file descriptor for the owning user namespace, which this function
  // has to close as well as the first one.
  const int owner = ioctl(fd, NS_GET_USERNS);
  // The message is made before close, which may change errno.
  if (owner < 0) id.error = Why("the owner of " + path);
  close(fd);
  if (owner < 0) return id;
  struct stat st {};
  if (fstat(owner, &st) == 0)
    id = IdOf(st);
  else
    id.error = Why("the owner of " + path);
  close(owner);
  return id;
}

// An inode number identifies a namespace only together with its device, and two unread identities
// must not count as equal just because both hold zeros.
bool Same(const SNamespaceId& a, const SNamespaceId& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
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

// Appends one attribute at the aligned end of the message and moves nlmsg_len past it, so each
// call starts where the last one ended. For a 4-byte address, RTA_SPACE is 8: an address request
// of 24 bytes grows to 32, 40 and 48 with its three attributes. An attribute that would pass
// `room` is left out and the message stays as it was.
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
  // RTA_NEXT takes the size of each attribute off `left`, and RTA_OK ends the walk when what
  // remains cannot hold another whole one.
  for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
    if (a->rta_type == IFLA_IFNAME) {
      // The length is bounded by the payload, so the name is read correctly whether or not a
      // terminating zero comes with it.
      link.name = std::string(static_cast<const char*>(RTA_DATA(a)),
                              strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
    } else if (a->rta_type == IFLA_LINK && RTA_PAYLOAD(a) >= sizeof(int)) {
      // Copied out because attribute data is plain bytes; a number that is not positive becomes 0,
      // which stands for no peer.
      int peer = 0;
      std::memcpy(&peer, RTA_DATA(a), sizeof peer);
      link.peer = peer > 0 ? static_cast<unsigned>(peer) : 0;
    } else if (a->rta_type == IFLA_LINK_NETNSID) {
      // The kernel adds this attribute when the linked interface is in another namespace. An index
      // in IFLA_LINK then counts in that other namespace and must not be looked up here.
      link.peerElsewhere = true;
    } else if (a->rta_type == IFLA_LINKINFO) {
      // The kind is nested inside this attribute, so the inner walk needs a byte count of its own
      // and leaves `left` to the outer one.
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
    // An interface that is down carries nothing, and the loopback stays inside. An empty list
    // therefore counts as enclosed.
    if (!l.up || l.loopback) continue;
    if (l.kind == "veth" && !l.peerElsewhere) continue;
    *why = "the interface " + l.name + " leads out of the namespace";
    return false;
  }
  return true;
}

// The order of the tests matters: both signs of a first namespace are tried before anything may
// answer Own. Each later test proves Own by itself, so one readable fact is enough, and where none
// of them holds the answer is Unknown rather than a guess.
tNamespaceKind JudgeNamespace(const SNamespaceFacts& f, std::string* why) {
  if (!f.net.known) {
    *why = "its network namespace cannot be read (" + f.net.error + ")";
    return tNamespaceKind::Unknown;
  }
  if (f.net.inode == kFirstNetNamespace) {
    *why = "this is the machine's first network namespace";
    return tNamespaceKind::First;
  }
  // Process 1 of a PID namespace of its own may run in a network namespace made for it; the
  // simulator adds nothing there either.
  if (Same(f.net, f.initNet)) {
    *why = "this is the network namespace of process 1";
    return tNamespaceKind::First;
  }
  // The kernel numbers its first namespaces by constants: the first network namespace would have
  // shown its own above.
  if (f.mnt.known && f.mnt.inode == kFirstMntNamespace) return tNamespaceKind::Own;
  // Process 1 of the first PID namespace runs in the first network namespace.
  if (f.initNet.known && f.initPid.known && f.initPid.inode == kFirstPidNamespace) return tNamespaceKind::Own;
  // The first network namespace belongs to the first user namespace.
  if (f.netOwner.known && f.netOwner.inode != kFirstUserNamespace) return tNamespaceKind::Own;
  *why = "this cannot be told from the machine's first network namespace (" +
         (f.initNet.known ? std::string("process 1 is not the machine's first process") : f.initNet.error) +
         ")";
  return tNamespaceKind::Unknown;
}

// Reads every fact even when one fails; a failure stays in the `error` of its own entry, where
// JudgeNamespace can still use the others.
SNamespaceFacts ReadNamespaceFacts(const std::string& subject) {
  SNamespaceFacts f;
  f.net = ReadNamespaceId(subject + "/ns/net");
  f.mnt = ReadNamespaceId(subject + "/ns/mnt");
  f.netOwner = ReadOwnerId(subject + "/ns/net");
  f.initNet = ReadNamespaceId("/proc/1/ns/net");
  f.initPid = ReadNamespaceId("/proc/1/ns/pid");
  return f;
}

bool InOwnNamespace(std::string* why) {
  return JudgeNamespace(ReadNamespaceFacts(), why) == tNamespaceKind::Own;
}

// Asks for a dump and collects one entry per RTM_NEWLINK message until NLMSG_DONE. The list is
// emptied first, but after a failure partway it may hold some of the interfaces, so it counts only
// when the result is true.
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
  // Headers are read in place from this buffer, so it needs the alignment of nlmsghdr. One recv
  // may bring several messages, and a dump may take several recv calls.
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
        // The kernel gives the error as a negative errno value, hence the sign change for
        // strerror.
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

bool AddAddressInOwnNamespace(unsigned ifindex, const std::string& address, int prefix,
                              const NamespaceCheck& ownNamespace, std::string* error) {
  // An empty function object converts to false, which selects the real check. Either check writes
  // its reason into `error`.
  if (!(ownNamespace ? ownNamespace(error) : InOwnNamespace(error))) return false;
  std::vector<SLinkInfo> links;
  if (!ReadLinks(&links, error)) return false;
  if (!Enclosed(links, error)) return false;
  in_addr a{};
  // The range of the prefix is settled here, before it is narrowed to a byte and used as a shift
  // count below.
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
  // NLM_F_ACK makes the kernel answer success too, which the loop below waits for. NLM_F_EXCL
  // turns an address the interface already has into an error instead of a silent success.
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
    // The host bits are all set: for prefix 24, 0xFFFFFFFF >> 24 is 0xFF, so the last byte becomes
    // 255. Prefixes 31 and 32 leave no broadcast address, so they are skipped.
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
      // An error message with code 0 is the acknowledgement asked for by NLM_F_ACK.
      if (e == 0) return true;
      *error = "adding " + address + "/" + std::to_string(prefix) + ": " + std::strerror(-e);
      return false;
    }
  }
}

}  // namespace unitsim
