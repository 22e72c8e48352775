// The model configuration of a network unit: which family builder runs, and the rows that follow
// every value the unit sends.

#include "CardKinds.h"
#include "IUnitParCallback.h"
#include "VarroAdapt.h"
#include "shared/UnitTables.h"

namespace {

constexpr u32 kAdBoardType = 0x10070;
constexpr u32 kSyncInput = 0x80008;
constexpr u32 kSyncPriority = 0x80020;
constexpr u32 kPresetOutChan = 0x210010;
constexpr u32 kPresetChannels = 0x210070;
constexpr u32 kDescription = 0x1000050;
constexpr u32 kType = 0x1000058;
constexpr u32 kSyncKeys = 26;
constexpr u32 kDanteIpKey = 16;
// Board rows keep the card slots from key 7 on, while the AD board type row counts slots from 0,
// so slot 2 has type key 9 and board type key 2.
constexpr u32 kFirstSlotKey = 7;

int Trunc(float v) {
  // The range test comes before the cast because casting a float that int cannot hold is
  // undefined. NaN fails both comparisons and gives -1 too.
  return v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : -1;
}

}  // namespace

void CVarroAdapt::BuildModelTables() {
  if (!HasValues()) return;
  ++m_modelBuilds;
  // The order of the tests matters: compact converters are picked out by type before the family is
  // asked, and whatever matches no test gets the first-generation rules.
  const int type = FindUnitType(Model());
  if (IsCompactConverter(type))
    BuildRaldaTables();
  else if (UnitFamilyOf(type) == tUnitFamily::Desk)
    BuildSelvaTables();
  else if (UnitFamilyOf(type) == tUnitFamily::SecondGen)
    BuildSecondGenTables();
  else
    BuildFirstGenTables();
}

bool CVarroAdapt::IsFirstGenDigiLinkMainBoard(std::wstring_view partNumber) const {
  const std::wstring text(partNumber.substr(0, kPartNumberLength));
  return IsDigiLinkMainBoard(&text, tBoardFamily::FirstGen);
}

bool CVarroAdapt::IsAnalogBaseBoard(std::wstring_view partNumber) const {
  // The length test comes first, so a text shorter than a part number is refused instead of being
  // looked up.
  return partNumber.size() >= kPartNumberLength &&
         CardKindOfPartNumber(partNumber.substr(0, kPartNumberLength)) == tCardKind::AnalogBaseBoard;
}

// Works out the rows that depend on the one given. It returns KV_OK even when a dependent row does
// not exist; only missing values or a row out of range give KV_BAD_ARG.
tKvResult CVarroAdapt::UpdateDerivedValues(u32 row, float value, const std::wstring* text) {
  if (!HasValues() || row >= RowCount()) return KV_BAD_ARG;
  const u32 key = RowKey(row);
  u32 found = 0;

  // Stores a new description of board position `descRow` and tells the observers.
  auto describe = [this](u32 descRow, const std::wstring& description) {
    std::wstring* stored = StoredText(descRow);
    // An unchanged text ends here, so observers hear only of real changes.
    if (!stored || *stored == description) return;
    *stored = description;
    if (Store()) Store()->OnParamChanged(0, descRow, 0.0f, stored);
  };

  switch (RowParamId(row)) {
    case kType: {
      u32 descRow;
      if (FindParam(kDescription, key, &descRow) != KV_OK) break;
      if (key == kDanteIpKey) {
        describe(descRow, L"Dante IP");
        break;
      }
      if (!text || text->size() < kPartNumberLength) break;
      const tCardKind kind = CardKindOfTypeText(text);
      bool line = false;
      // The key is checked before the subtraction, which would wrap below 7. Without a board type
      // row the card is described with line false.
      if ((kind == tCardKind::AdMicCard || kind == tCardKind::Ad2ChMicCard) && key >= kFirstSlotKey &&
          FindParam(kAdBoardType, key - kFirstSlotKey, &found) == KV_OK)
        line = Trunc(StoredValue(found)) == 0;
      describe(descRow, CardDescription(kind, line));
      break;
    }
    case kAdBoardType: {
      u32 descRow, typeRow;
      // Mirror of the kType case: type and board type can arrive in either order, and whichever
      // comes second completes the description.
      if (FindParam(kDescription, key + kFirstSlotKey, &descRow) != KV_OK ||
          FindParam(kType, key + kFirstSlotKey, &typeRow) != KV_OK)
        break;
      const tCardKind kind = CardKindOfTypeText(StoredText(typeRow));
      if (kind != tCardKind::AdMicCard && kind != tCardKind::Ad2ChMicCard) break;
      describe(descRow, CardDescription(kind, Trunc(value) == 0));
      break;
    }
    case kSyncPriority: {
      // The source with the smallest positive priority is the sync input; the row just stored
      // wins a tie.
      u32 candidate = row;
      float candidateValue = value;
      for (u32 k = 0; k < kSyncKeys; ++k) {
        u32 r;
        if (FindParam(kSyncPriority, k, &r) != KV_OK || !IsActive(r)) continue;
        const float v = StoredValue(r);
        // A value of 0 counts as no priority. If key 5 was just set to 0 while key 2 holds 3 and
        // key 4 holds 1, the candidate moves to key 2, then to key 4, and the input becomes 4.
        if (v > 0.0f && (candidateValue == 0.0f || candidateValue > v)) {
          candidate = r;
          candidateValue = v;
        }
      }
      const float input = candidateValue == 0.0f ? 0.0f : static_cast<float>(RowKey(candidate));
      u32 inputRow;
      if (FindParam(kSyncInput, 0, &inputRow) != KV_OK || StoredValue(inputRow) == input) break;
      StoreValue(inputRow, input);
      if (Store()) Store()->OnParamChanged(0, inputRow, input, nullptr);
      break;
    }
    case kPresetOutChan: {
      u32 countRow;
      if (FindParam(kPresetChannels, key >> 8, &countRow) != KV_OK) break;
      // The low byte of the key is the zero-based channel and the rest selects the count row. Key
      // 0x205 with a positive value needs a count of 6 in row key 2; the count is only raised
      // here, never lowered.
      const float needed = static_cast<float>((key & 0xFFu) + 1);
      if (value > 0.0f && StoredValue(countRow) < needed) {
        StoreValue(countRow, needed);
        if (Store()) Store()->OnParamChanged(0, countRow, needed, nullptr);
      }
      break;
    }
    default:
      break;
  }
  return KV_OK;
}
