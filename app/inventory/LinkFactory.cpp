/*
 * Forwards each request of the inventory to the unit library, the link classes, the network
 * adapters or the Thunderbolt manager. The object itself holds just the error of the last attempt
 * to open the discovery listener. Unit models and links are handed out as raw pointers that the
 * caller must delete.
 */
#include "app/inventory/LinkFactory.h"

#include <netinet/in.h>

#include "KvUnitMain.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/SerialPortMerge.h"
#include "app/inventory/SockCont.h"
#include "app/inventory/ThunderboltManager.h"
#include "platform/net/NetAdapters.h"

CUnitMaster* CLinkFactory::CreateUnitModel(bool isIp, const std::wstring& typeName) {
  return KvUnitMain(isIp, typeName);
}

CSockCont* CLinkFactory::CreateSockCont(std::function<void(bool)> setupModified) {
  return new CSockCont(std::move(setupModified));
}

CDataCom* CLinkFactory::CreateDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified) {
  return new CDataCom(inventory, std::move(setupModified));
}

std::unique_ptr<UDPListenerSocket> CLinkFactory::CreateDiscoveryListener(
    UDPListenerSocket::Callback callback) {
  // No address reuse: with it a second program on this machine would bind the port too and take
  // every answer from the one that runs first. The one that comes later goes without instead.
  return UDPListenerSocket::Create({2048, false, kDiscoveryPort}, std::move(callback), &m_discoveryError);
}

bool CLinkFactory::EnumerateSerialPorts(std::vector<SSerialInfo>& ports) {
  // Cleared before the enumeration, so a failure leaves the caller an empty list and not the ports
  // of an earlier call.
  ports.clear();
  std::vector<SSerInfo> found;
  if (!KvEnumerateSerialPorts(found)) return false;
  for (auto& entry : PortEntriesOf(found)) ports.push_back(std::move(*entry));
  return true;
}

int CLinkFactory::BroadcastFromAdapters(const std::string& payload, bool includeUnset) {
  // The address is passed in network byte order, hence htonl.
  return SendFromEveryAdapter(payload, htonl(INADDR_BROADCAST), kUnitPort, includeUnset);
}

void CLinkFactory::BroadcastThunderbolt(const std::string& payload) {
  ThunderboltBroadcast(payload.c_str(), kUnitPort);
}

bool CLinkFactory::IsThunderboltDevice(const std::wstring& serial) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::IsThunderboltDevice(serial);
}

void CLinkFactory::SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)> callback) {
  ThunderboltManager::Instance().SetDiscoveryCallback(
      callback ? std::make_shared<TThunderboltCallback>(std::move(callback)) : nullptr);
}
