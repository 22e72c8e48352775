#pragma once

// Everything the inventory makes or reaches outside itself: unit models, the links of network and
// serial units, the discovery listener, the serial-port enumeration, the broadcasts and the
// Thunderbolt link manager. The program uses this class as it is; tests derive from it and put
// stand-ins in place (unit models with table-driven parameters, recording links, no sockets).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SerialInfo.h"
#include "platform/net/UDPListenerSocket.h"

class CDataCom;
class CInventoryMaster;
class CSockCont;
class CUnitMaster;

class CLinkFactory {
 public:
  virtual ~CLinkFactory() = default;

  // A new unit model (the unit library's KvUnitMain); the caller owns it. Null when none can be made.
  virtual CUnitMaster* CreateUnitModel(bool isIp, const std::wstring& typeName);
  // A new link of a network unit; the caller owns it.
  virtual CSockCont* CreateSockCont(std::function<void(bool)> setupModified);
  // A new link of a serial unit; the caller owns it.
  virtual CDataCom* CreateDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified);
  // The discovery listener on the units' answer port; null when the port cannot be bound (see
  // DiscoveryListenerError).
  virtual std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback callback);
  // Why the last CreateDiscoveryListener gave none: the errno value of the socket step that failed
  // (EADDRINUSE: another program on this machine has the port); 0 when it gave one, or made none
  // on purpose (a stand-in without sockets).
  int DiscoveryListenerError() const { return m_discoveryError; }
  // The machine's serial ports in enumeration order, busy ones included, without links; false when
  // the list cannot be read.
  virtual bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports);
  // Sends one datagram to every unit's port as a broadcast from every IPv4 adapter (adapters
  // without an address only when includeUnset); the number of adapters it went out from.
  virtual int BroadcastFromAdapters(const std::string& payload, bool includeUnset);
  // Sends one datagram to every unit's port through every attached Thunderbolt device.
  virtual void BroadcastThunderbolt(const std::string& payload);
  // Whether a Thunderbolt device named by this serial is attached.
  virtual bool IsThunderboltDevice(const std::wstring& serial);
  // Where the Thunderbolt link manager delivers discovery answers (an empty function: nowhere).
  virtual void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)> callback);

 protected:
  int m_discoveryError = 0;
};
