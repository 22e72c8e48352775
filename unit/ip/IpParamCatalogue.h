#pragma once

// The parameter catalogue of the network units: for every parameter id a network unit can have,
// the descriptor its rows start from, the name code by which replies of the unit are matched to
// it, its row class, and the list texts. Shared by every network unit (only the rows are per
// unit); built when the library is loaded and never changed, so it is read without locks.
// The descriptor tables are constant data; the texts they point at are built at load time ahead of
// the deliverable's ordinary static objects, so those may already read them.

#include <string>

#include "KvTypes.h"
#include "ParamTextPair.h"

// One network parameter id. With hasInfo 1, info points at its info record, whose first word is
// the parameter's name code (not its id) and whose key word is 0; with hasInfo 0 the descriptor
// is the IpExtraDescTable record with the same id. rowClass: 0 and 1 are never written from
// stored settings, 2 is a unit setting written when a setting file is loaded or settings are
// cloned.
struct SParamInfo {
  u32 id;
  u32 hasInfo;
  const SParamDesc* info;
  u32 rowClass;
  u32 reserved;  // 0
};

inline constexpr u32 kParamInfoCount = 190;
extern const SParamInfo ParamInfoTable[kParamInfoCount];

// Full descriptors (first word: the parameter id) of the ParamInfoTable rows with hasInfo 0,
// and their {unit, name} pairs in the same order.
inline constexpr u32 kIpExtraDescCount = 23;
extern const SParamDesc IpExtraDescTable[kIpExtraDescCount];
extern const SParamTextPair IpExtraNameTable[kIpExtraDescCount];

// {unit, name} pairs of the info records, indexed by name code. Code 1 is ("", "Alive Time")
// and belongs to no parameter; codes that no parameter uses have an empty pair.
inline constexpr u32 kIpNameCodeCount = 171;
extern const SParamTextPair IpParamNameTable[kIpNameCodeCount];

// List texts that other parts copy per row and edit: the routing port types, the sync sources
// and the trigger ports. The Selva and newer sync lists are not used by any descriptor; the row
// builder takes them for those models.
extern const std::wstring RoutePortTypeList[58];
extern const std::wstring SyncSourceList[26];
extern const std::wstring TriggerPortList[73];
extern const std::wstring SyncSourceListSelva[26];
extern const std::wstring SyncSourceListNew[26];

// Single texts the row builder and the port labels use.
extern const std::wstring IpTextDigiLink;       // "DigiLink"
extern const std::wstring IpTextZelLink[2];     // "ZelLink 1", "ZelLink 2"
extern const std::wstring IpTextHotlink[2];     // "Hotlink 1", "Hotlink 2"
extern const std::wstring IpTextMadiModule[2];  // "Madi mod. 1", "Madi mod. 2"

// The descriptor of a network parameter id as the catalogue holds it.
struct SIpParamDescRef {
  const SParamDesc* desc = nullptr;  // the info record (first word: name code) or the extra record
  u32 rowClass = 0;
  bool hasInfo = false;
};

// Descriptor, row class and hasInfo of an id; false (out untouched) when the catalogue has no
// such id, or its extra record is missing.
bool FindIpParamDesc(u32 paramId, SIpParamDescRef* out);

// The parameter id of a name code; false for a code no parameter carries (1, or above 170).
bool FindIpParamIdByNameCode(u32 nameCode, u32* paramId);

// Rows a network unit gives an id (decoded from ParamGroupTable); 0 for an unknown id.
u32 GetIpParamRowCount(u32 paramId);

// Text v of a list descriptor's texts; null when the descriptor has no texts (not a list, or
// "Eq Type") or v is outside 0 .. max.
const std::wstring* GetParamListText(const SParamDesc* desc, int value);
