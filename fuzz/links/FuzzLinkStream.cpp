// The stream path of a network unit's link is outside input: whatever the unit (or anything that
// answers on its port) sends reaches CSockCont::OnStreamData in reads of any size. The input's
// first 16 bytes are the read sizes (1..256, used in turn), the rest is the stream; every eighth
// read the link gets its one-second tick and the loop moves on, so the model's timers run too.
// The link's receive buffer must never hold more than the model's longest partial line.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DevInfo.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/loop/ManualLoop.h"

namespace {

// The unit model keeps at most this much of an unfinished line.
constexpr size_t kMaxPartialLine = 4096;

class AnsweringEcho : public IEchoCheck {
 public:
  bool Poll() override { return true; }
  bool Wait(unsigned) override { return true; }
};

struct SHarness {
  CManualLoop loop;
  int peer = -1;
  std::unique_ptr<CInventoryMaster> inventory;
  CSockCont* link = nullptr;

  class Factory : public CLinkFactory {
   public:
    explicit Factory(SHarness* h) : m_h(h) {}
    CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
      auto env = std::make_shared<SLinkEnv>();
      env->createEchoCheck = [](const std::string&, unsigned) { return std::make_shared<AnsweringEcho>(); };
      env->createMeterListener = [](TDatagramCallback) { return std::unique_ptr<IMeterListener>(); };
      env->connectTcp = [this](const std::string&, u16, unsigned, int* fd) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return errno;
        if (m_h->peer >= 0) ::close(m_h->peer);
        m_h->peer = sv[1];
        *fd = sv[0];
        return 0;
      };
      env->sendTimeoutMs = 50;
      return new CSockCont(std::move(setupModified), env);
    }
    std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
      return nullptr;
    }
    bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
      ports.clear();
      return true;
    }
    int BroadcastFromAdapters(const std::string&, bool) override { return 0; }
    void BroadcastThunderbolt(const std::string&) override {}
    bool IsThunderboltDevice(const std::wstring&) override { return false; }
    void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)>) override {}

   private:
    SHarness* m_h;
  };

  SHarness() {
    inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<Factory>(this));
    SDevInfo reply;
    reply.ip = L"198.51.100.10";
    reply.appMode = 1;
    reply.typeName = L"Varro";
    reply.serial = L"VR0001";
    inventory->OnUnitDiscovered(&reply);
    SDevInfo* device = inventory->FindDevice(L"VR0001");
    if (!device || inventory->AddUnit(nullptr, device) != 0 || !device->sockCont) std::abort();
    link = device->sockCont;
  }

  // What the model sent is read and dropped, so its sends never wait.
  void Drain() const {
    char buffer[65536];
    while (peer >= 0 && ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SHarness* h = new SHarness();
  if (size < 16) return 0;
  const uint8_t* cuts = data;
  const char* stream = reinterpret_cast<const char*>(data + 16);
  size_t left = size - 16;
  // Each input starts on a fresh connection (and so an empty buffer), with the model as the
  // earlier inputs left it.
  if (h->link->OpenSocket() != 0) std::abort();
  for (size_t read = 0; left > 0; ++read) {
    const size_t n = std::min(left, static_cast<size_t>(cuts[read % 16]) + 1);
    h->link->OnStreamData(std::vector<char>(stream, stream + n));
    stream += n;
    left -= n;
    if (h->link->receiveBuffer.size() > kMaxPartialLine) {
      std::fprintf(stderr, "receive buffer holds %zu bytes\n", h->link->receiveBuffer.size());
      std::abort();
    }
    h->Drain();
    if (read % 8 == 7) {
      h->link->OnTimer();
      h->loop.Advance(100);
      h->Drain();
    }
  }
  return 0;
}
