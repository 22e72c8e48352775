#include "unit/model/UnitCom.h"

#include <cstring>

#include "IKvParCallback.h"
#include "unit/model/InitVersion.h"
#include "unit/model/KvParams.h"

namespace {

// Commands of the SysEx messages.
enum : u8 {
  CMD_IDENTITY = 0x01,
  CMD_REQUEST = 0x02,
  CMD_CONFIGURATION = 0x03,
  CMD_DATA = 0x04,
  CMD_RAW_BLOCK = 0x05,
  CMD_ACK = 0x06,
  CMD_TEXT = 0x07,
  CMD_SET_TEXT = 0x08,
  CMD_RECORDS = 0x09,
  CMD_SET_RECORDS = 0x0A,
};
// What a request message (command 0x02) asks for.
enum : u8 { REQ_CONFIGURATION = 0x00, REQ_DEFAULTS = 0x04 };
// The data requests that follow an accepted configuration, in this order.
constexpr u8 kDataRequests[] = {0x05, 0x01, 0x02, 0x03};

constexpr std::int32_t kIdentityBody = 7;
constexpr std::int32_t kTextBody = 14;
constexpr u32 kTextLength = 12;
constexpr u32 kRecordSize = 5;
constexpr u32 kSilentTicks = 6;

constexpr u32 kReadyFlags = US_READY;

bool IsOneOf(u32 flag, std::initializer_list<u32> set) {
  for (u32 f : set) {
    if (f == flag) return true;
  }
  return false;
}

}  // namespace

// The built-in unit model is the older converter.
CUnitCom::CUnitCom() : CUnitCom(&CInitVersion::CreateAdapter) {}

CUnitCom::CUnitCom(AdapterFactory factory)
    : m_factory(std::move(factory)),
      m_params(std::make_unique<CKvParams>(this, nullptr)),
      m_link(std::make_unique<CComCont>(this)),
      m_parseBuffer(new u8[kParseBufferSize]) {}

CUnitCom::~CUnitCom() {
  m_parseBuffer.reset();
  m_identity.reset();
  // The link's threads stop before anything they could reach goes away.
  m_link->Close();
  m_link.reset();
  DropAdapter();
  m_params.reset();
}

std::unique_ptr<CUnitCom::IAdapter> CUnitCom::CreateAdapter(const SCardRecord* mainCard) {
  return m_factory ? m_factory(mainCard) : nullptr;
}

std::vector<u8> CUnitCom::BuildSysExFrame(u8 command, const u8* data, u32 length) {
  std::vector<u8> frame;
  frame.reserve(length + 4);
  frame.push_back(0xF0);
  frame.push_back(kManufacturer);
  frame.push_back(command);
  if (data && length) frame.insert(frame.end(), data, data + length);
  frame.push_back(0xF7);
  return frame;
}

HRESULT CUnitCom::Queue(const u8* bytes, u32 count) {
  return m_link->QueueSend(count, bytes);
}

HRESULT CUnitCom::QueueSysEx(u8 command, const u8* data, u32 length) {
  const std::vector<u8> frame = BuildSysExFrame(command, data, length);
  return Queue(frame.data(), static_cast<u32>(frame.size()));
}

HRESULT CUnitCom::QueueRequest(u8 what) {
  return QueueSysEx(CMD_REQUEST, &what, 1);
}

// ---- IDataCom ----

HRESULT CUnitCom::SetStatusCallback(IDataCallback* sink) {
  if (!sink) return E_POINTER;
  m_statusSink = sink;
  return S_OK;
}

// ---- flags ----

void CUnitCom::ChangeFlags(u32 flags) {
  if (flags == m_flags) return;
  m_flags = flags;
  Notify();
}

void CUnitCom::Notify() {
  if (!m_statusSink) return;
  m_statusSink->OnStatus(m_flags);
  // "Enable Prop Page" is a hidden row, which the store refuses to write; the session writes it
  // through the adapter, locally, and tells the store's observers itself.
  if (!m_adapter) return;
  IUnitParams* rows = m_adapter->GetUnitParams();
  u32 row = 0;
  if (!rows || rows->FindParam(kEnablePropPageId, 0, &row) != KV_OK) return;
  const float value = m_flags == kReadyFlags ? 2.0f : (m_flags & US_BUSY) ? 1.0f : 0.0f;
  const tKvResult r = rows->SetValue(row, value, nullptr, false, false, 0, true, false);
  if (KvStored(r)) m_params->OnParamChanged(PE_VALUE, row, value, nullptr);
}

HRESULT CUnitCom::SetState(int kind, u32 flag) {
  if (kind < STATE_IDENTITY || kind > STATE_SILENT_5) return E_FAIL;
  u32 flags = m_flags;
  switch (kind) {
    case STATE_IDENTITY:
      IdentitySeen();
      return S_OK;
    case STATE_SET:
      if (flag == 0) {
        flags = 0;
      } else if (flag == US_IDENTITY) {
        flags = US_IDENTITY | (m_flags & US_NOT_RESPONDING);
      } else if (flag == US_CONFIGURATION || flag == US_DATA) {
        flags = (flags | flag) & ~u32{US_ERROR};
      } else if (IsOneOf(flag, {US_ERROR, US_ERROR2, US_BUSY, US_INVALID})) {
        flags |= flag;
      }
      break;
    case STATE_CLEAR:
      if (flag == US_IDENTITY) {
        flags &= ~u32{US_READY};
      } else if (IsOneOf(flag, {US_CONFIGURATION, US_DATA, US_ERROR, US_ERROR2, US_BUSY, US_INVALID})) {
        flags &= ~flag;
      }
      break;
    default:  // the not-responding kinds
      flags |= US_NOT_RESPONDING;
      break;
  }
  ChangeFlags(flags);
  return S_OK;
}

void CUnitCom::IdentitySeen() {
  const u32 before = m_flags;
  m_flags = (m_flags & ~u32{US_NOT_RESPONDING}) | US_IDENTITY;
  if (m_ticks >= kSilentTicks) {
    // A unit that was silent starts over.
    m_flags = US_IDENTITY;
    RequestConfiguration();
  }
  m_ticks = 0;
  if (m_flags != before) Notify();
}

HRESULT CUnitCom::SetValid(bool valid) {
  ChangeFlags(valid ? (m_flags & ~u32{US_INVALID}) : (m_flags | US_INVALID));
  return S_OK;
}

// ---- unit commands ----

HRESULT CUnitCom::RequestConfiguration() {
  if (!m_statusSink) return E_ACCESSDENIED;
  SetState(STATE_CLEAR, US_CONFIGURATION);
  return QueueRequest(REQ_CONFIGURATION);
}

HRESULT CUnitCom::RestoreDefaults() {
  const HRESULT hr = QueueRequest(REQ_DEFAULTS);
  // Busy only when the request is on its way: nothing else would ever clear it.
  if (SUCCEEDED(hr)) SetState(STATE_SET, US_BUSY);
  return hr;
}

HRESULT CUnitCom::Resync() {
  if (m_flags != 0) SetState(STATE_SET, US_IDENTITY);
  return RequestConfiguration();
}

// ---- sending ----

// A frame that could not be queued makes the call return false, and a raw block that was not
// queued leaves the unit not busy: a failed send never reads as one under way.
bool CUnitCom::SendToUnit(int kind, u8* data, u32 length) {
  if (!data) return false;
  HRESULT hr = S_OK;
  switch (kind) {
    case MSG_CONTROL:
      if (length != 3) return false;
      data[0] |= 0xB0;
      hr = Queue(data, 3);
      break;
    case MSG_RAW_BLOCK:
      hr = QueueSysEx(CMD_RAW_BLOCK, data, length);
      if (SUCCEEDED(hr)) SetState(STATE_SET, US_BUSY);
      break;
    case MSG_TEXT:
      if (length != kTextLength) return false;
      hr = QueueSysEx(CMD_SET_TEXT, data, length);
      break;
    case MSG_RECORDS:
      hr = QueueSysEx(CMD_SET_RECORDS, data, length);
      break;
    default:  // identities and unknown kinds send nothing
      return true;
  }
  return SUCCEEDED(hr);
}

// ---- receiving ----

void CUnitCom::OnReceiveLost() {
  m_parseState = 0;
  m_parseCount = 0;
  // Before the first identity there is nothing to start over: the next one begins the sequence.
  if (m_flags != 0) Resync();
}

HRESULT CUnitCom::OnBytes(u32 count, const u8* bytes) {
  if (count == 0) return S_OK;
  if (!bytes) return E_POINTER;
  for (u32 i = 0; i < count; ++i) {
    const u8 b = bytes[i];
    if (b == 0xF0) {
      m_parseState = 1;
      m_parseCount = 0;
      continue;
    }
    if (b == 0xF7) {
      HRESULT hr = S_OK;
      if (m_parseState == 1) hr = OnSysEx(m_parseBuffer.get(), m_parseCount);
      m_parseCount = 0;
      m_parseState = 0;
      if (FAILED(hr)) return hr;  // the rest of the batch is discarded
      continue;
    }
    if ((b & 0xF0) == 0xB0) {  // a control change starts, also inside a SysEx message
      m_parseBuffer[0] = b;
      m_parseCount = 1;
      m_parseState = 2;
      continue;
    }
    if (m_parseState == 0) continue;
    if (b >= 0x80) {  // any other status byte, real-time bytes included, drops the message
      m_parseState = 0;
      m_parseCount = 0;
      continue;
    }
    m_parseBuffer[m_parseCount++] = b;
    if (m_parseCount >= kParseBufferSize) {
      m_parseState = 0;
      m_parseCount = 0;
      continue;
    }
    if (m_parseState == 2 && m_parseCount == 3) {
      if (m_unitData) m_unitData->OnUnitMessage(MSG_CONTROL, m_parseBuffer.get(), 3);
      m_parseState = 0;
      m_parseCount = 0;
    }
  }
  return S_OK;
}

HRESULT CUnitCom::OnSysEx(const u8* body, std::int32_t length) {
  if (length < 2) return E_KV_INVALID;
  const u8* data = body + 2;
  const std::int32_t dataLength = length - 2;
  switch (body[1]) {
    case CMD_IDENTITY:
      if (OnIdentity(body, length) != S_OK) {
        ChangeFlags(m_flags | US_ERROR);
      } else {
        IdentitySeen();
      }
      break;
    case CMD_CONFIGURATION:
      if (OnConfiguration(body, length) != S_OK) {
        ChangeFlags(m_flags | US_ERROR);
      } else {
        ChangeFlags((m_flags & ~u32{US_ERROR}) | US_CONFIGURATION);
      }
      break;
    case CMD_DATA:
      // Ready only when the unit model took the block; a refused block is an error, so the unit
      // never shows as ready with values it does not have.
      if (m_unitData && m_unitData->OnUnitMessage(MSG_RAW_BLOCK, data, dataLength) == 0) {
        ChangeFlags((m_flags & ~u32{US_ERROR}) | US_DATA);
      } else {
        ChangeFlags(m_flags | US_ERROR);
      }
      break;
    case CMD_TEXT:
      if (m_unitData && length == kTextBody) m_unitData->OnUnitMessage(MSG_TEXT, data, kTextLength);
      break;
    case CMD_RECORDS:
      if (m_unitData && dataLength % kRecordSize == 0)
        m_unitData->OnUnitMessage(MSG_RECORDS, data, dataLength);
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT CUnitCom::OnIdentity(const u8* body, std::int32_t length) {
  if (length != kIdentityBody) return E_KV_INVALID;
  // Without the acknowledgement the unit repeats its identity; take this one as not seen.
  HRESULT hr = QueueSysEx(CMD_ACK, nullptr, 0);
  if (FAILED(hr)) return hr;

  std::array<u8, 4> id;
  std::memcpy(id.data(), body + 2, id.size());
  if (!m_identity) {
    m_identity = id;
    m_mismatches = 0;
    return RequestConfiguration();
  }
  if (*m_identity == id) {
    m_mismatches = 0;
  } else if (m_mismatches == 0) {
    m_mismatches = 1;  // one differing identity is tolerated
  } else {
    // Another unit on the port: forget this one; the next identity starts over with the new
    // unit. Its flags go back to an identity only, as it has no rows any more.
    DropAdapter();
    m_identity.reset();
    SetState(STATE_SET, US_IDENTITY);
  }
  if (m_unitData) m_unitData->OnUnitMessage(MSG_IDENTITY, body + 2, 5);
  return S_OK;
}

HRESULT CUnitCom::OnConfiguration(const u8* body, std::int32_t length) {
  if (length < 7 || (length - 2) % static_cast<std::int32_t>(kRecordSize) != 0) return E_KV_INVALID;
  const u8* version = body + 2;
  const std::int32_t cardCount = (length - 7) / static_cast<std::int32_t>(kRecordSize);
  std::vector<SCardRecord> cards(static_cast<size_t>(cardCount));
  for (std::int32_t i = 0; i < cardCount; ++i)
    std::memcpy(cards[static_cast<size_t>(i)].data, body + 7 + kRecordSize * i, kRecordSize);

  if (!m_adapter) {
    std::unique_ptr<IAdapter> adapter = CreateAdapter(cards.empty() ? nullptr : &cards[0]);
    // An adapter that did not start is not kept: it would be configured half-made next time.
    if (!adapter || !adapter->GetUnitData() || !adapter->Init(this, m_params.get(), version)) {
      if (adapter) adapter->Cleanup();
      return E_FAIL;
    }
    m_adapter = std::move(adapter);
    m_unitData = m_adapter->GetUnitData();
    m_params->SetUnitParams(m_adapter->GetUnitParams());
  }
  if (!m_unitData->SetConfiguration(version, cards.data(), cardCount)) return E_FAIL;

  SetState(STATE_CLEAR, US_DATA);
  for (u8 what : kDataRequests) {
    const HRESULT hr = QueueRequest(what);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void CUnitCom::DropAdapter() {
  if (m_params) m_params->SetUnitParams(nullptr);
  m_unitData = nullptr;
  if (m_adapter) {
    m_adapter->Cleanup();
    m_adapter.reset();
  }
}
