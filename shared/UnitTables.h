#pragma once

// Names of the units the system knows: the network unit types, the older serial converter
// models (found by the two model-id bytes they report) and the display texts of the unit states.

#include <string>
#include <string_view>

#include "KvTypes.h"

// Model names of the network units; the row is the unit type code (0..14).
extern const std::wstring UnitTypeNames[15];

// The unit type codes, for rules that name a type: rows of UnitTypeNames.
inline constexpr int kTypeVarro = 0;
inline constexpr int kTypeMesko = 1;
inline constexpr int kTypeRinta = 2;
inline constexpr int kTypeRinto = 3;
inline constexpr int kTypeRadori = 4;
inline constexpr int kTypeRalda = 5;
inline constexpr int kTypeRaldyn = 6;
inline constexpr int kTypeBrana = 7;
inline constexpr int kTypeSelva = 8;
inline constexpr int kTypeVesko = 9;
inline constexpr int kTypePirel = 10;
inline constexpr int kTypeTessin = 11;
inline constexpr int kTypeHalde = 12;
inline constexpr int kTypeRudal = 13;
inline constexpr int kTypeLumet = 14;

struct LegacyModelDef {
  u8 modelCode[2];  // as the converter reports it: first byte, then second byte
  // [0] the short model name, [1] the model word, [2] the display name
  std::wstring names[3];
};

extern const LegacyModelDef LegacyModelTable[5];

// Display name of a converter whose model bytes match no row.
extern const std::wstring UnknownModelName;

// Texts of the unit states (tUnitState, 0..10); narrow on purpose.
extern const char* const UnitStateTexts[11];

// Model name of a unit type code, or null outside 0..14.
const std::wstring* UnitTypeName(int code);

// The unit type code whose name equals `name` exactly (no case folding), or -1.
int FindUnitType(std::wstring_view name);

// The families of network units whose tables are laid out alike: the desktop controller (Selva),
// the wide second generation (Vesko, Pirel, Tessin, Halde, Rudal, Lumet) and the rest (the first
// generation, the compact converters and any name the table does not hold). Every rule of the
// program and its libraries that tells these three apart, or names a type, asks here or by the
// type codes above. The unit simulator (tools/unitsim) keeps lists of its own on purpose: it
// stands for the units, and a copy of these rules would hide the very mistake a test should catch.
enum class tUnitFamily { Other, Desk, SecondGen };
tUnitFamily UnitFamilyOf(int type);
tUnitFamily UnitFamilyOf(std::wstring_view model);

// The two kinds of known types in the family Other: the compact converters (Ralda, Raldyn) and the
// first generation (Varro, Mesko, Rinta, Rinto, Radori, Brana). A name the table does not hold is
// neither.
bool IsCompactConverter(int type);
bool IsCompactConverter(std::wstring_view model);
bool IsFirstGen(int type);
bool IsFirstGen(std::wstring_view model);

// Display name of a serial converter from its model-id bytes. Preference: the first row matching
// both bytes, else the first row with the first byte and the same upper four bits of the second
// byte, else the first row with the first byte; "Unknown" when no row has the first byte.
const std::wstring& LegacyModelDisplayName(u8 first, u8 second);

// Short model name of a serial unit: only a row matching both bytes counts; null otherwise.
const std::wstring* LegacyModelShortName(u8 first, u8 second);

// Text of a unit state, or null outside 0..10.
const char* UnitStateText(int state);
