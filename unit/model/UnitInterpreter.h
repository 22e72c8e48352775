#pragma once

#include "CardRecord.h"
#include "KvTypes.h"
#include "SerialParamTables.h"

#include <array>
#include <string>
#include <vector>

class CUnitAdapt;
class IUnitDataCallback;

// One parameter of a serial unit for one channel: a copy of the model's descriptor row (key =
// channel) with the device addresses that carry its bytes.
struct SInterpEntry {
  SParamDesc desc;
  u32 byteCount = 0;
  std::vector<u8> addresses;     // byteCount addresses; empty without bytes
  std::vector<u8> controllers;   // controller number per address; 255 when no controller carries it
  u8 ccTable = 0;                // control-change channel used to send
  u8 active = 0;                 // the entry exists on this unit as configured
  std::vector<u8> availability;  // list entries: max + 1 flags, 1 = selectable; empty otherwise
};

// The parameters of a serial unit as the unit itself knows them, and the translation between
// their values and the unit's bytes: control changes, the raw block of a fixed address range,
// and the identity, text and option-record messages. A model fills in the descriptor rows, the
// controller tables, the value codec and the configuration rules.
class CUnitInterpreter {
 public:
  static constexpr u32 kNoEntry = 0xFFFFFFFFu;
  static constexpr u32 kControllers = 128;
  static constexpr int kUnusedController = -1;

  CUnitInterpreter() = default;
  CUnitInterpreter(const CUnitInterpreter&) = delete;
  CUnitInterpreter& operator=(const CUnitInterpreter&) = delete;
  virtual ~CUnitInterpreter();

  // Model operations.
  virtual bool CountChannels() = 0;
  virtual bool AllocBuffers() = 0;
  virtual bool SetConfiguration(const u8* version, const SCardRecord* cards, u32 count) = 0;
  virtual bool BuildEntries() = 0;
  virtual bool DecodeValue(u32 entry, const u8* bytes, float* value) = 0;
  virtual tKvResult SendValue(u32 entry, float value, const std::wstring* text, bool send) = 0;

  // Builds the entries for a unit of these 4 version bytes; false for a null version or when the
  // model cannot size or set up its buffers.
  bool Configure(const u8* version);
  bool InitEntry(u32 index, const SFerroDescriptor* row, u32 channel);
  bool FindEntry(u32 id, u32 key, u32* index) const;
  bool GetEntryDesc(u32 index, SParamDesc* out) const;
  tKvResult CheckEntryValue(u32 index, float value) const;
  bool DecodeFromRaw(u32 index, float* value);
  tKvResult DecodeMessage(int kind, const u8* data, u32 length);
  void Reset();

  void SetAdapter(CUnitAdapt* adapter) { m_adapter = adapter; }
  CUnitAdapt* Adapter() const { return m_adapter; }

  u32 EntryCount() const { return static_cast<u32>(m_entries.size()); }
  const SInterpEntry* Entry(u32 index) const {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
  }
  bool HasVersion() const { return m_hasVersion; }
  const u8* Version() const { return m_hasVersion ? m_version.data() : nullptr; }
  bool HasCards() const { return m_hasCards; }
  const std::vector<SCardRecord>& Cards() const { return m_cards; }
  bool HasOptionRecords() const { return m_hasOptions; }
  const std::vector<SCardRecord5>& OptionRecords() const { return m_options; }
  u32 RawLength() const { return static_cast<u32>(m_raw.size()); }
  u32 RawBase() const { return m_rawBase; }
  const u8* Raw() const { return m_raw.empty() ? nullptr : m_raw.data(); }

 protected:
  // Hands a new value of an entry to every public row that maps to it.
  void HandOver(u32 entry, float value, const std::wstring* text, bool force);
  // The session's send face, through the adapter; null while there is none.
  IUnitDataCallback* Session() const;
  bool InRaw(u32 address) const { return address >= m_rawBase && address - m_rawBase < m_raw.size(); }

  CUnitAdapt* m_adapter = nullptr;
  std::array<u8, 4> m_version{};
  bool m_hasVersion = false;
  std::vector<SCardRecord> m_cards;
  bool m_hasCards = false;
  std::vector<SCardRecord5> m_options;
  std::vector<u8> m_optionBytes;  // 4 data bytes per option record; the records point here
  bool m_hasOptions = false;
  u32 m_entryCount = 0;  // set by CountChannels, allocated by Configure
  u32 m_rawBase = 0;
  std::vector<u8> m_raw;
  std::vector<SInterpEntry> m_entries;
  std::vector<u32> m_targets;  // entries that share the address of one control change
  const SFerroDescriptor* m_rows = nullptr;
  u32 m_rowCount = 0;
  std::vector<std::array<int, kControllers>> m_ccTables;  // controller -> address, -1 unused
  int m_textEntry = -1;
  u32 m_textLength = 12;
  int m_identityEntry = -1;
  int m_lastIdentityByte = 0;
};
