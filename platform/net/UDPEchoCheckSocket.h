#pragma once

// The reachability check of a network unit: a 10-byte echo request goes to the unit from every
// IPv4 adapter, and Poll later tells whether the unit sent the same bytes back to one of those
// sockets; Wait blocks on those sockets until the echo is there or its time is up. UI thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// 0x0A 0x00 "QVN Echo".
extern const char kEchoRequest[10];

class UDPEchoCheckSocket {
 public:
  // Sends the request to unitAddress:port at once. Never fails as such: without adapters, or when
  // the address is not a dotted IPv4 address, Poll keeps returning false.
  static std::unique_ptr<UDPEchoCheckSocket> Create(std::string unitAddress, unsigned port);

  UDPEchoCheckSocket(const std::string& unitAddress, unsigned port);
  ~UDPEchoCheckSocket();
  UDPEchoCheckSocket(const UDPEchoCheckSocket&) = delete;
  UDPEchoCheckSocket& operator=(const UDPEchoCheckSocket&) = delete;

  // True when one of the sockets received exactly the request. A waiting datagram that is not the
  // echo is consumed.
  bool Poll();
  // Polls, and while there is no echo waits on the sockets for it, at most ms milliseconds in all:
  // true as soon as the echo arrived, false once the time is up without it. It returns at once
  // when there are no sockets.
  bool Wait(unsigned ms);

  // The sockets, one per adapter (for tests).
  std::size_t SocketCount() const { return m_sockets.size(); }

 private:
  std::set<int> m_sockets;
};
