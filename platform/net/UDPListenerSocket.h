#pragma once

// A UDP socket bound to a local port, read by a thread of its own. Every datagram is handed with
// its source address to a callback on the UI thread (through the main-thread window). The
// discovery listener (port 10004) and each network unit's meter listener (any free port) use it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UDPListenerSocket {
 public:
  using Callback = std::function<void(const std::vector<char>& data, const std::string& sourceAddress)>;

  struct Options {
    std::size_t bufferSize = 2048;  // the largest datagram delivered; longer ones are dropped
    bool reuseAddress = false;
    std::uint16_t port = 0;  // 0: any free port
  };

  // A new listener, or null when the socket cannot be opened, configured or bound; then *error
  // (when given) holds the errno value of the step that failed (EADDRINUSE: the port is taken).
  static std::unique_ptr<UDPListenerSocket> Create(const Options& options, Callback callback,
                                                   int* error = nullptr);

  // Throws the errno value (an int) of the socket step that failed.
  UDPListenerSocket(const Options& options, Callback callback);
  // Datagrams already posted to the UI thread are dropped from here on; the read thread is woken
  // and joined before the socket is closed.
  ~UDPListenerSocket();
  UDPListenerSocket(const UDPListenerSocket&) = delete;
  UDPListenerSocket& operator=(const UDPListenerSocket&) = delete;

  // The bound port in host order; 0 when it cannot be read.
  std::uint16_t GetLocalPort() const;

 private:
  struct Pimpl;
  std::unique_ptr<Pimpl> m_impl;
};
