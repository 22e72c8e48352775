// The interpreter base: entries, value checks and the decoding of the unit's messages.

#include "FerroTestSupport.h"
#include "ParamDescBuild.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ferro_test;

namespace {

// A model of 17 one-channel parameters that all live at address 10 (raw block 8 .. 11),
// reported by controller 1 of table 0; it records what it is asked to decode.
const SParamTextPair kNoTexts{L"", L""};
SFerroDescriptor SharedRow(u32 id) {
  return {MakeParamDesc(id, 1, VT_INT, 0, 127, 0, 127, 0, 1, kNoTexts, nullptr), 10, 1, 0, 0};
}
const SFerroDescriptor kSharedRows[17] = {
    SharedRow(0),  SharedRow(1),  SharedRow(2),  SharedRow(3),  SharedRow(4),  SharedRow(5),
    SharedRow(6),  SharedRow(7),  SharedRow(8),  SharedRow(9),  SharedRow(10), SharedRow(11),
    SharedRow(12), SharedRow(13), SharedRow(14), SharedRow(15), SharedRow(16),
};

class SharedAddressModel : public CUnitInterpreter {
 public:
  SharedAddressModel() { m_rows = kSharedRows; }
  ~SharedAddressModel() override { Reset(); }
  bool CountChannels() override {
    m_rowCount = 17;
    m_entryCount = 17;
    return true;
  }
  bool AllocBuffers() override {
    m_rawBase = 8;
    m_raw.assign(4, 0);
    std::array<int, kControllers> table;
    table.fill(kUnusedController);
    table[1] = 10;
    m_ccTables.assign(1, table);
    for (u32 i = 0; i < 17; ++i)
      if (!InitEntry(i, &m_rows[i], 0)) return false;
    return true;
  }
  bool SetConfiguration(const u8*, const SCardRecord*, u32) override { return true; }
  bool BuildEntries() override { return true; }
  bool DecodeValue(u32 entry, const u8* bytes, float* value) override {
    decoded.push_back({entry, bytes[0]});
    *value = bytes[0];
    return true;
  }
  tKvResult SendValue(u32, float, const std::wstring*, bool) override { return KV_OK; }

  std::vector<std::pair<u32, u8>> decoded;
};

}  // namespace

TEST(UnitInterpreter, ConfigureBuildsEveryEntryOfEveryChannel) {
  CFerroInterpret interp;
  EXPECT_FALSE(interp.Configure(nullptr));
  const u8 version[4] = {1, 2, 0, 0};
  ASSERT_TRUE(interp.Configure(version));
  EXPECT_EQ(interp.EntryCount(), 147u);
  EXPECT_EQ(interp.RawLength(), 195u);
  EXPECT_EQ(interp.RawBase(), 18u);

  // Mic Gain channel 1: two bytes at 44 and 45, controllers 5 and 37 of table 0.
  u32 e = 0;
  ASSERT_TRUE(interp.FindEntry(F::kMicGain, 1, &e));
  const SInterpEntry* mic = interp.Entry(e);
  EXPECT_EQ(mic->desc.key, 1u);
  EXPECT_EQ(mic->addresses, (Bytes{44, 45}));
  EXPECT_EQ(mic->controllers, (Bytes{5, 37}));
  EXPECT_EQ(mic->active, 0);
  // A list entry has one availability flag per list value; a row without bytes has no addresses.
  ASSERT_TRUE(interp.FindEntry(F::kAdDdSource, 3, &e));
  EXPECT_EQ(interp.Entry(e)->availability.size(), 14u);
  ASSERT_TRUE(interp.FindEntry(F::kUnitName, 0, &e));
  EXPECT_TRUE(interp.Entry(e)->addresses.empty());
  // The signal bytes of channel 7 sit at 220, reported by controller 71 of table 1.
  ASSERT_TRUE(interp.FindEntry(F::kAdDdOverload, 7, &e));
  EXPECT_EQ(interp.Entry(e)->addresses, (Bytes{220}));
  EXPECT_EQ(interp.Entry(e)->controllers, (Bytes{71}));
  EXPECT_EQ(interp.Entry(e)->ccTable, 1);

  EXPECT_FALSE(interp.FindEntry(F::kMicGain, 8, &e));
  EXPECT_EQ(e, interp.EntryCount());
  EXPECT_FALSE(interp.InitEntry(interp.EntryCount(), &FerroDescriptorTable[0], 0));
}

TEST(UnitInterpreter, EntryChecks) {
  Unit unit(VariantOne());
  CFerroInterpret& interp = unit.adapt.Ferro();
  const u32 adSource = unit.Entry(F::kAdDdSource, 0);  // values 0 .. 4 of 14 available
  const u32 mic = unit.Entry(F::kMicGain, 0);
  const u32 name = unit.Entry(F::kUnitName);
  const u32 madi = unit.Entry(F::kMadiFrameRate);  // no MADI card: inactive
  struct Case {
    u32 entry;
    float value;
    tKvResult expected;
  } cases[] = {
      {adSource, 0.0f, KV_OK},
      {adSource, 4.4f, KV_OK},                 // rounded to 4 (S/PDIF)
      {adSource, 5.6f, KV_LIST_UNAVAILABLE},   // 6: TDIF, no such card
      {adSource, 14.0f, KV_LIST_UNAVAILABLE},  // beyond the list
      {adSource, -0.4f, KV_OK},                // rounds to 0
      {adSource, -1.0f, KV_LIST_UNAVAILABLE},  // not taken for value 0
      {adSource, NAN, KV_LIST_UNAVAILABLE},
      {mic, -18.0f, KV_OK},
      {mic, 72.0f, KV_OK},
      {mic, 72.5f, KV_OUT_OF_RANGE},
      {mic, -18.5f, KV_OUT_OF_RANGE},
      {mic, NAN, KV_OUT_OF_RANGE},
      {name, 0.0f, KV_OK},
      {madi, 0.0f, KV_INACTIVE},
      {interp.EntryCount(), 0.0f, KV_INACTIVE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interp.CheckEntryValue(c.entry, c.value), c.expected) << c.entry << " " << c.value;
}

TEST(UnitInterpreter, ControlChangesThatReachNoEntryChangeNothing) {
  Unit unit(VariantOne());
  const Bytes before(unit.adapt.Ferro().Raw(), unit.adapt.Ferro().Raw() + F::kRawLength);
  unit.store.Clear();
  EXPECT_EQ(unit.Cc(0xB0, 0x00, 0x11), KV_NOT_FOUND);  // controller 0: not used
  EXPECT_EQ(unit.Cc(0xB0, 102, 0x11), KV_NOT_FOUND);   // address 212: no entry carries it
  EXPECT_EQ(unit.Cc(0xB2, 0x04, 0x11), KV_NOT_FOUND);  // there is no table 2
  EXPECT_EQ(unit.Cc(0xB0, 0x80, 0x11), KV_NOT_FOUND);
  EXPECT_EQ(unit.adapt.OnUnitMessage(0, before.data(), 2), KV_BAD_ARG);
  EXPECT_EQ(unit.adapt.OnUnitMessage(0, nullptr, 3), KV_BAD_ARG);
  EXPECT_EQ(Bytes(unit.adapt.Ferro().Raw(), unit.adapt.Ferro().Raw() + F::kRawLength), before);
  EXPECT_TRUE(unit.store.events.empty());
}

TEST(UnitInterpreter, ControlChangeInsideTheRawBlockDecodesWithTheStoredOtherByte) {
  Unit unit(VariantOne());
  unit.Data(Unit::RawBlock({{42, 20}, {43, 64}}));  // Mic Gain channel 0: 2.5 dB
  ASSERT_FLOAT_EQ(unit.Value(A::kIdMicGain, 0), 2.5f);
  unit.store.Clear();
  // A new first byte: the value is decoded from 30 and the stored second byte 64.
  EXPECT_EQ(unit.Cc(0xB0, 0x04, 30), KV_OK);
  EXPECT_EQ(unit.adapt.Ferro().Raw()[42 - 18], 30);
  EXPECT_FLOAT_EQ(unit.Value(A::kIdMicGain, 0), 12.5f);
  const auto events = unit.store.For(unit.Row(A::kIdMicGain, 0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 0);
  EXPECT_FLOAT_EQ(events[0].value, 12.5f);
  // The same byte again changes nothing and reports nothing.
  unit.store.Clear();
  EXPECT_EQ(unit.Cc(0xB0, 0x04, 30), KV_OK);
  EXPECT_TRUE(unit.store.For(unit.Row(A::kIdMicGain, 0)).empty());
}

TEST(UnitInterpreter, RawBlockOfTheWrongLengthIsRefused) {
  Unit unit(VariantOne());
  Bytes raw = Unit::RawBlock({{26, 3}});
  ASSERT_EQ(unit.Data(raw), KV_OK);
  Bytes shorter = Unit::RawBlock({{26, 5}});
  shorter.pop_back();
  EXPECT_EQ(unit.Data(shorter), KV_BAD_ARG);
  EXPECT_EQ(unit.adapt.Ferro().Raw()[26 - 18], 3);
  EXPECT_EQ(unit.adapt.OnUnitMessage(2, raw.data(), -1), KV_BAD_ARG);
}

TEST(UnitInterpreter, RawBlockReportsEveryRowChangedOrNot) {
  Unit unit(VariantOne());
  unit.store.Clear();
  ASSERT_EQ(unit.Data(Unit::RawBlock({})), KV_OK);
  // Phase Inversion channel 5 stays 0 but is reported (forced).
  const auto events = unit.store.For(unit.Row(0x10028, 5));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FLOAT_EQ(events[0].value, 0.0f);
}

TEST(UnitInterpreter, IdentityReportsTheFifthByteOnlyWhenItChanges) {
  Unit unit(VariantOne());
  const u32 unitId = unit.Row(0x1000028);
  unit.store.Clear();
  const u8 zero[5] = {1, 2, 3, 4, 0};
  const u8 seven[5] = {1, 2, 3, 4, 7};
  EXPECT_EQ(unit.adapt.OnUnitMessage(1, zero, 5), KV_OK);  // 0 is what is stored at start
  EXPECT_TRUE(unit.store.For(unitId).empty());
  EXPECT_EQ(unit.adapt.OnUnitMessage(1, seven, 5), KV_OK);
  EXPECT_EQ(unit.adapt.OnUnitMessage(1, seven, 5), KV_OK);
  ASSERT_EQ(unit.store.For(unitId).size(), 1u);
  EXPECT_FLOAT_EQ(unit.Value(0x1000028), 7.0f);
  EXPECT_EQ(unit.adapt.OnUnitMessage(1, seven, 4), KV_BAD_ARG);
}

TEST(UnitInterpreter, TextStopsAtTheFirstZero) {
  Unit unit(VariantOne());
  const u32 name = unit.Row(0x1000038);
  unit.store.Clear();
  const u8 text[12] = {'S', 't', 'u', 'd', 'i', 0, 'X', 'Y', 0, 0, 0, 0};
  EXPECT_EQ(unit.adapt.OnUnitMessage(3, text, 12), KV_OK);
  EXPECT_EQ(unit.Text(0x1000038), L"Studi");
  ASSERT_EQ(unit.store.For(name).size(), 1u);
  EXPECT_EQ(unit.store.For(name)[0].text, L"Studi");
  // The same text again is still reported: the unit sent it.
  EXPECT_EQ(unit.adapt.OnUnitMessage(3, text, 12), KV_OK);
  EXPECT_EQ(unit.store.For(name).size(), 2u);
  EXPECT_EQ(unit.adapt.OnUnitMessage(3, text, 11), KV_BAD_ARG);
}

TEST(UnitInterpreter, OptionRecordsIgnoreARemainder) {
  Unit unit(VariantOne());
  const SCardRecord5* records = nullptr;
  int count = -1;
  EXPECT_FALSE(unit.adapt.GetEntryTable(&records, &count));
  const Bytes bytes = {0, 1, 2, 3, 4, 2, 9, 8, 7, 6, 0x55};
  EXPECT_EQ(unit.Options(bytes), KV_OK);
  ASSERT_TRUE(unit.adapt.GetEntryTable(&records, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[1].kind, 2);
  EXPECT_EQ(Bytes(records[1].data, records[1].data + 4), (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(Bytes(records[0].data, records[0].data + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(unit.adapt.GetEntryTable(nullptr, &count));
}

TEST(UnitInterpreter, OtherMessageKindsAreIgnored) {
  Unit unit(VariantOne());
  unit.store.Clear();
  EXPECT_EQ(unit.adapt.OnUnitMessage(7, nullptr, 0), KV_OK);
  EXPECT_TRUE(unit.store.events.empty());
}

// Choice: a control change reaches every entry that carries its address, however many share it.
TEST(UnitInterpreter, EveryEntrySharingAnAddressIsDecoded) {
  SharedAddressModel model;
  const u8 version[4] = {0, 0, 0, 0};
  ASSERT_TRUE(model.Configure(version));
  const u8 cc[3] = {0xB0, 1, 0x2A};
  EXPECT_EQ(model.DecodeMessage(0, cc, 3), KV_OK);
  ASSERT_EQ(model.decoded.size(), 17u);
  for (u32 i = 0; i < 17; ++i) EXPECT_EQ(model.decoded[i], (std::pair<u32, u8>{i, 0x2A}));
  EXPECT_EQ(model.Raw()[2], 0x2A);
}

TEST(UnitInterpreter, ResetForgetsEverything) {
  Unit unit(VariantOne());
  CFerroInterpret& interp = unit.adapt.Ferro();
  interp.Reset();
  EXPECT_EQ(interp.EntryCount(), 0u);
  EXPECT_EQ(interp.RawLength(), 0u);
  EXPECT_FALSE(interp.HasVersion());
  EXPECT_FALSE(interp.HasCards());
  const u8 version[4] = {1, 2, 0, 0};
  // Without a configured interpreter there is no version store to take a configuration.
  EXPECT_FALSE(interp.SetConfiguration(version, nullptr, 0));
}
