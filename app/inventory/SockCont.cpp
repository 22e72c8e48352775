// The link of a network unit: echo-gated connect and reconnect, the stream into the model, the
// model's writer, meters and status.
#include "app/inventory/SockCont.h"

#include <algorithm>
#include <string_view>

#include "DevInfo.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/OskelSocket.h"
#include "shared/Conversions.h"

namespace {

// Whether bytes the model took as one line are a reply of the unit: a ":" line (the first prefix
// character starts the line, bytes before it are skipped), but not the answer to an alive request,
// which says only that the unit is there.
bool IsReply(const char* bytes, size_t length) {
  static constexpr std::string_view kPrefixes = "!%&:?";
  // The name ends at a comma or the line's end, or at a zero byte where a parser cut the line.
  static constexpr std::string_view kNameEnds(",\r\0", 3);
  const std::string_view taken(bytes, length);
  const size_t start = taken.find_first_of(kPrefixes);
  if (start == std::string_view::npos || taken[start] != ':') return false;
  const std::string_view rest = taken.substr(start + 1);
  return rest.substr(0, rest.find_first_of(kNameEnds)) != "aliverequest";
}

}  // namespace

CSockCont::CSockCont(std::function<void(bool)> setupModified, std::shared_ptr<const SLinkEnv> env)
    : socket(std::make_unique<COskelSocket>(this)),
      setupModified(std::move(setupModified)),
      m_env(env ? std::move(env) : DefaultLinkEnv()) {}

CSockCont::~CSockCont() {
  *m_alive = false;
  Disconnect();
  // No device may call into the link once it is gone.
  if (auto device = m_meterDevice.lock()) {
    if (m_meterCallback && device->GetMeterCallback() == m_meterCallback) device->SetMeterCallback(nullptr);
  }
  socket.reset();
  echoCheck.reset();
  meterListener.reset();
}

HRESULT CSockCont::BindUnit(SDevInfo* device, SUnitRecord* record, CInventoryMaster* owner) {
  if (!device || !record || !owner) return E_POINTER;
  serial = device->serial;
  unitRecord = record;
  unitRecord->statusFlags = 0;
  inventory = owner;
  return 0;
}

tKvResult CSockCont::Connect() {
  if (!socket || !inventory) return E_FAIL;
  SDevInfo* device = GetDevice();
  if (!device) return E_FAIL;
  if (unitRecord) {
    if (device->appMode == 0) unitRecord->statusFlags = US_RECOVERY;
    UpdateState(device);
  }
  return OpenSocket();
}

bool CSockCont::WaitForEcho(const SDevInfo& device) {
  std::shared_ptr<IEchoCheck> check =
      m_env->createEchoCheck ? m_env->createEchoCheck(CConversions::WideToUtf8Lenient(device.ip), kEchoPort)
                             : nullptr;
  if (!check) return false;
  return check->Poll() || check->Wait(kEchoWaitMs);
}

tKvResult CSockCont::OpenSocket() {
  if (!socket) return E_FAIL;
  linkKind = LINK_NONE;
  if (!inventory) return E_FAIL;
  SDevInfo* device = GetDevice();
  if (!device) return E_FAIL;

  const bool onThunderbolt = m_env->findThunderbolt && m_env->findThunderbolt(serial) != nullptr;
  if (!onThunderbolt && device->appMode == 1 && !WaitForEcho(*device)) return kNoEcho;

  const int err = socket->OpenSocket(device->ip, device->appMode != 0 ? kCommandPort : kRecoveryPort);
  if (err != 0) {
    linkKind = LINK_NONE;
    return static_cast<tKvResult>(0x80000000u + static_cast<u32>(err));
  }
  // A new connection starts clean: a partial line of the old one would spoil its first line.
  ++m_connection;
  receiveBuffer.clear();
  m_arrivedMeanwhile.clear();
  m_watchedFlags = ~0u;
  m_stallTicks = 0;
  linkKind = socket->GetThunderbolt() ? LINK_THUNDERBOLT : LINK_TCP;

  // Recovery firmware sends no meters.
  if (device->appMode == 0 || !unitRecord) return 0;
  OpenMeterPath(*device);
  return 0;
}

void CSockCont::OpenMeterPath(const SDevInfo&) {
  IPpmCntl* meters = unitRecord && unitRecord->params ? unitRecord->params->GetPpmCntl() : nullptr;
  if (auto device = socket->GetThunderbolt()) {
    m_meterCallback = std::make_shared<TThunderboltCallback>(
        [this](const std::vector<char>& data) { OnThunderboltDatagram(data); });
    device->SetMeterCallback(m_meterCallback);
    m_meterDevice = device;
    if (meters) meters->SetMeterTarget(kThunderboltMeterAddress, kThunderboltMeterPort);
    return;
  }
  std::unique_ptr<IMeterListener> listener;
  if (m_env->createMeterListener) {
    listener = m_env->createMeterListener(
        [this](const std::vector<char>& data, const std::string& source) { OnUdpDatagram(data, source); });
  }
  meterListener = std::move(listener);  // the old listener goes
  // Without a listener the unit has no meters; the connection itself stands.
  if (meterListener && meters)
    meters->SetMeterTarget(socket->GetLocalAddress(), meterListener->GetLocalPort());
}

void CSockCont::CloseMeterPath() {
  meterListener.reset();
  if (auto device = m_meterDevice.lock()) {
    if (m_meterCallback && device->GetMeterCallback() == m_meterCallback) device->SetMeterCallback(nullptr);
  }
  m_meterDevice.reset();
  m_meterCallback.reset();
}

void CSockCont::Disconnect() {
  // The status receiver registered with the unit stays: the link follows the flags while down.
  CloseMeterPath();
  if (socket) socket->CloseSocket();
}

void CSockCont::CloseSocket() {
  if (socket) socket->CloseSocket();
}

tKvResult CSockCont::Send(char* data, int length) {
  if (!socket) return E_FAIL;
  return socket->Send(data, length, 0) == length ? 0 : E_FAIL;
}

void CSockCont::OnStreamData(const std::vector<char>& bytes) {
  if (m_receiving) {
    // Arrived while the model parses (a nested dispatch): taken by the running loop.
    m_arrivedMeanwhile.insert(m_arrivedMeanwhile.end(), bytes.begin(), bytes.end());
    return;
  }
  IIpCom* com = unitRecord ? unitRecord->ipCom : nullptr;
  if (!com) {
    // No model to take them: nothing is kept.
    receiveBuffer.clear();
    return;
  }
  receiveBuffer.insert(receiveBuffer.end(), bytes.begin(), bytes.end());

  auto alive = m_alive;
  const u64 connection = m_connection;
  m_receiving = true;
  for (;;) {
    const int consumed = com->OnReceive(receiveBuffer.data(), static_cast<int>(receiveBuffer.size()), false);
    // The model's reports may have deleted the link, unbound the unit or opened a new connection.
    if (!*alive) return;
    if (connection != m_connection || !unitRecord || unitRecord->ipCom != com) break;
    if (consumed > 0) {
      const size_t n = std::min(static_cast<size_t>(consumed), receiveBuffer.size());
      if (IsReply(receiveBuffer.data(), n)) ++m_repliesSinceTick;
      receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (!receiveBuffer.empty() || !m_arrivedMeanwhile.empty()) continue;
      break;
    }
    if (m_arrivedMeanwhile.empty()) break;
    receiveBuffer.insert(receiveBuffer.end(), m_arrivedMeanwhile.begin(), m_arrivedMeanwhile.end());
    m_arrivedMeanwhile.clear();
  }
  m_receiving = false;
}

void CSockCont::OnUdpDatagram(const std::vector<char>& data, const std::string&) {
  if (unitRecord && unitRecord->ipCom && !data.empty())
    unitRecord->ipCom->OnReceive(data.data(), static_cast<int>(data.size()), true);
}

void CSockCont::OnThunderboltDatagram(const std::vector<char>& data) {
  OnUdpDatagram(data, std::string());
}

void CSockCont::OnTimer() {
  if (!unitRecord) return;
  if (!(unitRecord->statusFlags & US_NOT_RESPONDING)) {
    auto alive = m_alive;
    if (unitRecord->ipCom) unitRecord->ipCom->Tick();
    if (!*alive || !unitRecord) return;
    WatchHandshake(unitRecord->statusFlags);
    return;
  }
  if (!socket) return;
  SDevInfo* device = GetDevice();
  if (!device) return;

  const bool onThunderbolt = m_env->findThunderbolt && m_env->findThunderbolt(serial) != nullptr;
  if (!onThunderbolt) {
    if (echoTicks == kEchoTicks || !echoCheck) {
      // A fresh request goes out now; the next ticks poll for its answer.
      echoCheck = m_env->createEchoCheck
                      ? m_env->createEchoCheck(CConversions::WideToUtf8Lenient(device->ip), kEchoPort)
                      : nullptr;
      echoTicks = 0;
      return;
    }
    ++echoTicks;
    if (!echoCheck || !echoCheck->Poll()) return;
  }

  // A unit in its recovery firmware is taken up again as its first connect took it: marked
  // recovery and asked only the short handshake.
  const bool recovery = device->appMode == 0;
  if (OpenSocket() != 0) {
    socket->CloseSocket();
    return;
  }
  // The answered check is used up: a later silence starts with a fresh request.
  echoCheck.reset();
  echoTicks = 0;
  if (unitRecord && unitRecord->guiParams) {
    unitRecord->statusFlags = recovery ? US_RECOVERY : US_IDENTITY;
    UpdateState(GetDevice());
    if (unitRecord && unitRecord->guiParams) unitRecord->guiParams->Resync(!recovery);
  }
}

// The handshake has no time limit of its own: a reply lost on the way leaves the unit at its
// handshake flags for good while its alive traffic keeps it "responding". One that made no
// progress for a while (its flags stayed and no reply came) is started over; one still taking
// replies is left alone, however long it takes.
void CSockCont::WatchHandshake(u32 flags) {
  constexpr u32 kNotHandshaking =
      US_ERROR | US_ERROR2 | US_RECOVERY | US_BUSY | US_NOT_RESPONDING | US_INVALID;
  const SDevInfo* device = GetDevice();
  // Flags 0 on an open connection: the handshake has not reported anything yet.
  const bool handshaking = device && device->appMode != 0 && socket && socket->IsOpen() &&
                           (flags & US_READY) != US_READY && !(flags & kNotHandshaking);
  const bool replied = m_repliesSinceTick != 0;
  m_repliesSinceTick = 0;
  if (!handshaking || flags != m_watchedFlags || replied) {
    m_watchedFlags = handshaking ? flags : ~0u;
    m_stallTicks = 0;
    return;
  }
  if (++m_stallTicks < m_env->handshakeStallTicks) return;
  m_stallTicks = 0;
  if (unitRecord && unitRecord->guiParams) unitRecord->guiParams->Resync(true);
}

SDevInfo* CSockCont::GetDevice() {
  return inventory ? inventory->FindDevice(serial) : nullptr;
}

void CSockCont::UpdateState(SDevInfo* device) {
  if (inventory && device) inventory->UpdateUnitState(nullptr, device);
}

HRESULT CSockCont::OnStatus(u32 flags) {
  if (!unitRecord) return E_FAIL;
  // Busy or silent: the connection goes; the ticks switch to the echo-gated reconnect.
  if ((flags & (US_BUSY | US_NOT_RESPONDING)) && flags != unitRecord->statusFlags && socket)
    socket->CloseSocket();
  unitRecord->statusFlags = flags;
  UpdateState(GetDevice());
  return 0;
}

tKvResult CSockCont::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!unitRecord || !unitRecord->params || !inventory) return KV_BAD_ARG;
  auto alive = m_alive;
  if (SDevInfo* device = GetDevice()) inventory->OnUnitParChanged(nullptr, device, event, index, value, text);
  if (!*alive) return 0;
  // Every report marks the setup modified, values the unit sends by itself included.
  if (setupModified) setupModified(true);
  return 0;
}

SUnitRecord* UnitRecordOfDevice(const SDevInfo* device) {
  return device && device->sockCont ? device->sockCont->unitRecord : nullptr;
}
