// Channel identity maps of profile units, the hardware check, and sets that follow their channels
// onto a new profile unit.

#include "CardChannelRules.h"
#include "CardKinds.h"
#include "ChannelMap.h"
#include "InventoryTestDoubles.h"
#include "OfferedChannels.h"
#include "ProfileManager.h"
#include "ProfileTestDoubles.h"
#include "shared/UnitTables.h"
#include "unit/ModelTestUnit.h"

#include <gtest/gtest.h>

#include <set>

using namespace profiletest;

namespace {

// Part numbers of the boards (see unit/ip/CardKinds).
const std::wstring kDante = L"901000A";
const std::wstring kAdCard = L"900400A";
const std::wstring kDaCard = L"900500A";
const std::wstring kMadiDual = L"900801A";
const std::wstring kThunderbolt = L"901201A";
const std::wstring kMain32 = L"900100A";
const std::wstring kMain64 = L"900102A";

// The text gets a revision suffix after the part number, so each map built from these cards also
// proves that the lookup works from the leading seven characters and ignores what follows. The
// third field is the slot's value; 1 stands in for a fitted slot.
CardList Cards(std::initializer_list<std::pair<u32, std::wstring>> fitted) {
  CardList cards;
  for (const auto& [slot, part] : fitted) cards.push_back({part + L" rev 2", slot, 1});
  return cards;
}

// Returns positions counted from 0, where a kind of 0 in both directions marks an empty position.
// RemapChannel counts channels from 1, so callers add 1 before passing a position on.
std::vector<unsigned> Positions(const ChannelMap& map) {
  std::vector<unsigned> used;
  for (unsigned j = 0; j < map.size(); ++j)
    if (map[j].inKind || map[j].outKind) used.push_back(j);
  return used;
}

// Within one map, no two positions share an input identity, nor an output identity.
void ExpectDistinctIdentities(const ChannelMap& map) {
  // A position has one index for both directions, so an input and an output may carry the same
  // kind and index. Two separate sets keep such a pair from being reported as a duplicate.
  std::set<std::pair<u32, u32>> ins, outs;
  for (const SChannelIdentity& id : map) {
    // Empty positions are left out, since they would otherwise collide with each other on kind 0.
    if (id.inKind) {
      EXPECT_TRUE(ins.insert({id.inKind, id.index}).second) << id.inKind << "/" << id.index;
    }
    if (id.outKind) {
      EXPECT_TRUE(outs.insert({id.outKind, id.index}).second) << id.outKind << "/" << id.index;
    }
  }
}

TEST(ChannelMap, ACardMovedToAnotherSlotKeepsItsChannels) {
  const ChannelMap before = CProfileManager::BuildChannelMap(L"Varro", Cards({{0, kMain32}, {8, kDante}}));
  const ChannelMap after = CProfileManager::BuildChannelMap(L"Varro", Cards({{0, kMain32}, {9, kDante}}));
  ASSERT_EQ(before.size(), kChannelPositions);
  // In this family slot 8 covers positions 64 to 127 and slot 9 starts at 128, so the card moves
  // by 64. For j = 64 channel 65 becomes 129; the + 1 on both sides is there because channels
  // count from 1.
  for (u32 j = 64; j < 128; ++j) {
    EXPECT_EQ(RemapChannel(before, after, j + 1, false), j + 64 + 1) << j;
    EXPECT_EQ(RemapChannel(before, after, j + 1, true), j + 64 + 1) << j;
  }
  // The Dante card has a second block of inputs 1024 positions above its first. It has to move by
  // the same 64, so channel 1089 becomes 1153.
  for (u32 j = 1088; j < 1152; ++j) EXPECT_EQ(RemapChannel(before, after, j + 1, false), j + 64 + 1) << j;
  // The base board's channels stay where they are.
  EXPECT_EQ(RemapChannel(before, after, 513, false), 513u);
}

TEST(ChannelMap, TheSameCardsGiveTheSamePositions) {
  const CardList cards =
      Cards({{0, kMain64}, {7, kAdCard}, {8, kDaCard}, {1, L"900200A"}, {21, kThunderbolt}});
  const ChannelMap a = CProfileManager::BuildChannelMap(L"Vesko", cards);
  const ChannelMap b = CProfileManager::BuildChannelMap(L"Pirel", cards);  // same family
  EXPECT_EQ(a, b);
  // Mapping a channel between equal maps must lead back to itself, which also fails if two
  // positions in one direction share an identity. A position with both directions is checked as an
  // output only.
  for (unsigned j : Positions(a)) {
    const bool out = a[j].outKind != 0;
    EXPECT_EQ(RemapChannel(a, b, j + 1, out), j + 1);
  }
  // The family's card ranges: slot 7 from 0, slot 8 from 128, slot 1 from 1024, slot 21 from 1600.
  EXPECT_EQ(a[0].inKind, CK_ANALOG_IN);
  EXPECT_EQ(a[128].outKind, CK_ANALOG_OUT);
  EXPECT_EQ(a[1024].outKind, CK_PANEL_PHONES);
  EXPECT_EQ(a[1600].inKind, CK_THUNDERBOLT);
  // Positions 1600 to 1855 make 256 channels for the module, so the next line looks at the first
  // position behind it.
  EXPECT_EQ(a[1855].inKind, CK_THUNDERBOLT);
  EXPECT_EQ(a[1856].inKind, 0u);
}

TEST(ChannelMap, EqualCardsInTwoSlotsHaveDifferentChannels) {
  const ChannelMap map = CProfileManager::BuildChannelMap(
      L"Varro",
      Cards({{0, L"900110A"}, {7, kDante}, {8, kDante}, {10, kMadiDual}, {11, kAdCard}, {1, kAdCard}}));
  ExpectDistinctIdentities(map);
  // The index runs on through cards of the same kind by slot, not by place in the list: slot 7
  // starts at 0 and slot 8 at 64. Numbering by list order would give the swapped list below 64 at
  // position 0, and the two maps would differ.
  EXPECT_EQ(map[0].index, 0u);
  EXPECT_EQ(map[64].index, 64u);  // the second Dante card counts on
  // Swapping the two equal cards changes nothing.
  EXPECT_EQ(
      map,
      CProfileManager::BuildChannelMap(
          L"Varro",
          Cards({{0, L"900110A"}, {8, kDante}, {7, kDante}, {10, kMadiDual}, {11, kAdCard}, {1, kAdCard}})));
}

TEST(ChannelMap, EveryBoardOfTheTablesKeepsItsIdentitiesApart) {
  // Every card in every slot of each family, with every base board of the family.
  for (const std::wstring type : {L"Varro", L"Vesko", L"Halde", L"Selva"}) {
    for (std::size_t b = 0; b < BaseBoardRuleCount; ++b) {
      // The base board belongs in slot 0; the loop below starts at slot 1 so that no card takes
      // its place.
      CardList cards = {{BaseBoardRules[b].partNumber, 0, 1}};
      u32 slot = 1;
      for (std::size_t r = 0; r < CardChannelRuleCount; ++r) {
        cards.push_back({CardChannelRules[r].partNumber, slot, 1});
        // Steps through the slots 1, 7 to 14 and 21. From 21 the step gives 22, which the next
        // line turns back to 1, so slots repeat once the table has more than ten rules.
        slot = slot == 1 ? 7 : (slot == 14 ? 21 : slot + 1);
        if (slot > 21) slot = 1;
      }
      SCOPED_TRACE(std::wstring(type) + L" " + BaseBoardRules[b].partNumber);
      ExpectDistinctIdentities(CProfileManager::BuildChannelMap(type, cards));
    }
  }
}

// Every channel a unit of each type offers to the profile sheet's channel menus has an identity
// under the unit's own boards, each another: a profile opened on the unit it was made for keeps
// every channel. The units are the unit library's own, fitted with every board a model can carry.
TEST(ChannelMap, EveryChannelAUnitOffersHasAnIdentityOfItsOwn) {
  using K = tCardKind;
  // A card's place in its set is the slot number handed to u.Card, 0 to 7. One set cannot hold all
  // the kinds, so they are spread over two, and each unit type runs with both.
  const std::vector<K> cardSets[] = {
      {K::AdMicCard, K::DaCard, K::MadiCard, K::AesEbuCard, K::DanteCard, K::SdiCard, K::DigiLinkCard,
       K::MadiDualSrcCard},
      {K::Ad2ChMicCard, K::DaStandardCard, K::AnalogBaseBoard, K::AesHpBaseBoard, K::DanteCard,
       K::DigiLinkCard, K::ZorpaCard, K::MadiCard},
  };
  std::vector<std::wstring> thunderbolts;
  for (std::size_t p = 0; p < CardPartNumberCount; ++p)
    if (CardPartNumbers[p].kind == K::ThunderboltModule)
      thunderbolts.push_back(CardPartNumbers[p].partNumber);
  // The list's size is a divisor further down, so an empty list has to stop the test here.
  ASSERT_FALSE(thunderbolts.empty());

  for (std::size_t t = 0; t < std::size(UnitTypeNames); ++t) {
    const std::wstring& type = UnitTypeNames[t];
    if (type.empty()) continue;
    const tMapFamily family = MapFamilyOf(type);
    // Translates the family that decides the channel map into the one that part numbers are listed
    // under, so that a unit only gets main boards made for it. Types without a map family look for
    // boards listed under Any.
    const tBoardFamily boardFamily = family == tMapFamily::Family32   ? tBoardFamily::FirstGen
                                     : family == tMapFamily::Family64 ? tBoardFamily::SecondGen
                                     : family == tMapFamily::Selva    ? tBoardFamily::Desk
                                                                      : tBoardFamily::Any;
    std::vector<std::wstring> mainBoards;
    for (std::size_t p = 0; p < CardPartNumberCount; ++p) {
      const SCardPartNumber& part = CardPartNumbers[p];
      if ((part.kind == K::MainBoard || part.kind == K::MainBoardDigiLink) && part.family == boardFamily)
        mainBoards.push_back(part.partNumber);
    }
    // Covers a family with no main board of its own in the table, and keeps the remainder below
    // from dividing by zero.
    if (mainBoards.empty()) mainBoards.push_back(PartNumberOf(K::MainBoard));

    for (std::size_t set = 0; set < std::size(cardSets); ++set) {
      model_test::ModelUnit u(type);
      // Rotates the boards over types and sets instead of trying every combination. With three
      // boards, type 4 gets board 1 in set 0 and board 2 in set 1.
      const std::wstring mainBoard = mainBoards[(t + set) % mainBoards.size()];
      u.Board(model_test::kMainKey, mainBoard);
      u.Firmware(9000000);
      if (family == tMapFamily::Selva) {
        u.Board(model_test::kModuleKey, thunderbolts[set % thunderbolts.size()]);
      } else {
        for (u32 slot = 0; slot < cardSets[set].size(); ++slot) u.Card(slot, cardSets[set][slot]);
        u.Board(model_test::kDanteIpKey, K::DanteCard);
        // The module position is shared: this family puts the Thunderbolt module there and its SFP
        // module under a second key, while the others use the module position for SFP.
        if (family == tMapFamily::Family64) {
          u.Board(model_test::kModuleKey, thunderbolts[set % thunderbolts.size()]);
          u.Board(model_test::kSfpKey2, K::SfpModule);
        } else {
          u.Board(model_test::kModuleKey, K::SfpModule);
        }
      }
      u.Configure();
      SCOPED_TRACE(type + L" on " + mainBoard + L", card set " + std::to_wstring(set));

      // The cards are read back from the configured unit, not taken from the lists above, so the
      // test covers ReadUnitCards and BuildChannelMap together.
      const ChannelMap map = CProfileManager::BuildChannelMap(type, CProfileManager::ReadUnitCards(&u.store));
      for (const bool outputs : {false, true}) {
        const std::vector<profiletest::SOfferedChannel> offered =
            profiletest::OfferedChannels(u.store, outputs);
        // A type without a map family may offer nothing at all. Whatever it does offer still goes
        // through the checks below.
        if (family != tMapFamily::None) {
          EXPECT_FALSE(offered.empty()) << (outputs ? "outputs" : "inputs");
        }
        std::set<std::pair<u32, u32>> seen;
        for (const auto& [c, iface] : offered) {
          // The offered channel number is used directly as a position counted from 0, without the
          // + 1 that RemapChannel needs.
          const SChannelIdentity& id = map[c];
          const u32 kind = outputs ? id.outKind : id.inKind;
          EXPECT_NE(kind, 0u) << (outputs ? "output " : "input ") << c << " (interface " << iface
                              << ") has no identity";
          // A channel without an identity has already been reported, and entering kind 0 would
          // report the next one a second time as shared.
          if (kind) {
            EXPECT_TRUE(seen.insert({kind, id.index}).second)
                << (outputs ? "output " : "input ") << c << " shares " << kind << "/" << id.index;
          }
        }
      }
    }
  }
}

TEST(ChannelMap, MissingUnknownAndForeignBoardsLeavePositionsEmpty) {
  const ChannelMap empty = CProfileManager::BuildChannelMap(L"Varro", {});
  EXPECT_TRUE(Positions(empty).empty());
  const ChannelMap unknown =
      CProfileManager::BuildChannelMap(L"Varro", Cards({{0, L"123456Z"}, {7, L"999999Z"}}));
  EXPECT_TRUE(Positions(unknown).empty());
  // Six characters, one short of a part number, must not match the card whose number starts the
  // same way.
  const ChannelMap shortText = CProfileManager::BuildChannelMap(L"Varro", {{L"901000", 7, 1}});
  EXPECT_TRUE(Positions(shortText).empty());
  const ChannelMap foreign = CProfileManager::BuildChannelMap(L"Ralda", Cards({{0, kMain32}, {7, kDante}}));
  EXPECT_TRUE(Positions(foreign).empty());
  const ChannelMap full = CProfileManager::BuildChannelMap(L"Varro", Cards({{0, kMain32}, {7, kDante}}));
  // Channel 1 has an identity in the full map but no counterpart in the empty one. The result 0
  // means no channel, which is possible because channels count from 1.
  EXPECT_EQ(RemapChannel(full, foreign, 1, false), 0u);
  EXPECT_EQ(RemapChannel(full, full, 0, false), 0u);
  EXPECT_EQ(RemapChannel(full, full, 2049, false), 0u);
  // A base board without rules leaves the positions outside the card ranges empty.
  const ChannelMap noBase = CProfileManager::BuildChannelMap(L"Varro", Cards({{0, kDante}}));
  EXPECT_TRUE(Positions(noBase).empty());
}

// The same module that spans 256 positions from 1600 in slot 21 of the Vesko family gets only 64
// here, 512 to 575. The width thus depends on the family and slot as well as on the card.
TEST(ChannelMap, TheDesktopUnitHasItsThunderboltModuleInSlotOne) {
  const ChannelMap map =
      CProfileManager::BuildChannelMap(L"Selva", Cards({{0, L"900104A"}, {1, kThunderbolt}}));
  EXPECT_EQ(map[512].inKind, CK_THUNDERBOLT);
  EXPECT_EQ(map[575].outKind, CK_THUNDERBOLT);
  EXPECT_EQ(map[576].inKind, 0u);
  EXPECT_EQ(map[0].inKind, CK_BASE_ANALOG);
  EXPECT_EQ(map[21].outKind, CK_BASE_ANALOG);
  EXPECT_EQ(map[21].inKind, 0u);  // the last four analog channels are outputs only
  ExpectDistinctIdentities(map);
}

// The channel-map family and the assumed base board of every unit type and of a name the unit
// table does not hold.
TEST(ChannelRules, MapFamilyAndDefaultBaseBoardOfEveryType) {
  using M = tMapFamily;
  // Family and base board are listed separately because one does not follow from the other: Halde
  // shares the map family of Vesko but has its own default board. Types without a family have an
  // empty board.
  const struct {
    const wchar_t* type;
    M family;
    const wchar_t* baseBoard;
  } cases[] = {
      {L"Varro", M::Family32, L"900100A"},
      {L"Mesko", M::Family32, L"900100A"},
      {L"Rinta", M::Family32, L"900100A"},
      {L"Rinto", M::Family32, L"900100A"},
      {L"Radori", M::Family32, L"900100A"},
      {L"Ralda", M::None, L""},
      {L"Raldyn", M::None, L""},
      {L"Brana", M::Family32, L"900100A"},
      {L"Selva", M::Selva, L"900104A"},
      {L"Vesko", M::Family64, L"900102A"},
      {L"Pirel", M::Family64, L"900102A"},
      {L"Tessin", M::Family64, L"900102A"},
      {L"Halde", M::Family64, L"900103A"},
      {L"Rudal", M::Family64, L"900102A"},
      {L"Lumet", M::Family64, L"900102A"},
      {L"Nonesuch", M::None, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapFamilyOf(c.type), c.family) << CConversions::WideToUtf8Lenient(c.type);
    EXPECT_EQ(DefaultBaseBoard(c.type), c.baseBoard) << CConversions::WideToUtf8Lenient(c.type);
  }
}

TEST(ChannelRules, NameBoardsTheUnitLibraryKnows) {
  // A card may have several rules, one for each range of channels, so the part numbers are
  // gathered in a set and counted once.
  std::set<std::wstring> cards;
  for (std::size_t r = 0; r < CardChannelRuleCount; ++r) {
    const SCardChannelRule& rule = CardChannelRules[r];
    cards.insert(rule.partNumber);
    EXPECT_NE(CardKindOfPartNumber(rule.partNumber), tCardKind::CardNone) << rule.partNumber;
    // Both ends belong to the range, so a rule for a single channel has first equal to last, and
    // 255 is the highest channel a card can have.
    EXPECT_LE(rule.first, rule.last);
    EXPECT_LT(rule.last, 256);
  }
  // Pins the number of different cards in the rule table; adding or removing a part number there
  // means changing this count too.
  EXPECT_EQ(cards.size(), 21u);
  for (std::size_t r = 0; r < BaseBoardRuleCount; ++r) {
    const tCardKind kind = CardKindOfPartNumber(BaseBoardRules[r].partNumber);
    EXPECT_TRUE(kind == tCardKind::MainBoard || kind == tCardKind::MainBoardDigiLink)
        << BaseBoardRules[r].partNumber;
  }
  // A default board must be the plain main board. The DigiLink variant, which the rule table above
  // may also name, is not accepted here.
  for (const std::wstring type : {L"Varro", L"Brana", L"Vesko", L"Halde", L"Selva"})
    EXPECT_EQ(CardKindOfPartNumber(DefaultBaseBoard(type)) == tCardKind::MainBoard, true);
  EXPECT_TRUE(DefaultBaseBoard(L"Ralda").empty());
  EXPECT_NE(DefaultBaseBoard(L"Halde"), DefaultBaseBoard(L"Vesko"));
}

// --- the hardware check and the remap on a change of profile unit ---------------------------------

class ProfileUnitChangeTest : public ::testing::Test {
 protected:
  ProfileUnitChangeTest() {
    SProfileParts parts;
    // The manager owns the fake, and mp only borrows it, so mp may be used only while pm lives.
    // The talkback group is added here, during construction, and therefore exists before any set
    // that a test creates.
    parts.makeMonitorProcessing = [this](IKvGroups* groups, std::function<void(bool)>) {
      auto p = std::make_unique<FakeMonitorProcessing>(groups);
      mp = p.get();
      groups->AddGroup(L"Talk back input", GT_TALKBACK, 0x80, 0, 0, -1, true);
      return p;
    };
    parts.makeRemoteManager = [](IKvProfMan*, std::function<void(bool)>) {
      return std::make_unique<FakeRemoteManager>();
    };
    parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    pm = std::make_unique<CProfileManager>(&inv, nullptr, nullptr, std::move(parts));
  }

  // Cards are fitted before the unit is connected, so it is complete when the inventory first gets
  // it. The returned pointer stays valid when more units are added, because the vector holds
  // owning pointers and not the units themselves.
  FakeUnit* Unit(const std::wstring& serial, const std::wstring& type,
                 std::initializer_list<std::pair<u32, std::wstring>> cards) {
    units.push_back(std::make_unique<FakeUnit>(serial, type));
    for (const auto& [slot, part] : cards) units.back()->FitCard(slot, part);
    devs[serial] = inv.Discover(serial, type);
    inv.Connect(devs[serial], units.back().get());
    return units.back().get();
  }
  int SetOf(unsigned type, std::initializer_list<u32> refs) {
    const int id = pm->AddGroup(L"set", type, 0x80, 0, 0, 0, true);
    for (u32 r : refs) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = r;
      pm->AddElement(static_cast<unsigned>(id), &e, true);
    }
    return id;
  }
  // Needs the id of an existing group. Dropped members are listed too, as 0, so a test can tell a
  // cleared reference from a removed element.
  std::vector<u32> Refs(int id) {
    std::vector<u32> refs;
    const SGroup* g = pm->GetGroup(id, nullptr);
    for (u32 i = 0; i < g->count; ++i) refs.push_back(g->elements[i].ref);
    return refs;
  }

  FakeInventory inv;
  std::vector<std::unique_ptr<FakeUnit>> units;
  std::map<std::wstring, SDevInfo*> devs;
  FakeMonitorProcessing* mp = nullptr;
  // Declared last and so destroyed first, while the inventory and the units it points to are still
  // alive.
  std::unique_ptr<CProfileManager> pm;
};

TEST_F(ProfileUnitChangeTest, SetMembersFollowTheirCardToAnotherSlot) {
  Unit(L"OLD", L"Varro", {{0, kMain32}, {8, kDante}, {7, kAdCard}});
  Unit(L"NEW", L"Varro", {{0, kMain32}, {9, kDante}});
  // The references below are numbers on OLD, so it has to be the profile unit before the sets are
  // filled.
  ASSERT_EQ(pm->SetProfileUnit(L"OLD", false, 0), S_OK);
  const int inputs = SetOf(GT_INPUT_SET, {65, 1089, 513, 1, 0, 3000});
  const int outputs = SetOf(GT_OUTPUT_SET, {128, 593});
  // Forgets the calls made while setting up, so that the ClaimOutputs call expected at the end can
  // only come from the change to NEW.
  mp->calls.clear();

  ASSERT_EQ(pm->SetProfileUnit(L"NEW", false, 0), S_OK);
  // Dante channels move with the card; the base board stays; the AD card is gone; 0 and references
  // beyond the positions become 0.
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{129, 1153, 513, 0, 0, 0}));
  EXPECT_EQ(Refs(outputs), (std::vector<u32>{192, 593}));
  EXPECT_TRUE(mp->Called("ClaimOutputs(0,0)"));  // the claims are renewed before the members move
}

TEST_F(ProfileUnitChangeTest, AUnitOfAnotherModelFamilyDropsEveryMember) {
  Unit(L"OLD", L"Varro", {{0, kMain32}, {7, kDante}});
  Unit(L"NEW", L"Ralda", {});
  pm->SetProfileUnit(L"OLD", false, 0);
  const int inputs = SetOf(GT_INPUT_SET, {1, 513});
  ASSERT_EQ(pm->SetProfileUnit(L"NEW", false, 0), S_OK);
  // Both elements stay in the set and only their references are cleared.
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{0, 0}));
}

TEST_F(ProfileUnitChangeTest, AnOfflineOldUnitIsAssumedToHaveTheNewUnitsCards) {
  Unit(L"NEW", L"Vesko", {{0, kMain64}, {8, kDante}});
  // The file named a unit that is not here, and no boards.
  pm->SetFileProfileUnit(L"GONE", L"Vesko", {});
  // Slot 8 starts at position 128 in this family, so 130 is the second channel of the Dante card.
  // With the same cards assumed on both sides, each reference maps to itself.
  const int inputs = SetOf(GT_INPUT_SET, {130, 1281});
  ASSERT_EQ(pm->SetProfileUnit(L"NEW", false, 0), S_OK);
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{130, 1281}));
}

TEST_F(ProfileUnitChangeTest, TheFilesBoardsAreUsedOnceForTheFirstChange) {
  Unit(L"NEW", L"Vesko", {{0, kMain64}, {9, kDante}});
  Unit(L"NEXT", L"Vesko", {{0, kMain64}, {10, kDante}});
  pm->SetFileProfileUnit(L"GONE", L"Vesko", Cards({{0, kMain64}, {8, kDante}}));
  const int inputs = SetOf(GT_INPUT_SET, {130});
  ASSERT_EQ(pm->SetProfileUnit(L"NEW", false, 0), S_OK);
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{258}));  // slot 8 to slot 9
  ASSERT_EQ(pm->SetProfileUnit(L"NEXT", false, 0), S_OK);
  // Slots are 128 positions apart here, so 258 moves on to 386. Using the file's boards again
  // would look for the card in slot 8, where position 257 does not belong to it, and the member
  // would not arrive at 386.
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{386}));  // from the old unit's own boards
}

TEST_F(ProfileUnitChangeTest, AFailedCheckRefusesTheChange) {
  Unit(L"OLD", L"Varro", {{0, kMain32}});
  inv.Discover(L"UNLISTED", L"Varro");  // discovered, but not a unit of the list
  pm->SetProfileUnit(L"OLD", false, 0);
  pm->SetMonitorActive(0, true, 0);
  const int inputs = SetOf(GT_INPUT_SET, {513});
  EXPECT_EQ(pm->SetProfileUnit(L"UNLISTED", false, 0), E_KV_INVALID);
  EXPECT_TRUE(mp->Called("Deactivate(0)"));
  EXPECT_EQ(pm->GetProfileUnitName(), L"OLD");
  // The reference is unchanged, so the refusal comes before any member is remapped.
  EXPECT_EQ(Refs(inputs), (std::vector<u32>{513}));
}

TEST_F(ProfileUnitChangeTest, CheckUnitHardwareNeedsTheNewUnitAndTheOldCards) {
  Unit(L"NEW", L"Varro", {{0, kMain32}, {7, kDante}});
  Unit(L"OLD", L"Varro", {{0, kMain32}, {8, kDante}});
  ChannelMap newMap, oldMap;
  EXPECT_FALSE(pm->CheckUnitHardware(L"", L"OLD", L"Varro", {}, newMap, oldMap));
  EXPECT_FALSE(pm->CheckUnitHardware(L"NOPE", L"OLD", L"Varro", {}, newMap, oldMap));
  // With neither a name for the old unit nor a list of its cards, there is nothing to build the
  // old map from.
  EXPECT_FALSE(pm->CheckUnitHardware(L"NEW", L"", L"Varro", {}, newMap, oldMap));
  ASSERT_TRUE(pm->CheckUnitHardware(L"NEW", L"OLD", L"Varro", {}, newMap, oldMap));
  // The Dante card sits in slot 7 of NEW, which starts at position 0, and in slot 8 of OLD, which
  // starts at 64. Position 0 therefore shows whether the two maps were filled the right way round.
  EXPECT_EQ(newMap[0].inKind, CK_DANTE);
  EXPECT_EQ(oldMap[0].inKind, 0u);  // the old unit's own boards
  EXPECT_EQ(oldMap[64].inKind, CK_DANTE);
  // Boards from a file win over the connected old unit.
  ASSERT_TRUE(pm->CheckUnitHardware(L"NEW", L"OLD", L"Varro", Cards({{7, kDante}}), newMap, oldMap));
  // The list puts the card in slot 7 while the connected OLD has it in slot 8, so a Dante input at
  // position 0 can only come from the list.
  EXPECT_EQ(oldMap[0].inKind, CK_DANTE);
}

TEST(UnitCards, OnlyFittedSlotsCount) {
  FakeUnit unit(L"S", L"Varro");
  unit.FitCard(0, kMain32);
  unit.FitCard(7, kDante);
  unit.FitCard(9, kAdCard);
  unit.RemoveCard(9);
  // The card text alone does not make a slot count. Slot 13 gets the same text and also a value in
  // the row set below, and only that one is reported.
  unit.Set(0x1000058, 12, 0, L"900500A");  // a slot the unit has no fitted row for
  unit.Set(0x1000058, 13, 0, L"900500A");
  // The field is an unsigned 32-bit number with 4294967295 as its maximum. Converting a larger
  // float directly is undefined in C++, so the value has to be limited first.
  unit.Set(0x1000048, 13, 1e12f);  // a value beyond the field: kept inside it
  const CardList cards = CProfileManager::ReadUnitCards(&unit);
  // Slots 0, 7 and 13 remain: the card in 9 was removed and 12 was never fitted.
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1].slot, 7u);
  EXPECT_EQ(cards[1].text, kDante + L" Card");
  EXPECT_EQ(cards[2].value, 0xFFFFFFFFu);
  EXPECT_TRUE(CProfileManager::ReadUnitCards(nullptr).empty());
}

}  // namespace
