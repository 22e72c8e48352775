// The channel rules of the boards, as data.
//
// PLACEHOLDER PART NUMBERS. The part numbers are the made-up ones of unit/ip/CardKinds (the real
// numbers come with the units' documentation). The rows follow the channels the unit library lays
// out for each board (unit/ip/VarroModel*): every channel a unit offers for routing has a row
// here, under the part number of the board that carries it. What the profile relies on holds for
// any table of this form: equal channels of equal boards get equal (kind, index) pairs, and
// different channels get different pairs, because every card channel takes its index from the
// running counter of its kind and main-board channels have kinds of their own, each range of one
// board with indexes of its own.

#include "CardChannelRules.h"

#include <iterator>

#include "shared/UnitTables.h"

// clang-format off
const SCardChannelRule CardChannelRules[] = {
    {L"900400A", 0, 7, CK_ANALOG_IN, CK_NONE, CC_AD},              // AD mic card
    {L"900401A", 0, 1, CK_ANALOG_IN, CK_NONE, CC_AD},              // AD card of two channels
    {L"900500A", 0, 7, CK_NONE, CK_ANALOG_OUT, CC_DA},             // DA card
    {L"900501A", 0, 7, CK_NONE, CK_ANALOG_OUT, CC_DA},             // DA standard card
    {L"900600A", 0, 31, CK_SDI, CK_SDI, CC_SDI},                   // SDI card
    {L"900700A", 0, 15, CK_AES, CK_AES, CC_AES},                   // AES/EBU card
    {L"900800A", 0, 127, CK_MADI, CK_MADI, CC_MADI},               // MADI card: its two ports
    {L"900801A", 0, 63, CK_MADI, CK_MADI, CC_MADI},                // MADI card with two ports:
    {L"900801A", 64, 127, CK_MADI, CK_MADI, CC_MADI},              //   the second port
    {L"901000A", 0, 127, CK_DANTE, CK_DANTE, CC_DANTE},            // Dante card
    {L"901100A", 0, 31, CK_DIGILINK, CK_DIGILINK, CC_DIGILINK},    // DigiLink card: port 1
    {L"901100A", 64, 95, CK_DIGILINK, CK_DIGILINK, CC_DIGILINK},   //   and port 2
    // Thunderbolt modules: as many channels as the unit's PCIe channel count, up to 256.
    {L"901200A", 0, 255, CK_THUNDERBOLT, CK_THUNDERBOLT, CC_THUNDERBOLT},
    {L"901201A", 0, 255, CK_THUNDERBOLT, CK_THUNDERBOLT, CC_THUNDERBOLT},
    {L"900300A", 0, 255, CK_MODULE, CK_MODULE, CC_MODULE},         // SFP module: ports 1 and 2
    {L"900200A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},        // front panels: headphones
    {L"900201A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900202A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900203A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900204A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900205A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"901300A", 0, 1, CK_IO_ANALOG, CK_IO_ANALOG, CC_IO},         // analog base board: two inputs,
    {L"901300A", 2, 7, CK_NONE, CK_IO_ANALOG, CC_IO},              //   eight outputs
    {L"901301A", 0, 3, CK_NONE, CK_IO_PHONES, CC_IO},              // AES/headphone base board
    {L"901301A", 64, 79, CK_NONE, CK_IO_AES, CC_IO},
};
const std::size_t CardChannelRuleCount = std::size(CardChannelRules);

const SBaseBoardRule BaseBoardRules[] = {
    // First family (positions 512 to 1023 outside the module's): AES/EBU, the DigiLink ports of
    // the DigiLink main board, coaxial MADI and the Dante interface.
    {L"900100A", 512, 527, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900100A", 592, 655, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900100A", 912, 975, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    {L"900101A", 512, 527, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900101A", 592, 655, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900101A", 912, 975, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    {L"900110A", 512, 527, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900110A", 528, 591, CK_BASE_DIGILINK, CK_BASE_DIGILINK, 0},
    {L"900110A", 592, 655, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900110A", 912, 975, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    // Second family (from position 1280 on, outside the modules'): the Dante interface, coaxial
    // MADI, the two ADAT ports (or the DigiLink ports of the DigiLink main board) and the two
    // signal generators.
    {L"900102A", 1280, 1535, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    {L"900102A", 1536, 1599, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900102A", 1920, 1935, CK_BASE_ADAT, CK_BASE_ADAT, 0},
    {L"900102A", 1936, 1937, CK_GENERATOR, CK_NONE, 0},
    {L"900103A", 1280, 1535, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    {L"900103A", 1536, 1599, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900103A", 1920, 1935, CK_BASE_ADAT, CK_BASE_ADAT, 0},
    {L"900103A", 1936, 1937, CK_GENERATOR, CK_NONE, 0},
    {L"900120A", 1280, 1535, CK_BASE_DANTE, CK_BASE_DANTE, 0},
    {L"900120A", 1536, 1599, CK_BASE_MADI, CK_BASE_MADI, 0},
    {L"900120A", 1856, 1919, CK_BASE_DIGILINK, CK_BASE_DIGILINK, 0},
    {L"900120A", 1936, 1937, CK_GENERATOR, CK_NONE, 0},
    // The desktop unit: eighteen analog inputs and twenty-two outputs, the two ADAT ports, the
    // two DigiLink ports and the Dante interface.
    {L"900104A", 0, 17, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900104A", 18, 21, CK_NONE, CK_BASE_ANALOG, 18},
    {L"900104A", 32, 47, CK_BASE_ADAT, CK_BASE_ADAT, 0},
    {L"900104A", 128, 191, CK_BASE_DIGILINK, CK_BASE_DIGILINK, 0},
    {L"900104A", 256, 319, CK_BASE_DANTE, CK_BASE_DANTE, 0},
};
const std::size_t BaseBoardRuleCount = std::size(BaseBoardRules);
// clang-format on

tMapFamily MapFamilyOf(std::wstring_view t) {
  if (IsFirstGen(t)) return tMapFamily::Family32;
  switch (UnitFamilyOf(t)) {
    case tUnitFamily::SecondGen:
      return tMapFamily::Family64;
    case tUnitFamily::Desk:
      return tMapFamily::Selva;
    case tUnitFamily::Other:
      break;
  }
  return tMapFamily::None;  // the compact converters and names the unit table does not hold
}

std::wstring_view DefaultBaseBoard(std::wstring_view typeName) {
  switch (MapFamilyOf(typeName)) {
    case tMapFamily::Family32:
      return L"900100A";
    case tMapFamily::Family64:
      return FindUnitType(typeName) == kTypeHalde ? L"900103A" : L"900102A";
    case tMapFamily::Selva:
      return L"900104A";
    case tMapFamily::None:
      break;
  }
  return {};
}
