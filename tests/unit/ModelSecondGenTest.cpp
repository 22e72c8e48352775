// Model rules of the second-generation family, for units described by their boards, cards and
// firmware as the handshake reports them.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace model_test;
using K = tCardKind;

namespace {

// Parameter ids used in more than one place or worth a name; ids checked only here and there stay
// as hex literals in the tests. The key that goes with an id is a converter key, a channel or a
// list index, depending on the parameter.
constexpr u32 kAdInput = 0x10000, kAdInput2 = 0x10008, kMicGain = 0x10010, kInstGain = 0x10011,
              kLineClip = 0x10048, kMaxOutputLevel = 0x20008, kDaMute = 0x20010, kDaCount = 0x20011,
              kDaFilter = 0x20012, kDaType = 0x20013, kDaSignal = 0x20020, kDaOverload = 0x20028,
              kDaCarrier = 0x20030, kSyncInput = 0x80008, kSyncPriority = 0x80020, kSampleRateAdapt = 0x80028,
              kOptionMode = 0x80070, kPhd = 0x80080, kAdatIn = 0x80120, kRouteSources = 0x180000,
              kRouteDest = 0x180008, kCross = 0x180010, kSrcType = 0x180018, kDstType = 0x180020,
              kInputLabel = 0x180028, kInputAlias = 0x180029, kOutputLabel = 0x180030,
              kOutputAlias = 0x180031, kEqType = 0x190060, kTrigger = 0x210068, kTrgSlot = 0x210040,
              kAdConfig = 0x2000000, kDaConfig = 0x2000008;

// Both ends are included, so Range(0, 5) gives six keys, and from > to gives an empty list. A `to`
// of the largest u32 would never end the loop.
std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> v;
  for (u32 i = from; i <= to; ++i) v.push_back(i);
  return v;
}
// Appends b to its own copy of a, without sorting or dropping duplicates. The lists are compared
// element by element, so callers must pass the parts in ascending order.
std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Firmware 1000007 is the lowest that switches this board's rows on; the next test covers the
// version just below. In slot 0 converter keys and channels both start at 0, so the numbers here
// are offsets within the board.
TEST(SecondGenModel, AnalogBaseBoardInSlotZero) {
  ModelUnit u(L"Vesko");
  u.MainBoard(tBoardFamily::SecondGen);
  u.Firmware(1000007);
  u.Card(0, K::AnalogBaseBoard);
  u.Configure();

  // Comparing the whole list of active keys also catches a row that is switched on for a converter
  // the board does not have. The id is streamed in hex so a failure can be matched to the
  // constants above.
  for (u32 id : {kAdInput, kAdInput2, kMicGain, 0x10020u, 0x10028u, 0x10038u, 0x10050u, 0x10058u})
    EXPECT_EQ(u.ActiveKeys(id, 64), (std::vector<u32>{0, 1})) << std::hex << id;
  EXPECT_TRUE(u.ActiveKeys(kLineClip, 64).empty());
  EXPECT_EQ(u.Offered(kAdInput2, 0), (std::vector<u32>{1, 2}));
  EXPECT_EQ(u.Offered(kAdInput, 1), (std::vector<u32>{0, 1}));
  // The soft limit lies 3 below the hard one, so the two have to be checked separately.
  EXPECT_EQ(u.Desc(kMicGain, 0).softMax, 69.0f);
  EXPECT_EQ(u.Desc(kMicGain, 0).max, 72.0f);
  EXPECT_EQ(u.Desc(kInstGain, 1).softMin, -15.0f);
  EXPECT_EQ(u.Desc(kInstGain, 1).softMax, 69.0f);
  EXPECT_TRUE(u.Active(kInstGain, 1));

  // Six converter keys serve eight output channels: keys 0 to 3 carry one channel each, keys 4 and
  // 5 carry two each, and 4 + 2 * 2 = 8. That is why the level rows end at 5 while the signal rows
  // checked next run to 7.
  for (u32 id : {kMaxOutputLevel, kDaMute, kDaCount, kDaType})
    EXPECT_EQ(u.ActiveKeys(id, 64), Range(0, 5)) << std::hex << id;
  for (u32 id : {kDaSignal, kDaOverload, kDaCarrier})
    EXPECT_EQ(u.ActiveKeys(id, 64), Range(0, 7)) << std::hex << id;
  EXPECT_EQ(u.ActiveKeys(kDaFilter, 64), (std::vector<u32>{4, 5}));
  // The headphone pairs. Only these keys get the wider range, the quieter default and a channel
  // count of 2; the current value must match the default as well, not just the description.
  for (u32 k : {4u, 5u}) {
    const SParamDesc d = u.Desc(kMaxOutputLevel, k);
    EXPECT_EQ(d.min, -80.0f);
    EXPECT_EQ(d.softMin, -80.0f);
    EXPECT_EQ(d.max, 19.0f);
    EXPECT_EQ(d.softMax, 19.0f);
    EXPECT_EQ(d.defaultValue, -30.0f);
    EXPECT_EQ(u.Value(kMaxOutputLevel, k), -30.0f);
    EXPECT_EQ(u.Value(kDaCount, k), 2.0f);
    EXPECT_EQ(u.Value(kDaType, k), 2.0f);
  }
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 0).min, -60.0f);  // channels 0 .. 3 keep the catalogue's range
  EXPECT_EQ(u.Value(kDaCount, 0), 1.0f);

  // Aliases go by channel, not by converter key: key 4 stands for channels 4 and 5, which are
  // named Headphone 1L and 1R.
  const wchar_t* outputs[8] = {L"Monitor 1L",   L"Monitor 1R",   L"Monitor 2L",   L"Monitor 2R",
                               L"Headphone 1L", L"Headphone 1R", L"Headphone 2L", L"Headphone 2R"};
  for (u32 c = 0; c < 8; ++c) {
    EXPECT_EQ(u.Text(kOutputAlias, c), outputs[c]);
    EXPECT_TRUE(u.Active(kOutputAlias, c));
  }
  EXPECT_EQ(u.Text(kInputAlias, 0), L"Mic/inst 1");
  EXPECT_EQ(u.Text(kInputAlias, 1), L"Mic/inst 2");
  EXPECT_EQ(u.Text(kInputAlias, 2), L"");

  // Port types: inputs 0, 1 are sources and outputs; 2 .. 7 outputs only.
  EXPECT_EQ(u.Value(kSrcType, 0), 0.0f);
  EXPECT_EQ(u.Value(kDstType, 0), 1.0f);
  EXPECT_TRUE(u.Active(kInputLabel, 1));
  // In these tests a type of 58 comes with inactive rows on that side. Channel 2 is an output
  // only, so its source type is 58 while its destination type is 1.
  EXPECT_EQ(u.Value(kSrcType, 2), 58.0f);
  EXPECT_EQ(u.Value(kDstType, 7), 1.0f);
  EXPECT_FALSE(u.Active(kSrcType, 7));
  // The cross point row follows the destination side, so it is active for channel 7 although that
  // channel has no source.
  EXPECT_TRUE(u.Active(kCross, 7));
  EXPECT_EQ(u.Value(kDstType, 8), 58.0f);

  // All 64 converter keys are walked, eight for each of the eight slots, so that a flag set for an
  // empty slot fails too.
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(u.Value(kAdConfig, k), k < 2 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(u.Value(kDaConfig, k), k < 6 ? 1.0f : 0.0f) << k;
  }
  // The board adds type 0 to the sources and type 1 to the destinations, matching its channel
  // types. Type 53 is not offered yet because the generators need firmware 1000601.
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{0, 4, 5, 24, 43}));
  EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{1, 4, 5, 24, 43}));
}

// One version below the board's threshold. Converter rows and channel types must stay off, while
// the names, which do not depend on firmware, are still filled in.
TEST(SecondGenModel, AnalogBaseBoardBeforeItsFirmware) {
  ModelUnit u(L"Vesko");
  u.Firmware(1000006);
  u.Card(0, K::AnalogBaseBoard);
  u.Configure();
  for (u32 id : {kAdInput2, kMicGain, kInstGain, kMaxOutputLevel, kDaMute, kDaSignal, kDaFilter})
    EXPECT_TRUE(u.ActiveKeys(id, 64).empty()) << std::hex << id;
  // Without the board's rules the headphone key falls back to a count of 1 instead of 2.
  EXPECT_EQ(u.Value(kDaCount, 4), 1.0f);
  EXPECT_EQ(u.Value(kAdConfig, 0), 0.0f);
  EXPECT_EQ(u.Value(kDstType, 0), 58.0f);
  // The labels are there all the same.
  EXPECT_EQ(u.Text(kOutputAlias, 4), L"Headphone 1L");
  EXPECT_EQ(u.Text(kInputAlias, 1), L"Mic/inst 2");
  EXPECT_TRUE(u.Active(kOutputAlias, 4));
}

// The same board moved to slot 2. Converter keys move by 2 * 8 = 16 and channels by 2 * 128 = 256,
// so the headphone keys 4 and 5 become 20 and 21. The firmware is 1010008 because the AD Group row
// 0x10078 is active only from there.
TEST(SecondGenModel, AnalogBaseBoardInSlotTwo) {
  ModelUnit u(L"Pirel");
  u.Firmware(1010008);
  u.Card(2, K::AnalogBaseBoard);
  u.Configure();
  for (u32 id : {kMaxOutputLevel, kDaMute, kDaCount, kDaType})
    EXPECT_EQ(u.ActiveKeys(id, 64), Range(16, 21)) << std::hex << id;
  EXPECT_EQ(u.ActiveKeys(kMicGain, 64), (std::vector<u32>{16, 17}));
  EXPECT_EQ(u.ActiveKeys(0x10078, 64), (std::vector<u32>{16, 17}));
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(u.Value(kAdConfig, k), k == 16 || k == 17 ? 1.0f : 0.0f) << k;
    // Described wherever the board sits, as its rows are.
    EXPECT_EQ(u.Value(kDaConfig, k), k >= 16 && k <= 21 ? 1.0f : 0.0f) << k;
    // Each key outside the headphone pair keeps a count of 1, whether or not a converter sits
    // there.
    EXPECT_EQ(u.Value(kDaCount, k), k == 20 || k == 21 ? 2.0f : 1.0f) << k;
  }
  EXPECT_EQ(u.Value(kMaxOutputLevel, 20), -30.0f);
  EXPECT_EQ(u.Text(kOutputAlias, 256), L"Monitor 1L");
  EXPECT_EQ(u.Value(kDstType, 256), 1.0f);
  EXPECT_EQ(u.Value(kSrcType, 257), 0.0f);
}

// Slot 3 puts the first converter key at 3 * 8 = 24 and the first channel at 3 * 128 = 384. The
// headphones take channels 384 to 387 and the AES outputs start 64 channels further on, at 448.
TEST(SecondGenModel, AesHeadphoneBaseBoard) {
  // The two versions on either side of the threshold. Each pass builds a new unit, so nothing from
  // the first can carry over into the second.
  for (u32 fw : {1000515u, 1000516u}) {
    ModelUnit u(L"Tessin");
    u.Firmware(fw);
    u.Card(3, K::AesHpBaseBoard);
    u.Configure();
    const bool on = fw == 1000516;
    EXPECT_EQ(u.ActiveKeys(kMaxOutputLevel, 64), on ? (std::vector<u32>{24, 25}) : std::vector<u32>{}) << fw;
    EXPECT_EQ(u.ActiveKeys(kDaMute, 64), on ? (std::vector<u32>{24, 25}) : std::vector<u32>{}) << fw;
    // The signal rows cover all eight keys of the slot, more than the four headphone channels.
    EXPECT_EQ(u.ActiveKeys(kDaSignal, 64), on ? Range(24, 31) : std::vector<u32>{}) << fw;
    EXPECT_EQ(u.ActiveKeys(kDaFilter, 64), on ? (std::vector<u32>{24, 25}) : std::vector<u32>{}) << fw;
    // The names do not wait for the firmware, so these two lines have no `on` case.
    EXPECT_EQ(u.Text(kOutputAlias, 384), L"Headphone 1L");
    EXPECT_EQ(u.Text(kOutputAlias, 387), L"Headphone 2R");
    EXPECT_EQ(u.Value(kDstType, 387), on ? 1.0f : 58.0f);
    EXPECT_EQ(u.Value(kDstType, 388), 58.0f);
    EXPECT_EQ(u.Value(kDstType, 448), on ? 3.0f : 58.0f);
    EXPECT_EQ(u.Value(kDstType, 463), on ? 3.0f : 58.0f);
    // The AES port exists on the destination side only. Its source type stays 58 at both versions,
    // and so type 3 appears among the route destinations below but not among the sources.
    EXPECT_EQ(u.Value(kSrcType, 448), 58.0f);
    EXPECT_FALSE(u.Active(kSrcType, 448));
    EXPECT_EQ(u.Active(kOutputLabel, 448), on);
    if (on) {
      EXPECT_EQ(u.Value(kMaxOutputLevel, 25), -30.0f);
      EXPECT_EQ(u.Value(kDaType, 24), 2.0f);
      EXPECT_EQ(u.Value(kDaConfig, 25), 1.0f);
      EXPECT_EQ(u.Value(kDaConfig, 26), 0.0f);
      EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{1, 3, 4, 5, 24, 43}));
      EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{4, 5, 24, 43}));
    }
  }
}

// One unit with a different card in each slot, on the highest firmware any threshold in these
// tests asks for, so what is missing from a list is missing because of the hardware and not the
// version.
TEST(SecondGenModel, StudioUnitListsAndPortTypes) {
  ModelUnit u(L"Vesko");
  u.MainBoard(tBoardFamily::SecondGen);
  u.Firmware(1010008);
  u.Board(kSfpKey2, K::SfpModule);
  u.Board(kModuleKey, K::ThunderboltModule);
  // The position in the array is the slot: card s owns the channels from s * 128 and the converter
  // keys from s * 8. Changing the order moves nearly every number below.
  const K cards[8] = {K::AnalogBaseBoard, K::AdMicCard, K::DaCard,    K::SdiCard,
                      K::AesEbuCard,      K::MadiCard,  K::DanteCard, K::DigiLinkCard};
  for (u32 s = 0; s < 8; ++s) u.Card(s, cards[s]);
  u.Configure();

  EXPECT_EQ(u.adapt.StreamCapacity(), 255u);
  EXPECT_TRUE(u.adapt.EncodingA());
  // Sources and destinations differ in types 0, 1 and 53 only. Types 54, 55 and 57 occur among the
  // channels below but are offered in neither list.
  EXPECT_EQ(u.Offered(kRouteSources),
            (std::vector<u32>{0, 2, 3, 4, 5, 22, 23, 24, 25, 26, 37, 38, 43, 50, 52, 53}));
  EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{1, 2, 3, 4, 5, 22, 23, 24, 25, 26, 37, 38, 43, 50, 52}));
  EXPECT_EQ(u.Offered(kSyncInput), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 16}));
  EXPECT_EQ(u.Offered(kSampleRateAdapt), (std::vector<u32>{0, 3, 4, 5, 6, 7, 8, 9, 16, 17}));
  // A card's entry is 10 plus its slot, while its text counts slots from one: the Dante card in
  // slot 6 is entry 16 and reads Card 7.
  EXPECT_EQ(u.ListText(kSyncInput, 0, 16), L"Dante Card 7");
  EXPECT_EQ(u.ListText(kSampleRateAdapt, 0, 17), L"DigiLink Card 8");
  // A card's trigger ports start at 9 + 8 * slot. The SDI card in slot 3 starts at 33, the AES/EBU
  // card in slot 4 fills 41 to 48, and the DigiLink card in slot 7 starts at 65. The Dante card in
  // slot 6 adds none, which leaves 57 to 64 out.
  EXPECT_EQ(u.Offered(kTrigger), Join({0, 1, 2, 3, 4, 6, 33, 34}, Join(Range(41, 50), {65, 66})));
  EXPECT_EQ(u.ListText(kTrigger, 0, 33), L"SDI Card 4 - 1");
  EXPECT_EQ(u.ListText(kTrigger, 0, 48), L"AES/EBU Card 5 - 8");
  EXPECT_EQ(u.ListText(kTrigger, 0, 50), L"Madi Card 6 - 2");
  EXPECT_EQ(u.ListText(kTrigger, 0, 66), L"DigiLink Card 8 - 2");
  EXPECT_EQ(u.ListText(kTrigger, 0, 0), L"ADAT 1");
  // Besides 0, the values are slot numbers counted from one, for just the cards that offer trigger
  // ports: slots 3, 4, 5 and 7.
  EXPECT_EQ(u.Offered(kTrgSlot, 100), (std::vector<u32>{0, 4, 5, 6, 8}));
  EXPECT_EQ(u.ActiveKeys(kPhd, 18), (std::vector<u32>{16, 17}));
  EXPECT_EQ(u.Offered(kPhd, 16), (std::vector<u32>{3, 4}));
  EXPECT_EQ(u.ActiveKeys(kOptionMode, 10), (std::vector<u32>{0, 1, 7}));
  EXPECT_EQ(u.Offered(kOptionMode, 0), (std::vector<u32>{0, 1, 3}));
  EXPECT_EQ(u.Offered(kOptionMode, 7), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.ActiveKeys(kSyncPriority, 26), Join(Range(1, 8), Range(10, 17)));
  EXPECT_EQ(u.ActiveKeys(0x800e0, 14), Range(0, 8));
  EXPECT_EQ(u.ActiveKeys(kAdatIn, 2), (std::vector<u32>{0, 1}));
  EXPECT_TRUE(u.Active(0x80110));
  EXPECT_TRUE(u.Active(0x80100));

  // Expected type and row activity are kept apart because one does not follow from the other:
  // channel 128 has type 0 on both sides, yet only its source rows are active.
  struct Ch {
    u32 k;
    float src, dst;
    bool srcRows, dstRows;
  };
  // Mostly the first and last channel of a port and the first one past it, where an off-by-one in
  // the layout would show. The AES/EBU card, for example, runs from 4 * 128 = 512 to 527, and 528
  // must be empty. From 1024 on the channels no longer belong to the slots.
  const Ch channels[] = {
      {0, 0, 1, true, true},        {2, 58, 1, false, true},     {8, 58, 58, false, false},
      {128, 0, 0, true, false},     {135, 0, 0, true, false},    {136, 58, 58, false, false},
      {256, 1, 1, false, true},     {384, 2, 2, true, true},     {416, 58, 58, false, false},
      {512, 3, 3, true, true},      {527, 3, 3, true, true},     {528, 58, 58, false, false},
      {640, 37, 37, true, true},    {704, 38, 38, true, true},   {768, 50, 50, true, true},
      {895, 50, 50, true, true},    {896, 22, 22, true, true},   {928, 58, 58, false, false},
      {960, 23, 23, true, true},    {1024, 52, 52, true, true},  {1280, 43, 43, true, true},
      {1536, 24, 24, true, true},   {1600, 25, 25, true, true},  {1728, 26, 26, true, true},
      {1856, 58, 58, false, false}, {1920, 4, 4, true, true},    {1935, 5, 5, true, true},
      {1936, 53, 53, true, false},  {1937, 53, 53, true, false}, {1938, 58, 58, false, false},
      {2048, 55, 55, true, true},   {2175, 55, 55, true, true},  {2200, 58, 58, false, false},
      {2496, 54, 54, true, false},  {3072, 57, 57, true, true},  {4095, 57, 57, true, true},
  };
  for (const Ch& c : channels) {
    EXPECT_EQ(u.Value(kSrcType, c.k), c.src) << c.k;
    EXPECT_EQ(u.Value(kDstType, c.k), c.dst) << c.k;
    EXPECT_EQ(u.Active(kSrcType, c.k), c.srcRows) << c.k;
    EXPECT_EQ(u.Active(kDstType, c.k), c.dstRows) << c.k;
    // Labels and input processing are compared below channel 2048 only; the type rows are compared
    // for the whole table.
    if (c.k < 2048) {
      EXPECT_EQ(u.Active(kInputLabel, c.k), c.srcRows) << c.k;
      EXPECT_EQ(u.Active(kOutputLabel, c.k), c.dstRows) << c.k;
      EXPECT_FALSE(u.Active(0x190000, c.k)) << c.k;  // no input processing on this family
    }
  }
  EXPECT_TRUE(u.Active(kCross, 2496));  // the summing outputs are routed by cross point
  // The generators are sources only and so have no cross point.
  EXPECT_FALSE(u.Active(kCross, 1936));
  EXPECT_EQ(u.Text(kInputAlias, 1936), L"Tarn gen.");
  EXPECT_EQ(u.Text(kInputAlias, 1937), L"Sine gen.");

  // Inputs come from the base board in slot 0 (keys 0 and 1) and the mic card in slot 1 (8 to 15);
  // outputs from the base board (0 to 5) and the DA card in slot 2 (16 to 23).
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(u.Value(kAdConfig, k), k < 2 || (k >= 8 && k < 16) ? 1.0f : 0.0f) << k;
    EXPECT_EQ(u.Value(kDaConfig, k), k < 6 || (k >= 16 && k < 24) ? 1.0f : 0.0f) << k;
  }
  // Key 8 is the mic card's first input. Its soft limit is 71, against 69 on the base board, so
  // limits must follow the card and not the parameter.
  EXPECT_EQ(u.Desc(kMicGain, 8).softMax, 71.0f);
  // The keys below 8192, and below 1024 for the next id, must be inactive: only output processing
  // is there.
  EXPECT_EQ(u.ActiveKeys(kEqType, 9216), Range(8192, 9215));
  EXPECT_EQ(u.ActiveKeys(0x19008a, 1152), Range(1024, 1151));
}

// The DigiLink main board has no ADAT ports. Types 4 and 5 give way to 6 and 7, and the ADAT
// channels 1920 to 1935 go empty while 1856 to 1919, empty on the ADAT board, come into use.
TEST(SecondGenModel, DigiLinkMainBoard) {
  ModelUnit u(L"Halde");
  u.MainBoard(tBoardFamily::SecondGen, true);
  u.Firmware(1010008);
  u.Configure();
  for (u32 id : {0x80120u, 0x80121u, 0x80122u}) EXPECT_TRUE(u.ActiveKeys(id, 2).empty());
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{6, 7, 24, 43, 53}));
  for (u32 k = 1920; k <= 1935; ++k) EXPECT_EQ(u.Value(kSrcType, k), 58.0f) << k;
  EXPECT_EQ(u.Value(kSrcType, 1856), 6.0f);
  EXPECT_EQ(u.Value(kDstType, 1919), 7.0f);
  EXPECT_EQ(u.ActiveKeys(kPhd, 18), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.Offered(kPhd, 0), (std::vector<u32>{3}));
  EXPECT_EQ(u.ActiveKeys(0x80078, 9), (std::vector<u32>{0}));
  // Sync inputs 3 and 4 are the DigiLink ports' on a Halde; with a DigiLink main board no sync input.
  EXPECT_EQ(u.Offered(kSyncInput), (std::vector<u32>{0, 1, 2, 5, 8}));
  // The text is there although entry 3 is not offered, so a list's names do not depend on which
  // values can be chosen.
  EXPECT_EQ(u.ListText(kSyncInput, 0, 3), L"DigiLink 1");
  // A Halde offers its DigiLink trigger ports instead of the ADAT ones.
  EXPECT_EQ(u.Offered(kTrigger), (std::vector<u32>{2, 7, 8}));
  // Keys 0 and 9 are the gaps in the sync priority rows, before and between the runs 1 to 8 and 10
  // to 17.
  EXPECT_FALSE(u.Active(kSyncPriority, 9));
  EXPECT_FALSE(u.Active(kSyncPriority, 0));
}

// Only the boot version is reported, with no cpufw entry. That must count as version 0, which is
// below even the lowest threshold of 14, and not as an unknown version that leaves the rows on.
TEST(SecondGenModel, MissingCpuFirmwareIsVersionZero) {
  ModelUnit u(L"Lumet");
  u.Versions(kMainKey, L"boot: 1.0.0.0");
  u.Card(4, K::AesEbuCard);
  u.Configure();
  EXPECT_EQ(u.adapt.FirmwareVersion(), 0u);
  EXPECT_FALSE(u.Active(0x80100));
  EXPECT_FALSE(u.Active(kAdatIn, 0));
  // Key 32 is the first of slot 4, from 4 * 8.
  EXPECT_TRUE(u.Active(0x80101, 32));  // the card's own rows need no firmware
  EXPECT_FALSE(u.Active(0x210000, 0));
  EXPECT_FALSE(u.Active(kTrigger));
}

// Each feature is tested at its threshold and one below it, which pins the exact version. Every
// check names a single row or list value that stands for the whole feature.
TEST(SecondGenModel, FirmwareThresholds) {
  struct Case {
    const char* what;
    u32 threshold;
    std::function<bool(ModelUnit&)> on;
  };
  // Both helpers capture by value because the returned check outlives the call that made it;
  // references to the arguments would dangle by the time the loop runs it.
  auto active = [](u32 id, u32 key) { return [=](ModelUnit& u) { return u.Active(id, key); }; };
  auto offered = [](u32 id, u32 key, u32 v) {
    return [=](ModelUnit& u) {
      for (u32 x : u.Offered(id, key))
        if (x == v) return true;
      return false;
    };
  };
  // Slots: 0 analog base board, 1 AES/HP base board, 2 MADI dual SRC, 3 AES/EBU.
  const Case cases[] = {
      {"AES Channel Status", 14, active(0x80100, 0)},
      {"ADAT rows", 55, active(kAdatIn, 1)},
      {"analog base board", 1000007, active(kMicGain, 0)},
      {"analog base board outputs", 1000007, active(kMaxOutputLevel, 5)},
      {"Input Status of key 7", 1000101, active(0x800e0, 7)},
      {"Option Mode ZelLink", 1000303, offered(kOptionMode, 0, 3)},
      {"ZelLink rows", 1000303, active(0x80128, 1)},
      {"AES/HP base board", 1000516, active(kMaxOutputLevel, 8)},
      {"AES/HP port type", 1000516, offered(kRouteDest, 0, 3) /* also the AES card */},
      {"generators", 1000601, active(kSrcType, 1936)},
      {"generator port type", 1000601, offered(kRouteSources, 0, 53)},
      {"routing presets", 1000701, active(0x210000, 31)},
      {"trigger port", 1000701, active(kTrigger, 0)},
      {"MADI dual SRC card", 1000806, active(0x8006c, 7)},
      {"MADI dual SRC port", 1000806, active(kDstType, 256)},
      {"Sine generator", 1000810, active(0x80130, 0)},
      {"Preset Sort", 1010005, active(0x210001, 0)},
      {"AD Group Gain", 1010008, active(0x10012, 0)},
      {"AD Group", 1010008, active(0x10078, 1)},
  };
  // One unit serves all cases, so Configure must also take rows away: where two cases share a
  // threshold, the second goes back one version and expects its row to be off again.
  ModelUnit u(L"Rudal");
  u.Board(kSfpKey2, K::SfpModule);
  u.Card(0, K::AnalogBaseBoard);
  u.Card(1, K::AesHpBaseBoard);
  u.Card(2, K::MadiDualSrcCard);
  u.Card(3, K::AesEbuCard);
  for (const Case& c : cases) {
    // The AES/EBU card in slot 3 also brings type 3, so it is reported absent for these cases;
    // otherwise the type would be offered below the threshold too and the first check would fail.
    // This has to come before both Configure calls.
    if (c.threshold == 1000516) u.Report(kHwStatus, SlotKey(3), 0.0f);  // only the base board gives type 3
    u.Firmware(c.threshold - 1);
    u.Configure();
    EXPECT_FALSE(c.on(u)) << c.what << " below " << c.threshold;
    u.Firmware(c.threshold);
    u.Configure();
    EXPECT_TRUE(c.on(u)) << c.what << " at " << c.threshold;
    // Puts the card back for the next case. It takes part again from that case's first Configure.
    u.Report(kHwStatus, SlotKey(3), 1.0f);
  }
}
