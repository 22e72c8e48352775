// The machine's environment of a network unit's link.
#include "app/inventory/LinkEnv.h"

#include "app/inventory/ThunderboltManager.h"
#include "platform/net/TcpClient.h"
#include "platform/net/UDPEchoCheckSocket.h"
#include "platform/net/UDPListenerSocket.h"

namespace {

// Owns the socket of one echo check and forwards to it. The socket may be null; the unit then
// counts as one that has not answered, and Wait returns false at once instead of waiting out its
// time.
class CUdpEchoCheck : public IEchoCheck {
 public:
  explicit CUdpEchoCheck(std::unique_ptr<UDPEchoCheckSocket> socket) : m_socket(std::move(socket)) {}
  bool Poll() override { return m_socket && m_socket->Poll(); }
  bool Wait(unsigned ms) override { return m_socket && m_socket->Wait(ms); }

 private:
  std::unique_ptr<UDPEchoCheckSocket> m_socket;
};

class CUdpMeterListener : public IMeterListener {
 public:
  explicit CUdpMeterListener(std::unique_ptr<UDPListenerSocket> socket) : m_socket(std::move(socket)) {}
  // Needs no null check, because createMeterListener makes this object only around a socket that
  // was opened.
  u16 GetLocalPort() const override { return m_socket->GetLocalPort(); }

 private:
  std::unique_ptr<UDPListenerSocket> m_socket;
};

}  // namespace

std::shared_ptr<const SLinkEnv> DefaultLinkEnv() {
  // Built on the first call and then shared by all callers, which is why it is handed out as
  // const. The time limits are not set here, so they keep the defaults of SLinkEnv.
  static const std::shared_ptr<const SLinkEnv> env = [] {
    auto e = std::make_shared<SLinkEnv>();
    e->createEchoCheck = [](const std::string& ip, unsigned port) -> std::shared_ptr<IEchoCheck> {
      return std::make_shared<CUdpEchoCheck>(UDPEchoCheckSocket::Create(ip, port));
    };
    e->createMeterListener = [](TDatagramCallback callback) -> std::unique_ptr<IMeterListener> {
      UDPListenerSocket::Options options;
      options.bufferSize = 2048;
      options.reuseAddress = false;
      // Port 0 lets the system pick a free port; GetLocalPort tells which one it was.
      options.port = 0;
      auto socket = UDPListenerSocket::Create(options, std::move(callback));
      if (!socket) return nullptr;
      return std::make_unique<CUdpMeterListener>(std::move(socket));
    };
    e->connectTcp = KvTcpConnect;
    e->findThunderbolt = [](const std::wstring& serial) -> std::shared_ptr<IThunderboltLink> {
      return FindThunderboltDevice(serial);
    };
    return e;
  }();
  return env;
}
