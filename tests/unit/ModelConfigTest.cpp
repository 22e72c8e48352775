// The model configuration after the handshake: card kinds, the dispatch to the family builders,
// the row index after a build, the firmware version, and the rows derived from reported values.

#include "ModelTestUnit.h"
#include "shared/UnitTables.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>

using namespace model_test;

namespace {

constexpr u32 kAdBoardType = 0x10070, kMicGain = 0x10010, kSyncInput = 0x80008, kSyncPriority = 0x80020,
              kPresetOutChan = 0x210010, kPresetChannels = 0x210070, kSdiEmbEna = 0x30000,
              kLedIntensity = 0x200019, kDaConfig = 0x2000008, kMaxOutputLevel = 0x20008;

}  // namespace

TEST(CardKinds, OnePartNumberPerRowInTheKindsCounts) {
  std::map<tCardKind, int> perKind;
  std::set<std::wstring> seen;
  for (std::size_t i = 0; i < CardPartNumberCount; ++i) {
    const std::wstring p = CardPartNumbers[i].partNumber;
    ASSERT_EQ(p.size(), 7u) << i;
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(std::iswdigit(p[c])) << p;
    EXPECT_TRUE(std::iswalpha(p[6])) << p;
    EXPECT_TRUE(seen.insert(p).second) << "twice: " << p.c_str();
    ++perKind[CardPartNumbers[i].kind];
    EXPECT_EQ(CardKindOfPartNumber(p), CardPartNumbers[i].kind);
  }
  // Seven main boards, two of them with DigiLink ports (one per family).
  EXPECT_EQ(perKind[tCardKind::MainBoard] + perKind[tCardKind::MainBoardDigiLink], 7);
  EXPECT_EQ(perKind[tCardKind::MainBoardDigiLink], 2);
  EXPECT_EQ(perKind[tCardKind::FrontPanel], 6);
  EXPECT_EQ(perKind[tCardKind::ThunderboltModule], 2);
  for (tCardKind k :
       {tCardKind::SfpModule, tCardKind::AdMicCard, tCardKind::Ad2ChMicCard, tCardKind::DaCard,
        tCardKind::DaStandardCard, tCardKind::SdiCard, tCardKind::AesEbuCard, tCardKind::MadiCard,
        tCardKind::MadiDualSrcCard, tCardKind::ZorpaCard, tCardKind::DanteCard, tCardKind::DigiLinkCard,
        tCardKind::AnalogBaseBoard, tCardKind::AesHpBaseBoard})
    EXPECT_EQ(perKind[k], 1) << static_cast<int>(k);
  EXPECT_EQ(perKind[tCardKind::CardNone], 0);
}

TEST(CardKinds, TypeTextsAndFamilies) {
  const std::wstring mic = PartNumberOf(tCardKind::AdMicCard);
  const std::wstring withText = mic + L" 8ch mic/line";
  const std::wstring six = mic.substr(0, 6);
  EXPECT_EQ(CardKindOfTypeText(&withText), tCardKind::AdMicCard);
  EXPECT_EQ(CardKindOfTypeText(&mic), tCardKind::AdMicCard);
  EXPECT_EQ(CardKindOfTypeText(&six), tCardKind::CardNone);
  EXPECT_EQ(CardKindOfTypeText(nullptr), tCardKind::CardNone);
  const std::wstring unknown = L"123456Z card";
  EXPECT_EQ(CardKindOfTypeText(&unknown), tCardKind::CardNone);

  const std::wstring first = PartNumberOf(tCardKind::MainBoardDigiLink, tBoardFamily::FirstGen);
  const std::wstring second = PartNumberOf(tCardKind::MainBoardDigiLink, tBoardFamily::SecondGen);
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsDigiLinkMainBoard(&first, tBoardFamily::FirstGen));
  EXPECT_FALSE(IsDigiLinkMainBoard(&first, tBoardFamily::SecondGen));
  EXPECT_TRUE(IsDigiLinkMainBoard(&second, tBoardFamily::SecondGen));
  const std::wstring plain = PartNumberOf(tCardKind::MainBoard);
  EXPECT_FALSE(IsDigiLinkMainBoard(&plain, tBoardFamily::FirstGen));

  EXPECT_EQ(CardDescription(tCardKind::AdMicCard), L"AD Mic Card");
  EXPECT_EQ(CardDescription(tCardKind::AdMicCard, true), L"AD Line Card");
  EXPECT_EQ(CardDescription(tCardKind::Ad2ChMicCard, true), L"AD 2 Ch Line Card");
  EXPECT_EQ(CardDescription(tCardKind::DaCard, true), L"DA Card");
  EXPECT_EQ(CardDescription(tCardKind::MainBoardDigiLink), L"Main Board");
  EXPECT_EQ(CardDescription(tCardKind::DigiLinkCard), L"Digilink Card");
  EXPECT_EQ(CardDescription(tCardKind::CardNone), L"");
}

TEST(CardKinds, AdapterAnswersForTheProtocol) {
  ModelUnit u(L"Varro");
  const std::wstring firstDl = PartNumberOf(tCardKind::MainBoardDigiLink, tBoardFamily::FirstGen) + L" main";
  const std::wstring secondDl = PartNumberOf(tCardKind::MainBoardDigiLink, tBoardFamily::SecondGen);
  const std::wstring base = PartNumberOf(tCardKind::AnalogBaseBoard) + L" analog";
  EXPECT_TRUE(u.adapt.IsFirstGenDigiLinkMainBoard(firstDl));
  EXPECT_FALSE(u.adapt.IsFirstGenDigiLinkMainBoard(secondDl));
  EXPECT_FALSE(u.adapt.IsFirstGenDigiLinkMainBoard(firstDl.substr(0, 6)));
  EXPECT_TRUE(u.adapt.IsAnalogBaseBoard(base));
  EXPECT_FALSE(u.adapt.IsAnalogBaseBoard(base.substr(0, 6)));
  EXPECT_FALSE(u.adapt.IsAnalogBaseBoard(PartNumberOf(tCardKind::AesHpBaseBoard)));
}

// ---- Descriptions derived from the hardware replies ----

TEST(ModelDerived, DescriptionsFollowTypeAndBoardType) {
  ModelUnit u(L"Varro");
  u.Card(2, tCardKind::AdMicCard);
  u.Card(3, tCardKind::DaCard);
  EXPECT_EQ(u.Text(kDescription, SlotKey(2)), L"AD Mic Card");
  EXPECT_EQ(u.Text(kDescription, SlotKey(3)), L"DA Card");
  EXPECT_TRUE(u.Heard(PE_VALUE, kDescription, SlotKey(2)));

  // A line-only board in group 2: the description of key 9 changes, no other.
  u.Report(kAdBoardType, 2, 0.0f);
  EXPECT_EQ(u.Text(kDescription, SlotKey(2)), L"AD Line Card");
  EXPECT_EQ(u.Text(kDescription, SlotKey(3)), L"DA Card");
  u.Report(kAdBoardType, 3, 0.0f);  // the DA card has no board type
  EXPECT_EQ(u.Text(kDescription, SlotKey(3)), L"DA Card");
  u.Report(kAdBoardType, 2, 1.0f);
  EXPECT_EQ(u.Text(kDescription, SlotKey(2)), L"AD Mic Card");

  // A Type reported while the board type says line-only gets the line text at once.
  u.Report(kAdBoardType, 4, 0.0f);
  u.Card(4, tCardKind::Ad2ChMicCard);
  EXPECT_EQ(u.Text(kDescription, SlotKey(4)), L"AD 2 Ch Line Card");
}

TEST(ModelDerived, ShortUnknownAndDanteTypes) {
  ModelUnit u(L"Varro");
  u.Card(1, tCardKind::SdiCard);
  ASSERT_EQ(u.Text(kDescription, SlotKey(1)), L"SDI Card");

  // Six characters: no board there, the description stays.
  u.ReportText(kType, SlotKey(1), L"900600");
  EXPECT_EQ(u.Text(kDescription, SlotKey(1)), L"SDI Card");

  // A part number of no kind empties the description, and says so once.
  u.observer.events.clear();
  u.ReportText(kType, SlotKey(1), L"123456X unknown");
  EXPECT_EQ(u.Text(kDescription, SlotKey(1)), L"");
  EXPECT_EQ(u.EventsOf(kDescription, SlotKey(1)).size(), 1u);
  u.ReportText(kType, SlotKey(1), L"654321Y other");
  EXPECT_EQ(u.EventsOf(kDescription, SlotKey(1)).size(), 1u);

  // Key 16 is the main board's Dante interface, whatever its Type says.
  u.ReportText(kType, kDanteIpKey, L"x");
  EXPECT_EQ(u.Text(kDescription, kDanteIpKey), L"Dante IP");
  u.ReportText(kType, kDanteIpKey, PartNumberOf(tCardKind::DaCard));
  EXPECT_EQ(u.Text(kDescription, kDanteIpKey), L"Dante IP");

  EXPECT_EQ(u.adapt.UpdateDerivedValues(u.adapt.RowCount(), 0.0f, nullptr), KV_BAD_ARG);
}

TEST(ModelDerived, SyncInputFollowsThePriorities) {
  ModelUnit u(L"Varro");
  u.Configure();
  u.Report(kSyncPriority, 1, 0.0f);
  u.Report(kSyncPriority, 2, 3.0f);
  u.Report(kSyncPriority, 3, 2.0f);
  EXPECT_EQ(u.Stored(kSyncInput), 3.0f);
  EXPECT_TRUE(u.Heard(PE_VALUE, kSyncInput));

  // A tie goes to the row just stored.
  u.Report(kSyncPriority, 5, 2.0f);
  EXPECT_EQ(u.Stored(kSyncInput), 5.0f);
  u.Report(kSyncPriority, 3, 2.0f);
  EXPECT_EQ(u.Stored(kSyncInput), 3.0f);

  // All zero: internal.
  for (u32 k : {2u, 3u, 5u}) u.Report(kSyncPriority, k, 0.0f);
  EXPECT_EQ(u.Stored(kSyncInput), 0.0f);

  // An inactive row (key 12 is never one) takes no part unless it is the one just stored.
  u.adapt.StoreValue(u.Row(kSyncPriority, 12), 1.0f);
  u.Report(kSyncPriority, 4, 6.0f);
  EXPECT_EQ(u.Stored(kSyncInput), 4.0f);
}

TEST(ModelDerived, PresetChannelsOnlyRise) {
  ModelUnit u(L"Vesko");
  u.Report(kPresetChannels, 2, 1.0f);
  u.Report(kPresetOutChan, 2 * 256 + 5, 0.0f);
  EXPECT_EQ(u.Stored(kPresetChannels, 2), 1.0f);
  u.Report(kPresetOutChan, 2 * 256 + 5, 17.0f);
  EXPECT_EQ(u.Stored(kPresetChannels, 2), 6.0f);
  EXPECT_TRUE(u.Heard(PE_VALUE, kPresetChannels, 2));
  u.Report(kPresetOutChan, 2 * 256 + 2, 9.0f);
  EXPECT_EQ(u.Stored(kPresetChannels, 2), 6.0f);
  u.Report(kPresetOutChan, 2 * 256 + 5, 0.0f);
  EXPECT_EQ(u.Stored(kPresetChannels, 2), 6.0f);
  EXPECT_EQ(u.Stored(kPresetChannels, 3), 1.0f);
}

// ---- Dispatch, firmware and the row index ----

TEST(ModelConfig, EveryTypeNameReachesItsFamily) {
  struct Case {
    std::wstring model;
    const char* family;
  };
  const Case cases[] = {{L"Varro", "first"},  {L"Mesko", "first"},   {L"Rinta", "first"},
                        {L"Rinto", "first"},  {L"Radori", "first"},  {L"Brana", "first"},
                        {L"Ralda", "ralda"},  {L"Raldyn", "ralda"},  {L"Selva", "selva"},
                        {L"Vesko", "second"}, {L"Pirel", "second"},  {L"Tessin", "second"},
                        {L"Halde", "second"}, {L"Rudal", "second"},  {L"Lumet", "second"},
                        {L"varro", "first"},  {L"Nonesuch", "first"}};
  for (const Case& c : cases) {
    ModelUnit u(c.model);
    u.Configure();
    const std::string f = c.family;
    // A fingerprint per family: front-panel LEDs only on the compact units, the headphone
    // outputs' level only on Selva, 255 meter slots on the DSP families (without firmware).
    EXPECT_EQ(u.Active(kLedIntensity) || u.Active(0x200000), f == "ralda") << c.model.c_str();
    EXPECT_EQ(u.Active(kMaxOutputLevel, 17), f == "selva") << c.model.c_str();
    EXPECT_EQ(u.adapt.StreamCapacity(), f == "selva" || f == "second" ? 255u : 64u) << c.model.c_str();
    EXPECT_EQ(u.adapt.EncodingA(), f == "selva" || f == "second") << c.model.c_str();
    EXPECT_EQ(u.Active(0x80000), f != "ralda") << c.model.c_str();
    EXPECT_EQ(u.Active(0x100010), f == "first") << c.model.c_str();
  }
}

TEST(ModelConfig, FirmwareVersionIsTheCpuFirmware) {
  ModelUnit u(L"Varro");
  u.Versions(kMainKey, L"boot: 9.9.9.9, cpufw: 2.4.4.3, fpga: 1.0.0.0");
  u.Configure();
  EXPECT_EQ(u.adapt.FirmwareVersion(), 2040403u);
  EXPECT_TRUE(u.Active(0x10012));

  u.Versions(kMainKey, L"boot: 9.9.9.9, fpga: 1.0.0.0");
  u.Configure();
  EXPECT_EQ(u.adapt.FirmwareVersion(), 0u);
  EXPECT_FALSE(u.Active(0x10012));
  EXPECT_FALSE(u.Active(0x80010));  // Sync Output needs 1.2.0.16
  EXPECT_TRUE(u.Active(0x80000));
}

TEST(ModelConfig, ParametersWithoutRowsLeaveTheIndexAndComeBack) {
  ModelUnit u(L"Varro");
  u.MainBoard(tBoardFamily::FirstGen);
  u.Configure();
  u32 row = 0;
  EXPECT_EQ(u.store.FindParam(kSdiEmbEna, 0, &row), KV_NOT_FOUND);
  EXPECT_EQ(u.store.FindParam(kMicGain, 0, &row), KV_NOT_FOUND);
  EXPECT_EQ(u.store.FindParam(0x80000, 0, &row), KV_OK);

  // A card fitted while connected: the next build brings its rows back.
  u.Card(1, tCardKind::SdiCard);
  u.Configure();
  EXPECT_EQ(u.store.FindParam(kSdiEmbEna, 2, &row), KV_OK);
  EXPECT_EQ(row, u.Row(kSdiEmbEna, 2));
  EXPECT_EQ(u.ActiveKeys(kSdiEmbEna, 16), (std::vector<u32>{2, 3}));
  EXPECT_EQ(u.store.FindParam(kMicGain, 0, &row), KV_NOT_FOUND);

  // And removed again: HW Status other than 1 means no board.
  u.Report(kHwStatus, SlotKey(1), 2.0f);
  u.Configure();
  EXPECT_EQ(u.store.FindParam(kSdiEmbEna, 2, &row), KV_NOT_FOUND);

  // The last parameter of the table is kept in step too.
  ModelUnit ralda(L"Ralda");
  ralda.Configure();
  EXPECT_EQ(ralda.store.FindParam(kDaConfig, 0, &row), KV_NOT_FOUND);
}

TEST(ModelConfig, RebuildClearsWhatTheCardGave) {
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Card(0, tCardKind::AdMicCard);
  u.Configure();
  EXPECT_EQ(u.Offered(0x10008, 3), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.Stored(0x2000000, 3), 1.0f);
  EXPECT_EQ(u.Set(0x10008, 3, 1.0f), KV_OK);  // Mic
  EXPECT_EQ(u.Check(kMicGain, 3, 20.0f), KV_OK);

  u.observer.events.clear();
  u.Report(kHwStatus, SlotKey(0), 0.0f);
  u.Configure();
  EXPECT_FALSE(u.Active(0x10008, 3));
  EXPECT_TRUE(u.Offered(0x10008, 3).empty());
  EXPECT_EQ(u.Stored(0x2000000, 3), 0.0f);
  EXPECT_TRUE(u.Heard(PE_VALUE, 0x2000000, 3));
  u32 row;
  EXPECT_EQ(u.store.FindParam(kMicGain, 3, &row), KV_NOT_FOUND);
  // An inactive row is refused.
  EXPECT_EQ(u.store.CheckValue(u.Row(kMicGain, 3), 20.0f, 0), KV_INACTIVE);
}
