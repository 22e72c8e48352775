/*
 * Gives certain rows of a unit their own copy of a list text array and numbers the ports in it.
 * Build picks the source list by parameter and unit family, copies it and appends the numbers; the
 * arrays are then kept by row, where Find, SetEntry and CopyFrom reach them. The static functions
 * at the end hold no state: from a change of an option card they work out which entry to rewrite
 * and its new text, the two things SetEntry needs besides the row.
 */
#include "PortLabels.h"

#include "IpParamCatalogue.h"
#include "shared/UnitTables.h"

#include <algorithm>

namespace {

// " %d" of a single digit, as the sync and trigger entries are numbered.
std::wstring Num(int n) {
  return L" " + std::to_wstring(n);
}

// A null list leaves the new texts empty, and a list shorter than the array leaves the rest empty.
void CopyList(std::wstring* out, u32 count, const std::wstring* list, u32 listCount) {
  if (!list) return;
  for (u32 i = 0; i < count && i < listCount; ++i) out[i] = list[i];
}

}  // namespace

bool CPortLabels::HasRowLabels(u32 paramId) {
  switch (paramId) {
    case kSyncInput:
    case kSampleRateAdapt:
    case kPhdEmulationMode:
    case kRouteSources:
    case kRouteDestinations:
    case kTriggerPort:
      return true;
    default:
      return false;
  }
}

std::wstring CPortLabels::RouteSuffix(u32 i, bool dspFamily) {
  // Slot 1 is the main board and slot n + 1 is card n. Entry 5 is slot 1, port 2; entry 8 gives (8
  // - 6) / 2 + 1 = slot 2, port 1, so " card 1 - 1"; entry 27 reads the same from the second
  // block. Entries 44 to 51 name cards 1 to 8 without a port.
  u32 slot = 0;
  u32 port = 0;  // 0: no port number
  if (i == 4 || i == 5) {
    slot = 1;
    port = i - 3;
  } else if (i >= 6 && i <= 23) {
    slot = (i - 6) / 2 + 1;
    port = (i % 2 == 0) ? 1 : 2;
  } else if (i >= 27 && i <= 42) {
    slot = (i - 27) / 2 + 2;
    port = (i % 2 == 1) ? 1 : 2;
  } else if (i >= 44 && i <= 51) {
    slot = i - 42;
  } else {
    return {};
  }
  // Slot 1 arises only for entries 4 to 7, which all have a port number.
  if (slot == 1) return (dspFamily ? L" " : L" main - ") + std::to_wstring(port);
  std::wstring s = L" card " + std::to_wstring(slot - 1);
  if (port) s += L" - " + std::to_wstring(port);
  return s;
}

std::wstring* CPortLabels::Build(u32 row, u32 paramId, u32 count, const std::wstring* catalogueList,
                                 const std::wstring& model, const SIpRowSource& source) {
  if (!HasRowLabels(paramId)) return nullptr;
  SArray a;
  a.count = count;
  a.texts = std::make_unique<std::wstring[]>(count);
  std::wstring* t = a.texts.get();
  const tUnitFamily family = UnitFamilyOf(model);

  switch (paramId) {
    case kRouteSources:
    case kRouteDestinations:
      CopyList(t, count, catalogueList, count);
      for (u32 i = 0; i < count; ++i) t[i] += RouteSuffix(i, IsDspFamily(family));
      break;
    case kSyncInput:
    case kSampleRateAdapt:
      if (family == tUnitFamily::Desk) {
        CopyList(t, count, source.syncSourceListSelva, source.syncSourceListSelvaCount);
        // Entries 3 and 4 become numbers 1 and 2, and so do 6 and 7. Each index is checked because
        // count may be smaller than the list.
        for (u32 i : {3u, 4u, 6u, 7u})
          if (i < count) t[i] += Num(i == 3 || i == 6 ? 1 : 2);
      } else if (family == tUnitFamily::SecondGen) {
        CopyList(t, count, source.syncSourceListNew, source.syncSourceListNewCount);
        for (u32 i : {3u, 4u}) {
          if (i >= count) continue;
          // The text is replaced before the number is appended, so these entries read "DigiLink 1"
          // and "DigiLink 2".
          if (FindUnitType(model) == kTypeHalde) t[i] = IpTextDigiLink;
          t[i] += Num(i == 3 ? 1 : 2);
        }
      } else {
        CopyList(t, count, catalogueList, count);
        // Entries 4 to 11 get the numbers 1 to 8, and the pair after them starts again at 1.
        for (u32 i = 4; i <= 11 && i < count; ++i) t[i] += Num(static_cast<int>(i) - 3);
        for (u32 i : {12u, 13u})
          if (i < count) t[i] += Num(i == 12 ? 1 : 2);
      }
      break;
    case kTriggerPort:
      CopyList(t, count, catalogueList, count);
      for (u32 i : {0u, 1u, 7u, 8u})
        if (i < count) t[i] += Num(i == 0 || i == 7 ? 1 : 2);
      break;
    default:  // an unchanged copy of the catalogue list
      CopyList(t, count, catalogueList, count);
      break;
  }
  // Building a row again frees its former array, so pointers obtained earlier for that row become
  // invalid. Adding other rows does not move the texts, which lie in their own heap block.
  auto [it, inserted] = m_arrays.insert_or_assign(row, std::move(a));
  (void)inserted;
  return it->second.texts.get();
}

std::wstring* CPortLabels::Find(u32 row, u32* count) const {
  auto it = m_arrays.find(row);
  if (it == m_arrays.end()) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = it->second.count;
  return it->second.texts.get();
}

void CPortLabels::CopyFrom(const CPortLabels& other) {
  if (this == &other) return;
  std::erase_if(m_arrays, [&other](const auto& entry) { return !other.m_arrays.contains(entry.first); });
  for (const auto& [row, from] : other.m_arrays) {
    SArray& to = m_arrays[row];
    // A row just added to the map has no texts yet, so it is allocated here even when both counts
    // are 0. Arrays of equal size are reused, which keeps pointers to them valid.
    if (to.count != from.count || !to.texts) {
      to.count = from.count;
      to.texts = std::make_unique<std::wstring[]>(from.count);
    }
    std::copy(from.texts.get(), from.texts.get() + from.count, to.texts.get());
  }
}

bool CPortLabels::SetEntry(u32 row, u32 entry, const std::wstring& text) {
  u32 count = 0;
  std::wstring* t = Find(row, &count);
  if (!t || entry >= count) return false;
  t[entry] = text;
  return true;
}

u32 CPortLabels::RouteEntry(const SOptionChange& c) {
  // Card m - 1 has two entries from 27 on: m = 2 gives 27, which is card 1 port 1 in RouteSuffix,
  // and m = 3 gives 29. The module ports use 25 and 26.
  if (c.m >= 2) return 2 * c.m + 23;
  if (!c.optionChange) return 25;
  return c.m + 25;
}

static const wchar_t* OptionBase(int v) {
  if (v == 2) return L"Hotlink";
  if (v == 3) return L"ZelLink";
  return L"Madi";
}

std::wstring CPortLabels::RouteText(const SOptionChange& c) {
  std::wstring s = OptionBase(c.v);
  s += c.m < 2 ? std::wstring(L" module") : L" card " + std::to_wstring(c.m - 1);
  // The port number appears only without redundancy, and for a card only in mode 1: mode 1, m = 2,
  // q = 1 gives "Madi card 1 - 1", while mode 2 gives "Hotlink card 1".
  if (c.red < 0.5f && (c.m < 2 || c.v == 1)) s += L" - " + std::to_wstring(c.q);
  return s;
}

u32 CPortLabels::TriggerEntry(const SOptionChange& c) {
  // Module ports 0 and 1 map to entries 3 and 4; a redundancy change addresses entry 3 whatever m
  // is.
  return c.optionChange ? c.m + 3 : 3;
}

std::wstring CPortLabels::TriggerText(const SOptionChange& c) {
  std::wstring s = c.v == 3 ? L"ZelLink module" : L"Madi module";
  if (c.red < 0.5f) s += L" - " + std::to_wstring(c.q);
  return s;
}

u32 CPortLabels::SyncEntry(const SOptionChange& c, tUnitFamily family) {
  return family == tUnitFamily::SecondGen ? c.m + 6 : c.m + 15;
}

std::wstring CPortLabels::SyncText(const SOptionChange& c, const std::wstring& defaultText) {
  // The text arrays hold two entries each, so every m other than 0 takes the second.
  const int n = c.m == 0 ? 0 : 1;
  switch (c.v) {
    case 2:
      return IpTextHotlink[n];
    case 1:
      return IpTextMadiModule[n];
    case 3:
      return IpTextZelLink[n];
    default:
      return defaultText;
  }
}
