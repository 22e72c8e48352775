// The command connection of a network unit: TCP or the Thunderbolt stream.
#include "app/inventory/OskelSocket.h"

#include <vector>

#include "DevInfo.h"
#include "app/inventory/SockCont.h"
#include "shared/Conversions.h"

// Carries a unit's command bytes over a Thunderbolt device's stream or a TCP client, and hands
// what arrives to the owning link. OpenSocket picks the path; afterwards the weak device pointer
// decides: while it locks, Send goes to the device, otherwise to TCP. Both paths deliver through
// the owner's OnStreamData, and the end of a TCP connection reaches the owner as Disconnect. The
// callbacks hold plain pointers, so the owner must outlive them.
COskelSocket::COskelSocket(CSockCont* owner) : owner(owner) {
  m_tcp.SetCallbacks([this](const char* data, size_t length) { OnReceive(data, length); },
                     [this] { OnClose(0); });
}

COskelSocket::~COskelSocket() {
  // The device must never call into a deleted socket.
  ReleaseThunderbolt();
  m_tcp.Close();
}

int COskelSocket::OpenSocket(std::wstring address, unsigned short port) {
  const SLinkEnv& env = owner->Env();
  // Each open chooses the path anew: a unit may have moved between Thunderbolt and the network.
  ReleaseThunderbolt();
  if (SDevInfo* device = owner->GetDevice(); device && env.findThunderbolt) {
    thunderbolt = env.findThunderbolt(device->serial);
  }
  if (auto device = thunderbolt.lock()) {
    CSockCont* link = owner;
    m_streamCallback = std::make_shared<TThunderboltCallback>(
        [link](const std::vector<char>& payload) { link->OnStreamData(payload); });
    device->SetStreamCallback(m_streamCallback);
    device->OpenChannel();  // a channel that does not open is not reported here
    localAddress.clear();
    return 0;
  }

  m_tcp.Close();
  int fd = -1;
  const int err = env.connectTcp ? env.connectTcp(CConversions::WideToUtf8Lenient(address), port,
                                                  env.connectTimeoutMs, &fd)
                                 : ENOSYS;
  // On failure localAddress keeps its earlier value; it is set only once the client has taken the
  // descriptor.
  if (err != 0) return err;
  const int attached = m_tcp.Attach(fd, env.sendTimeoutMs);
  if (attached != 0) return attached;
  localAddress = CConversions::Utf8ToWideLenient(m_tcp.LocalAddress());
  return 0;
}

int COskelSocket::Send(const void* data, int length, int) {
  if (length < 0 || (!data && length > 0)) return -1;
  if (auto device = thunderbolt.lock()) {
    // The device returns the driver's written counts added up, not payload bytes, so any nonzero
    // result is reported as the full length.
    return device->Send(static_cast<const char*>(data), static_cast<unsigned>(length)) != 0 ? length : 0;
  }
  return m_tcp.Send(data, static_cast<size_t>(length));
}

void COskelSocket::CloseSocket() {
  m_tcp.Close();
  // The channel must close before ReleaseThunderbolt, which drops the pointer needed to reach the
  // device.
  if (auto device = thunderbolt.lock()) device->CloseChannel();
  ReleaseThunderbolt();
}

void COskelSocket::OnReceive(const char* data, size_t length) {
  owner->OnStreamData(std::vector<char>(data, data + length));
}

void COskelSocket::OnClose(int) {
  owner->Disconnect();
}

void COskelSocket::ReleaseThunderbolt() {
  if (auto device = thunderbolt.lock()) {
    // The device has one callback slot; the comparison leaves a callback installed by someone else
    // in place.
    if (m_streamCallback && device->GetStreamCallback() == m_streamCallback)
      device->SetStreamCallback(nullptr);
  }
  m_streamCallback.reset();
  thunderbolt.reset();
}
