#include "app/inventory/KvSetup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "ILOParams.h"
#include "MidiMaster.h"
#include "SerialInfo.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/PortRefusal.h"
#include "app/inventory/SockCont.h"
#include "platform/loop/KvLoop.h"
#include "shared/Conversions.h"

namespace {

constexpr u32 kFamilyRow = 0x1000000;
constexpr u32 kModelRow = 0x1000008;
constexpr u32 kSeriesRow = 0x1000010;
constexpr u32 kRunRow = 0x1000018;
constexpr u32 kSerialRow = 0x1000020;
constexpr u32 kUnitIdRow = 0x1000028;
constexpr u32 kUnitNameRow = 0x1000038;
constexpr u32 kAddressRow = 0x800b0;
constexpr unsigned kTextUnits = CKvSetup::kTextField / 2;
const std::wstring kProgramName = L"Korvan";
constexpr u32 kProgramVersion[4] = {5, 8, 1, 6};

// ---- little-endian writing ----

tKvResult WriteBytes(CKvStream* s, const void* data, unsigned n) {
  unsigned written = 0;
  const tKvResult r = s->Write(static_cast<const u8*>(data), n, &written);
  if (FAILED(r)) return r;
  return written == n ? S_OK : E_FAIL;
}

tKvResult WriteU8(CKvStream* s, u8 v) {
  return WriteBytes(s, &v, 1);
}

tKvResult WriteU32(CKvStream* s, u32 v) {
  const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                   static_cast<u8>(v >> 24)};
  return WriteBytes(s, b, 4);
}

tKvResult WriteF32(CKvStream* s, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return WriteU32(s, v);
}

// UTF-16 code units of a text before its first NUL.
std::u16string Units(const std::wstring& text) {
  const std::string le = CConversions::WideToUtf16Le(std::wstring_view(text).substr(0, text.find(L'\0')));
  std::u16string units(le.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<u8>(le[2 * i]) | (static_cast<u8>(le[2 * i + 1]) << 8));
  return units;
}

std::wstring FromUnits(const std::u16string& units) {
  std::string le;
  le.reserve(units.size() * 2);
  for (char16_t u : units) {
    le.push_back(static_cast<char>(u & 0xFF));
    le.push_back(static_cast<char>(u >> 8));
  }
  return CConversions::Utf16LeToWide(le);
}

tKvResult WriteUnits(CKvStream* s, const std::u16string& units) {
  for (char16_t u : units) {
    const u8 b[2] = {static_cast<u8>(u), static_cast<u8>(u >> 8)};
    if (tKvResult r = WriteBytes(s, b, 2); r != S_OK) return r;
  }
  return S_OK;
}

// A 64-unit text field: at most 63 units of the text (never half a surrogate pair), then zeros.
tKvResult WriteTextField(CKvStream* s, const std::wstring& text) {
  std::u16string units = Units(text);
  if (units.size() > kTextUnits - 1) {
    units.resize(kTextUnits - 1);
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  }
  units.resize(kTextUnits, u'\0');
  return WriteUnits(s, units);
}

// ---- little-endian reading (missing bytes read as zeros) ----

unsigned ReadBytes(CKvStream* s, void* data, unsigned n) {
  std::memset(data, 0, n);
  unsigned read = 0;
  if (FAILED(s->Read(static_cast<u8*>(data), n, &read))) return 0;
  return read;
}

bool ReadU8(CKvStream* s, u8* v, u64* count) {
  const unsigned n = ReadBytes(s, v, 1);
  if (count) *count += n;
  return n == 1;
}

bool ReadU32(CKvStream* s, u32* v, u64* count) {
  u8 b[4];
  const unsigned n = ReadBytes(s, b, 4);
  if (count) *count += n;
  *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
  return n == 4;
}

bool ReadF32(CKvStream* s, float* f, u64* count) {
  u32 v = 0;
  const bool ok = ReadU32(s, &v, count);
  std::memcpy(f, &v, 4);
  return ok;
}

bool ReadUnit(CKvStream* s, char16_t* unit, u64* count) {
  u8 b[2];
  const unsigned n = ReadBytes(s, b, 2);
  if (count) *count += n;
  *unit = static_cast<char16_t>(b[0] | (b[1] << 8));
  return n == 2;
}

// The type and length of the record at the stream's position; the stream stays there.
void PeekRecord(CKvStream* s, unsigned* start, u8* type, u32* length) {
  s->Seek(0, 1, start);
  *type = 0;
  *length = 0;
  ReadU8(s, type, nullptr);
  ReadU32(s, length, nullptr);
  s->Seek(static_cast<int>(*start), 0, nullptr);
}

// A text of a 64-unit field at `offset` of a record: the units before the first zero unit, at
// most (L + 1) / 2 of them; the stream then stands at the end of the field.
std::wstring ReadTextField(CKvStream* s, unsigned offset, u32 length) {
  s->Seek(static_cast<int>(offset), 0, nullptr);
  u8 field[CKvSetup::kTextField];
  ReadBytes(s, field, sizeof field);
  const u64 limit = std::min<u64>(kTextUnits, (static_cast<u64>(length) + 1) / 2);
  std::u16string units;
  for (unsigned i = 0; i < limit; ++i) {
    const char16_t u = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  s->Seek(static_cast<int>(offset + CKvSetup::kTextField), 0, nullptr);
  return FromUnits(units);
}

u32 ReadFieldU32(CKvStream* s, unsigned offset) {
  s->Seek(static_cast<int>(offset), 0, nullptr);
  u32 v = 0;
  ReadU32(s, &v, nullptr);
  return v;
}

// A value truncated toward zero; NaN gives 0, values beyond the 32-bit range saturate.
std::int32_t Truncate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// Number and text of a unit's row (key 0); a row the unit does not have gives 0 and "".
bool RowValue(IKvParams* params, u32 id, float* value, std::wstring* text) {
  u32 index = 0;
  if (params->FindParam(id, 0, &index) != KV_OK) return false;
  float v = 0.0f;
  std::wstring t;
  if (params->GetValue(index, &v, &t) != KV_OK) return false;
  if (value) *value = v;
  if (text) *text = t;
  return true;
}

u32 RowNumber(IKvParams* params, u32 id) {
  float v = 0.0f;
  RowValue(params, id, &v, nullptr);
  return static_cast<u32>(Truncate(v));
}

std::wstring RowText(IKvParams* params, u32 id) {
  std::wstring t;
  RowValue(params, id, nullptr, &t);
  return t;
}

// The network device whose link holds the unit, or null (a serial unit).
const SDevInfo* DeviceOf(CInventoryMaster* inventory, const SUnitRecord* unit) {
  const int devices = inventory ? inventory->GetDeviceCount() : 0;
  for (int i = 0; i < devices; ++i) {
    const SDevInfo* device = inventory->GetDevice(static_cast<unsigned>(i));
    if (device && UnitRecordOfDevice(device) == unit) return device;
  }
  return nullptr;
}

// Whether the network link of a unit took it up in its recovery firmware.
bool InRecoveryFirmware(CInventoryMaster* inventory, const SUnitRecord* unit) {
  const SDevInfo* device = DeviceOf(inventory, unit);
  return device && device->appMode == 0;
}

std::wstring PortText(const std::wstring& name, const std::wstring& description) {
  return name + L" (" + description + L")";
}

}  // namespace

struct CKvSetup::SStoredIdentity {
  std::wstring serial;
  u32 unitId = 0;
  std::wstring name;
  std::wstring family;
  std::wstring address;
};

CKvSetup::CKvSetup(IKvSetupApp* app) : m_app(app), m_clock([] { return GetTickCount64() * 1'000'000ull; }) {}

void CKvSetup::FollowInventory() {
  m_followed = Inventory();
  if (m_followed)
    m_followed->SetUnitLeaving([this](SUnitRecord* unit, const std::wstring& serial) { KeepUnitRecord(unit, serial); });
}

CKvSetup::~CKvSetup() {
  // An inventory the application no longer names is gone already.
  if (m_followed && Inventory() == m_followed) m_followed->SetUnitLeaving(nullptr);
  ClearStoredUnits();
}

CInventoryMaster* CKvSetup::Inventory() const {
  return m_app ? m_app->GetInventory() : nullptr;
}

void CKvSetup::ClearStoredUnits() {
  for (auto& entry : m_stored) {
    if (!entry.record) continue;
    entry.record->Free();
    delete entry.record;
  }
  m_stored.clear();
  m_failed.clear();
}

bool CKvSetup::IsModified() {
  return m_app && m_app->IsSetupModified();
}

void CKvSetup::SetModified(bool modified) {
  if (m_app) m_app->SetSetupModified(modified);
}

// ---------------------------------------------------------------------------------------------
// Writing

tKvResult CKvSetup::SaveSetup(CKvStream* stream) {
  if (!stream) return E_POINTER;
  if (tKvResult r = stream->Seek(0, 0, nullptr); FAILED(r)) return r;
  if (tKvResult r = WriteHeader(stream); r != S_OK) return r;
  if (tKvResult r = WriteEuConRecord(stream); r != S_OK) return r;
  if (tKvResult r = WriteMidiRecord(stream); r != S_OK) return r;
  CInventoryMaster* inventory = Inventory();
  if (inventory) {
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
      if (tKvResult r = WritePortRecord(stream, i); r != S_OK) return r;
    for (unsigned i = 0; i < inventory->GetUnitRecordCount(); ++i)
      if (tKvResult r = WriteUnitRecord(stream, i); r != S_OK) return r;
  }
  if (tKvResult r = WriteViewRecord(stream); r != S_OK) return r;
  return WriteEndRecord(stream);
}

unsigned CKvSetup::GetSetupSize() {
  u64 size = GetRecordSize(SR_HEADER, 0) + GetRecordSize(SR_EUCON, 0) + GetRecordSize(SR_MIDI, 0);
  if (CInventoryMaster* inventory = Inventory()) {
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i) size += GetRecordSize(SR_PORT, i);
    for (unsigned i = 0; i < inventory->GetUnitRecordCount(); ++i) size += GetRecordSize(SR_UNIT, i);
  }
  size += GetRecordSize(SR_VIEW, 0) + GetRecordSize(SR_END, 0);
  return static_cast<unsigned>(std::min<u64>(size, UINT_MAX));
}

unsigned CKvSetup::GetRecordSize(unsigned type, unsigned index) {
  switch (type) {
    case SR_HEADER:
      return 43;
    case SR_PORT: {
      CInventoryMaster* inventory = Inventory();
      SSerialInfo* port =
          inventory && index < inventory->GetPortCount() ? inventory->GetPort(index) : nullptr;
      if (!port) return 0;
      return static_cast<unsigned>(10 + 2 * Units(port->portName).size() +
                                   2 * Units(port->description).size());
    }
    case SR_UNIT: {
      CInventoryMaster* inventory = Inventory();
      SUnitRecord* unit =
          inventory && index < inventory->GetUnitRecordCount() ? inventory->GetUnitRecord(index) : nullptr;
      if (HasUnitRecord(unit)) return kUnitRecordFixed + GetUnitParamsSize(unit);
      const std::vector<u8>* kept = KeptRecordOf(unit);
      return kept ? static_cast<unsigned>(kept->size()) : 0;
    }
    case SR_EUCON:
      return 6;
    case SR_MIDI: {
      CMidiMaster* midi = m_app ? m_app->GetMidiMaster() : nullptr;
      unsigned n = 0;
      if (midi && FAILED(midi->GetMapperState(&n, nullptr))) n = 0;
      return 26 + n;
    }
    case SR_VIEW:
      return (m_app && m_app->GetViewStates()) ? 5 + GetViewStatesSize() : 5;
    case SR_END:
      return 5;
    default:
      return 0;
  }
}

tKvResult CKvSetup::WriteHeader(CKvStream* stream) {
  if (!stream) return E_POINTER;
  tKvResult r = WriteU8(stream, SR_HEADER);
  if (r == S_OK) r = WriteU32(stream, 42);
  if (r == S_OK) r = WriteUnits(stream, Units(kProgramName) + u'\0');
  if (r == S_OK) r = WriteU32(stream, kFormatMajor);
  if (r == S_OK) r = WriteU32(stream, kFormatMinor);
  for (u32 part : kProgramVersion)
    if (r == S_OK) r = WriteU32(stream, part);
  return r;
}

tKvResult CKvSetup::WriteEuConRecord(CKvStream* stream) {
  if (!stream) return E_POINTER;
  tKvResult r = WriteU8(stream, SR_EUCON);
  if (r == S_OK) r = WriteU32(stream, 5);
  if (r == S_OK) r = WriteU8(stream, (m_app && m_app->HasEuConMaster()) ? 1 : 0);
  return r;
}

tKvResult CKvSetup::WriteMidiRecord(CKvStream* stream) {
  if (!stream) return E_POINTER;
  CMidiMaster* midi = m_app ? m_app->GetMidiMaster() : nullptr;
  unsigned n = 0;
  if (midi && FAILED(midi->GetMapperState(&n, nullptr))) n = 0;
  bool inFlag = false, outFlag = false;
  const int inId = midi ? midi->GetInputDevice(&inFlag) : -1;
  const int outId = midi ? midi->GetOutputDevice(&outFlag) : -1;
  const int mode = midi ? midi->GetMode() : 0;
  // The state bytes come from a second call; what it does not deliver is written as zeros, so
  // the record always holds the n bytes its length announces.
  std::vector<u8> state(n, 0);
  if (midi && n) {
    unsigned length = 0;
    const u8* data = nullptr;
    if (SUCCEEDED(midi->GetMapperState(&length, &data)) && data)
      std::memcpy(state.data(), data, std::min(n, length));
  }
  tKvResult r = WriteU8(stream, SR_MIDI);
  if (r == S_OK) r = WriteU32(stream, 25 + n);
  if (r == S_OK) r = WriteU8(stream, midi ? 1 : 0);
  if (r == S_OK) r = WriteU8(stream, midi && (inId != -1 || inFlag) ? 1 : 0);
  if (r == S_OK) r = WriteU8(stream, midi ? static_cast<u8>(inFlag) : 0);
  if (r == S_OK) r = WriteU32(stream, static_cast<u32>(inId));
  if (r == S_OK) r = WriteU8(stream, midi && (outId != -1 || outFlag) ? 1 : 0);
  if (r == S_OK) r = WriteU8(stream, midi ? static_cast<u8>(outFlag) : 0);
  if (r == S_OK) r = WriteU32(stream, static_cast<u32>(outId));
  if (r == S_OK) r = WriteU32(stream, static_cast<u32>(mode));
  if (r == S_OK) r = WriteU32(stream, n);
  if (r == S_OK && n) r = WriteBytes(stream, state.data(), n);
  return r;
}

tKvResult CKvSetup::WritePortRecord(CKvStream* stream, unsigned index) {
  if (!stream) return E_POINTER;
  CInventoryMaster* inventory = Inventory();
  SSerialInfo* port = inventory && index < inventory->GetPortCount() ? inventory->GetPort(index) : nullptr;
  if (!port) return E_KV_INVALID;
  const std::u16string name = Units(port->portName);
  const std::u16string description = Units(port->description);
  tKvResult r = WriteU8(stream, SR_PORT);
  if (r == S_OK) r = WriteU32(stream, static_cast<u32>(9 + 2 * name.size() + 2 * description.size()));
  if (r == S_OK) r = WriteUnits(stream, name + u'\0');
  if (r == S_OK) r = WriteUnits(stream, description + u'\0');
  if (r == S_OK) r = WriteU8(stream, port->dataCom ? 1 : 0);
  return r;
}

tKvResult CKvSetup::WriteUnitRecord(CKvStream* stream, unsigned index) {
  if (!stream) return E_POINTER;
  CInventoryMaster* inventory = Inventory();
  SUnitRecord* unit =
      inventory && index < inventory->GetUnitRecordCount() ? inventory->GetUnitRecord(index) : nullptr;
  if (!unit) return E_KV_INVALID;
  if (HasUnitRecord(unit)) return WriteLiveUnitRecord(stream, unit);
  const std::vector<u8>* kept = KeptRecordOf(unit);
  return kept ? WriteBytes(stream, kept->data(), static_cast<unsigned>(kept->size())) : S_OK;
}

// The record of a unit from what its model holds now.
tKvResult CKvSetup::WriteLiveUnitRecord(CKvStream* stream, SUnitRecord* unit) {
  CInventoryMaster* inventory = Inventory();
  IKvParams* params = unit->params;
  const unsigned d = GetUnitParamsSize(unit);
  std::wstring portName = L"NOPORT";
  for (unsigned i = 0; inventory && i < inventory->GetPortCount(); ++i) {
    SSerialInfo* port = inventory->GetPort(i);
    if (port && port->dataCom && port->dataCom == unit->serialLink) {
      portName = port->portName;
      break;
    }
  }
  tKvResult r = WriteU8(stream, SR_UNIT);
  if (r == S_OK) r = WriteU32(stream, 668 + d);
  if (r == S_OK) r = WriteU32(stream, RowNumber(params, kFamilyRow));
  if (r == S_OK) r = WriteU32(stream, RowNumber(params, kModelRow));
  if (r == S_OK) r = WriteU32(stream, RowNumber(params, kSeriesRow));
  if (r == S_OK) r = WriteU32(stream, RowNumber(params, kRunRow));
  if (r == S_OK) r = WriteTextField(stream, RowText(params, kSerialRow));
  if (r == S_OK) r = WriteU32(stream, RowNumber(params, kUnitIdRow));
  if (r == S_OK) r = WriteTextField(stream, RowText(params, kUnitNameRow));
  if (r == S_OK) r = WriteTextField(stream, portName);
  if (r == S_OK) r = WriteTextField(stream, RowText(params, kFamilyRow));
  if (r == S_OK) r = WriteTextField(stream, RowText(params, kAddressRow));
  if (r == S_OK) r = WriteU32(stream, d);
  if (r == S_OK) r = WriteUnitParams(stream, unit);
  return r;
}

// A unit goes into the file from its model once it has reported a status and its settings can be
// read whole: its family row, and in the raw form its block. A port with nothing behind it, a unit
// that does not answer or is still being read has no settings to keep; it is left out as a unit
// that never reported, and the record of its port still says the port is open. A unit in its
// recovery firmware reads nothing of its settings: it has the record kept for it, if any.
// GetRecordSize and WriteUnitRecord ask the same questions, so the size announced is the size written.
bool CKvSetup::HasUnitRecord(SUnitRecord* unit) {
  if (!unit || (unit->statusFlags & US_RECOVERY) || InRecoveryFirmware(Inventory(), unit)) return false;
  return HasReadableSettings(unit);
}

bool CKvSetup::HasReadableSettings(SUnitRecord* unit) {
  if (!unit || !unit->params || unit->statusFlags == 0) return false;
  tKvResult r = S_OK;
  if (UseListForm(unit, &r)) return true;
  if (r != S_OK || !unit->guiParams) return false;
  int length = 0;
  const u8* data = nullptr;
  return SUCCEEDED(unit->guiParams->GetRawBlock(&length, &data)) && length >= 0 && (length == 0 || data);
}

const std::vector<u8>* CKvSetup::KeptRecordOf(SUnitRecord* unit) {
  if (!unit || unit->serialLink) return nullptr;
  const SDevInfo* device = DeviceOf(Inventory(), unit);
  if (!device || (device->appMode != 0 && !(unit->statusFlags & US_RECOVERY))) return nullptr;
  const auto kept = m_kept.find(device->serial);
  return kept == m_kept.end() ? nullptr : &kept->second;
}

void CKvSetup::KeepUnitRecord(SUnitRecord* unit, const std::wstring& serial) {
  // Only a model that went through the application firmware's whole handshake holds settings: one
  // taken up in the recovery firmware asks for none, and its device may already say recovery when
  // an application model leaves, so the model's own flags tell.
  if (!unit || serial.empty() || (unit->statusFlags & US_READY) != US_READY ||
      (unit->statusFlags & US_RECOVERY) || !HasReadableSettings(unit))
    return;
  const u64 size = static_cast<u64>(kUnitRecordFixed) + GetUnitParamsSize(unit);
  if (size > kMaxFileBytes) return;
  CKvStream record(static_cast<unsigned>(size));
  if (WriteLiveUnitRecord(&record, unit) != S_OK || record.GetPosition() != size) return;
  m_kept[serial].assign(record.Data(), record.Data() + size);
}

// The records the load could not apply stay for their units, should these be found in their
// recovery firmware at a save. A record that the end of the file cut short is not written again.
void CKvSetup::KeepUnappliedRecords() {
  for (const SStoredUnit& entry : m_stored) {
    if (entry.applied || !entry.record) continue;
    SStoredIdentity identity;
    if (!ReadStoredIdentity(entry.record, &identity) || identity.serial.empty()) continue;
    const u8* bytes = entry.record->Data();
    const unsigned size = entry.record->GetCapacity();
    if (size < kUnitRecordFixed) continue;
    const u32 length = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (static_cast<u32>(bytes[4]) << 24);
    if (static_cast<u64>(length) + 1 != size) continue;
    m_kept[identity.serial].assign(bytes, bytes + size);
  }
}

// The list form serves units whose family row reads 3 or carries a text; the others keep their
// settings in a raw block.
bool CKvSetup::UseListForm(SUnitRecord* unit, tKvResult* result) {
  float value = 0.0f;
  std::wstring text;
  if (!RowValue(unit->params, kFamilyRow, &value, &text)) {
    *result = E_ACCESSDENIED;
    return false;
  }
  *result = S_OK;
  return Truncate(value) == 3 || !text.empty();
}

unsigned CKvSetup::GetUnitParamsSize(SUnitRecord* unit) {
  if (!unit || !unit->params) return 0;
  tKvResult r = S_OK;
  const bool list = UseListForm(unit, &r);
  if (r != S_OK) return 0;
  if (list) {
    u64 size = 4;
    const unsigned count = unit->params->GetParamCount();
    for (unsigned i = 0; i < count; ++i) {
      SParamDesc desc;
      unit->params->GetParamDesc(i, &desc);
      size += desc.valueType == VT_STRING ? 16 + kTextField : 20;
    }
    return static_cast<unsigned>(std::min<u64>(size, UINT_MAX));
  }
  if (!unit->guiParams) return 0;
  int length = 0;
  const u8* data = nullptr;
  if (FAILED(unit->guiParams->GetRawBlock(&length, &data)) || length < 0) return 0;
  return static_cast<unsigned>(length) + 4;
}

tKvResult CKvSetup::WriteUnitParams(CKvStream* stream, SUnitRecord* unit) {
  if (!stream || !unit) return E_POINTER;
  if (!unit->params) return E_ACCESSDENIED;
  tKvResult r = S_OK;
  const bool list = UseListForm(unit, &r);
  if (r != S_OK) return r;
  if (list) {
    IKvParams* params = unit->params;
    const unsigned count = params->GetParamCount();
    if (WriteU32(stream, count) != S_OK) return E_FAIL;
    for (unsigned i = 0; i < count; ++i) {
      SParamDesc desc;
      params->GetParamDesc(i, &desc);
      const bool isText = desc.valueType == VT_STRING;
      if (WriteU32(stream, desc.paramId) != S_OK || WriteU32(stream, desc.key) != S_OK ||
          WriteU32(stream, desc.valueType) != S_OK || WriteU32(stream, isText ? kTextField : 4) != S_OK)
        return E_FAIL;
      float value = 0.0f;
      std::wstring text;
      params->GetValue(i, &value, isText ? &text : nullptr);
      if (isText) {
        if (tKvResult w = WriteTextField(stream, text); w != S_OK) return w;
      } else if (WriteF32(stream, value) != S_OK) {
        return E_FAIL;
      }
    }
    return S_OK;
  }
  if (!unit->guiParams) return E_ACCESSDENIED;
  int length = 0;
  const u8* data = nullptr;
  if (tKvResult g = unit->guiParams->GetRawBlock(&length, &data); FAILED(g)) return g;
  if (length < 0 || (length > 0 && !data)) return E_FAIL;
  if (WriteU32(stream, static_cast<u32>(length)) != S_OK) return E_FAIL;
  if (length && WriteBytes(stream, data, static_cast<unsigned>(length)) != S_OK) return E_FAIL;
  return S_OK;
}

unsigned CKvSetup::GetViewStatesSize() {
  ILOParams* views = m_app ? m_app->GetViewStates() : nullptr;
  if (!views) return 0;
  u64 size = 4;
  const unsigned count = views->GetParamCount();
  for (unsigned i = 0; i < count; ++i) {
    SParamDesc desc;
    views->GetParamDesc(i, &desc);
    if (desc.valueType == VT_STRING) {
      std::wstring text;
      views->GetValue(i, nullptr, &text);
      size += 12 + 2 * Units(text).size();
    } else {
      size += 16;
    }
  }
  return static_cast<unsigned>(std::min<u64>(size, UINT_MAX));
}

tKvResult CKvSetup::WriteViewRecord(CKvStream* stream) {
  if (!stream) return E_POINTER;
  ILOParams* views = m_app ? m_app->GetViewStates() : nullptr;
  if (!views) {
    // Without the editor the record is empty (no count), as GetRecordSize reports it, so a
    // set-up still saves when the GUI library is not there.
    tKvResult r = WriteU8(stream, SR_VIEW);
    return r == S_OK ? WriteU32(stream, 4) : r;
  }
  tKvResult r = WriteU8(stream, SR_VIEW);
  if (r == S_OK) r = WriteU32(stream, 4 + GetViewStatesSize());
  const unsigned count = views->GetParamCount();
  if (r == S_OK) r = WriteU32(stream, count);
  for (unsigned i = 0; i < count && r == S_OK; ++i) {
    SParamDesc desc;
    views->GetParamDesc(i, &desc);
    r = WriteU32(stream, i);
    if (r == S_OK) r = WriteU32(stream, desc.valueType);
    if (desc.valueType == VT_STRING) {
      std::wstring text;
      views->GetValue(i, nullptr, &text);
      const std::u16string units = Units(text);
      if (r == S_OK) r = WriteU32(stream, static_cast<u32>(2 * units.size()));
      if (r == S_OK) r = WriteUnits(stream, units);
    } else {
      float value = 0.0f;
      views->GetValue(i, &value, nullptr);
      if (r == S_OK) r = WriteU32(stream, 4);
      if (r == S_OK) r = WriteF32(stream, value);
    }
  }
  return r == S_OK ? S_OK : (r == E_ACCESSDENIED ? E_FAIL : r);
}

tKvResult CKvSetup::WriteEndRecord(CKvStream* stream) {
  if (!stream) return E_POINTER;
  tKvResult r = WriteU8(stream, SR_END);
  return r == S_OK ? WriteU32(stream, 4) : r;
}

// ---------------------------------------------------------------------------------------------
// Reading

tKvResult CKvSetup::LoadSetup(CKvStream* stream, ILoadingStatus& dialog, bool clone) {
  if (!stream) return E_POINTER;
  if (!Inventory()) return E_ACCESSDENIED;
  ClearStoredUnits();
  m_versionMajor = 0;
  m_versionMinor = 0;

  if (tKvResult r = stream->Seek(0, 0, nullptr); FAILED(r)) return r;
  unsigned p = 0;
  u8 type = 0;
  u32 length = 0;
  PeekRecord(stream, &p, &type, &length);
  if (type != SR_HEADER) return E_FAIL;
  const u64 total = stream->GetCapacity();
  // A header that the end of the file cuts short is no setting file.
  if (static_cast<u64>(length) + 1 > total) return E_FAIL;
  u64 count = 0;
  if (tKvResult r = ReadHeader(stream, &count); r != S_OK) return r;

  bool ended = false;
  while (count < total && !ended) {
    PeekRecord(stream, &p, &type, &length);
    const u64 start = p;
    const u64 before = count;
    const u64 size = static_cast<u64>(length) + 1;
    // A length that cannot hold itself, or a record that runs past the end of the file: the file
    // is damaged here. What came before stays loaded; nothing of this record is acted on.
    if (length < 4 || start + size > total) {
      if (m_app)
        m_app->ShowWarning(L"The setting file is damaged at byte " + std::to_wstring(start) +
                           L".\nThe settings before that point were loaded, the rest was not.");
      break;
    }
    tKvResult r = S_OK;
    switch (type) {
      case SR_PORT:
        r = ReadPortRecord(stream, &count);
        break;
      case SR_UNIT:
        r = ReadUnitRecord(stream, &count);
        break;
      case SR_EUCON: {
        u8 on = 0;
        ReadU8(stream, &type, nullptr);
        ReadU32(stream, &length, nullptr);
        ReadU8(stream, &on, nullptr);
        if (on && m_app) m_app->EnableEuCon(true);
        count += 6;
        break;
      }
      case SR_MIDI:
        r = ReadMidiRecord(stream, &count);
        break;
      case SR_VIEW:
        r = ReadViewRecord(stream, &count);
        break;
      case SR_END:
        count += 5;
        ended = true;
        break;
      default:
        count += size;
        if (start + size <= total) stream->Seek(static_cast<int>(start + size), 0, nullptr);
        break;
    }
    if (r == E_ABORT) {
      ClearStoredUnits();
      return E_ABORT;
    }
    if (r == kRetry) {
      stream->Seek(static_cast<int>(start), 0, nullptr);
      count = before;
      continue;
    }
    if (!ended && (FAILED(r) || count != before + size)) {
      // A record that read short or long is skipped by its length.
      count = before + size;
      if (count >= total) break;
      if (FAILED(stream->Seek(static_cast<int>(count), 0, nullptr))) return E_FAIL;
    }
  }

  if (!clone) {
    m_lastRediscovery = m_clock();
    m_loadCancelled = false;
    dialog.Show([this](bool cancel) { return ReportLoadProgress(cancel); });
    if (m_loadCancelled) return E_ABORT;
  }
  return S_OK;
}

tKvResult CKvSetup::ReadHeader(CKvStream* stream, u64* count) {
  if (!stream || !count) return E_POINTER;
  u8 type = 0;
  u32 length = 0;
  ReadU8(stream, &type, count);
  ReadU32(stream, &length, count);
  std::u16string name;
  char16_t unit = 0;
  while (name.size() < length / 2 && ReadUnit(stream, &unit, count) && unit != 0) name.push_back(unit);
  ReadU32(stream, &m_versionMajor, count);
  ReadU32(stream, &m_versionMinor, count);
  if (FromUnits(name) != kProgramName || m_versionMajor != kFormatMajor || m_versionMinor != kFormatMinor)
    return E_FAIL;
  u8 skipped[16];
  *count += ReadBytes(stream, skipped, sizeof skipped);
  return S_OK;
}

tKvResult CKvSetup::ReadPortRecord(CKvStream* stream, u64* count) {
  if (!stream || !count) return E_POINTER;
  unsigned start = 0;
  stream->Seek(0, 1, &start);
  u64 read = 0;
  u8 type = 0;
  u32 length = 0;
  ReadU8(stream, &type, &read);
  if (type != SR_PORT) return E_FAIL;
  ReadU32(stream, &length, &read);
  auto readText = [&](std::u16string* text) {
    char16_t unit = 0;
    while (read < length) {
      if (!ReadUnit(stream, &unit, &read) || unit == 0) return;
      text->push_back(unit);
    }
  };
  std::u16string nameUnits, descriptionUnits;
  readText(&nameUnits);
  readText(&descriptionUnits);
  u8 open = 0;
  ReadU8(stream, &open, &read);
  if (read > static_cast<u64>(length) + 1) {
    // Fields that run past the record's length: it is skipped by its length, without acting on
    // what it seems to say. A record with room to spare (a later format's field) is acted on;
    // the loader skips the rest by the length.
    *count += read;
    return S_OK;
  }
  const std::wstring name = FromUnits(nameUnits);
  const std::wstring description = FromUnits(descriptionUnits);

  CInventoryMaster* inventory = Inventory();
  SSerialInfo* found = nullptr;
  for (unsigned i = 0; inventory && i < inventory->GetPortCount(); ++i) {
    SSerialInfo* port = inventory->GetPort(i);
    if (port && port->portName == name && port->description == description) {
      found = port;
      break;
    }
  }
  std::wstring message;
  if (found && open && !found->dataCom) {
    // A port the stored settings keep (it did not open at the start) stays kept when the file's
    // open of it fails too: the file asked for it, not the user.
    const bool kept = inventory->IsRefusedPortKept(name) || inventory->IsStoredPortKept(name, description);
    if (const HRESULT hr = inventory->AddUnit(found, nullptr); FAILED(hr)) {
      if (kept) inventory->KeepStoredPort(name, description);
      std::wstring why = PortRefusalReason(hr, found->devicePath);
      if (why.empty()) why = L"The port might be in use by another program";
      message = L"Korvan cannot open port:\n" + PortText(name, description) + L"\n\n" + why;
    }
  } else if (!found && open) {
    message = L"Korvan cannot find port:\n" + PortText(name, description);
  }
  if (!message.empty() && m_app) {
    switch (m_app->AskAbortRetryIgnore(message)) {
      case EPromptAnswer::Abort:
        return E_ABORT;
      case EPromptAnswer::Retry:
        stream->Seek(static_cast<int>(start), 0, nullptr);
        return kRetry;
      case EPromptAnswer::Ignore:
        break;
    }
  }
  *count += read;
  return S_OK;
}

tKvResult CKvSetup::ReadUnitRecord(CKvStream* stream, u64* count) {
  if (!stream || !count) return E_POINTER;
  unsigned start = 0;
  u8 type = 0;
  u32 length = 0;
  PeekRecord(stream, &start, &type, &length);
  const u64 size = static_cast<u64>(length) + 1;
  const u64 available = stream->GetCapacity() > start ? stream->GetCapacity() - start : 0;
  // A record that the end of the file cuts short keeps what the file holds, zero-filled up to its
  // fixed part at most: nothing is allocated for bytes the file does not have.
  const u64 copied = std::min(size, available);
  const u64 capacity = copied < size ? std::max<u64>(copied, std::min<u64>(size, kUnitRecordFixed)) : size;
  *count += size;
  if (m_stored.size() >= kMaxStoredUnits) {
    if (start + size <= stream->GetCapacity()) stream->Seek(static_cast<int>(start + size), 0, nullptr);
    return S_OK;
  }
  auto* record = new CKvStream(static_cast<unsigned>(capacity));
  stream->CopyTo(record, static_cast<unsigned>(copied), nullptr, nullptr);
  // A record without a serial (earlier versions wrote one for a unit in its recovery firmware)
  // names no unit that could ever be found: it is passed over rather than waited for.
  SStoredIdentity identity;
  if (!ReadStoredIdentity(record, &identity) || identity.serial.empty()) {
    record->Free();
    delete record;
    return S_OK;
  }
  record->Seek(0, 0, nullptr);
  m_stored.push_back({false, record});
  m_failed.push_back(false);
  return S_OK;
}

tKvResult CKvSetup::ReadMidiRecord(CKvStream* stream, u64* count) {
  if (!stream || !count) return E_POINTER;
  CMidiMaster* midi = m_app ? m_app->GetMidiMaster() : nullptr;
  u8 type = 0, present = 0, inValid = 0, inFlag = 0, outValid = 0, outFlag = 0;
  u32 length = 0, inId = 0, outId = 0, mode = 0, n = 0;
  ReadU8(stream, &type, count);
  ReadU32(stream, &length, count);
  ReadU8(stream, &present, count);
  ReadU8(stream, &inValid, count);
  ReadU8(stream, &inFlag, count);
  ReadU32(stream, &inId, count);
  auto device = [](u32 id) { return id == 0xFFFF ? -1 : static_cast<int>(id); };
  if (midi && present && inValid) midi->OpenInput(device(inId), inFlag != 0);
  ReadU8(stream, &outValid, count);
  ReadU8(stream, &outFlag, count);
  ReadU32(stream, &outId, count);
  if (midi && present && outValid) midi->OpenOutput(device(outId), outFlag != 0);
  ReadU32(stream, &mode, count);
  if (midi && present && inValid && outValid) midi->SetMode(static_cast<int>(mode));
  ReadU32(stream, &n, count);
  unsigned expected = 0;
  if (midi && FAILED(midi->GetMapperState(&expected, nullptr))) expected = 0;
  // Only a state of the length the current mapper takes is read; otherwise the record reads
  // short and is skipped by its length.
  if (n != expected) n = 0;
  std::vector<u8> state(n);
  if (n) *count += ReadBytes(stream, state.data(), n);
  u8 none = 0;
  if (midi) midi->SetMapperState(n, n ? state.data() : &none);
  return S_OK;
}

tKvResult CKvSetup::ReadViewRecord(CKvStream* stream, u64* count) {
  if (!stream || !count) return E_POINTER;
  // The editor's view states are not taken from a setting file: the record is passed over.
  unsigned start = 0;
  u8 type = 0;
  u32 length = 0;
  PeekRecord(stream, &start, &type, &length);
  const u64 end = static_cast<u64>(start) + length + 1;
  *count += static_cast<u64>(length) + 1;
  if (end <= stream->GetCapacity()) stream->Seek(static_cast<int>(end), 0, nullptr);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Stored units

bool CKvSetup::ReadStoredIdentity(CKvStream* record, SStoredIdentity* identity) {
  if (FAILED(record->Seek(0, 0, nullptr))) return false;
  unsigned start = 0;
  u8 type = 0;
  u32 length = 0;
  PeekRecord(record, &start, &type, &length);
  identity->serial = ReadTextField(record, 21, length);
  identity->unitId = ReadFieldU32(record, 149);
  identity->name = ReadTextField(record, 153, length);
  ReadTextField(record, 281, length);  // the port name is not used
  identity->family = ReadTextField(record, 409, length);
  identity->address = ReadTextField(record, 537, length);
  return true;  // the record now stands at its size word (offset 665)
}

LoadStatus CKvSetup::ReportLoadProgress(bool cancel) {
  if (cancel) {
    m_loadCancelled = true;
    KeepUnappliedRecords();
    ClearStoredUnits();
    return LoadStatus::Finished();
  }
  const u64 now = m_clock();
  bool rediscovered = false;
  if (now - m_lastRediscovery > kRediscoverNs) {
    if (m_app) m_app->RescanDevices();
    m_lastRediscovery = now;
    rediscovered = true;
  }
  std::wstring pending;
  const tKvResult r = ConnectStoredUnits(pending, rediscovered);
  if (r != S_OK && r != E_ABORT) {
    std::wstring text = L"Loading settings...";
    if (!pending.empty()) text += L" Connecting to devices: \n" + pending;
    return text;
  }
  // Units whose settings could not be applied are named once; the set-up then differs from the
  // file, so it stays marked as modified.
  std::wstring failed;
  for (std::size_t i = 0; i < m_stored.size(); ++i) {
    if (m_stored[i].applied || !m_failed[i]) continue;
    SStoredIdentity identity;
    ReadStoredIdentity(m_stored[i].record, &identity);
    failed += L"  " + identity.serial + L" (\"" + identity.name + L"\", ID: " +
              std::to_wstring(identity.unitId) + L")\n";
  }
  KeepUnappliedRecords();
  ClearStoredUnits();
  if (failed.empty()) {
    SetModified(false);
  } else {
    SetModified(true);
    if (m_app) m_app->ShowWarning(L"Korvan could not apply the stored settings of these devices:\n" + failed);
  }
  return LoadStatus::Finished();
}

tKvResult CKvSetup::ConnectStoredUnits(std::wstring& pendingText, bool rediscovered) {
  if (m_stored.empty()) return E_ABORT;
  CInventoryMaster* inventory = Inventory();
  bool waiting = false;  // an entry is still to be found, made ready, or was applied just now
  bool failed = false;   // an entry's settings failed in this pass
  for (std::size_t e = 0; e < m_stored.size(); ++e) {
    SStoredUnit& entry = m_stored[e];
    if (entry.applied) continue;
    SStoredIdentity identity;
    if (!entry.record || !ReadStoredIdentity(entry.record, &identity)) {
      m_failed[e] = true;
      failed = true;
      continue;
    }
    SUnitRecord* match = nullptr;
    bool searchFailed = false;
    const unsigned records = inventory ? inventory->GetUnitRecordCount() : 0;
    for (unsigned i = 0; i < records; ++i) {
      SUnitRecord* unit = inventory->GetUnitRecord(i);
      if (!unit || !unit->params) {
        searchFailed = true;
        break;
      }
      if (unit->params->GetParamCount() == 0) continue;
      if (RowText(unit->params, kFamilyRow) == identity.family &&
          RowText(unit->params, kSerialRow) == identity.serial) {
        match = unit;
        break;
      }
    }
    if (searchFailed) {
      m_failed[e] = true;
      failed = true;
      continue;
    }
    // A unit in its recovery firmware takes no settings: it is waited for as one that is not
    // there, and its link keeps it as it took it up (the application handshake would make it look
    // ready).
    if (match && InRecoveryFirmware(inventory, match)) match = nullptr;
    if (match && match->statusFlags == US_READY) {
      tKvResult r;
      {
        // All parameter sends of the unit leave in few packets.
        auto buffering = match->ipCom ? match->ipCom->MakeScopedBufferingEnabler() : nullptr;
        r = ApplyStoredUnit(entry.record, match);
      }
      if (SUCCEEDED(r)) {
        entry.applied = true;
        m_failed[e] = false;
        waiting = true;  // one more poll before the load counts as finished
      } else {
        m_failed[e] = true;
        failed = true;
      }
      continue;
    }
    m_failed[e] = false;
    waiting = true;
    if (match && rediscovered && match->guiParams) match->guiParams->Resync(true);
    pendingText += L"  " + identity.serial + L" (\"" + identity.name + L"\", ID: " +
                   std::to_wstring(identity.unitId) + L")\n";
    if (rediscovered) entry.record->Seek(0, 0, nullptr);
    if (!identity.address.empty() && inventory) {
      if (SDevInfo* device = inventory->FindDevice(identity.serial)) inventory->AddUnit(nullptr, device);
    }
  }
  if (waiting) return kRetry;
  return failed ? E_ABORT : S_OK;
}

tKvResult CKvSetup::ApplyStoredUnit(CKvStream* dump, SUnitRecord* unit) {
  if (!dump || !unit) return E_POINTER;
  if (!unit->params) return E_ACCESSDENIED;
  tKvResult r = S_OK;
  const bool list = UseListForm(unit, &r);
  if (r != S_OK) return r;
  u32 sizeWord = 0;
  if (!ReadU32(dump, &sizeWord, nullptr)) return E_FAIL;
  IKvParams* params = unit->params;
  if (list) {
    // The rows go to the unit in the order of the dump, except those the unit converts by another
    // row's setting (a level shown with a gain stage's offset): they are stored as they read, so
    // they follow every other row and are converted by the setting the dump brings, not the one
    // the unit held before. A dump that breaks off still gives those read before the break.
    auto write = [params](u32 index, float value) {
      params->SetValue(index, value, nullptr, 0, true, 0, 0, false, false);
    };
    std::vector<std::pair<u32, float>> converted;
    auto applyConverted = [&] {
      for (const auto& [index, value] : converted) write(index, value);
    };
    auto fail = [&] {
      applyConverted();
      return E_FAIL;
    };
    u32 rows = 0;
    if (!ReadU32(dump, &rows, nullptr)) return E_FAIL;
    for (u32 row = 0; row < rows; ++row) {
      u32 id = 0, key = 0, type = 0, dataSize = 0;
      if (!ReadU32(dump, &id, nullptr) || !ReadU32(dump, &key, nullptr)) return fail();
      u32 index = 0;
      const bool found = params->FindParam(id, key, &index) == KV_OK;
      if (!ReadU32(dump, &type, nullptr)) return fail();
      int storeClass = 0;
      if (found && params->GetParamAux(index, &storeClass) != KV_OK) storeClass = 0;
      if (type == VT_STRING) {
        if (found) {
          SParamDesc desc;
          if (params->GetParamDesc(index, &desc) != KV_OK || desc.valueType != VT_STRING) return fail();
        }
        if (!ReadU32(dump, &dataSize, nullptr)) return fail();
        std::u16string units;
        for (u32 i = 0; i < dataSize / 2; ++i) {
          char16_t unitCode = 0;
          if (!ReadUnit(dump, &unitCode, nullptr)) return fail();
          if (unitCode != 0) units.push_back(unitCode);
        }
        if (found && storeClass >= 2) {
          std::wstring text = FromUnits(units);
          params->SetValue(index, 0.0f, &text, 0, false, 0, 0, false, false);
        }
      } else {
        float value = 0.0f;
        if (!ReadU32(dump, &dataSize, nullptr) || !ReadF32(dump, &value, nullptr)) return fail();
        if (!found || storeClass < 2) continue;
        SParamDesc desc;
        if (params->GetParamDesc(index, &desc) == KV_OK && (desc.flags & PF_CONVERTED_BY_ROW))
          converted.emplace_back(index, value);
        else
          write(index, value);
      }
    }
    applyConverted();
    return S_OK;
  }
  u32 n = 0;
  if (!ReadU32(dump, &n, nullptr)) return E_FAIL;
  if (!unit->guiParams) return E_ACCESSDENIED;
  int length = 0;
  const u8* current = nullptr;
  if (tKvResult g = unit->guiParams->GetRawBlock(&length, &current); FAILED(g)) return g;
  if (length < 0 || n != static_cast<u32>(length)) return E_FAIL;
  std::vector<u8> block(n);
  if (n && ReadBytes(dump, block.data(), n) != n) return E_FAIL;
  const HRESULT sent = unit->guiParams->SendRawBlock(n, block.data());
  // The unit now holds a block the host has not seen, and the send marked it busy until its
  // flags are rebuilt, which waits for a restart the unit may never make. Its start-up sequence
  // runs again instead: the unit reports the block it took and is ready with it.
  if (SUCCEEDED(sent)) unit->guiParams->Resync(true);
  return sent;
}

CKvStream* CKvSetup::GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serialText,
                                         std::wstring* familyText, std::wstring* name) {
  if (index >= m_stored.size() || m_versionMajor < kFormatMajor || !m_stored[index].record) return nullptr;
  CKvStream* record = m_stored[index].record;
  SStoredIdentity identity;
  if (!ReadStoredIdentity(record, &identity)) return nullptr;
  if (unitId) *unitId = identity.unitId;
  if (serialText) *serialText += identity.serial;
  if (familyText) *familyText += identity.family;
  if (name) *name += identity.name;
  unsigned position = 0;
  record->Seek(0, 1, &position);
  const unsigned rest = record->GetCapacity() > position ? record->GetCapacity() - position : 0;
  auto* copy = new CKvStream(rest);
  record->CopyTo(copy, rest, nullptr, nullptr);
  return copy;
}
