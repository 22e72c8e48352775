#include "VarroAdapt.h"

#include "CommandEncoder.h"
#include "CommandParser.h"
#include "IDataCallback.h"
#include "IUnitParCallback.h"
#include "IpCom.h"
#include "IpParamCatalogue.h"
#include "VarroReq.h"
#include "shared/ParseInstalledVersion.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 kTypeRow = 0x1000058;
constexpr u32 kSwVersionRow = 0x1000068;
constexpr u32 kPartNumberLength = 7;

bool IsPrefix(char c) {
  return c == '!' || c == '%' || c == '&' || c == ':' || c == '?';
}

// The integer a stored value is handed to the stored-value hook as (the hook reads the row itself).
int RoundedForHook(float v) {
  const double x = static_cast<double>(v) + 0.5;
  if (!(x > -2147483648.0 && x < 2147483647.0)) return 0;
  return static_cast<int>(x);
}

}  // namespace

CVarroAdapt::CVarroAdapt(std::wstring model, CIpCom* link, IUnitParCallback* store, IDataCallback* statusSink,
                         const SIpRowSource& source)
    : CIpUnitAdapt(std::move(model), store, source),
      m_link(link),
      m_statusSink(statusSink),
      m_codec(std::make_unique<SCommandCodec>()) {
  BuildCommandIndex(*m_codec);
  m_engine = std::make_unique<CVarroReq>(this);
  m_streams = std::make_unique<std::array<SMeterStream, kMeterStreams>>();
  m_ppmRecords = std::make_unique<std::array<SPpmValue, SMeterStream::kSlots>>();
}

// The engine goes first: it may still refer to the adapter while it stops.
CVarroAdapt::~CVarroAdapt() {
  m_engine.reset();
}

void CVarroAdapt::CopyState(SStateCopy* c) const {
  CopyRows(&c->rows);
  c->statusFlags = m_statusFlags;
  c->silentTicks = m_silentTicks;
  c->streamCapacity = m_streamCapacity;
  c->dataSeen = m_dataSeen;
  c->encodingA = m_encodingA;
  c->meterAddress = m_meterAddress;
  c->meterPort = m_meterPort;
  c->streams = *m_streams;
  m_engine->CopyState(&c->engine);
}

bool CVarroAdapt::RestoreState(const SStateCopy& c, const std::vector<u32>* textRows) {
  if (!RestoreRows(c.rows, textRows)) return false;
  m_statusFlags = c.statusFlags;
  m_silentTicks = c.silentTicks;
  m_streamCapacity = c.streamCapacity;
  m_dataSeen = c.dataSeen;
  m_encodingA = c.encodingA;
  m_meterAddress = c.meterAddress;
  m_meterPort = c.meterPort;
  *m_streams = c.streams;
  m_engine->RestoreState(c.engine);
  return true;
}

void CVarroAdapt::ReportStatus() {
  if (m_statusSink) m_statusSink->OnStatus(m_statusFlags);
}

// ---- Receive path ----

int CVarroAdapt::OnReceive(const char* data, int length, bool isMeter) {
  if (isMeter) {
    OnMeterData(reinterpret_cast<const u8*>(data), length);
    return 0;
  }
  if (!data || length <= 0) return 0;

  int start = 0;
  while (start < length && !IsPrefix(data[start])) ++start;
  // Bytes that hold no line start are of no use: taking them keeps the host's buffer small.
  if (start == length) return length;

  const char* line = data + start;
  const void* cr = std::memchr(line + 1, '\r', static_cast<size_t>(length - start - 1));
  if (!cr) {
    if (length - start <= kMaxPartialLine) return start;
    // An overlong partial line: drop it up to the next line start, or altogether.
    int next = start + 1;
    while (next < length && !IsPrefix(data[next])) ++next;
    return next;
  }

  // The parser writes into its input; the host's bytes are read-only here, so parse a copy.
  const int lineBytes = static_cast<int>(static_cast<const char*>(cr) - line) + 1;
  const int consumed = start + lineBytes;
  if (m_line.size() < static_cast<size_t>(lineBytes)) m_line.resize(static_cast<size_t>(lineBytes));
  std::memcpy(m_line.data(), line, static_cast<size_t>(lineBytes));
  SInstruction record;
  ParseCommandLine(*m_codec, m_line.data(), lineBytes, &record);
  if (!m_codec->recordReady) return consumed;

  if (record.kind == KIND_ALIVE_REQUEST) {
    // The unit asks whether the host is alive: answer in kind. This is no sign of life of the unit.
    record.kind = KIND_ALIVE_REPLY;
    EncodeAndSend(&record);
    return consumed;
  }
  // A line reporting an error for a request is dropped.
  if (record.status != 0) return consumed;

  m_dataSeen = true;
  m_silentTicks = 0;
  if (m_engine) m_engine->OnResponse(&record, record.kind == KIND_REPLY);
  return consumed;
}

void CVarroAdapt::Tick() {
  if (m_silentTicks < kSilentTickLimit) ++m_silentTicks;
  if (m_silentTicks == kSilentTickLimit) {
    if (!(m_statusFlags & US_NOT_RESPONDING)) {
      m_statusFlags |= US_NOT_RESPONDING;
      ReportStatus();
    }
    ForgetMeterStreamIds();
    return;
  }
  if (m_statusFlags & US_NOT_RESPONDING) {
    m_statusFlags &= ~static_cast<u32>(US_NOT_RESPONDING);
    ReportStatus();
  }
  if (!m_dataSeen) SendAliveRequest();
  m_dataSeen = false;
  RequestUsedMeterStreams();
}

void CVarroAdapt::SendAliveRequest() {
  SInstruction r;
  r.Reset(CommandCode("aliverequest"), KIND_ALIVE_REQUEST);
  r.payloadSize = 32;
  r.totalLength = 38;
  EncodeAndSend(&r);
}

// ---- Sending ----

HRESULT CVarroAdapt::SendInstruction(SInstruction* record, bool notify) {
  if (!record) return E_POINTER;
  record->totalLength = static_cast<u16>(record->payloadSize + 6);
  record->reserved = 0;
  record->kind = notify ? KIND_NOTIFY : KIND_REQUEST;
  record->tag = 0;
  return EncodeAndSend(record);
}

HRESULT CVarroAdapt::EncodeAndSend(const SInstruction* record) {
  if (!record) return E_POINTER;
  char line[kMaxLineLength];
  const int n = EncodeCommandLine(*m_codec, record, line, kMaxLineLength);
  if (n <= 0) return S_OK;
  if (!m_link) return E_POINTER;
  return m_link->Send(line, n);
}

tKvResult CVarroAdapt::SendParam(u32 index) {
  if (!m_engine) return KV_BAD_ARG;
  m_engine->SendParam(true, index);
  return KV_OK;
}

// ---- Rows by name code and the reply store ----

bool CVarroAdapt::FindRowByNameCode(u32 nameCode, u32 key, u32* index) {
  u32 paramId = 0;
  if (!index || !FindIpParamIdByNameCode(nameCode, &paramId)) return false;
  return FindParam(paramId, key, index) == KV_OK;
}

bool CVarroAdapt::StoreValueByNameCode(u32 nameCode, u32 key, float value, const char* text, bool force,
                                       bool always) {
  u32 paramId = 0;
  if (!FindIpParamIdByNameCode(nameCode, &paramId)) return false;
  if (!text) return StoreValueById(paramId, key, value, nullptr, force, always);
  const std::string_view t(text);
  return StoreValueById(paramId, key, value, &t, force, always);
}

bool CVarroAdapt::StoreValueById(u32 paramId, u32 key, float value, const std::string_view* text, bool force,
                                 bool always) {
  u32 row = 0;
  if (FindParam(paramId, key, &row) != KV_OK) return false;
  // Only parameters that carry a name code take values from the unit.
  if (RowHasInfo(row) != 1) return false;
  return StoreValueAtRow(row, value, text, force, always);
}

bool CVarroAdapt::StoreValueAtRow(u32 row, float value, const std::string_view* text, bool force,
                                  bool always) {
  if (row >= RowCount() || !HasValues()) return false;
  if (!force && !IsActive(row)) return false;
  CVarroReq* engine = m_engine.get();
  if (engine && engine->HasRowsPending()) engine->ClearRowPending(row);

  // The host holds the unit's own value from here on.
  SetHeldBack(row, false);
  bool changed = false;
  IUnitParCallback* store = Store();
  std::wstring* stored = RowValueType(row) == VT_STRING && text ? StoredText(row) : nullptr;
  if (stored) {
    // Each byte of the line stands for one character.
    std::wstring wide(text->size(), L'\0');
    for (size_t i = 0; i < text->size(); ++i)
      wide[i] = static_cast<wchar_t>(static_cast<unsigned char>((*text)[i]));
    if (*stored != wide || always) {
      *stored = wide;
      if (store) store->OnParamChanged(0, row, 0.0f, stored);
      changed = true;
    }
    // A copy: an observer or the hook may change the row's text.
    const std::wstring current = *stored;
    UpdateDerivedValues(row, 0.0f, &current);
  } else {
    const float old = StoredValue(row);
    StoreValue(row, value);
    // NaN compares unequal, so it counts as a change.
    if (!(value == old) || always) {
      OnValueStored(row, RoundedForHook(value));
      BuildLabels(row, old);
      // A row that another row converts (a Selva's line output under its 6 dB gain) is announced
      // as a read shows it, as the host's own writes of it are: an answer to an older write that
      // comes after a newer one, or a change on the unit, then shows what the unit runs.
      float shown = value;
      if (ConvertedByOtherRow(row)) AdjustReadValue(row, &shown, nullptr);
      if (store) store->OnParamChanged(0, row, shown, nullptr);
      changed = true;
    }
    UpdateDerivedValues(row, value, nullptr);
  }

  if (engine && engine->HasRowsPending()) {
    engine->ClearRowPending(row);
    engine->CheckRowsComplete();
  }
  return changed;
}

// ---- Unit commands ----

bool CVarroAdapt::RecoveryTooOldForRestart(const std::wstring* swVersion) {
  const u32 cpu = ParseInstalledVersion(swVersion, L"cpufw");
  const u32 recovery = ParseInstalledVersion(swVersion, L"recovery");
  return cpu == 0 && recovery < 1010001;
}

HRESULT CVarroAdapt::Restart(bool flag) {
  if (!m_engine) return E_ACCESSDENIED;
  // A first-generation main board with two DigiLink ports whose recovery firmware is too old
  // cannot come back from a restart on its own.
  u32 row = 0;
  if (FindParam(kTypeRow, 0, &row) == KV_OK) {
    const std::wstring* type = StoredText(row);
    if (type && type->size() >= kPartNumberLength &&
        IsFirstGenDigiLinkMainBoard(std::wstring_view(*type).substr(0, kPartNumberLength)) &&
        FindParam(kSwVersionRow, 0, &row) == KV_OK && RecoveryTooOldForRestart(StoredText(row)))
      return E_FAIL;
  }
  return m_engine->Restart(flag);
}

HRESULT CVarroAdapt::SetBootMode(bool recovery) {
  if (!m_engine) return E_ACCESSDENIED;
  return m_engine->SetBootMode(recovery);
}

HRESULT CVarroAdapt::Identify(int value) {
  if (!m_engine) return E_ACCESSDENIED;
  return m_engine->Identify(value);
}

HRESULT CVarroAdapt::SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask,
                                        std::wstring gateway, std::wstring extra) {
  if (!m_engine) return E_FAIL;
  return m_engine->SetNetworkSettings(kind, flag != 0, ip, mask, gateway, extra);
}

HRESULT CVarroAdapt::ProgramFirmware(int step, const char* record) {
  if (!m_engine) return E_FAIL;
  return m_engine->ProgramFirmware(static_cast<u32>(step), record);
}

HRESULT CVarroAdapt::Resync(bool full) {
  if (!m_engine) return E_ACCESSDENIED;
  m_silentTicks = 0;
  return m_engine->Resync(full);
}

HRESULT CVarroAdapt::RestoreDefaults() {
  if (!m_engine) return E_ACCESSDENIED;
  m_silentTicks = 0;
  return m_engine->RestoreDefaults();
}
