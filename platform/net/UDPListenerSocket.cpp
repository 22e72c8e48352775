/*
 * Receives UDP datagrams on a thread of its own and hands each to the callback on the main thread.
 * The reader blocks in the receive, then posts the bytes and the sender's address together with a
 * weak reference to the callback. The destructor drops the only lasting strong reference, so
 * deliveries still queued do nothing, and then stops and joins the reader.
 */
#include "platform/net/UDPListenerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/dispatch/MainThreadWindow.h"
#include "platform/net/NetAdapters.h"

struct UDPListenerSocket::Pimpl {
  int fd = -1;
  std::shared_ptr<Callback> callback;
  std::atomic<bool> stopping{false};
  std::thread reader;

  // The thread gets plain values and a pointer to the stop flag, which stays valid because the
  // destructor joins before the Pimpl is freed.
  static void ReadThread(std::size_t bufferSize, int fd, std::weak_ptr<Callback> callback,
                         const std::atomic<bool>* stopping);
};

void UDPListenerSocket::Pimpl::ReadThread(std::size_t bufferSize, int fd, std::weak_ptr<Callback> callback,
                                          const std::atomic<bool>* stopping) {
  for (;;) {
    // A new buffer for each pass, since the previous one was moved into the posted delivery.
    std::vector<char> buffer(bufferSize);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC reports the datagram's real length, so an over-long one is recognised.
    ssize_t n =
        recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Tested before the result, because a shutdown can look like an empty datagram. Without a
    // stop, a result of 0 is a real empty datagram and is delivered.
    if (stopping->load()) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A datagram longer than the buffer is no message of a unit; it is dropped rather than cut.
    if (static_cast<std::size_t>(n) > bufferSize) continue;
    buffer.resize(static_cast<std::size_t>(n));
    std::string source = fromLen >= sizeof from ? IPv4ToString(from.sin_addr.s_addr) : std::string();
    PostToMainThread([data = std::move(buffer), source = std::move(source), weak = callback]() {
      // The strong reference taken here keeps the callback alive during the call, even if it
      // destroys the listener.
      if (std::shared_ptr<Callback> cb = weak.lock(); cb && *cb) (*cb)(data, source);
    });
  }
}

std::unique_ptr<UDPListenerSocket> UDPListenerSocket::Create(const Options& options, Callback callback,
                                                             int* error) {
  if (error) *error = 0;
  // The constructor reports failure by throwing the errno as an int, which becomes a null result
  // here.
  try {
    return std::make_unique<UDPListenerSocket>(options, std::move(callback));
  } catch (int err) {
    if (error) *error = err;
    return nullptr;
  }
}

UDPListenerSocket::UDPListenerSocket(const Options& options, Callback callback) : m_impl(new Pimpl) {
  m_impl->callback = std::make_shared<Callback>(std::move(callback));
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) throw int(errno);
  int reuse = options.reuseAddress ? 1 : 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(options.port);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Saved before close can change errno. The destructor does not run for a constructor that
    // throws, so the socket is closed by hand.
    int err = errno;
    close(fd);
    throw err;
  }
  m_impl->fd = fd;
  // A size of 0 becomes 1, so datagrams of at most one byte pass and longer ones are dropped.
  std::size_t size = options.bufferSize ? options.bufferSize : 1;
  // Started last, when the socket is bound and the callback is in place.
  m_impl->reader =
      std::thread(&Pimpl::ReadThread, size, fd, std::weak_ptr<Callback>(m_impl->callback), &m_impl->stopping);
}

UDPListenerSocket::~UDPListenerSocket() {
  m_impl->callback.reset();
  // Set before the shutdown, so the woken reader sees it. The descriptor is closed only after the
  // join, so the reader never receives on a reused number.
  m_impl->stopping.store(true);
  // Closing alone does not wake a blocked receive on Linux; shutting the socket down does (it
  // reports ENOTCONN for an unconnected socket, yet wakes the reader).
  shutdown(m_impl->fd, SHUT_RDWR);
  if (m_impl->reader.joinable()) m_impl->reader.join();
  close(m_impl->fd);
}

// Asks the socket itself, so it gives the port the system chose when the options asked for port 0;
// 0 means the query failed.
std::uint16_t UDPListenerSocket::GetLocalPort() const {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (getsockname(m_impl->fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}
