#pragma once

// The parameter vocabulary of the older serial converter: its 47 device parameter definitions with
// their place in the unit's parameter memory, the map from public parameter ids to those
// definitions, the descriptors of the public ids that no definition backs, and their texts.
// All of it is built when the library is loaded and never changes; read it from any thread.
// The descriptor tables are constant data; the texts they point at are built at load time ahead of
// the deliverable's ordinary static objects, so those may already read them.

#include <string>

#include "KvTypes.h"
#include "ParamTextPair.h"

// One device parameter definition: its descriptor (first word: the definition number 0 .. 46;
// flags: the serial row code in bits 0 .. 15 plus the lock, read-only and hidden bits) and where
// key k's bytes lie in the unit's parameter memory: address + k * length .. + length - 1.
struct SFerroDescriptor {
  SParamDesc desc;
  int address;   // first byte of key 0; -1: the value is not held in the parameter memory
  u32 length;    // bytes per key
  u32 ccTable;   // controller table (0 or 1) through which the unit reports the value; 255 none
  u32 reserved;  // 0
};

inline constexpr u32 kFerroDescriptorCount = 47;
inline constexpr u32 kNoCcTable = 255;

extern const SFerroDescriptor FerroDescriptorTable[kFerroDescriptorCount];
// The {unit, name} pair of definition i.
extern const SParamTextPair SerialParamNameTable[kFerroDescriptorCount];

// A public id of a serial unit: the definitions that back its rows, in order, and the row class
// of its rows (0 and 1: never written from stored settings; 2: a unit setting). The definitions
// are pointers into FerroDescriptorTable, so a row of several definitions shares them.
struct SSerialParamMapRow {
  u32 id;
  u32 defCount;
  const SFerroDescriptor* const* defs;  // defCount entries; null when defCount is 0
  u32 rowClass;
  u32 reserved;  // 0
};

inline constexpr u32 kSerialParamMapCount = 54;
extern const SSerialParamMapRow SerialParamMap[kSerialParamMapCount];

// Descriptors (first word: the parameter id) of the public ids without a backing definition,
// and of 0x1000020, whose row is a text composed from four definitions.
inline constexpr u32 kSerialExtraDescCount = 11;
extern const SParamDesc SerialExtraDescTable[kSerialExtraDescCount];
extern const SParamTextPair SerialExtraNameTable[kSerialExtraDescCount];

// List texts; a list descriptor points at text 0 and value v selects text v (0 <= v <= max).
extern const std::wstring SerialListS1[14];
extern const std::wstring SerialListS2[10];
extern const std::wstring SerialListS3[3];
extern const std::wstring SerialListS4[5];
extern const std::wstring SerialListS5[6];
extern const std::wstring SerialListS6[10];
extern const std::wstring SerialListS7[3];
extern const std::wstring SerialListS8[3];
extern const std::wstring SerialListS9[4];
extern const std::wstring SerialListS10[2];
extern const std::wstring SerialListS11[14];
extern const std::wstring SerialListS12[3];
extern const std::wstring SerialListS13[2];
extern const std::wstring SerialListS14[2];
extern const std::wstring SerialListS15[2];
extern const std::wstring SerialListS16[2];
extern const std::wstring SerialListS17[2];
extern const std::wstring SerialListS18[2];
extern const std::wstring SerialListS19[3];
extern const std::wstring SerialListS20[3];

// The SerialParamMap row of an id (first match), or null.
const SSerialParamMapRow* FindSerialParamMap(u32 id);

// The SerialExtraDescTable record of an id, or null.
const SParamDesc* FindSerialExtraDesc(u32 id);

// Definition n of FerroDescriptorTable with its byte mapping, or null when n > 46.
const SFerroDescriptor* GetFerroDescriptor(u32 n);

// The descriptor every serial row of an id starts from: the only definition; with several, the
// first (0x10000), the second (0x10008, 0x10020, 0x80000, 0x80008) or extra record 10
// (0x1000020); without one, the extra record of the id. Null when the id has no serial rows.
const SParamDesc* GetSerialRowDesc(u32 id);
