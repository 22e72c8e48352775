#pragma once

// The link of one network unit: it ties the unit's model (CUnitMaster) to the unit itself. It
// opens the command connection after an echo check, feeds every received byte into the model,
// is the writer the model sends its command lines through, receives the unit's meter datagrams,
// follows the unit's status flags, and once a second either lets the model supervise the
// connection or, while the unit does not respond, probes it with the echo check and reconnects.
//
// UI thread only. The inventory makes one per device, keeps it with the device, binds it to the
// unit's record and connects it; the main frame's one-second timer calls OnTimer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "KvTypes.h"
#include "app/inventory/LinkEnv.h"

class CInventoryMaster;
class COskelSocket;
struct SDevInfo;
struct SUnitRecord;

class CSockCont : public IDataCallback, public IKvParCallback {
 public:
  // Link kinds.
  enum : int { LINK_NONE = 0, LINK_TCP = 1, LINK_THUNDERBOLT = 2 };

  static constexpr u16 kEchoPort = 10002;
  static constexpr u16 kCommandPort = 10003;
  static constexpr u16 kRecoveryPort = 23;
  // How long a connect waits for the unit's echo after the request.
  static constexpr unsigned kEchoWaitMs = 1050;
  static constexpr int kEchoTicks = 5;  // ticks between echo requests while the unit is silent
  static constexpr const wchar_t* kThunderboltMeterAddress = L"127.0.0.1";
  static constexpr int kThunderboltMeterPort = 48879;
  // The echo check got no answer.
  static constexpr tKvResult kNoEcho = static_cast<tKvResult>(0x80000001u);

  explicit CSockCont(std::function<void(bool)> setupModified,
                     std::shared_ptr<const SLinkEnv> env = DefaultLinkEnv());
  virtual ~CSockCont();
  CSockCont(const CSockCont&) = delete;
  CSockCont& operator=(const CSockCont&) = delete;

  // E_POINTER for a null argument; else binds the link to the device's serial, the record (whose
  // status flags become 0) and the inventory.
  virtual HRESULT BindUnit(SDevInfo* device, SUnitRecord* record, CInventoryMaster* inventory);
  // Marks a unit in recovery firmware, updates its state and opens the connection.
  virtual tKvResult Connect();
  // The echo check (network units in application firmware), the command connection and the
  // meter path: 0, E_FAIL, kNoEcho, or 0x80000000 + the errno of the TCP connect.
  tKvResult OpenSocket();
  // Closes the meter path and the connection; the link keeps following the status flags.
  virtual void Disconnect();
  // The model's writer: 0 when every byte was sent, else E_FAIL. Nothing is buffered here.
  virtual tKvResult Send(char* data, int length);
  // Closes only the command connection (the unit is then reconnected by the one-second tick).
  virtual void CloseSocket();
  // Bytes of the command connection.
  void OnStreamData(const std::vector<char>& bytes);
  // The one-second tick.
  virtual void OnTimer();
  // The bound device, null when unbound or no longer in the inventory.
  SDevInfo* GetDevice();

  HRESULT OnStatus(u32 flags) override;
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  // A meter datagram from the listener, or from the Thunderbolt device.
  void OnUdpDatagram(const std::vector<char>& data, const std::string& source);
  void OnThunderboltDatagram(const std::vector<char>& data);

  const SLinkEnv& Env() const { return *m_env; }
  COskelSocket* GetSocket() const { return socket.get(); }

  SUnitRecord* unitRecord = nullptr;
  std::unique_ptr<COskelSocket> socket;
  int linkKind = LINK_NONE;
  std::function<void(bool)> setupModified;
  std::unique_ptr<IMeterListener> meterListener;
  std::shared_ptr<IEchoCheck> echoCheck;
  std::vector<char> receiveBuffer;
  std::wstring serial;
  int echoTicks = 0;
  CInventoryMaster* inventory = nullptr;

 private:
  // Sends the echo request and waits for the unit's answer, at most kEchoWaitMs: on the check's
  // sockets, so the connect goes on as soon as the answer is there.
  bool WaitForEcho(const SDevInfo& device);
  void OpenMeterPath(const SDevInfo& device);
  void CloseMeterPath();
  void UpdateState(SDevInfo* device);
  // Starts a handshake over that has made no progress for a while.
  void WatchHandshake(u32 flags);

  std::shared_ptr<const SLinkEnv> m_env;
  // Cleared by the destructor: a call that outlives the link (a report from inside the model that
  // deleted it) stops at once.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // Bytes that arrived while the model was parsing, and the count of connections opened (a new
  // connection drops what is left of the old one).
  std::vector<char> m_arrivedMeanwhile;
  bool m_receiving = false;
  u64 m_connection = 0;
  // The meter callback installed in the Thunderbolt device.
  TThunderboltCallbackPtr m_meterCallback;
  std::weak_ptr<IThunderboltLink> m_meterDevice;
  // Handshake watch: the flags last seen, the ticks they have stayed, and the replies of the unit
  // since the last tick.
  u32 m_watchedFlags = ~0u;
  unsigned m_stallTicks = 0;
  unsigned m_repliesSinceTick = 0;
};

// The unit record of a discovered device's link: null while the device has no link or its link
// is bound to no unit.
SUnitRecord* UnitRecordOfDevice(const SDevInfo* device);
