#include "CardKinds.h"

#include <iterator>

// PLACEHOLDER PART NUMBERS. The part numbers of the real boards come with the units' documentation,
// which this build does not have. Every number below is made up in the real numbers' form (six
// digits and a letter, all starting with "9") so that units can be described in tests and by the
// unit simulator; a real unit's boards are therefore not recognised until the real numbers are
// entered here. The number of rows per kind is the number of part numbers each kind has.
const SCardPartNumber CardPartNumbers[] = {
    {L"900100A", tCardKind::MainBoard, tBoardFamily::FirstGen},
    {L"900101A", tCardKind::MainBoard, tBoardFamily::FirstGen},
    {L"900102A", tCardKind::MainBoard, tBoardFamily::SecondGen},
    {L"900103A", tCardKind::MainBoard, tBoardFamily::SecondGen},
    {L"900104A", tCardKind::MainBoard, tBoardFamily::Desk},
    {L"900110A", tCardKind::MainBoardDigiLink, tBoardFamily::FirstGen},
    {L"900120A", tCardKind::MainBoardDigiLink, tBoardFamily::SecondGen},
    {L"900200A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900201A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900202A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900203A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900204A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900205A", tCardKind::FrontPanel, tBoardFamily::Any},
    {L"900300A", tCardKind::SfpModule, tBoardFamily::Any},
    {L"900400A", tCardKind::AdMicCard, tBoardFamily::Any},
    {L"900401A", tCardKind::Ad2ChMicCard, tBoardFamily::Any},
    {L"900500A", tCardKind::DaCard, tBoardFamily::Any},
    {L"900501A", tCardKind::DaStandardCard, tBoardFamily::Any},
    {L"900600A", tCardKind::SdiCard, tBoardFamily::Any},
    {L"900700A", tCardKind::AesEbuCard, tBoardFamily::Any},
    {L"900800A", tCardKind::MadiCard, tBoardFamily::Any},
    {L"900801A", tCardKind::MadiDualSrcCard, tBoardFamily::Any},
    {L"900900A", tCardKind::ZorpaCard, tBoardFamily::Any},
    {L"901000A", tCardKind::DanteCard, tBoardFamily::Any},
    {L"901100A", tCardKind::DigiLinkCard, tBoardFamily::Any},
    {L"901200A", tCardKind::ThunderboltModule, tBoardFamily::Any},
    {L"901201A", tCardKind::ThunderboltModule, tBoardFamily::Any},
    {L"901300A", tCardKind::AnalogBaseBoard, tBoardFamily::Any},
    {L"901301A", tCardKind::AesHpBaseBoard, tBoardFamily::Any},
};
const std::size_t CardPartNumberCount = std::size(CardPartNumbers);

namespace {

const SCardPartNumber* FindPartNumber(std::wstring_view partNumber) {
  if (partNumber.size() != kPartNumberLength) return nullptr;
  for (const SCardPartNumber& p : CardPartNumbers)
    if (partNumber == p.partNumber) return &p;
  return nullptr;
}

}  // namespace

tCardKind CardKindOfPartNumber(std::wstring_view partNumber) {
  const SCardPartNumber* p = FindPartNumber(partNumber);
  return p ? p->kind : tCardKind::CardNone;
}

tCardKind CardKindOfTypeText(const std::wstring* typeText) {
  if (!typeText || typeText->size() < kPartNumberLength) return tCardKind::CardNone;
  return CardKindOfPartNumber(std::wstring_view(*typeText).substr(0, kPartNumberLength));
}

bool IsDigiLinkMainBoard(const std::wstring* typeText, tBoardFamily family) {
  if (!typeText || typeText->size() < kPartNumberLength) return false;
  const SCardPartNumber* p = FindPartNumber(std::wstring_view(*typeText).substr(0, kPartNumberLength));
  return p && p->kind == tCardKind::MainBoardDigiLink && p->family == family;
}

std::wstring PartNumberOf(tCardKind kind, tBoardFamily family) {
  for (const SCardPartNumber& p : CardPartNumbers) {
    if (p.kind != kind) continue;
    if (family != tBoardFamily::Any && p.family != family && p.family != tBoardFamily::Any) continue;
    return p.partNumber;
  }
  return {};
}

const std::wstring& CardDescription(tCardKind kind, bool lineBoard) {
  // Built on first use: the texts may be asked for while other static objects are made.
  static const std::wstring texts[] = {
      L"",                    // CardNone
      L"Main Board",          // MainBoard
      L"Main Board",          // MainBoardDigiLink
      L"Front Panel",         // FrontPanel
      L"SFP Module",          // SfpModule
      L"AD Mic Card",         // AdMicCard
      L"AD 2 Ch Mic Card",    // Ad2ChMicCard
      L"DA Card",             // DaCard
      L"DA Standard Card",    // DaStandardCard
      L"SDI Card",            // SdiCard
      L"AES/EBU Card",        // AesEbuCard
      L"MADI Card",           // MadiCard
      L"MADI Dual SRC Card",  // MadiDualSrcCard
      L"Zorpa Card",          // ZorpaCard
      L"Dante Card",          // DanteCard
      L"Digilink Card",       // DigiLinkCard
      L"Thunderbolt Mod",     // ThunderboltModule
      L"Analog Base Board",   // AnalogBaseBoard
      L"AES/HP Base Board",   // AesHpBaseBoard
  };
  static const std::wstring adLine = L"AD Line Card";
  static const std::wstring ad2ChLine = L"AD 2 Ch Line Card";
  if (lineBoard && kind == tCardKind::AdMicCard) return adLine;
  if (lineBoard && kind == tCardKind::Ad2ChMicCard) return ad2ChLine;
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(texts) ? texts[i] : texts[0];
}
