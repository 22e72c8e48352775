#pragma once

#include "IpRowSource.h"
#include "KvTypes.h"
#include "shared/UnitTables.h"

#include <memory>
#include <string>
#include <unordered_map>

// The per-row list texts of a network unit that name routing ports, sync sources and trigger
// ports: built with port numbers when the rows are made, and rewritten entry by entry when an
// interface mode of the unit changes. Each row owns its own array, so relabelling one row never
// touches another row or the catalogue; the arrays live as long as the rows.
class CPortLabels {
 public:
  static constexpr u32 kSyncInput = 0x80008;
  static constexpr u32 kSampleRateAdapt = 0x80028;
  static constexpr u32 kPhdEmulationMode = 0x80080;
  static constexpr u32 kRouteSources = 0x180000;
  static constexpr u32 kRouteDestinations = 0x180008;
  static constexpr u32 kTriggerPort = 0x210068;

  // The families with a DSP (the desktop controller and the second generation) number their ports alike.
  static bool IsDspFamily(tUnitFamily family) { return family != tUnitFamily::Other; }
  // Whether the rows of this id carry label arrays of their own.
  static bool HasRowLabels(u32 paramId);

  // Makes the array of `row` (a row of `paramId`) with `count` texts by the build rules.
  // `catalogueList` is the parameter's shared list (at least `count` texts) or null.
  std::wstring* Build(u32 row, u32 paramId, u32 count, const std::wstring* catalogueList,
                      const std::wstring& model, const SIpRowSource& source);

  // The row's array and its size; null for a row without one.
  std::wstring* Find(u32 row, u32* count = nullptr) const;

  // Makes this the labels of `other`: arrays of the same row and size keep their storage and take
  // the other's texts, the rest are made or dropped.
  void CopyFrom(const CPortLabels& other);
  // Rewrites one entry completely; false when the row has no array or the entry lies outside it.
  bool SetEntry(u32 row, u32 entry, const std::wstring& text);

  // The port suffix of route entry `entry` (empty for entries that keep the catalogue text).
  static std::wstring RouteSuffix(u32 entry, bool dspFamily);

  // A change of an option card's mode or of its redundancy, as the label rules see it.
  struct SOptionChange {
    bool optionChange = true;  // Option Mode changed (else Redundancy)
    u32 key = 0;               // key of the changed row
    u32 m = 0;                 // option key: 0, 1 the module ports, >= 2 card m - 1
    int v = 0;                 // option mode value
    float red = 0.0f;          // redundancy value
    u32 q = 1;                 // port number
  };
  static u32 RouteEntry(const SOptionChange& c);
  static std::wstring RouteText(const SOptionChange& c);
  static u32 TriggerEntry(const SOptionChange& c);
  static std::wstring TriggerText(const SOptionChange& c);
  // Whether the change concerns the main board's module (the sync lists name only that one).
  static bool ConcernsModule(const SOptionChange& c) { return c.optionChange ? c.m < 2 : c.key == 0; }
  static u32 SyncEntry(const SOptionChange& c, tUnitFamily family);
  // `defaultText` is what the entry reads when the mode names no special port.
  static std::wstring SyncText(const SOptionChange& c, const std::wstring& defaultText);

 private:
  struct SArray {
    u32 count = 0;
    std::unique_ptr<std::wstring[]> texts;
  };
  std::unordered_map<u32, SArray> m_arrays;
};
