#pragma once

// Which channels the boards of the network units carry: per card part number the positions of a
// card slot the card fills with their channel kinds, and per base-board part number the positions
// outside the card slots. The part numbers are those of unit/ip/CardKinds.

#include "KvTypes.h"

#include <cstddef>
#include <string_view>

// Channel kinds. Channels of main boards have kinds of their own, so that they never take the
// identity of a card's channel; an interface that the main boards of several models carry (the
// coaxial MADI port, the Dante interface, the ADAT and DigiLink ports) has one kind on all of
// them, so its channels keep their meaning on a unit of another model.
enum tChannelKind : u32 {
  CK_NONE = 0,
  CK_ANALOG_IN = 1,
  CK_ANALOG_OUT = 2,
  CK_AES = 3,
  CK_MADI = 4,
  CK_DANTE = 5,
  CK_DIGILINK = 6,
  CK_SDI = 7,
  CK_THUNDERBOLT = 8,
  CK_MODULE = 9,  // the two ports of an SFP module
  CK_BASE_ANALOG = 10,
  CK_BASE_AES = 11,
  CK_BASE_MADI = 12,
  CK_BASE_DIGILINK = 13,
  CK_PANEL_PHONES = 14,
  CK_IO_ANALOG = 15,  // the analog and AES/headphone base boards in card slots
  CK_IO_AES = 16,
  CK_IO_PHONES = 17,
  CK_BASE_DANTE = 18,
  CK_BASE_ADAT = 19,
  CK_GENERATOR = 20,
};

// Running counters that number the channels of cards of one kind across the slots of a unit.
enum tChannelCounter : u8 {
  CC_AD,
  CC_DA,
  CC_AES,
  CC_MADI,
  CC_DANTE,
  CC_DIGILINK,
  CC_SDI,
  CC_THUNDERBOLT,
  CC_MODULE,
  CC_PANEL,
  CC_IO,
  CC_COUNT,
};

// Positions first..last inside a card slot (the card's own channel numbers) carry the kinds; each
// takes the next value of the counter as its index.
struct SCardChannelRule {
  const wchar_t* partNumber;
  u16 first;
  u16 last;
  u32 inKind;
  u32 outKind;
  tChannelCounter counter;
};

// Unit positions first..last (0-based) of a base board carry the kinds; the index is indexBase
// plus the offset inside the range.
struct SBaseBoardRule {
  const wchar_t* partNumber;
  u16 first;
  u16 last;
  u32 inKind;
  u32 outKind;
  u32 indexBase;
};

extern const SCardChannelRule CardChannelRules[];
extern const std::size_t CardChannelRuleCount;
extern const SBaseBoardRule BaseBoardRules[];
extern const std::size_t BaseBoardRuleCount;

// The card families of the unit types.
enum class tMapFamily { None, Family32, Family64, Selva };
tMapFamily MapFamilyOf(std::wstring_view typeName);

// The base board assumed for a unit of this type whose own boards are unknown; empty for a type
// outside the families.
std::wstring_view DefaultBaseBoard(std::wstring_view typeName);
