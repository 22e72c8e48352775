#pragma once

// Doubles for the link tests: a stand-in unit model that records what its link hands it, and a
// link environment with a scripted echo check (its waits recorded), recorded meter listeners and
// connects, and a real loopback TCP pair per connection so the test plays the unit on the far end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IComControl.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "UnitMaster.h"
#include "app/inventory/LinkEnv.h"

namespace links_test {

// A unit model that takes one CR-terminated line per OnReceive call and records everything.
class StandInUnit : public CUnitMaster,
                    public IIpCom,
                    public IDataCom,
                    public IKvParams,
                    public IPpmCntl,
                    public IGuiParams {
 public:
  struct SReceive {
    int length;
    bool isMeter;
    int consumed;
  };

  StandInUnit() {
    CUnitMaster::params = this;
    CUnitMaster::guiParams = this;
    CUnitMaster::dataCom = this;
    CUnitMaster::ipCom = this;
  }

  // ---- what the link did ----
  std::vector<SReceive> receives;
  std::vector<std::string> lines;
  std::vector<std::vector<char>> meters;
  int ticks = 0;
  std::vector<bool> resyncs;
  std::vector<std::pair<std::wstring, int>> meterTargets;
  IDataCallback* statusSink = nullptr;
  IKvParCallback* observer = nullptr;
  SendFunction send;
  // Called for every line taken, from inside OnReceive.
  std::function<void(const std::string&)> onLine;

  // ---- what the unit reports ----
  HRESULT ReportStatus(u32 flags) { return statusSink ? statusSink->OnStatus(flags) : E_FAIL; }
  tKvResult ReportParam(int event, u32 index, float value) {
    return observer ? observer->OnParChanged(event, index, value, nullptr) : KV_BAD_ARG;
  }
  int SendLine(const std::string& line) {
    std::string copy = line;
    return send ? send(copy.data(), static_cast<int>(copy.size())) : E_POINTER;
  }

  // ---- IIpCom ----
  void SetSendFunction(SendFunction fn) override { send = std::move(fn); }
  void BeginBuffering() override {}
  void EndBuffering() override {}
  HRESULT Send(const char* data, int length) override {
    std::string copy(data, static_cast<size_t>(length));
    return send ? send(copy.data(), length) : E_POINTER;
  }
  int OnReceive(const char* data, int length, bool isMeter) override {
    int consumed = 0;
    if (isMeter) {
      meters.emplace_back(data, data + length);
    } else {
      const std::string bytes(data, static_cast<size_t>(length));
      const size_t cr = bytes.find('\r');
      if (cr != std::string::npos) {
        lines.push_back(bytes.substr(0, cr + 1));
        consumed = static_cast<int>(cr + 1);
        if (onLine) onLine(lines.back());
      }
    }
    receives.push_back({length, isMeter, consumed});
    return consumed;
  }
  void Tick() override { ++ticks; }

  // ---- IDataCom ----
  HRESULT SetStatusCallback(IDataCallback* cb) override {
    if (!cb) return E_POINTER;
    statusSink = cb;
    return 0;
  }

  // ---- IKvParams (a unit without readable rows) ----
  unsigned GetParamCount() override { return 1; }
  tKvResult FindParam(u32, u32, u32*) override { return KV_NOT_FOUND; }
  tKvResult GetParamDesc(u32, SParamDesc*) override { return KV_BAD_ARG; }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  tKvResult GetValue(u32, float*, std::wstring*) override { return KV_BAD_ARG; }
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override {
    return KV_BAD_ARG;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_BAD_ARG; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_BAD_ARG; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    observer = cb;
    return cb ? 1 : 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    if (handle == 1) observer = nullptr;
    return handle == 1;
  }
  IPpmCntl* GetPpmCntl() override { return this; }

  // ---- IPpmCntl ----
  HRESULT SetMeterTarget(std::wstring address, int udpPort) override {
    meterTargets.emplace_back(std::move(address), udpPort);
    return 0;
  }
  HRESULT SubscribeMeter(bool, u32) override { return 0; }
  u32 RegisterPpmCallback(IPpmCallback*) override { return 0; }
  bool UnregisterPpmCallback(u32) override { return false; }

  // ---- IGuiParams ----
  bool GetCardList(int*, const SCardRecord**) override { return false; }
  bool GetEntryTable(const SCardRecord5**, int*) override { return false; }
  bool SendCardRecords(const SCardRecord5*, u32) override { return false; }
  HRESULT GetRawBlock(int*, const u8**) override { return E_FAIL; }
  HRESULT SendRawBlock(u32, const u8*) override { return E_FAIL; }
  HRESULT RestoreDefaults() override { return E_FAIL; }
  HRESULT Resync(bool full) override {
    resyncs.push_back(full);
    return 0;
  }
  HRESULT Restart(bool) override { return E_FAIL; }
  HRESULT SetBootMode(bool) override { return E_FAIL; }
  HRESULT Identify(int) override { return E_FAIL; }
  HRESULT SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) override {
    return E_FAIL;
  }
  HRESULT ProgramFirmware(int, const char*) override { return E_FAIL; }
  bool SetProgCallback(IFlProgCallback*) override { return false; }
  bool ClearProgCallback() override { return false; }
};

// The unit library's serial transport as the link sees it.
class FakeComControl : public IComControl {
 public:
  HRESULT Open(const SComPortRecord* port, HWND target) override {
    opens.push_back(port ? port->portName : L"");
    availableAtOpen.push_back(port && port->available);
    window = target;
    record = port;
    return openResult;
  }
  HRESULT Close() override {
    ++closes;
    record = nullptr;
    return 0;
  }
  HRESULT ProcessReceived() override {
    ++processed;
    return processResult;
  }
  void Tick() override { ++ticks; }

  HRESULT openResult = 0;
  HRESULT processResult = 0;
  std::vector<std::wstring> opens;
  std::vector<bool> availableAtOpen;
  const SComPortRecord* record = nullptr;
  HWND window = nullptr;
  int closes = 0;
  int processed = 0;
  int ticks = 0;
};

class SerialStandIn : public StandInUnit {
 public:
  SerialStandIn() {
    CUnitMaster::comControl = &transport;
    CUnitMaster::ipCom = nullptr;
  }
  // The transport goes before the master's own destructor would close it.
  ~SerialStandIn() override { CUnitMaster::comControl = nullptr; }
  FakeComControl transport;
};

// An echo check that answers on a chosen poll (0: never). A wait is recorded with its time limit;
// it ends with the answer when the unit answers at all (as the polls up to it would have).
class FakeEchoCheck : public IEchoCheck {
 public:
  explicit FakeEchoCheck(int answerOnPoll) : m_answerOn(answerOnPoll) {}
  bool Poll() override {
    ++polls;
    return m_answerOn > 0 && polls >= m_answerOn;
  }
  bool Wait(unsigned ms) override {
    waits.push_back(ms);
    if (m_answerOn <= 0) return false;
    polls = std::max(polls, m_answerOn);
    return true;
  }
  int polls = 0;
  std::vector<unsigned> waits;

 private:
  int m_answerOn;
};

class FakeMeterListener : public IMeterListener {
 public:
  FakeMeterListener(u16 port, TDatagramCallback cb, int* alive)
      : callback(std::move(cb)), m_port(port), m_alive(alive) {
    ++*m_alive;
  }
  ~FakeMeterListener() override { --*m_alive; }
  u16 GetLocalPort() const override { return m_port; }
  TDatagramCallback callback;

 private:
  u16 m_port;
  int* m_alive;
};

// A connected loopback TCP pair: the client end for the link, the server end for the test.
inline bool LoopbackPair(int* client, int* server) {
  *client = *server = -1;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  const bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::listen(listener, 1) == 0 &&
                  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (ok) {
    *client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*client >= 0 && ::connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      *server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ::close(listener);
  if (*server < 0 && *client >= 0) {
    ::close(*client);
    *client = -1;
  }
  return *server >= 0;
}

// The link's surroundings, recorded and scripted by the test.
struct FakeLinkEnv {
  struct SConnect {
    std::string address;
    u16 port;
    u32 flagsAtConnect;
  };

  int echoAnswerOnPoll = 1;  // 0: the unit never answers
  int connectError = 0;      // an errno for the next connects
  bool meterListenerFails = false;
  std::shared_ptr<IThunderboltLink> thunderbolt;

  std::vector<std::pair<std::string, unsigned>> echoChecks;
  std::vector<std::shared_ptr<FakeEchoCheck>> checks;
  std::vector<SConnect> connects;
  std::vector<int> peers;  // the unit's end of every connection made
  int listenersAlive = 0;
  int listenersMade = 0;
  FakeMeterListener* lastListener = nullptr;
  // Read at connect time (the flags a unit's record had then).
  std::function<u32()> flagsNow;

  ~FakeLinkEnv() {
    for (int fd : peers) ::close(fd);
  }

  std::shared_ptr<const SLinkEnv> Make() {
    auto e = std::make_shared<SLinkEnv>();
    e->createEchoCheck = [this](const std::string& ip, unsigned port) -> std::shared_ptr<IEchoCheck> {
      echoChecks.emplace_back(ip, port);
      auto check = std::make_shared<FakeEchoCheck>(echoAnswerOnPoll);
      checks.push_back(check);
      return check;
    };
    e->createMeterListener = [this](TDatagramCallback cb) -> std::unique_ptr<IMeterListener> {
      if (meterListenerFails) return nullptr;
      ++listenersMade;
      auto l = std::make_unique<FakeMeterListener>(static_cast<u16>(40000 + listenersMade), std::move(cb),
                                                   &listenersAlive);
      lastListener = l.get();
      return l;
    };
    e->connectTcp = [this](const std::string& address, u16 port, unsigned, int* fd) {
      connects.push_back({address, port, flagsNow ? flagsNow() : 0});
      *fd = -1;
      if (connectError) return connectError;
      int server = -1;
      if (!LoopbackPair(fd, &server)) return ECONNREFUSED;
      peers.push_back(server);
      return 0;
    };
    e->findThunderbolt = [this](const std::wstring&) { return thunderbolt; };
    e->handshakeStallTicks = 30;
    return e;
  }

  int Peer() const { return peers.empty() ? -1 : peers.back(); }
  void PeerWrite(const std::string& bytes) const {
    [[maybe_unused]] const ssize_t n = ::write(Peer(), bytes.data(), bytes.size());
  }
  std::string PeerRead() const {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(Peer(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // True when the unit's end sees the connection closed by the link.
  bool PeerSeesClose() const {
    char c;
    return ::recv(Peer(), &c, 1, MSG_DONTWAIT) == 0;
  }
};

}  // namespace links_test
