// The channel identity map of a unit, the hardware check of a new profile unit, and moving a
// channel reference from one map to another.

#include "ChannelMap.h"

#include "CardChannelRules.h"
#include "IKvParams.h"
#include "ProfileManager.h"

#include <array>
#include <string_view>

namespace {

constexpr std::size_t kPartNumberChars = 7;

// The card slot and the card's own channel number of unit position j, or false when j lies
// outside every card range of the family.
bool CardPosition(tMapFamily family, unsigned j, u32* slot, u32* i) {
  switch (family) {
    case tMapFamily::Family64:
      if (j < 1024) return *slot = 7 + j / 128, *i = j % 128, true;
      if (j < 1280) return *slot = 1, *i = j - 1024, true;
      if (j >= 1600 && j < 1856) return *slot = 21, *i = j - 1600, true;
      return false;
    case tMapFamily::Family32:
      if (j < 512) return *slot = 7 + j / 64, *i = j % 64, true;
      // The second half of the same cards.
      if (j >= 1024 && j < 1536) return *slot = 7 + (j - 1024) / 64, *i = 64 + j % 64, true;
      if (j >= 656 && j < 912) return *slot = 1, *i = j - 656, true;
      return false;
    case tMapFamily::Selva:
      if (j >= 512 && j < 576) return *slot = 1, *i = j - 512, true;
      return false;
    case tMapFamily::None:
      break;
  }
  return false;
}

// The part number of the first board in the slot, or empty.
std::wstring_view PartNumberIn(const CardList& cards, u32 slot) {
  for (const SCardEntry& c : cards) {
    if (c.slot != slot) continue;
    if (c.text.size() < kPartNumberChars) return {};
    return std::wstring_view(c.text).substr(0, kPartNumberChars);
  }
  return {};
}

}  // namespace

ChannelMap CProfileManager::BuildChannelMap(const std::wstring& typeName, const CardList& cards) {
  ChannelMap map(kChannelPositions);
  const tMapFamily family = MapFamilyOf(typeName);
  if (family == tMapFamily::None) return map;
  const std::wstring_view baseBoard = PartNumberIn(cards, 0);
  std::array<u32, CC_COUNT> counters{};
  for (unsigned j = 0; j < kChannelPositions; ++j) {
    u32 slot = 0, i = 0;
    if (CardPosition(family, j, &slot, &i)) {
      const std::wstring_view card = PartNumberIn(cards, slot);
      if (card.empty()) continue;
      for (std::size_t r = 0; r < CardChannelRuleCount; ++r) {
        const SCardChannelRule& rule = CardChannelRules[r];
        if (card != rule.partNumber || i < rule.first || i > rule.last) continue;
        map[j] = {rule.inKind, rule.outKind, counters[rule.counter]++};
        break;
      }
      continue;
    }
    // A base board without a rule leaves its positions empty.
    if (baseBoard.empty()) continue;
    for (std::size_t r = 0; r < BaseBoardRuleCount; ++r) {
      const SBaseBoardRule& rule = BaseBoardRules[r];
      if (baseBoard != rule.partNumber || j < rule.first || j > rule.last) continue;
      map[j] = {rule.inKind, rule.outKind, rule.indexBase + (j - rule.first)};
      break;
    }
  }
  return map;
}

u32 RemapChannel(const ChannelMap& from, const ChannelMap& to, u32 ref, bool output) {
  if (ref < 1 || ref > kChannelPositions || from.size() < kChannelPositions) return 0;
  const SChannelIdentity& old = from[ref - 1];
  const u32 kind = output ? old.outKind : old.inKind;
  if (kind == 0) return 0;
  for (std::size_t l = 0; l < to.size(); ++l) {
    const u32 k = output ? to[l].outKind : to[l].inKind;
    if (k == kind && to[l].index == old.index) return static_cast<u32>(l + 1);
  }
  return 0;
}

namespace {

constexpr u32 kTypeParam = 0x1000000;
constexpr u32 kBoardTypeParam = 0x1000058;
constexpr u32 kBoardFittedParam = 0x1000048;

std::wstring ReadTypeName(IKvParams* unit) {
  std::wstring text;
  u32 row = 0;
  if (unit && unit->FindParam(kTypeParam, 0, &row) == KV_OK) unit->GetValue(row, nullptr, &text);
  return text;
}

}  // namespace

CardList CProfileManager::ReadUnitCards(IKvParams* unit) {
  CardList cards;
  if (!unit) return cards;
  for (u32 slot = 0; slot < kCardSlots; ++slot) {
    u32 textRow = 0, valueRow = 0;
    if (unit->FindParam(kBoardTypeParam, slot, &textRow) != KV_OK ||
        unit->FindParam(kBoardFittedParam, slot, &valueRow) != KV_OK)
      continue;
    std::wstring text;
    float value = 0.0f;
    if (unit->GetValue(textRow, nullptr, &text) != KV_OK ||
        unit->GetValue(valueRow, &value, nullptr) != KV_OK)
      continue;
    if (!(value > 0.5f)) continue;
    // The unit's value may be anything: keep the conversion inside the range of the field.
    const u32 fitted = value >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<u32>(value);
    cards.push_back({std::move(text), slot, fitted});
  }
  return cards;
}

bool CProfileManager::CheckUnitHardware(const std::wstring& newUnit, const std::wstring& profileUnit,
                                        const std::wstring& profileType, const CardList& profileCards,
                                        ChannelMap& newMap, ChannelMap& profileMap) {
  if (newUnit.empty()) return false;
  IKvParams* unit = FindUnitParams(newUnit);
  if (!unit) return false;
  const CardList newCards = ReadUnitCards(unit);
  const std::wstring newType = ReadTypeName(unit);

  CardList oldCards = profileCards;
  if (oldCards.empty()) {
    if (profileUnit.empty()) return false;
    if (IKvParams* old = FindUnitParams(profileUnit)) {
      oldCards = ReadUnitCards(old);
    } else {
      // The old unit is away and the file named no boards: assume the default base board of its
      // family and, for the same model, the option cards of the new unit.
      const std::wstring_view base = DefaultBaseBoard(profileType);
      if (!base.empty()) oldCards.push_back({std::wstring(base), 0, 1});
      if (newType == profileType)
        for (const SCardEntry& c : newCards)
          if (c.slot != 0) oldCards.push_back(c);
    }
  }
  newMap = BuildChannelMap(newType, newCards);
  profileMap = BuildChannelMap(profileType, oldCards);
  return true;
}
