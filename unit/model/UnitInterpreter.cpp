/*
 * Translates between a serial unit's bytes and the values of its parameter entries. Configure
 * clears the old state and lets the model size its tables and buffers; InitEntry then ties each
 * entry to its device addresses and controllers. DecodeMessage takes one incoming message, updates
 * the stored raw bytes, options or identity byte, has the model's DecodeValue turn bytes into a
 * value, and passes the result to the adapter through HandOver. CheckEntryValue judges a value
 * against the same entries.
 */
#include "UnitInterpreter.h"

#include "UnitAdapt.h"

#include <cmath>

namespace {
// These numbers must stay equal to the MSG_ kinds of CUnitCom, since the kind travels as a plain
// int.
enum : int {
  kMsgControlChange = 0,
  kMsgIdentity = 1,
  kMsgRawBlock = 2,
  kMsgText = 3,
  kMsgOptionRecords = 4,
};
constexpr u32 kIdentityLength = 5;
constexpr u32 kOptionRecordLength = 5;
// Room reserved in advance, not a limit: the target list grows past it when more entries share an
// address.
constexpr u32 kTargetScratch = 16;
}  // namespace

CUnitInterpreter::~CUnitInterpreter() {
  Reset();
}

// Reset has to run before CountChannels, because it zeroes the entry count that CountChannels
// sets. The version is stored before AllocBuffers, so the model can already read it there. A
// failure does not bring the previous configuration back.
bool CUnitInterpreter::Configure(const u8* version) {
  if (!version) return false;
  Reset();
  if (!CountChannels() || m_entryCount == 0) return false;
  m_entries.assign(m_entryCount, SInterpEntry{});
  for (u32 i = 0; i < 4; ++i) m_version[i] = version[i];
  m_hasVersion = true;
  if (!AllocBuffers()) return false;
  m_targets.reserve(kTargetScratch);
  return true;
}

// The controller tables must be filled before this runs, as the controller numbers are looked up
// in them here.
bool CUnitInterpreter::InitEntry(u32 index, const SFerroDescriptor* row, u32 channel) {
  if (index >= m_entries.size() || !row) return false;
  SInterpEntry& e = m_entries[index];
  e = SInterpEntry{};
  e.desc = row->desc;
  e.desc.key = channel;
  // A row without an address has no bytes in the unit's memory, whatever its length says.
  e.byteCount = row->address < 0 ? 0 : row->length;
  // Clamped so that a large table number does not wrap: 300 becomes 255, not 44.
  e.ccTable = static_cast<u8>(row->ccTable > 255 ? 255 : row->ccTable);
  if (e.byteCount > 0) {
    e.addresses.resize(e.byteCount);
    e.controllers.resize(e.byteCount);
    // Channels lie one after another, byteCount bytes apart: address 16, length 2 and channel 3
    // give addresses 22 and 23.
    for (u32 i = 0; i < e.byteCount; ++i) {
      // Device addresses are 8 bits wide.
      const u8 address = static_cast<u8>(static_cast<u32>(row->address) + channel * e.byteCount + i);
      e.addresses[i] = address;
      // Stays 0 when the row's table does not exist; 255 means the table exists but has no
      // controller for this address. The lowest matching controller wins.
      u8 controller = 0;
      if (row->ccTable < m_ccTables.size()) {
        controller = 255;
        const auto& table = m_ccTables[row->ccTable];
        for (u32 c = 0; c < kControllers; ++c) {
          if (table[c] == address) {
            controller = static_cast<u8>(c);
            break;
          }
        }
      }
      e.controllers[i] = controller;
    }
  }
  // Until the entry is marked active, CheckEntryValue answers KV_INACTIVE for it.
  e.active = 0;
  // A list with max 3 gets four flags, all 0, so each of its values is refused until its flag is
  // set.
  if (e.desc.valueType == VT_LIST && e.desc.max >= 0.0f)
    e.availability.assign(static_cast<size_t>(e.desc.max) + 1, 0);
  return true;
}

// On a miss the index becomes the entry count, which the bounds checks of the other methods
// reject.
bool CUnitInterpreter::FindEntry(u32 id, u32 key, u32* index) const {
  for (u32 i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].desc.paramId == id && m_entries[i].desc.key == key) {
      if (index) *index = i;
      return true;
    }
  }
  if (index) *index = EntryCount();
  return false;
}

bool CUnitInterpreter::GetEntryDesc(u32 index, SParamDesc* out) const {
  if (index >= m_entries.size() || !out) return false;
  *out = m_entries[index].desc;
  return true;
}

tKvResult CUnitInterpreter::CheckEntryValue(u32 index, float value) const {
  if (index >= m_entries.size() || !m_entries[index].active) return KV_INACTIVE;
  const SInterpEntry& e = m_entries[index];
  switch (e.desc.valueType) {
    case VT_LIST: {
      // Rounded half up; a value below -0.5 is not taken for list value 0, and neither is NaN.
      if (!std::isfinite(value)) return KV_LIST_UNAVAILABLE;
      // 1.5 gives 2 and -0.5 gives 0, while -0.6 gives -1 and is refused. The range is checked
      // before the cast to an index, since casting a negative or huge double would be undefined.
      const double n = std::floor(static_cast<double>(value) + 0.5);
      if (n < 0.0 || n >= static_cast<double>(e.availability.size())) return KV_LIST_UNAVAILABLE;
      return e.availability[static_cast<size_t>(n)] ? KV_OK : KV_LIST_UNAVAILABLE;
    }
    case VT_INT:
    case VT_FLOAT:
    case VT_SWITCH:
      // NaN compares false with both limits, so only the finite check catches it.
      if (!std::isfinite(value) || value < e.desc.min || value > e.desc.max) return KV_OUT_OF_RANGE;
      return KV_OK;
    default:
      return KV_OK;
  }
}

// Succeeds only if all bytes of the entry lie in the raw block; an entry without bytes is never
// decoded from it.
bool CUnitInterpreter::DecodeFromRaw(u32 index, float* value) {
  if (index >= m_entries.size()) return false;
  const SInterpEntry& e = m_entries[index];
  if (e.byteCount == 0) return false;
  std::vector<u8> bytes(e.byteCount);
  for (u32 i = 0; i < e.byteCount; ++i) {
    if (!InRaw(e.addresses[i])) return false;
    bytes[i] = m_raw[e.addresses[i] - m_rawBase];
  }
  return DecodeValue(index, bytes.data(), value);
}

tKvResult CUnitInterpreter::DecodeMessage(int kind, const u8* data, u32 length) {
  switch (kind) {
    case kMsgControlChange: {
      if (!data || length != 3) return KV_BAD_ARG;
      // The low four bits of the status byte pick the table: 0xB2 uses table 2.
      const u32 table = data[0] & 0x0Fu;
      if (table >= m_ccTables.size()) return KV_NOT_FOUND;
      const u32 controller = data[1];
      if (controller >= kControllers) return KV_NOT_FOUND;
      const int address = m_ccTables[table][controller];
      if (address < 0) return KV_NOT_FOUND;
      // Every entry that carries the address is decoded: no value that shares an address is
      // dropped, however many entries share it.
      m_targets.clear();
      for (u32 i = 0; i < m_entries.size(); ++i) {
        for (u8 a : m_entries[i].addresses) {
          if (a == address) {
            m_targets.push_back(i);
            break;
          }
        }
      }
      if (m_targets.empty()) return KV_NOT_FOUND;
      if (InRaw(static_cast<u32>(address))) {
        // The byte goes into the raw block first, so a value of several bytes is decoded from the
        // new byte and its other stored bytes.
        m_raw[static_cast<u32>(address) - m_rawBase] = data[2];
        for (u32 t : m_targets) {
          float v = 0.0f;
          if (DecodeFromRaw(t, &v)) HandOver(t, v, nullptr, false);
        }
      } else {
        for (u32 t : m_targets) {
          // Outside the raw block only this one byte is known: it takes its place among the
          // entry's bytes, the others read as 0.
          const SInterpEntry& e = m_entries[t];
          // For a two-byte entry whose second address matches, a received 0x40 is decoded from the
          // bytes 0 and 0x40.
          std::vector<u8> bytes(e.byteCount, 0);
          for (u32 i = 0; i < e.byteCount; ++i)
            if (e.addresses[i] == address) bytes[i] = data[2];
          float v = 0.0f;
          if (DecodeValue(t, bytes.data(), &v)) HandOver(t, v, nullptr, false);
        }
      }
      return KV_OK;
    }
    case kMsgIdentity:
      if (!data || length != kIdentityLength) return KV_BAD_ARG;
      // Only a change of the fifth byte is handed over. Reset sets the remembered byte to 0, so a
      // first identity carrying 0 reports nothing.
      if (data[4] != m_lastIdentityByte) {
        m_lastIdentityByte = data[4];
        if (m_identityEntry >= 0) HandOver(static_cast<u32>(m_identityEntry), data[4], nullptr, false);
      }
      return KV_OK;
    case kMsgRawBlock:
      if (length != m_raw.size() || (length > 0 && !data)) return KV_BAD_ARG;
      // The whole block is stored before anything is decoded, so a value of several bytes never
      // mixes old and new ones.
      for (u32 i = 0; i < length; ++i) m_raw[i] = data[i];
      for (u32 i = 0; i < m_entries.size(); ++i) {
        float v = 0.0f;
        if (DecodeFromRaw(i, &v)) HandOver(i, v, nullptr, true);
      }
      return KV_OK;
    case kMsgText: {
      if (!data || length != m_textLength) return KV_BAD_ARG;
      // Bytes are taken as Latin-1 code points; plain ASCII comes through unchanged.
      std::wstring text;
      for (u32 i = 0; i < length && data[i] != 0; ++i) text.push_back(static_cast<wchar_t>(data[i]));
      if (m_textEntry >= 0) HandOver(static_cast<u32>(m_textEntry), 0.0f, &text, true);
      return KV_OK;
    }
    case kMsgOptionRecords: {
      if (length > 0 && !data) return KV_BAD_ARG;
      // Bytes after the last whole record are ignored: 12 bytes make two records.
      const u32 count = length / kOptionRecordLength;
      m_options.assign(count, SCardRecord5{});
      m_optionBytes.assign(static_cast<size_t>(count) * 4, 0);
      for (u32 k = 0; k < count; ++k) {
        m_options[k].kind = data[5 * k];
        for (u32 b = 0; b < 4; ++b) m_optionBytes[4 * k + b] = data[5 * k + 1 + b];
      }
      // The records point into m_optionBytes, so the pointers hold only until the next option
      // message or Reset.
      for (u32 k = 0; k < count; ++k) m_options[k].data = &m_optionBytes[4 * k];
      m_hasOptions = true;
      // Runs last because the model may read the new option records while it builds.
      BuildEntries();
      return KV_OK;
    }
    default:
      return KV_OK;
  }
}

// The adapter pointer, descriptor rows and text length are kept, so a unit can be configured again
// without setting the adapter anew.
void CUnitInterpreter::Reset() {
  m_entries.clear();
  m_targets.clear();
  m_raw.clear();
  m_rawBase = 0;
  m_ccTables.clear();
  m_version = {};
  m_hasVersion = false;
  m_cards.clear();
  m_hasCards = false;
  m_options.clear();
  m_optionBytes.clear();
  m_hasOptions = false;
  m_entryCount = 0;
  m_textEntry = -1;
  m_identityEntry = -1;
  m_lastIdentityByte = 0;
}

// Without an adapter the value is dropped, though raw bytes already stored remain.
void CUnitInterpreter::HandOver(u32 entry, float value, const std::wstring* text, bool force) {
  if (m_adapter) m_adapter->PropagateTargetValue(entry, m_adapter->RowCount(), value, text, force);
}

IUnitDataCallback* CUnitInterpreter::Session() const {
  return m_adapter ? m_adapter->Session() : nullptr;
}
