// Model rules of the first-generation family: rows, lists, port types and firmware thresholds for
// units described by their boards, cards and firmware as the handshake reports them.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace model_test;
using K = tCardKind;

namespace {

// Parameter ids; the tests pair one with a row key, whose meaning (slot, AD channel, routing
// channel) differs from id to id. Ids without a name here stand as hex literals in the tests, and
// 0x80020 appears both ways.
constexpr u32 kAdInput = 0x10000, kAdInput2 = 0x10008, kMicGain = 0x10010, kAdGroup = 0x10078,
              kSyncInput = 0x80008, kSyncPriority = 0x80020, kSampleRateAdapt = 0x80028,
              kOptionMode = 0x80070, kPhd = 0x80080, kRouteSources = 0x180000, kRouteDest = 0x180008,
              kCross = 0x180010, kSrcType = 0x180018, kDstType = 0x180020, kInputLabel = 0x180028,
              kOutputLabel = 0x180030, kInputGain = 0x190000, kMainIfLabel = 0x180038, kEqType = 0x190060,
              kSumInput = 0x190030, kAdConfig = 0x2000000, kDaConfig = 0x2000008;

// Both ends are included, so Range(0, 13) holds 14 keys; from > to gives an empty vector. The loop
// would not end for the largest u32 as upper bound.
std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> v;
  for (u32 i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// A first-generation unit with a rich set of boards: DigiLink main board, SFP module, Dante
// interface and a card in every slot.
void FitStudioVarro(ModelUnit& u, u32 fw) {
  u.MainBoard(tBoardFamily::FirstGen, true);
  u.Firmware(fw);
  u.Board(kModuleKey, K::SfpModule);
  u.Board(kDanteIpKey, L"DNT", L"-IP module");
  u.Versions(kDanteIpKey, L"swoskel: 0.4.1.1, fpga: 0.2.0.0");
  // The index is the slot, and the expected keys of the studio tests follow from it. Routing
  // channels of slot s start at 64 * s, with a second block at 1024 + 64 * s: the MADI card at
  // index 4 gets 256 and 1280. Moving a card means recomputing those numbers.
  const K cards[8] = {K::AdMicCard, K::DaCard,    K::SdiCard,      K::AesEbuCard,
                      K::MadiCard,  K::DanteCard, K::DigiLinkCard, K::ZorpaCard};
  for (u32 s = 0; s < 8; ++s) u.Card(s, cards[s]);
}

}  // namespace

TEST(FirstGenModel, TwoChannelMicCardInSlotTwo) {
  ModelUnit u(L"Varro");
  u.MainBoard(tBoardFamily::FirstGen);
  u.Firmware(2040403);
  u.Card(2, K::Ad2ChMicCard);
  // Drops the events of the setup, so the Heard checks below see just what this build reported.
  u.observer.events.clear();
  u.Configure();

  // AD rows are numbered eight to a slot, so slot 2 owns 16 to 23. The card has two channels,
  // hence 16 and 17 and nothing beyond.
  for (u32 id :
       {kAdInput, kAdInput2, kMicGain, 0x10020u, 0x10028u, 0x10038u, 0x10048u, 0x10050u, 0x10058u, kAdGroup})
    EXPECT_EQ(u.ActiveKeys(id, 64), (std::vector<u32>{16, 17})) << std::hex << id;
  EXPECT_EQ(u.Offered(kAdInput2, 16), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.Offered(kAdInput, 17), (std::vector<u32>{0, 1}));
  // This id is keyed by slot, not by channel.
  EXPECT_EQ(u.ActiveKeys(0x10070, 8), (std::vector<u32>{2}));

  for (u32 k = 0; k < 64; ++k) EXPECT_EQ(u.Value(kAdConfig, k), k == 16 || k == 17 ? 1.0f : 0.0f) << k;
  EXPECT_TRUE(u.Heard(PE_VALUE, kAdConfig, 16));
  // Key 18 was 0 and stays 0, so an unchanged value must raise no event.
  EXPECT_FALSE(u.Heard(PE_VALUE, kAdConfig, 18));

  // Slot 2 starts at routing channel 2 * 64 = 128. Type 0 is a real port type here, so channels
  // that carry nothing need a value of their own, 58. It can be read although the row is inactive.
  EXPECT_EQ(u.Value(kSrcType, 128), 0.0f);
  EXPECT_EQ(u.Value(kSrcType, 129), 0.0f);
  for (u32 k = 130; k <= 191; ++k) EXPECT_EQ(u.Value(kSrcType, k), 58.0f) << k;
  EXPECT_TRUE(u.Active(kSrcType, 128));
  EXPECT_TRUE(u.Active(kInputLabel, 129));
  EXPECT_FALSE(u.Active(kCross, 128));  // an input only
  EXPECT_FALSE(u.Active(kSrcType, 130));
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{0, 3, 24}));
  // Type 0 is missing because the mic card has inputs but no outputs.
  EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{3, 24}));
}

TEST(FirstGenModel, StudioUnitListsAndPortTypes) {
  ModelUnit u(L"Varro");
  FitStudioVarro(u, 2040403);
  u.Configure();

  EXPECT_EQ(u.adapt.StreamCapacity(), 255u);
  EXPECT_TRUE(u.adapt.EncodingA());

  // The two lists differ in one entry: 0, the AD card, is a source only, and 1, the DA card, a
  // destination only. Types 54, 55 and 58 occur on channels further down but are offered in
  // neither list.
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{0, 2, 3, 6, 7, 20, 21, 24, 25, 26, 35, 36, 43, 49}));
  EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{1, 2, 3, 6, 7, 20, 21, 24, 25, 26, 35, 36, 43, 49}));

  // Cards are numbered 18 + slot: the Dante card in slot 5 is 23, and the DigiLink card in slot 6
  // is 24. The second appears for sample rate adaption but not as a sync input. The texts count
  // slots from one, hence "Dante Card 6".
  EXPECT_EQ(u.Offered(kSyncInput),
            (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 23}));
  EXPECT_EQ(u.Offered(kSampleRateAdapt),
            (std::vector<u32>{0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 24}));
  EXPECT_EQ(u.ListText(kSyncInput, 0, 23), L"Dante Card 6");
  EXPECT_EQ(u.ListText(kSampleRateAdapt, 0, 23), L"Dante Card 6");
  EXPECT_EQ(u.ListText(kSampleRateAdapt, 0, 24), L"DigiLink Card 7");
  EXPECT_EQ(u.ListText(kSyncInput, 0, 4), L"AES/EBU 1");  // untouched row labels

  // Keys 0 and 1 belong to the main unit and a card uses 2 + slot, so the MADI card in slot 4 has
  // key 6.
  EXPECT_EQ(u.ActiveKeys(kOptionMode, 10), (std::vector<u32>{0, 1, 6}));
  EXPECT_EQ(u.Offered(kOptionMode, 0), (std::vector<u32>{0, 1, 2, 3}));
  EXPECT_EQ(u.Offered(kOptionMode, 6), (std::vector<u32>{0, 1, 2}));
  // Two keys per slot after the main board's 0 and 1: 2 + 2 * 6 = 14 and 15 for the DigiLink card.
  EXPECT_EQ(u.ActiveKeys(kPhd, 18), (std::vector<u32>{0, 1, 14, 15}));
  EXPECT_EQ(u.Offered(kPhd, 0), (std::vector<u32>{0, 1, 2, 3}));
  EXPECT_EQ(u.Offered(kPhd, 15), (std::vector<u32>{0, 1, 2, 3, 4}));
  EXPECT_EQ(u.ActiveKeys(kMainIfLabel, 75),
            (std::vector<u32>{0, 1, 14, 15, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44, 62, 63}));
  // Here key 0 is the main unit and a card uses 1 + slot: MADI in slot 4 gives 5, Dante in slot 5
  // gives 6.
  EXPECT_EQ(u.ActiveKeys(0x80071, 9), (std::vector<u32>{0, 5}));
  EXPECT_EQ(u.ActiveKeys(0x800d0, 9), (std::vector<u32>{0, 6}));
  EXPECT_EQ(u.ActiveKeys(0x800a8, 19), (std::vector<u32>{0, 1, 2, 13, 14}));
  EXPECT_EQ(u.ActiveKeys(0x800c8, 19), (std::vector<u32>{1, 2, 13, 14}));
  EXPECT_EQ(u.ActiveKeys(0x800e0, 14), Range(0, 13));
  // These keys do not depend on the fitted cards: 18 to 25 are active for all eight slots although
  // one Dante card is present. Keys 12 and 13 are never active.
  EXPECT_EQ(u.ActiveKeys(0x80020, 26), (std::vector<u32>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 14,
                                                         15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));

  // Port types by channel, and which rows each channel has.
  struct Ch {
    // One expected type serves both the source and the destination row. The flag cross stands for
    // the crosspoint row, src for the rows a source has: type, input label and input gain. An AD
    // channel is src without cross, a DA channel cross without src.
    u32 k;
    float type;
    bool cross, src;
  };
  // Entries sit on the edges of blocks where a card fills part of its 64 channels: the SDI card
  // has 32, so 159 is its last and 160 reads 58. The Dante card has type 49 in both blocks, while
  // MADI and DigiLink use a different type for the upper one.
  const Ch channels[] = {
      {0, 0, false, true},      {7, 0, false, true},      {8, 58, false, false},    {64, 1, true, false},
      {71, 1, true, false},     {72, 58, false, false},   {128, 2, true, true},     {159, 2, true, true},
      {160, 58, false, false},  {192, 3, true, true},     {207, 3, true, true},     {208, 58, false, false},
      {256, 35, true, true},    {1280, 36, true, true},   {320, 49, true, true},    {1344, 49, true, true},
      {384, 20, true, true},    {416, 58, false, false},  {1408, 21, true, true},   {448, 55, true, true},
      {512, 3, true, true},     {528, 6, true, true},     {560, 7, true, true},     {592, 24, true, true},
      {656, 25, true, true},    {784, 26, true, true},    {912, 43, true, true},    {976, 54, true, true},
      {1008, 58, false, false}, {1536, 58, false, false}, {2047, 58, false, false},
  };
  for (const Ch& c : channels) {
    EXPECT_EQ(u.Value(kSrcType, c.k), c.type) << c.k;
    EXPECT_EQ(u.Value(kDstType, c.k), c.type) << c.k;
    EXPECT_EQ(u.Active(kCross, c.k), c.cross) << c.k;
    EXPECT_EQ(u.Active(kSrcType, c.k), c.src) << c.k;
    EXPECT_EQ(u.Active(kInputLabel, c.k), c.src) << c.k;
    EXPECT_EQ(u.Active(kInputGain, c.k), c.src) << c.k;
  }
  EXPECT_TRUE(u.Active(kOutputLabel, 64));
  EXPECT_TRUE(u.Active(kDstType, 64));
  EXPECT_FALSE(u.Active(kDstType, 976));  // summing outputs are sources
  EXPECT_FALSE(u.Active(kOutputLabel, 976));

  // The count and the two keys together pin the active block: 1024 rows, with 7168 inside and 8192
  // outside.
  EXPECT_EQ(u.ActiveKeys(kEqType, 9216).size(), 1024u);
  EXPECT_TRUE(u.Active(kEqType, 7168));
  EXPECT_FALSE(u.Active(kEqType, 8192));
  EXPECT_EQ(u.Offered(kEqType, 7168).size(), 51u);
  // The build sets the limits of a row even when it leaves that row inactive, as it does with key
  // 300.
  EXPECT_EQ(u.Desc(kSumInput, 300).max, 2048.0f);
  EXPECT_EQ(u.Desc(kSumInput, 300).softMax, 2048.0f);
  EXPECT_FALSE(u.Active(kSumInput, 300));

  // Eight keys per slot again: the AD card in slot 0 marks 0 to 7, the DA card in slot 1 marks 8
  // to 15.
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(u.Value(kAdConfig, k), k < 8 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(u.Value(kDaConfig, k), k >= 8 && k < 16 ? 1.0f : 0.0f) << k;
  }
  // The hardware rows always exist; the description of every board was derived on the way.
  EXPECT_EQ(u.Offered(kHwStatus, 3), (std::vector<u32>{0, 1, 2, 3}));
  EXPECT_EQ(u.Text(kDescription, kDanteIpKey), L"Dante IP");
  EXPECT_EQ(u.Text(kDescription, SlotKey(7)), L"Zorpa Card");
}

TEST(FirstGenModel, CardChannelsAboveSixtyFourFollowTheFirmware) {
  struct Case {
    u32 fw;
    float low, high;  // port types of channel 0 and channel 1024 with a MADI card in slot 0
  };
  const Case cases[] = {{1050208, 58, 58}, {1050209, 58, 58}, {1050215, 58, 58}, {1050216, 27, 28}};
  for (const Case& c : cases) {
    ModelUnit u(L"Varro");
    u.Firmware(c.fw);
    u.Card(0, K::MadiCard);
    u.Card(1, K::SdiCard);
    u.Configure();
    EXPECT_EQ(u.Value(kDstType, 0), c.low) << c.fw;
    EXPECT_EQ(u.Value(kDstType, 63), c.low) << c.fw;
    EXPECT_EQ(u.Value(kDstType, 1024), c.high) << c.fw;
    EXPECT_EQ(u.Value(kDstType, 1087), c.high) << c.fw;
    // The SDI card's channels 64 .. 127 carry nothing; they exist from 1.5.2.9 on only as numbers.
    EXPECT_EQ(u.Value(kDstType, 1088), 58.0f) << c.fw;
    EXPECT_EQ(u.Active(kCross, 1024), c.high != 58) << c.fw;
  }
}

TEST(FirstGenModel, DigiLinkCardPorts) {
  ModelUnit u(L"Mesko");
  u.Firmware(2020003);
  u.Card(2, K::DigiLinkCard);
  u.Configure();
  // Slot 2 starts at 128 and 1152, and the card fills 32 channels of each block. Its port types
  // depend on the slot: 12 and 13 here, 20 and 21 in slot 6 of the studio unit, which is 8 + 2 *
  // slot and the number after it.
  for (u32 k = 128; k <= 159; ++k) EXPECT_EQ(u.Value(kSrcType, k), 12.0f) << k;
  for (u32 k = 160; k <= 191; ++k) EXPECT_EQ(u.Value(kSrcType, k), 58.0f) << k;
  for (u32 k = 1152; k <= 1183; ++k) EXPECT_EQ(u.Value(kSrcType, k), 13.0f) << k;
  for (u32 k = 1184; k <= 1215; ++k) EXPECT_EQ(u.Value(kSrcType, k), 58.0f) << k;
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{3, 12, 13, 24}));
  // Key 3 is 1 + slot 2. Key 0 is absent because no DigiLink main board was reported.
  EXPECT_EQ(u.ActiveKeys(0x80078, 9), (std::vector<u32>{3}));
  EXPECT_EQ(u.ActiveKeys(kPhd, 18), (std::vector<u32>{6, 7}));
  EXPECT_EQ(u.ListText(kSampleRateAdapt, 0, 20), L"DigiLink Card 3");
  // The list ends with its highest value, so a last entry of 14 shows that 20, the card's number
  // for sample rate adaption, was not added.
  EXPECT_EQ(u.Offered(kSyncInput).back(), 14u);  // a DigiLink card is no sync input
}

TEST(FirstGenModel, SyncPriorityKeys) {
  for (u32 fw : {2010012u, 2010013u}) {
    ModelUnit u(L"Varro");
    u.Firmware(fw);
    u.Configure();
    std::vector<u32> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};
    if (fw == 2010013)
      for (u32 k = 18; k <= 25; ++k) expected.push_back(k);
    EXPECT_EQ(u.ActiveKeys(kSyncPriority, 26), expected) << fw;
  }
}

TEST(FirstGenModel, PhdEmulationValues) {
  struct Case {
    std::wstring model;
    u32 fw;
    std::vector<u32> main, card;
  };
  const Case cases[] = {
      {L"Varro", 2020003, {0, 1, 2, 3}, {0, 1, 2, 3, 4}},
      {L"Varro", 2000401, {0, 1}, {}},  // DigiLink cards need 2.2.0.3
      {L"Varro", 2000402, {0, 1, 2, 3}, {}},
      {L"Brana", 2030002, {0, 1, 2, 3}, {3, 4}},
      {L"Brana", 2030003, {3}, {4}},
      {L"Brana", 2030102, {3}, {4}},
      {L"Brana", 2030103, {3}, {3, 4}},
  };
  for (const Case& c : cases) {
    ModelUnit u(c.model);
    u.MainBoard(tBoardFamily::FirstGen, true);
    u.Firmware(c.fw);
    u.Card(4, K::DigiLinkCard);
    u.Configure();
    EXPECT_EQ(u.Offered(kPhd, 0), c.main) << c.fw;
    EXPECT_EQ(u.Offered(kPhd, 1), c.main) << c.fw;
    EXPECT_EQ(u.Offered(kPhd, 10), c.card) << c.fw;
    EXPECT_EQ(u.Offered(kPhd, 11), c.card) << c.fw;
    EXPECT_EQ(u.Active(kPhd, 10), !c.card.empty()) << c.fw;
  }
}

TEST(FirstGenModel, SecondGenerationDigiLinkMainBoardIsNotOne) {
  ModelUnit u(L"Varro");
  u.MainBoard(tBoardFamily::SecondGen, true);
  u.Firmware(2040403);
  u.Configure();
  // The board's part number belongs to the other family, so this model gives it no DigiLink rows.
  // Channel 528 stays 58, where the studio unit has type 6.
  EXPECT_FALSE(u.Active(0x80078, 0));
  EXPECT_EQ(u.Value(kSrcType, 528), 58.0f);
}

// Every firmware threshold of the family: the rule is off one below it and on at it.
TEST(FirstGenModel, FirmwareThresholds) {
  struct Case {
    const char* what;
    u32 threshold;
    // A function rather than a value, because the answer must be read after each build.
    std::function<bool(ModelUnit&)> on;
  };
  // The inner lambda captures by copy, since id and key are gone once the outer one has returned.
  auto active = [](u32 id, u32 key) { return [=](ModelUnit& u) { return u.Active(id, key); }; };
  // For thresholds that add an entry to a list whose row may already be active, where checking the
  // row alone would show nothing.
  auto offered = [](u32 id, u32 key, u32 v) {
    return [=](ModelUnit& u) {
      for (u32 x : u.Offered(id, key))
        if (x == v) return true;
      return false;
    };
  };
  // Slots of the studio unit: 0 AD, 1 DA, 2 SDI, 3 AES, 4 MADI, 5 Dante, 6 DigiLink, 7 Zorpa.
  const Case cases[] = {
      {"Sync Output", 1020016, active(0x80010, 0)},
      {"Dante SR control main", 1020017, active(0x800d1, 0)},
      {"IP of the second Dante port", 1030001, active(0x800b0, 2)},
      {"Dante Switch Mode main", 1030001, active(0x800d2, 0)},
      {"AD Board Type", 1030004, active(0x10070, 0)},
      {"Fan Status", 1030007, active(0x800f0, 2)},
      {"routing labels and gains", 1040007, active(kInputLabel, 0)},
      {"output labels", 1040007, active(kOutputLabel, 64)},
      {"summing rows", 1040103, active(kSumInput, 0)},
      {"summing channels", 1040103, active(kSrcType, 976)},
      {"AES Channel Status", 1050001, active(0x80100, 0)},
      {"MADI DSD mode", 1050003, active(0x80069, 0)},
      {"upper card channels", 1050209, active(kSrcType, 1344)},
      {"AES card inputs", 1050212, active(0x80101, 24)},
      {"AES card channels", 1050212, active(kSrcType, 192)},
      {"Redundancy", 1050214, active(0x80071, 0)},
      {"Input Active Status", 1050214, active(0x80074, 0)},
      {"MADI card", 1050216, active(0x80073, 8)},
      {"Dante latency main", 2000102, active(0x800d3, 0)},
      {"Dante pref. master main", 2000103, active(0x800d6, 0)},
      {"MADI channel count", 2000207, active(0x8006a, 0)},
      {"Madi Input Rate", 2000207, active(0x80075, 8)},
      {"Input Sample Rate", 2000207, active(0x800e1, 0)},
      {"AES Input Rate", 2000207, active(0x80103, 24)},
      {"PHD values above 1", 2000402, offered(kPhd, 0, 2)},
      {"Eq rows", 2000703, active(kEqType, 7168)},
      {"Eq Delay", 2000706, active(0x19008a, 896)},
      {"Dante lock main (above 2.0.7.9)", 2000710, active(0x800d7, 0)},
      {"SDI Audio Rate", 2000711, active(0x30039, 16)},
      {"Dante Switch Mode card", 2010005, active(0x800d2, 6)},
      {"Dante lock card", 2010005, active(0x800d7, 6)},
      {"Dante port type", 2010004, offered(kRouteSources, 0, 49)},
      {"Dante SR control card", 2010008, active(0x800d1, 6)},
      {"Dante SRC Enable", 2010009, active(0x8010b, 6)},
      {"Dante latency card", 2010010, active(0x800d3, 6)},
      {"Dante If Status", 2010012, active(0x8010c, 5)},
      {"Sync. Priority of cards", 2010013, active(kSyncPriority, 18)},
      {"Dante card sync", 2010013, offered(kSyncInput, 0, 23)},
      {"Dante RX Channels", 2020001, active(0x80118, 0)},
      {"DigiLink card mode", 2020003, active(0x80078, 7)},
      {"DigiLink card PHD", 2020003, active(kPhd, 14)},
      {"DigiLink port type", 2020003, offered(kRouteDest, 0, 20)},
      {"DigiLink sample rate adapt", 2020003, offered(kSampleRateAdapt, 0, 24)},
      {"Main If Label", 2020006, active(kMainIfLabel, 0)},
      {"Option Mode ZelLink", 2030703, offered(kOptionMode, 0, 3)},
      {"Fast Link Mode", 2030703, active(0x80076, 0)},
      {"ZelLink rows", 2030703, active(0x80128, 0)},
      {"AD Group Gain", 2040403, active(0x10012, 0)},
      {"AD Group", 2040403, active(kAdGroup, 0)},
  };
  // One unit serves all cases, so the firmware moves down as well as up between builds. A row that
  // a newer firmware switched on must therefore be switched off again by the next build, or the
  // check below the threshold fails.
  ModelUnit u(L"Varro");
  FitStudioVarro(u, 0);
  for (const Case& c : cases) {
    u.Firmware(c.threshold - 1);
    u.Configure();
    EXPECT_FALSE(c.on(u)) << c.what << " below " << c.threshold;
    u.Firmware(c.threshold);
    u.Configure();
    EXPECT_TRUE(c.on(u)) << c.what << " at " << c.threshold;
  }
}

TEST(FirstGenModel, DualSourceMadiCardAndDanteFirmware) {
  ModelUnit u(L"Varro");
  u.Board(kDanteIpKey, L"DNT-IP");
  u.Card(3, K::MadiDualSrcCard);
  for (u32 fw : {2040301u, 2040302u}) {
    u.Firmware(fw);
    u.Configure();
    const bool on = fw == 2040302;
    EXPECT_EQ(u.Active(0x8006c, 9), on) << fw;
    EXPECT_EQ(u.Active(0x8006b, 9), on) << fw;
    EXPECT_EQ(u.Active(0x80070, 5), on) << fw;
    // Channel 192 is the start of slot 3. MADI types also step by two per slot: 27 in slot 0, 33
    // here, 35 in slot 4.
    EXPECT_EQ(u.Value(kDstType, 192), on ? 33.0f : 58.0f) << fw;
  }
  // The Dante interface's own firmware gates its lock and domain rows.
  for (const wchar_t* dfw : {L"swoskel: 0.4.1.0", L"swoskel: 0.4.1.1"}) {
    u.Versions(kDanteIpKey, dfw);
    u.Configure();
    // The expected result is read from the last digit of the version text, so a further version in
    // this list must end in 1 exactly when the row should be active.
    EXPECT_EQ(u.Active(0x80108, 0), std::wstring(dfw).back() == L'1');
  }
  // Without HW Status 1 the Dante interface is not there.
  u.Report(kHwStatus, kDanteIpKey, 3.0f);
  u.Configure();
  EXPECT_FALSE(u.Active(0x800d0, 0));
  EXPECT_EQ(u.Value(kSrcType, 912), 58.0f);
}

TEST(FirstGenModel, MeterStreamSettings) {
  struct Case {
    u32 fw;
    u32 capacity;
    bool encodingA;
  };
  for (const Case& c : {Case{1050211, 64, false}, Case{1050212, 510, false}, Case{2030104, 510, false},
                        Case{2030105, 255, true}}) {
    ModelUnit u(L"Rinto");
    u.Firmware(c.fw);
    u.Configure();
    EXPECT_EQ(u.adapt.StreamCapacity(), c.capacity) << c.fw;
    EXPECT_EQ(u.adapt.EncodingA(), c.encodingA) << c.fw;
  }
}
