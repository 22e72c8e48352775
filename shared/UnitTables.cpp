/*
 * Names and classifies units. A type code is an index into UnitTypeNames, and the overloads taking
 * model text convert it with FindUnitType before asking the integer versions, so unknown text
 * travels on as -1. Legacy units are identified separately, by a two-byte model code looked up in
 * LegacyModelTable.
 */
#include "shared/UnitTables.h"

#include <iterator>

#include "shared/TableInit.h"

// clang-format off
const std::wstring UnitTypeNames[15] KV_TABLE_INIT = {
    L"Varro",
    L"Mesko",
    L"Rinta",
    L"Rinto",
    L"Radori",
    L"Ralda",
    L"Raldyn",
    L"Brana",
    L"Selva",
    L"Vesko",
    L"Pirel",
    L"Tessin",
    L"Halde",
    L"Rudal",
    L"Lumet",
};

// Row order matters: the looser searches in LegacyModelDisplayName return the first row that
// matches.
const LegacyModelDef LegacyModelTable[5] KV_TABLE_INIT = {
    {{0x01, 0x02}, {L"Ferro", L"Ferro", L"Ferro"}},
    {{0x01, 0x03}, {L"Ferro", L"Ferro", L"Ferro-r"}},
    {{0x02, 0x01}, {L"TOLAN", L"TOLAN", L"Tolan"}},
    {{0x03, 0x00}, {L"Vinta", L"Vinta", L"Vinta"}},
    {{0x03, 0x10}, {L"Tulk", L"Vinta", L"Gorran2"}},
};

const std::wstring UnknownModelName KV_TABLE_INIT = L"Unknown";

// Plain pointers to literals need no construction at start-up, so this table does without
// KV_TABLE_INIT.
const char* const UnitStateTexts[11] = {
    "Port closed",
    "Port unavailable",
    "Port open",
    "No Unit found",
    "Unit initializing",
    "Initialization error",
    "Unit not responding",
    "Unit restarting",
    "Unit ready",
    "Invalid unit/config.",
    "Recovery mode",
};
// clang-format on

const std::wstring* UnitTypeName(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(UnitTypeNames))) return nullptr;
  return &UnitTypeNames[code];
}

int FindUnitType(std::wstring_view name) {
  for (int code = 0; code < static_cast<int>(std::size(UnitTypeNames)); ++code)
    if (UnitTypeNames[code] == name) return code;
  return -1;
}

// Stops the build when a name is added or removed without moving the last type constant.
static_assert(kTypeLumet + 1 == static_cast<int>(std::size(UnitTypeNames)));

tUnitFamily UnitFamilyOf(int type) {
  if (type == kTypeSelva) return tUnitFamily::Desk;
  // Relies on the second-generation types having adjacent codes; a type inserted between these two
  // joins the family.
  if (type >= kTypeVesko && type <= kTypeLumet) return tUnitFamily::SecondGen;
  return tUnitFamily::Other;
}

tUnitFamily UnitFamilyOf(std::wstring_view model) {
  return UnitFamilyOf(FindUnitType(model));
}

bool IsCompactConverter(int type) {
  return type == kTypeRalda || type == kTypeRaldyn;
}

bool IsCompactConverter(std::wstring_view model) {
  return IsCompactConverter(FindUnitType(model));
}

bool IsFirstGen(int type) {
  // The name check is needed because UnitFamilyOf also answers Other for codes outside the table,
  // such as -1.
  return UnitTypeName(type) && UnitFamilyOf(type) == tUnitFamily::Other && !IsCompactConverter(type);
}

bool IsFirstGen(std::wstring_view model) {
  return IsFirstGen(FindUnitType(model));
}

namespace {
const LegacyModelDef* FindExactModel(u8 first, u8 second) {
  for (const LegacyModelDef& model : LegacyModelTable)
    if (model.modelCode[0] == first && model.modelCode[1] == second) return &model;
  return nullptr;
}
}  // namespace

const std::wstring& LegacyModelDisplayName(u8 first, u8 second) {
  // The search loosens step by step: both bytes, then the first byte with the high half of the
  // second, then the first byte alone. Codes 0x03, 0x12 match 0x03, 0x10 in the second step and
  // give "Gorran2"; 0x03, 0x20 reach the third and give "Vinta".
  if (const LegacyModelDef* exact = FindExactModel(first, second)) return exact->names[2];
  for (const LegacyModelDef& model : LegacyModelTable)
    if (model.modelCode[0] == first && (model.modelCode[1] >> 4) == (second >> 4)) return model.names[2];
  for (const LegacyModelDef& model : LegacyModelTable)
    if (model.modelCode[0] == first) return model.names[2];
  return UnknownModelName;
}

const std::wstring* LegacyModelShortName(u8 first, u8 second) {
  // Has no looser fallback, so 0x03, 0x12 gives null here although it has a display name.
  const LegacyModelDef* exact = FindExactModel(first, second);
  return exact ? &exact->names[0] : nullptr;
}

const char* UnitStateText(int state) {
  if (state < 0 || state >= static_cast<int>(std::size(UnitStateTexts))) return nullptr;
  return UnitStateTexts[state];
}
