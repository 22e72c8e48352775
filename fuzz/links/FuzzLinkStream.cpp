// The stream path of a network unit's link is outside input: whatever the unit (or anything that
// answers on its port) sends reaches CSockCont::OnStreamData in reads of any size. Input: byte 0
// chooses where the unit starts (bit 0 clear: a fresh connection whose full handshake was asked
// for and not answered; set: ready after a handshake of its main board and first card and the
// answers to the reads of all values), the next 16 bytes are the read sizes (1..256, used in
// turn), the rest is the stream; every eighth read the link gets its one-second tick and the loop
// moves on, so the model's timers run too (up to kMaxTicks ticks an input). Each input starts on
// a fresh connection with the unit in its start state, brought back from a copy taken once (a
// handshake and a model build per input would cost far more than the input), and reconfigures the
// unit at most once (ReceiveUnit.h).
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
#include "fuzz/unit-receive/ReceiveUnit.h"
#include "platform/loop/ManualLoop.h"

namespace {

// The unit model keeps at most this much of an unfinished line.
constexpr size_t kMaxPartialLine = 4096;
// Ticks an input gets at most: twice the longest wait of the link's and the unit's timers (the
// handshake watchdog's 30 ticks). Without a bound, an input of one-byte reads got hundreds of
// ticks, which cost more than its bytes and reach nothing more.
constexpr size_t kMaxTicks = 64;

class AnsweringEcho : public IEchoCheck {
 public:
  bool Poll() override { return true; }
  bool Wait(unsigned) override { return true; }
};

// The link, counting what the model sends: the harness reads the far end only when something was
// sent since it last did (a read is a system call, and most reads of an input send nothing).
class CCountingSockCont : public CSockCont {
 public:
  using CSockCont::CSockCont;
  tKvResult Send(char* data, int length) override {
    ++sends;
    return CSockCont::Send(data, length);
  }
  u64 sends = 0;
};

struct SHarness : IKvParCallback {
  CManualLoop loop;
  int peer = -1;
  std::unique_ptr<CInventoryMaster> inventory;
  CCountingSockCont* link = nullptr;
  CUnitMaster* master = nullptr;
  CVarroAdapt* adapter = nullptr;

  class Factory : public CLinkFactory {
   public:
    explicit Factory(SHarness* h) : m_h(h) {}
    // The unit model of this program (not the shared library's), so that the harness can copy
    // and restore its state.
    CUnitMaster* CreateUnitModel(bool isIp, const std::wstring& typeName) override {
      m_h->master = new CUnitMaster(isIp, typeName);
      return m_h->master;
    }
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
      return new CCountingSockCont(std::move(setupModified), env);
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
    if (!device || inventory->AddUnit(nullptr, device) != 0 || !device->sockCont || !master) std::abort();
    link = static_cast<CCountingSockCont*>(device->sockCont);
    adapter = master->objects->ipCom->Adapter();
    master->params->RegisterParCallback(this);
    Drain();
    adapter->CopyState(&fresh);
    // The ready unit: what a Varro with its main board and first card sends on a connection.
    const auto [handshake, values] = receive_fuzz::VarroConnectionStream(true);
    Feed(handshake + values, 256);
    if (adapter->StatusFlags() != US_READY) std::abort();
    adapter->CopyState(&ready);
    // The texts the two states differ in: restored whenever an input starts in the other state.
    std::vector<std::pair<u32, std::wstring>> texts;
    for (u32 row = 0; row < adapter->RowCount(); ++row)
      if (const std::wstring* t = adapter->StoredText(row)) texts.emplace_back(row, *t);
    if (!adapter->RestoreState(fresh)) std::abort();
    for (const auto& [row, text] : texts)
      if (*adapter->StoredText(row) != text) stateTexts.push_back(row);
    if (!adapter->RestoreState(ready)) std::abort();
    changed.clear();
    builds = adapter->ModelBuilds();
    current = &ready;
  }

  // Puts the unit into the state an input starts in, on a fresh connection.
  void Start(bool fromReady) {
    const CVarroAdapt::SStateCopy& to = fromReady ? ready : fresh;
    if (&to != current) changed.insert(changed.end(), stateTexts.begin(), stateTexts.end());
    const bool built = adapter->ModelBuilds() != builds;
    if (!adapter->RestoreState(to, built ? nullptr : &changed)) std::abort();
    current = &to;
    builds = adapter->ModelBuilds();
    changed.clear();
    link->OnStatus(adapter->StatusFlags());
    if (link->OpenSocket() != 0) std::abort();
  }

  // The stream in reads of the given sizes (in turn), with a tick every eighth read (at most
  // kMaxTicks).
  void Feed(const std::string& stream, const uint8_t* cuts) {
    size_t at = 0;
    for (size_t read = 0; at < stream.size(); ++read) {
      const size_t n = std::min(stream.size() - at, static_cast<size_t>(cuts[read % 16]) + 1);
      bytes.assign(stream.begin() + at, stream.begin() + at + n);
      link->OnStreamData(bytes);
      at += n;
      if (link->receiveBuffer.size() > kMaxPartialLine) {
        std::fprintf(stderr, "receive buffer holds %zu bytes\n", link->receiveBuffer.size());
        std::abort();
      }
      Drain();
      if (read % 8 == 7 && read / 8 < kMaxTicks) {
        link->OnTimer();
        loop.Advance(100);
        Drain();
      }
    }
  }
  void Feed(const std::string& stream, size_t readSize) {
    const std::vector<uint8_t> cuts(16, static_cast<uint8_t>(readSize - 1));
    Feed(stream, cuts.data());
  }

  // What the model sent is read and dropped, so its sends never wait.
  void Drain() {
    if (link && link->sends == drainedAt) return;
    static char buffer[65536];
    while (peer >= 0 && ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    if (link) drainedAt = link->sends;
  }

  // The rows whose values or texts an input changed.
  tKvResult OnParChanged(int event, u32 index, float, const std::wstring*) override {
    if (event == 0) changed.push_back(index);
    return 0;
  }

  CVarroAdapt::SStateCopy fresh;
  CVarroAdapt::SStateCopy ready;
  const CVarroAdapt::SStateCopy* current = nullptr;
  std::vector<u32> stateTexts;
  std::vector<u32> changed;
  u32 builds = 0;
  std::vector<char> bytes;  // one read
  u64 drainedAt = 0;        // the link's send count when the far end was last read
};

}  // namespace

// The unit library is in this program twice: linked in for the model the harness makes, and the
// shared library the inventory links. Both come from the same sources, so their globals have
// the same sizes; the address checker still reports a global defined twice when the sizes differ.
// The quarantine and the allocation stacks are kept smaller than the defaults (256 MB, 30 frames),
// whose recycling and stack records cost more than most inputs' own work: a freed block still
// waits behind 32 MB of later frees, more than an input frees, and reports show 10 frames.
extern "C" const char* __asan_default_options() {
  return "detect_odr_violation=1:quarantine_size_mb=32:malloc_context_size=10";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  fuzz::WithMaxLength(argc, argv, receive_fuzz::kLinkMaxInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SHarness* h = new SHarness();
  if (size < 17) return 0;
  const bool fromReady = data[0] & 1;
  h->Start(fromReady);
  const std::string stream(reinterpret_cast<const char*>(data + 17), size - 17);
  h->Feed(receive_fuzz::WithBoardRepliesUpTo(stream, fromReady ? 1 : h->adapter->Engine()->SlotCount()),
          data + 1);
  return 0;
}
