#pragma once

#include "IPpmCntl.h"
#include "IUnitData.h"
#include "IUnitParams.h"
#include "IpRowSource.h"
#include "KvTypes.h"
#include "PortLabels.h"

#include <string>
#include <unordered_map>
#include <vector>

class IUnitParCallback;

// The base of the network-unit adapter: the unit's parameter rows, values and row states, the
// id index through which rows are found, the row locks, and the read, check and write flow with
// the points where the unit model hooks in.
//
// A network unit has 174441 rows, and up to 16 units live at once, so rows are stored compactly:
// the descriptor, row class and list texts are kept once per parameter id, and each row holds
// only its value and a state byte. A row's parameter is found from a small index of the parameter
// at the start of every 64 rows. The texts of string rows are kept only once a row has one (most
// of the 18,000 never do). Lock owners, changed ranges and per-row label arrays are rare and kept
// aside, looked up only for rows whose state says so.
class CIpUnitAdapt : public IUnitParams, public IUnitData, public IPpmCntl {
 public:
  // IUnitParams
  unsigned GetParamCount() override;
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override;
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override;
  tKvResult GetParamAux(u32 index, int* value) override;
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override;
  tKvResult SetValue(u32 index, float value, std::wstring* text, bool sendAlways, bool coerce, int owner,
                     bool localOnly, bool force) override;
  tKvResult CheckValue(u32 index, float value, int owner) override;
  bool SetLockOwner(u32 index, int owner) override;
  int GetLockOwner(u32 index) override;
  bool GetCardList(int* count, const SCardRecord** cards) override;
  bool GetEntryTable(const SCardRecord5** records, int* count) override;
  bool SendCardRecords(const SCardRecord5* records, u32 count) override;
  HRESULT GetRawBlock(int* length, const u8** data) override;
  HRESULT SendRawBlock(u32 length, const u8* data) override;

  virtual ~CIpUnitAdapt();

  // Model hooks. The defaults build the rows from the catalogue, give the channel-name rows
  // their first texts and keep the port labels in step; the others accept and change nothing.
  virtual bool FillParamRows();
  virtual tKvResult InitStringValue(u32 paramId, std::wstring* text);
  virtual tKvResult CheckModelValue(u32 index, float value, int owner);
  virtual tKvResult BuildLabels(u32 index, float oldValue);
  virtual tKvResult OnValueStored(u32 index, int newValue);
  virtual tKvResult AdjustReadValue(u32 index, float* value, std::wstring* text);
  virtual tKvResult CoerceValue(u32 index, float* value, std::wstring* text, bool sendAlways, int owner);
  virtual tKvResult SendParam(u32 index);
  // The row reads converted by the setting of another row, and AdjustReadValue and CoerceValue
  // convert its value by that row: its descriptor carries PF_CONVERTED_BY_ROW.
  bool ConvertedByOtherRow(u32 row) const;

  // Sizes and fills the rows; called once right after the subclass is built. On failure the
  // adapter keeps no rows and every row operation answers 11.
  bool InitParamTable();

  // IUnitData: the serial-side operations do nothing on a network unit.
  int OnUnitMessage(int kind, const u8* data, int length) override;
  bool SendCurrentBlock() override;
  bool SetConfiguration(const u8* version, const SCardRecord* cards, int count) override;

  // ---- Row access for the unit model ----

  // Range fields a model may change per row (the row's value is not touched).
  struct SRowRange {
    float min = 0.0f;
    float max = 0.0f;
    float softMin = 0.0f;
    float softMax = 0.0f;
    float defaultValue = 0.0f;
  };

  u32 RowCount() const { return m_rowCount; }
  u32 GroupCount() const { return m_groupCount; }
  // Values and row states exist (InitParamTable succeeded).
  bool HasValues() const { return m_valuesReady; }
  // The row of (paramId, key) whether or not its parameter is in the id index; RowCount() if none.
  u32 LocateRow(u32 paramId, u32 key) const;
  u32 RowParamId(u32 row) const { return Entry(row).desc.paramId; }
  u32 RowKey(u32 row) const { return row - Entry(row).firstRow; }
  u32 RowValueType(u32 row) const { return Entry(row).desc.valueType; }
  u32 RowFlags(u32 row) const { return Entry(row).desc.flags; }
  u32 RowHasInfo(u32 row) const { return Entry(row).hasInfo; }
  // The complete descriptor of a row (valid rows only).
  SParamDesc RowDesc(u32 row) const;
  SRowRange RowRange(u32 row) const;
  void SetRowRange(u32 row, const SRowRange& range);
  void SetSoftLimits(u32 row, float softMin, float softMax);
  // The shared list texts of the row's parameter in the catalogue (not the row's own labels).
  const std::wstring* CatalogueList(u32 row) const { return Entry(row).desc.optionTexts; }

  float StoredValue(u32 row) const { return m_values[row]; }
  void StoreValue(u32 row, float value) { m_values[row] = value; }
  // The text of a string row; null for other rows.
  std::wstring* StoredText(u32 row);

  bool IsActive(u32 row) const { return m_state[row] & kActive; }
  void SetActive(u32 row, bool active);
  // The host keeps a value of the row that a warning of the model held back from the unit (a
  // manual sample rate while the rate follows a source): what the unit holds is another value, so
  // a later write of the same value is no repeat and goes to the unit. A value the unit reports,
  // or a send of the row, ends it.
  bool IsHeldBack(u32 row) const { return m_state[row] & kHeldBack; }
  void SetHeldBack(u32 row, bool heldBack);
  bool IsAvailable(u32 row, u32 listValue) const;
  void SetAvailable(u32 row, u32 listValue, bool available);
  void ClearAvailable(u32 row);
  // List values 0 .. count - 1 of the row available (those the row has).
  void SetAvailableUpTo(u32 row, u32 count);
  // Rows first .. first + count - 1 (those that exist) active or not.
  void SetRowsActive(u32 first, u32 count, bool active);
  // Rows first .. first + count - 1: none active, no list value available.
  void ClearRowsFrom(u32 first, u32 count);
  // One of rows first .. first + count - 1 is active.
  bool AnyActive(u32 first, u32 count) const;
  // The first active row from `from` on before `end`; `end` when there is none.
  u32 NextActiveRow(u32 from, u32 end) const;
  // The row after the last row of the parameter that holds `row`.
  u32 ParamRowsEnd(u32 row) const { return Entry(row).firstRow + Entry(row).rowCount; }
  // The raw lock owner, without the rule that protects the model's own owners.
  int Owner(u32 row) const;
  void SetOwner(u32 row, int owner);

  // The id index: FindParam finds only the ids entered here.
  bool IsIndexed(u32 paramId) const;
  void RemoveFromIndex(u32 paramId);
  void AddToIndex(u32 paramId);

  // The row's own list texts; null when it has none.
  std::wstring* RowLabels(u32 row, u32* count = nullptr) const { return m_labels.Find(row, count); }

  const std::wstring& Model() const { return m_model; }
  tUnitFamily Family() const { return m_family; }
  u32 FirmwareVersion() const { return m_firmwareVersion; }
  void SetFirmwareVersion(u32 version) { m_firmwareVersion = version; }
  // A second-generation unit whose firmware relabels the trigger ports.
  bool IsLateSecondGen() const { return m_family == tUnitFamily::SecondGen && m_firmwareVersion >= 1000701; }
  IUnitParCallback* Store() const { return m_store; }

  // ---- Port labels after a change (used by BuildLabels) ----

  // The option key, mode, redundancy and port number of a change of Option Mode or Redundancy;
  // false for another row or when the other one of the pair is missing.
  bool OptionChangeOf(u32 row, CPortLabels::SOptionChange* change);
  // Rewrites the entry of the changed option in the list of `listId` (key 0); false when the
  // list row does not exist or has nothing to rewrite.
  bool RelabelRouteList(u32 listId, const CPortLabels::SOptionChange& change);
  bool RelabelTriggerList(const CPortLabels::SOptionChange& change);
  bool RelabelSyncList(u32 listId, const CPortLabels::SOptionChange& change);
  // ADAT Out Mode / ADAT In Stat changed at `row`: rewrites the ADAT port entries.
  void RelabelAdatPorts(u32 row);
  // DigiLink Mode is now `digiLinkMode`: rewrites the current entry of one PHD Emulation Mode row.
  bool RelabelPhdRow(u32 phdRow, int digiLinkMode);

  // Notifications of the store's observers with event 2, each only when the row is found:
  // read the row again (with its read value; optionally only when it is active), or its list
  // texts changed (value 0).
  void NotifyReread(u32 paramId, u32 key, bool onlyIfActive = false);
  void NotifyListTexts(u32 paramId, u32 key);

  // ---- Copies of the rows ----
  // What the rows hold: values, texts, states, list availability, ranges, lock owners, the rows'
  // own list texts, the id index and the firmware version. Put back into the adapter it was taken
  // from, a copy returns the rows to that moment without building the model again; the store's
  // observers are not told. For a caller that takes one unit through many runs (the fuzz targets).
  struct SRowsCopy;
  void CopyRows(SRowsCopy* copy) const;
  // With `textRows`, only the texts of those rows come back (the caller knows that no other text
  // changed since the copy: there are many texts); null brings every text back. False (nothing
  // changed) for a copy of other rows.
  bool RestoreRows(const SRowsCopy& copy, const std::vector<u32>* textRows = nullptr);

  // Makes a text safe for the unit's 8-bit command lines: removes the separators "," and "'"
  // and every control character, and replaces what does not fit in 8 bits by "?".
  static void MakeWireSafe(std::wstring& text);

 protected:
  CIpUnitAdapt(std::wstring model, IUnitParCallback* store, const SIpRowSource& source);

  const SIpRowSource& Source() const { return m_source; }

 private:
  // One parameter id: its shared descriptor and where its rows and row data lie.
  struct SParamEntry {
    SParamDesc desc;  // paramId set, key 0, the catalogue's list texts
    u32 rowClass = 0;
    u32 hasInfo = 0;
    u32 firstRow = 0;
    u32 rowCount = 0;
    u32 textBase = 0;     // first text of a string parameter
    u64 availBase = 0;    // first availability bit of a list parameter
    u32 availStride = 0;  // availability bits per row
    bool rowLabels = false;
    bool indexed = false;  // in the id index (counts on an id's first entry only)
  };
  enum : u8 {
    kActive = 0x1,
    kOwned = 0x2,     // the owner is kept in m_owners
    kRanged = 0x4,    // the range is kept in m_ranges
    kHeldBack = 0x8,  // the value was stored but not sent (IsHeldBack)
  };
  // The active flag in each byte of eight row states read as one word.
  static constexpr u64 kActiveInEveryByte = 0x0101010101010101ull * kActive;

  // Rows per block of the row-to-parameter index (a power of two).
  static constexpr u32 kRowBlockShift = 6;
  // The parameter at the block's first row, or one of the few that start after it in the block.
  const SParamEntry& Entry(u32 row) const {
    const SParamEntry* e = &m_params[m_blockParam[row >> kRowBlockShift]];
    while (row - e->firstRow >= e->rowCount) ++e;
    return *e;
  }
  // Builds m_blockParam from m_params (which cover every row in order).
  void IndexRowBlocks();
  bool ValidRow(u32 row) const { return row < m_rowCount && m_valuesReady; }
  // Sets or clears a flag of a valid row's state.
  void SetStateFlag(u32 row, u8 flag, bool on);
  void ClearRows();
  // Gives m_ranges a new stamp (after every change of it).
  void RangesChanged();
  // Sets or clears availability bits from .. to - 1.
  void SetAvailBits(u64 from, u64 to, bool available);
  u32 ParamEntryOf(u32 paramId) const;
  int ListCount(u32 row) const;
  void Notify(int event, u32 row, float value);

  const SIpRowSource& m_source;
  std::wstring m_model;
  tUnitFamily m_family;
  u32 m_firmwareVersion = 0;
  IUnitParCallback* m_store;

  u32 m_rowCount = 0;
  u32 m_groupCount = 0;
  bool m_valuesReady = false;
  std::vector<SParamEntry> m_params;
  // (paramId, entry) of every entry, sorted: an id's first entry is found by a binary search.
  std::vector<std::pair<u32, u32>> m_entryById;
  std::vector<u16> m_blockParam;  // block of 64 rows -> the parameter entry of its first row
  std::vector<float> m_values;
  std::vector<u8> m_state;
  // Text slot -> text, for the slots that were given one; a missing slot is an empty text. Nodes
  // stay where they are, so StoredText's pointers stay valid until the rows are cleared.
  std::unordered_map<u32, std::wstring> m_texts;
  u32 m_textCount = 0;
  std::vector<u64> m_avail;
  std::unordered_map<u32, int> m_owners;
  std::unordered_map<u32, SRowRange> m_ranges;
  // Changes with every change of m_ranges, to a number no other content had: a copy with the same
  // stamp holds the same ranges, and restoring it leaves them alone.
  u64 m_rangesStamp = 0;
  CPortLabels m_labels;
};

struct CIpUnitAdapt::SRowsCopy {
  u32 firmwareVersion = 0;
  std::vector<bool> indexed;  // per parameter entry
  std::vector<float> values;
  std::vector<u8> state;
  u32 textCount = 0;
  std::unordered_map<u32, std::wstring> texts;
  std::vector<u64> avail;
  std::unordered_map<u32, int> owners;
  std::unordered_map<u32, SRowRange> ranges;
  u64 rangesStamp = 0;
  CPortLabels labels;
};
