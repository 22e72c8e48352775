#pragma once

// A TCP client connection driven by the UI loop: the connect blocks the caller up to a deadline
// (nothing is dispatched meanwhile), received bytes and the peer's hang-up arrive through an fd
// watch on the loop thread, and sends are blocking with a bounded wait, so a peer that stops
// reading cannot hang the caller. Errors are errno values.
//
// Loop thread only. The data and close callbacks may close or even delete the client.

#include <functional>
#include <string>

#include "KvTypes.h"

// Opens a TCP connection to an IPv4 address in dotted decimal text, with keep-alive and without
// send coalescing (every command line leaves at once). Waits at most timeoutMs for the connection.
// 0 with a connected, blocking socket in *fd; otherwise the errno (ETIMEDOUT when the deadline
// passed, EINVAL for an address that is not dotted decimal IPv4) and *fd = -1.
int KvTcpConnect(const std::string& address, u16 port, unsigned timeoutMs, int* fd);

class CTcpClient {
 public:
  // Bytes read per readiness of the socket.
  static constexpr size_t kReadChunk = 1024;

  using DataCallback = std::function<void(const char* data, size_t length)>;
  using CloseCallback = std::function<void()>;

  CTcpClient() = default;
  ~CTcpClient();
  CTcpClient(const CTcpClient&) = delete;
  CTcpClient& operator=(const CTcpClient&) = delete;

  // onData gets at most kReadChunk bytes per call; onClosed runs once when the peer ends the
  // connection (end of stream, reset, hang-up), after the client closed its side.
  void SetCallbacks(DataCallback onData, CloseCallback onClosed);

  // Takes over a connected stream socket and watches it. sendTimeoutMs bounds each Send.
  // Closes an earlier connection first. 0, or the errno (the fd is closed then).
  int Attach(int fd, unsigned sendTimeoutMs);

  // Writes all bytes (short writes continue, a hung-up peer raises no signal). The length when
  // every byte was written; -1 when the connection is closed, failed, or the peer took nothing
  // more for sendTimeoutMs (ETIMEDOUT in LastError).
  int Send(const void* data, size_t length);

  // Shuts the sending direction down and closes the socket; no callback runs after it. Safe when
  // closed.
  void Close();

  bool IsOpen() const { return m_fd >= 0; }
  // The local IPv4 address of the connection as text; empty when not connected over IPv4.
  const std::string& LocalAddress() const { return m_localAddress; }
  int LastError() const { return m_lastError; }

 private:
  void OnReady(unsigned events);
  void Closed();

  int m_fd = -1;
  u64 m_watch = 0;
  unsigned m_sendTimeoutMs = 0;
  int m_lastError = 0;
  std::string m_localAddress;
  DataCallback m_onData;
  CloseCallback m_onClosed;
};
