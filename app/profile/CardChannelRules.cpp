// The channel rules of the boards, as data.
//
// PLACEHOLDER RULES. The part numbers are the made-up ones of unit/ip/CardKinds (the real numbers
// and the real channel counts of the boards come with the units' documentation). What the profile
// relies on holds for any table of this form: equal channels of equal boards get equal (kind,
// index) pairs, and different channels get different pairs, because every card channel takes its
// index from the running counter of its kind and base-board channels have kinds of their own.

#include "CardChannelRules.h"

#include <iterator>

// clang-format off
const SCardChannelRule CardChannelRules[] = {
    {L"900400A", 0, 7, CK_ANALOG_IN, CK_NONE, CC_AD},              // AD mic card
    {L"900401A", 0, 1, CK_ANALOG_IN, CK_NONE, CC_AD},              // AD card of two channels
    {L"900500A", 0, 7, CK_NONE, CK_ANALOG_OUT, CC_DA},             // DA card
    {L"900501A", 0, 7, CK_NONE, CK_ANALOG_OUT, CC_DA},             // DA standard card
    {L"900600A", 0, 15, CK_SDI, CK_SDI, CC_SDI},                   // SDI card
    {L"900700A", 0, 15, CK_AES, CK_AES, CC_AES},                   // AES/EBU card
    {L"900800A", 0, 63, CK_MADI, CK_MADI, CC_MADI},                // MADI card
    {L"900801A", 0, 63, CK_MADI, CK_MADI, CC_MADI},                // MADI card with two ports:
    {L"900801A", 64, 127, CK_MADI, CK_MADI, CC_MADI},              //   the second port
    {L"901000A", 0, 127, CK_DANTE, CK_DANTE, CC_DANTE},            // Dante card
    {L"901100A", 0, 63, CK_DIGILINK, CK_DIGILINK, CC_DIGILINK},    // DigiLink card
    {L"901200A", 0, 63, CK_THUNDERBOLT, CK_THUNDERBOLT, CC_THUNDERBOLT},   // Thunderbolt modules
    {L"901201A", 0, 127, CK_THUNDERBOLT, CK_THUNDERBOLT, CC_THUNDERBOLT},
    {L"900200A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},        // front panels: headphones
    {L"900201A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900202A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900203A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900204A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"900205A", 0, 1, CK_NONE, CK_PANEL_PHONES, CC_PANEL},
    {L"901300A", 0, 7, CK_IO_ANALOG, CK_IO_ANALOG, CC_IO},         // the desktop unit's I/O boards:
    {L"901301A", 0, 1, CK_IO_AES, CK_IO_AES, CC_IO},               //   AES pair
    {L"901301A", 2, 3, CK_NONE, CK_IO_PHONES, CC_IO},              //   and headphones
};
const std::size_t CardChannelRuleCount = std::size(CardChannelRules);

const SBaseBoardRule BaseBoardRules[] = {
    // First family: main boards, the last with two DigiLink ports of its own.
    {L"900100A", 512, 527, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900100A", 528, 543, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900100A", 544, 545, CK_NONE, CK_BASE_PHONES, 0},
    {L"900101A", 512, 527, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900101A", 528, 543, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900110A", 512, 527, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900110A", 528, 543, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900110A", 544, 545, CK_NONE, CK_BASE_PHONES, 0},
    {L"900110A", 546, 609, CK_BASE_DIGILINK, CK_BASE_DIGILINK, 0},
    // Second family.
    {L"900102A", 1280, 1311, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900102A", 1312, 1327, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900102A", 1328, 1331, CK_NONE, CK_BASE_PHONES, 0},
    {L"900103A", 1280, 1287, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900103A", 1328, 1329, CK_NONE, CK_BASE_PHONES, 0},
    {L"900120A", 1280, 1311, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900120A", 1312, 1327, CK_BASE_AES, CK_BASE_AES, 0},
    {L"900120A", 1328, 1331, CK_NONE, CK_BASE_PHONES, 0},
    {L"900120A", 1332, 1395, CK_BASE_DIGILINK, CK_BASE_DIGILINK, 0},
    // The desktop unit.
    {L"900104A", 0, 7, CK_BASE_ANALOG, CK_BASE_ANALOG, 0},
    {L"900104A", 8, 9, CK_NONE, CK_BASE_PHONES, 0},
    {L"900104A", 16, 17, CK_BASE_AES, CK_BASE_AES, 0},
};
const std::size_t BaseBoardRuleCount = std::size(BaseBoardRules);
// clang-format on

tMapFamily MapFamilyOf(std::wstring_view t) {
  if (t == L"Varro" || t == L"Mesko" || t == L"Rinta" || t == L"Rinto" || t == L"Radori" || t == L"Brana")
    return tMapFamily::Family32;
  if (t == L"Vesko" || t == L"Pirel" || t == L"Tessin" || t == L"Halde" || t == L"Rudal" || t == L"Lumet")
    return tMapFamily::Family64;
  if (t == L"Selva") return tMapFamily::Selva;
  return tMapFamily::None;
}

std::wstring_view DefaultBaseBoard(std::wstring_view typeName) {
  switch (MapFamilyOf(typeName)) {
    case tMapFamily::Family32:
      return L"900100A";
    case tMapFamily::Family64:
      return typeName == L"Halde" ? L"900103A" : L"900102A";
    case tMapFamily::Selva:
      return L"900104A";
    case tMapFamily::None:
      break;
  }
  return {};
}
