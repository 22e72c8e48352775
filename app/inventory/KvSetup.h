#pragma once

// The setting file (.kvs): a studio set-up as a sequence of binary records. CKvSetup writes the
// records into a memory stream and reads them back from one; the main frame moves the bytes
// between the stream and the disk. Reading acts on the application at once (EuCon, MIDI, serial
// ports) and keeps the unit records in the stored-unit list; while the loading dialog polls, the
// stored units are matched with the live ones and their parameters applied as they become ready.
// The clone dialog reads a file in clone mode only to get its stored units.
//
// A unit in its recovery firmware has no settings to read. The file keeps for it the record it
// last had: written from its model when that model, which ran the application firmware, is
// deleted, or the file's record that a load could not apply. A unit without such a record is left
// out; so is a record without a serial, which no unit can be found by, when a file is read.
//
// Every record is {u8 type, u32 length L = 4 + payload, payload}, little-endian; texts are UTF-16LE.
// UI thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "app/inventory/KvStream.h"
#include "app/inventory/LoadingStatus.h"
#include "app/inventory/SetupApp.h"

struct SUnitRecord;

enum tSetupRecord : u8 {
  SR_HEADER = 1,
  SR_PORT = 2,
  SR_UNIT = 3,
  SR_EUCON = 4,
  SR_MIDI = 5,
  SR_VIEW = 6,
  SR_END = 255,
};

// One unit record of the file last read: the whole record in a stream of its own (owned by the
// list), and whether its settings reached a live unit.
struct SStoredUnit {
  bool applied = false;
  CKvStream* record = nullptr;
};

class CKvSetup {
 public:
  static constexpr unsigned kMaxStoredUnits = 16;
  // The largest file read: 16 units of the largest network type (174441 rows, 17975 of them texts:
  // 5.72 MB each in the list form) take 91.5 MB, the other records kilobytes; 128 MiB leaves room.
  static constexpr u64 kMaxFileBytes = 128ull * 1024 * 1024;
  static constexpr u32 kFormatMajor = 4;
  static constexpr u32 kFormatMinor = 0;
  // A port box's Retry: the same record is read again.
  static constexpr tKvResult kRetry = static_cast<tKvResult>(0x80000000u);
  // Fixed part of a unit record, before the parameter dump.
  static constexpr unsigned kUnitRecordFixed = 669;
  static constexpr unsigned kTextField = 128;  // 64 UTF-16 code units
  // Seconds between two rediscoveries while stored units are pending.
  static constexpr u64 kRediscoverNs = 10'000'000'000ull;

  explicit CKvSetup(IKvSetupApp* app);
  virtual ~CKvSetup();
  CKvSetup(const CKvSetup&) = delete;
  CKvSetup& operator=(const CKvSetup&) = delete;

  // ---- writing ----
  tKvResult SaveSetup(CKvStream* stream);
  // The exact number of bytes SaveSetup writes for the current state.
  unsigned GetSetupSize();
  unsigned GetRecordSize(unsigned type, unsigned index);
  unsigned GetUnitParamsSize(SUnitRecord* unit);
  tKvResult WriteUnitParams(CKvStream* stream, SUnitRecord* unit);
  unsigned GetViewStatesSize();
  tKvResult WriteHeader(CKvStream* stream);
  tKvResult WriteEuConRecord(CKvStream* stream);
  tKvResult WriteMidiRecord(CKvStream* stream);
  tKvResult WritePortRecord(CKvStream* stream, unsigned index);
  tKvResult WriteUnitRecord(CKvStream* stream, unsigned index);
  tKvResult WriteViewRecord(CKvStream* stream);
  tKvResult WriteEndRecord(CKvStream* stream);

  // ---- reading ----
  // Reads a whole file; without clone, then runs the loading dialog until the stored units are
  // applied or the user cancels. E_ABORT when the load was given up part way: an Abort at a port's
  // question keeps what the records before it applied (ports opened, EuCon, MIDI; nothing at the
  // first record) and gives no unit its settings; a Cancel of the loading dialog keeps, besides,
  // the settings of the units that got theirs. The set-up then holds what was there before with
  // some of the file, or none of it.
  tKvResult LoadSetup(CKvStream* stream, ILoadingStatus& dialog, bool clone);
  // Each reader adds the bytes it consumed to *count.
  tKvResult ReadHeader(CKvStream* stream, u64* count);
  tKvResult ReadPortRecord(CKvStream* stream, u64* count);
  tKvResult ReadUnitRecord(CKvStream* stream, u64* count);
  tKvResult ReadMidiRecord(CKvStream* stream, u64* count);
  tKvResult ReadViewRecord(CKvStream* stream, u64* count);

  bool IsModified();
  void SetModified(bool modified);

  // ---- stored units ----
  // The loading dialog's poll.
  LoadStatus ReportLoadProgress(bool cancel);
  // One pass over the stored units: 0 when none was pending, kRetry while units are pending,
  // E_ABORT when the pass cannot go on (no stored unit, or only units whose settings failed).
  tKvResult ConnectStoredUnits(std::wstring& pendingText, bool rediscovered);
  // Writes a parameter dump to a live unit; the stream stands at a u32 size word before the dump.
  tKvResult ApplyStoredUnit(CKvStream* dump, SUnitRecord* unit);
  unsigned GetStoredUnitCount() const { return static_cast<unsigned>(m_stored.size()); }
  // A new stream (the caller's) with the stored unit's size word and dump, positioned at its end.
  CKvStream* GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serialText,
                                 std::wstring* familyText, std::wstring* name);
  const std::vector<SStoredUnit>& GetStoredUnits() const { return m_stored; }
  // From now on, the inventory tells this set-up of every unit whose model goes (one set-up, the
  // program's, follows it); the destructor ends that.
  void FollowInventory();
  // Keeps the record of a unit whose model is about to go (the inventory calls it), if the model
  // ran the application firmware and its settings can be read whole; by its device's serial.
  void KeepUnitRecord(SUnitRecord* unit, const std::wstring& serial);

  u32 GetFormatMajor() const { return m_versionMajor; }
  u32 GetFormatMinor() const { return m_versionMinor; }
  // The steady clock in nanoseconds (default: the UI loop's).
  void SetClock(std::function<u64()> nanoseconds) { m_clock = std::move(nanoseconds); }

 private:
  struct SStoredIdentity;
  void ClearStoredUnits();
  CInventoryMaster* Inventory() const;
  bool UseListForm(SUnitRecord* unit, tKvResult* result);
  bool HasUnitRecord(SUnitRecord* unit);
  bool HasReadableSettings(SUnitRecord* unit);
  // The record kept for a unit in its recovery firmware, or null.
  const std::vector<u8>* KeptRecordOf(SUnitRecord* unit);
  tKvResult WriteLiveUnitRecord(CKvStream* stream, SUnitRecord* unit);
  void KeepUnappliedRecords();
  bool ReadStoredIdentity(CKvStream* record, SStoredIdentity* identity);

  IKvSetupApp* m_app;
  std::vector<SStoredUnit> m_stored;
  std::vector<bool> m_failed;  // per stored unit: its last apply failed
  // Whole unit records for units in their recovery firmware, by serial.
  std::map<std::wstring, std::vector<u8>> m_kept;
  CInventoryMaster* m_followed = nullptr;  // the inventory that tells this set-up of leaving units
  u32 m_versionMajor = 0;
  u32 m_versionMinor = 0;
  u64 m_lastRediscovery = 0;
  bool m_loadCancelled = false;  // the loading dialog of the current load was cancelled
  std::function<u64()> m_clock;
};
