#pragma once

// The command connection of one network unit, owned by its link (CSockCont): TCP to the unit, or
// the reliable stream of the unit's Thunderbolt device when it has one; the link above does not
// see the difference. Received bytes and the end of the connection go to the link.
//
// UI thread only.

#include <memory>
#include <string>

#include "KvTypes.h"
#include "app/inventory/ThunderboltLink.h"
#include "platform/net/TcpClient.h"

class CSockCont;

class COskelSocket {
 public:
  explicit COskelSocket(CSockCont* owner);
  ~COskelSocket();
  COskelSocket(const COskelSocket&) = delete;
  COskelSocket& operator=(const COskelSocket&) = delete;

  // Opens the connection over the path the unit has now: 0, or the errno of the failing step.
  // A Thunderbolt unit always gives 0, whatever its channel open reported.
  int OpenSocket(std::wstring address, unsigned short port);
  // The bytes sent: all of them, or SOCKET_ERROR (-1) for TCP; length or 0 for Thunderbolt.
  int Send(const void* data, int length, int flags = 0);
  // Ends the connection; it can be opened again afterwards.
  void CloseSocket();

  // A piece of the stream (at most 1024 bytes from TCP) and the end of the connection.
  void OnReceive(const char* data, size_t length);
  void OnClose(int errorCode);

  // The local IPv4 address of the TCP connection; empty over Thunderbolt and before the first
  // connection.
  const std::wstring& GetLocalAddress() const { return localAddress; }
  // The unit's Thunderbolt device while it is alive and the socket uses it.
  std::shared_ptr<IThunderboltLink> GetThunderbolt() const { return thunderbolt.lock(); }
  bool IsTcpOpen() const { return m_tcp.IsOpen(); }
  // Whether a connection stands: TCP, or the stream of a live Thunderbolt device.
  bool IsOpen() const { return m_tcp.IsOpen() || !thunderbolt.expired(); }

 private:
  void ReleaseThunderbolt();

  CSockCont* owner;
  std::wstring localAddress;
  std::weak_ptr<IThunderboltLink> thunderbolt;
  CTcpClient m_tcp;
  // The stream callback installed in the device; cleared when the socket lets go of the device.
  TThunderboltCallbackPtr m_streamCallback;
};
