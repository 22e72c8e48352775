#pragma once

// The kinds of boards and cards a network unit can report in its hardware configuration, told
// apart by the part-number string that starts a board's Type text (six digits and a letter).

#include "KvTypes.h"

#include <string>
#include <string_view>

enum class tCardKind : u8 {
  CardNone,
  MainBoard,
  MainBoardDigiLink,  // a main board with two DigiLink ports of its own
  FrontPanel,
  SfpModule,
  AdMicCard,
  Ad2ChMicCard,  // an AD card of which only the first two channels exist
  DaCard,
  DaStandardCard,
  SdiCard,
  AesEbuCard,
  MadiCard,
  MadiDualSrcCard,
  ZorpaCard,  // speaker processing (equaliser)
  DanteCard,
  DigiLinkCard,
  ThunderboltModule,
  AnalogBaseBoard,
  AesHpBaseBoard,
};

// The unit family a main-board part number belongs to (the two families have their own DigiLink
// main board; the desktop unit has a main board of its own).
enum class tBoardFamily : u8 { Any, FirstGen, SecondGen, Desk };

// Length of a part-number string.
inline constexpr std::size_t kPartNumberLength = 7;

struct SCardPartNumber {
  const wchar_t* partNumber;
  tCardKind kind;
  tBoardFamily family;
};

// Every part number this build knows, one row per part number; a part number belongs to at most
// one kind. The main-board rows hold the MainBoardDigiLink rows as well.
extern const SCardPartNumber CardPartNumbers[];
extern const std::size_t CardPartNumberCount;

// The kind of a part-number string (exactly kPartNumberLength characters); CardNone for any
// other string.
tCardKind CardKindOfPartNumber(std::wstring_view partNumber);
// The kind of a board from its Type text: the part number is the text's first seven characters;
// a shorter text holds no board.
tCardKind CardKindOfTypeText(const std::wstring* typeText);
// Whether a Type text names the DigiLink main board of the given family.
bool IsDigiLinkMainBoard(const std::wstring* typeText, tBoardFamily family);
// The first part number of a kind (of the given family for the DigiLink main board); empty for
// CardNone. Used where a board of a kind has to be described, as by the unit simulator.
std::wstring PartNumberOf(tCardKind kind, tBoardFamily family = tBoardFamily::Any);

// The Description text of a kind; the AD cards have a second text for a line-only board.
const std::wstring& CardDescription(tCardKind kind, bool lineBoard = false);
