#pragma once

// What a network unit's link reaches outside itself: the echo check, the meter listener, the TCP
// connection, the unit's Thunderbolt device, and the time limits.
// The program uses the machine's (DefaultLinkEnv); tests give doubles for some of them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "app/inventory/ThunderboltLink.h"

// A pending echo check of a unit (the request went out when it was made).
class IEchoCheck {
 public:
  virtual ~IEchoCheck() = default;
  // True once the unit has answered; never blocks.
  virtual bool Poll() = 0;
  // Waits for the answer at most ms milliseconds, on the check's sockets: true as soon as the unit
  // has answered, false once the time is up without an answer.
  virtual bool Wait(unsigned ms) = 0;
};

// A UDP listener on a free local port that hands every datagram to its callback on the UI thread.
class IMeterListener {
 public:
  virtual ~IMeterListener() = default;
  virtual u16 GetLocalPort() const = 0;
};

using TDatagramCallback = std::function<void(const std::vector<char>& data, const std::string& source)>;

struct SLinkEnv {
  // The echo check of the unit at ip:port; never null.
  std::function<std::shared_ptr<IEchoCheck>(const std::string& ip, unsigned port)> createEchoCheck;
  // A meter listener (2048-byte datagrams, no address reuse, any free port); null when none can be
  // opened.
  std::function<std::unique_ptr<IMeterListener>(TDatagramCallback callback)> createMeterListener;
  // A connected TCP socket (keep-alive, no coalescing) in *fd: 0, or the errno.
  std::function<int(const std::string& address, u16 port, unsigned timeoutMs, int* fd)> connectTcp;
  // The Thunderbolt device of the unit with that serial; null when it has none.
  std::function<std::shared_ptr<IThunderboltLink>(const std::wstring& serial)> findThunderbolt;

  // The connect blocks the UI thread (nothing is dispatched meanwhile) up to this limit; the
  // unit answered the echo check just before, so a unit that is there connects at once.
  unsigned connectTimeoutMs = 2000;
  // A send waits at most this long for a unit that stopped reading, then fails.
  unsigned sendTimeoutMs = 1000;
  // A handshake whose status flags did not move for this many one-second ticks, while the unit
  // answers, is started over.
  unsigned handshakeStallTicks = 30;
};

// The machine's: UDP echo check and listener, TCP, the Thunderbolt manager.
std::shared_ptr<const SLinkEnv> DefaultLinkEnv();
