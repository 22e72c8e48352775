// The serial adapter base and the older converter's public rows: row table, targets, texts,
// the write and read flow, and the raw-block and card operations.

#include "FerroTestSupport.h"
#include "IKvParCallback.h"
#include "InitVersion.h"
#include "KvParams.h"
#include "ParamGroupTable.h"
#include "shared/UnitTables.h"

#include <gtest/gtest.h>

#include <set>

using namespace ferro_test;

namespace {

using Target = std::pair<u32, u32>;  // device row, key

// The targets of a row as (device row, key) pairs.
std::vector<Target> TargetsOf(Unit& unit, u32 id, u32 key) {
  std::vector<Target> out;
  // The order of the result is the order the adapter gives, and callers compare whole vectors, so
  // a row whose targets are right but reordered fails as well.
  for (u32 e : unit.adapt.Targets(unit.Row(id, key))) {
    const SInterpEntry* entry = unit.adapt.Ferro().Entry(e);
    if (!entry) {
      // An index without an entry becomes a pair that none of the expected lists holds, so the
      // comparison fails and prints it instead of the helper reading through a null pointer.
      out.push_back({999, 999});
      continue;
    }
    out.push_back({entry->desc.paramId, entry->desc.key});
  }
  return out;
}

// An adapter that records the dependent-change hooks.
class RecordingAdapt : public CFerroAdapt {
 public:
  // Both hooks log first and then call the base class, so the adapter under test keeps its normal
  // behaviour while the calls are counted.
  void OnValueStored(u32 row) override {
    stored.push_back(row);
    CFerroAdapt::OnValueStored(row);
  }
  // The second argument is the value the row had before the write; the new one has to be read from
  // the adapter.
  void OnValueChanged(u32 row, float oldValue) override {
    changed.push_back({row, oldValue});
    CFerroAdapt::OnValueChanged(row, oldValue);
  }
  std::vector<u32> stored;
  std::vector<std::pair<u32, float>> changed;
};

}  // namespace

TEST(FerroRows, OneHundredEightyEightRowsInGroupOrder) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.adapt.GetParamCount(), 188u);
  EXPECT_EQ(unit.adapt.GroupCount(), 208u);
  // The counter runs on across groups and is not reset, so a row number is the sum of the row
  // counts of all earlier groups plus the key. This ties GetParamDesc and FindParam to the order
  // of ParamGroupTable.
  u32 row = 0;
  for (const SParamGroup& g : ParamGroupTable) {
    const u32 n = SerialRowCount(g.serialCode);
    for (u32 key = 0; key < n; ++key, ++row) {
      SParamDesc d;
      ASSERT_EQ(unit.adapt.GetParamDesc(row, &d), KV_OK);
      EXPECT_EQ(d.paramId, g.id) << row;
      EXPECT_EQ(d.key, key) << row;
      u32 found = 0;
      EXPECT_EQ(unit.adapt.FindParam(g.id, key, &found), KV_OK);
      EXPECT_EQ(found, row);
    }
    u32 beyond = 0;
    if (n > 0) {
      EXPECT_EQ(unit.adapt.FindParam(g.id, n, &beyond), KV_NOT_FOUND);
      // A miss still writes the output: it gets the row count, one past the last valid row, so a
      // caller who ignores the result code does not end up on a real row.
      EXPECT_EQ(beyond, 188u);
    } else {
      // An id of network units only has no serial row.
      EXPECT_EQ(unit.adapt.FindParam(g.id, 0, &beyond), KV_NOT_FOUND);
    }
  }
  // The row counts of the table must add up to what the adapter reports; a group added to one side
  // only shows up here.
  EXPECT_EQ(row, 188u);
  // The id and key are valid here, so it is the null output pointer alone that is refused.
  EXPECT_EQ(unit.adapt.FindParam(0x10000, 0, nullptr), KV_BAD_ARG);
  SParamDesc d;
  EXPECT_EQ(unit.adapt.GetParamDesc(188, &d), KV_BAD_ARG);
  EXPECT_EQ(unit.adapt.GetParamDesc(0, nullptr), KV_BAD_ARG);
}

// Each expected list holds (device row, key) pairs in order. A pair row such as 0x10000 fans out
// to channels: key k keeps k on device row 0 and becomes 2k and 2k+1 on rows 2, 3 and 6, so key 1
// gives channels 2 and 3.
TEST(FerroRows, TargetsOfEveryParameter) {
  // Targets of the row with key 1 (key 0 for one-row parameters).
  const std::vector<std::pair<u32, std::vector<Target>>> expected = {
      {0x10000, {{0, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}, {6, 2}, {6, 3}}},
      {0x10008, {{0, 1}, {1, 1}}},
      {0x10010, {{2, 1}}},
      {0x10018, {{3, 1}}},
      {0x10020, {{0, 1}, {4, 1}}},
      {0x10028, {{5, 1}}},
      {0x10030, {{6, 1}}},
      {0x10038, {{7, 1}}},
      {0x10040, {{16, 0}}},
      {0x10048, {{17, 0}}},
      {0x10050, {{34, 1}}},
      {0x10058, {{35, 1}}},
      {0x10060, {{36, 1}}},
      {0x10068, {}},
      {0x20000, {{18, 0}}},
      {0x20010, {{19, 1}}},
      {0x20011, {}},
      {0x20013, {}},
      {0x20020, {{37, 1}}},
      {0x20030, {{38, 1}}},
      {0x80000, {{10, 0}, {8, 0}, {9, 0}, {41, 0}, {11, 0}, {40, 0}}},
      {0x80008, {{12, 0}, {11, 0}, {13, 0}}},
      {0x80010, {{14, 0}}},
      {0x80028, {{15, 0}}},
      {0x80030, {{20, 0}}},
      {0x80038, {{21, 0}}},
      {0x80040, {{22, 0}}},
      {0x80048, {{23, 0}}},
      {0x80050, {{24, 0}}},
      {0x80058, {{25, 0}}},
      {0x80060, {{26, 0}}},
      {0x80078, {{27, 0}}},
      {0x80088, {{39, 0}}},
      {0x80090, {{40, 0}}},
      {0x80098, {{41, 0}}},
      {0x800a0, {{42, 0}}},
      {0x100000, {}},
      {0x100008, {}},
      {0x100010, {}},
      {0x100018, {}},
      {0x100020, {}},
      {0x1000000, {{28, 0}}},
      {0x1000008, {{29, 0}}},
      {0x1000010, {{30, 0}}},
      {0x1000018, {{31, 0}}},
      {0x1000020, {{28, 0}, {29, 0}, {30, 0}, {31, 0}}},
      {0x1000028, {{32, 0}}},
      {0x1000030, {}},
      {0x1000038, {{33, 0}}},
      {0x1000040, {}},
      {0x2000000, {{43, 1}}},
      {0x2000008, {{44, 1}}},
      {0x2000010, {{45, 0}}},
      {0x3000000, {{46, 0}}},
  };
  // The loop below visits just the ids listed above, so this count catches a line lost from the
  // list, which would otherwise go untested without a failure.
  ASSERT_EQ(expected.size(), 54u);
  Unit unit(VariantOne());
  for (const auto& [id, targets] : expected) {
    // Key 1 is used wherever a group has it, because at key 0 a wrong key calculation such as 2k
    // instead of k would still give 0.
    const u32 key = SerialRowCount(FindParamGroup(id)->serialCode) > 1 ? 1 : 0;
    EXPECT_EQ(TargetsOf(unit, id, key), targets) << std::hex << id;
  }
  // The AD input of pair 3 reaches channels 6 and 7.
  EXPECT_EQ(TargetsOf(unit, 0x10000, 3),
            (std::vector<Target>{{0, 3}, {2, 6}, {2, 7}, {3, 6}, {3, 7}, {6, 6}, {6, 7}}));
  // Every target of every row is a real entry.
  for (u32 row = 0; row < 188; ++row)
    for (u32 e : unit.adapt.Targets(row)) EXPECT_LT(e, 147u) << row;
}

// The value type does not settle the row class: Phantom Power and AD/DD Signal are both switches,
// yet one is class 2 and the other class 0. Each case therefore states both.
TEST(FerroRows, DescriptorsAndRowClasses) {
  Unit unit(VariantOne());
  struct Case {
    u32 id;
    const wchar_t* name;
    u32 type;
    float max;
    int rowClass;
  } cases[] = {
      {0x10000, L"AD-DD Source", VT_LIST, 13, 2},      {0x10008, L"AD Input", VT_LIST, 1, 2},
      {0x10020, L"Phantom Power", VT_SWITCH, 1, 2},    {0x80000, L"Sample Rate", VT_LIST, 9, 2},
      {0x80008, L"Sync Input", VT_LIST, 15, 2},        {0x10050, L"AD/DD Signal", VT_SWITCH, 1, 0},
      {0x1000020, L"Unit Serial", VT_STRING, 1, 0},    {0x1000028, L"Unit ID", VT_INT, 99, 1},
      {0x1000040, L"Enable Prop Page", VT_LIST, 2, 0}, {0x100000, L"Channel Mode", VT_LIST, 1, 2},
  };
  for (const Case& c : cases) {
    const SParamDesc d = unit.Desc(c.id);
    // This has to stop the test, since the next line dereferences the name.
    ASSERT_NE(d.name, nullptr);
    EXPECT_EQ(*d.name, c.name) << std::hex << c.id;
    EXPECT_EQ(d.valueType, c.type) << std::hex << c.id;
    EXPECT_FLOAT_EQ(d.max, c.max) << std::hex << c.id;
    // Starts at a value that is no expected class, so a call that returns KV_OK without writing
    // the output is noticed.
    int rowClass = -1;
    EXPECT_EQ(unit.adapt.GetParamAux(unit.Row(c.id), &rowClass), KV_OK);
    EXPECT_EQ(rowClass, c.rowClass) << std::hex << c.id;
  }
  EXPECT_TRUE(unit.Desc(0x1000020).flags & PF_MODEL_LOCKED);
  EXPECT_TRUE(unit.Desc(0x1000040).flags & PF_HIDDEN);
  EXPECT_EQ(unit.adapt.GetParamAux(188, nullptr), KV_BAD_ARG);

  // The public Sync Input joins three device lists.
  const SParamDesc sync = unit.Desc(0x80008);
  // The soft maximum equals the last index of the 16 texts below, so every one of the joined
  // options can be reached.
  EXPECT_FLOAT_EQ(sync.softMax, 15.0f);
  const std::wstring expected[16] = {L"Internal", L"AES 11",       L"Word clock",      L"Super clock",
                                     L"AES/EBU",  L"S/PDIF",       L"Optical",         L"TDIF",
                                     L"PHD",      L"ProTools",     L"8 AES/EBU",       L"SDIF-3",
                                     L"Madi",     L"Video, 25 Hz", L"Video, 29.97 Hz", L"Video, 30 Hz"};
  // The position of a text is the value that selects it. Inserting an option in the middle would
  // shift the meaning of all later values.
  for (u32 v = 0; v < 16; ++v) EXPECT_EQ(sync.optionTexts[v], expected[v]) << v;
}

TEST(FerroRows, InitialValuesAndTexts) {
  Unit unit(VariantOne());
  EXPECT_EQ(unit.Text(0x100010, 3), L"< AD >");
  EXPECT_EQ(unit.Text(0x100018, 7), L"< DA >");
  EXPECT_EQ(unit.Text(0x1000038), L"");
  EXPECT_FLOAT_EQ(unit.Value(0x80000), 1.0f);  // defaults of the descriptors
  EXPECT_FLOAT_EQ(unit.Value(0x80050), 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x1000040), 2.0f);
  // The identity rows carry the version bytes.
  EXPECT_FLOAT_EQ(unit.Value(0x1000000), 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x1000008), 2.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x1000010), 5.0f);
  // These four rows hold 1, 2, 5 and 123 in the order of the version bytes, the same numbers from
  // which the serial text Ferro02-005-123 is put together.
  EXPECT_FLOAT_EQ(unit.Value(0x1000018), 123.0f);
}

TEST(FerroRows, SerialNumberTexts) {
  // For family 3 the number is series * 128 + run, padded to five digits. Series 1 and run 2 give
  // 130, shown as 00130 for model 0x00 and, with 70000 added, as 70130 for model 0x10. The largest
  // case is 127 * 128 + 127 = 16383, hence 86383.
  struct Case {
    u8 family, model, series, run;
    const wchar_t* text;
  } cases[] = {
      {1, 2, 5, 123, L"Ferro02-005-123"},        {1, 3, 0, 7, L"Ferro03-000-007"},
      {2, 1, 12, 34, L"TOLAN01-012-034"},        {3, 0x10, 1, 2, L"Tulk 70130"},
      {3, 0x00, 1, 2, L"Vinta-00130"},           {3, 0x10, 127, 127, L"Tulk 86383"},
      {1, 0x27, 1, 1, L"Invalid serial number"},  // only an exact model pair counts
      {4, 0, 0, 0, L"Invalid serial number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFerroAdapt::SerialNumberText(c.family, c.model, c.series, c.run), c.text);
    // The same bytes are checked twice, through the static function and through the row of a unit
    // set up with them and no cards, so the two paths cannot drift apart.
    Unit unit({{c.family, c.model, c.series, c.run}, {}});
    EXPECT_EQ(unit.Text(0x1000020), c.text);
  }
}

// The serial text row targets device rows 28 to 31, the ones behind the four identity rows. A
// single changed byte from the unit must therefore rebuild the text as well as update its own row.
TEST(FerroRows, SerialNumberFollowsTheUnit) {
  Unit unit(VariantOne());
  const u32 serial = unit.Row(0x1000020);
  // Drops the events recorded while the unit was set up, so that the count below covers this one
  // message.
  unit.store.Clear();
  ASSERT_EQ(unit.Cc(0xB0, 117, 124), KV_OK);  // Run Number
  EXPECT_EQ(unit.Text(0x1000020), L"Ferro02-005-124");
  const auto events = unit.store.For(serial);
  // One message gives exactly one report for the text row. It is an ASSERT because the next lines
  // index the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 0);
  EXPECT_EQ(events[0].text, L"Ferro02-005-124");
  EXPECT_FLOAT_EQ(unit.Value(0x1000018), 124.0f);
}

TEST(FerroRows, UnitTypeText) {
  // In family 3 models 0x15 and 0x05 differ in bit 0x10 alone, and that is enough to turn Vinta
  // into Gorran2.
  struct Case {
    u8 family, model;
    const wchar_t* text;
  } cases[] = {
      {1, 2, L"Ferro"}, {1, 3, L"Ferro-r"}, {3, 0x15, L"Gorran2"}, {3, 0x05, L"Vinta"}, {4, 0, L"Unknown"},
  };
  for (const Case& c : cases) {
    Unit unit({{c.family, c.model, 0, 0}, {}});
    EXPECT_EQ(unit.Text(0x1000030), c.text);
  }
  // Variant 3, model 0, with a limits record asking for the strict check: a PHD unit.
  Unit unit({{3, 0, 0, 0}, {}});
  unit.Options({F::kOptionLimits, 9, 1, 0, 0});
  EXPECT_EQ(unit.Text(0x1000030), L"Vinta PHD");
  EXPECT_EQ(unit.Text(0x1000030), L"Vinta PHD");  // the stored text keeps no suffix
  Unit other({{3, 0x10, 0, 0}, {}});
  // The same limits record has no effect on the name of model 0x10, so the suffix depends on the
  // model as well as on the record.
  other.Options({F::kOptionLimits, 9, 1, 0, 0});
  EXPECT_EQ(other.Text(0x1000030), L"Gorran2");
}

TEST(FerroAdaptBase, NothingBeforeInit) {
  CFerroAdapt adapt;
  FakeSession session;
  FakeStore store;
  float v = 0.0f;
  SParamDesc d;
  u32 row = 7;
  int count = 0;
  const SCardRecord* cards = nullptr;
  const u8* raw = nullptr;
  EXPECT_EQ(adapt.GetParamCount(), 0u);
  EXPECT_EQ(adapt.FindParam(0x10000, 0, &row), KV_NOT_FOUND);
  EXPECT_EQ(adapt.GetParamDesc(0, &d), KV_BAD_ARG);
  EXPECT_EQ(adapt.GetValue(0, &v, nullptr), KV_BAD_ARG);
  EXPECT_EQ(adapt.SetValue(0, 1.0f, nullptr, false, true, 0, false, false), KV_BAD_ARG);
  EXPECT_EQ(adapt.CheckValue(0, 1.0f, 0), KV_BAD_ARG);
  EXPECT_FALSE(adapt.GetCardList(&count, &cards));
  EXPECT_EQ(adapt.GetRawBlock(&count, &raw), E_ACCESSDENIED);
  // The null pointer is reported even though the adapter is not initialised, so the argument check
  // comes before the access check.
  EXPECT_EQ(adapt.GetRawBlock(nullptr, &raw), E_POINTER);
  EXPECT_FALSE(adapt.SendCurrentBlock());
  const u8 version[4] = {1, 2, 0, 0};
  // Each null argument makes Init fail, and the failed attempts leave the adapter usable: the
  // fourth call, with all arguments present, succeeds on the same object.
  EXPECT_FALSE(adapt.Init(nullptr, &store, version));
  EXPECT_FALSE(adapt.Init(&session, nullptr, version));
  EXPECT_FALSE(adapt.Init(&session, &store, nullptr));
  EXPECT_TRUE(adapt.Init(&session, &store, version));
  EXPECT_EQ(adapt.GetParamCount(), 188u);
  // Reset leads back to the state before Init: no rows, no groups and no pointer to the session.
  adapt.Reset();
  EXPECT_EQ(adapt.GetParamCount(), 0u);
  EXPECT_EQ(adapt.GroupCount(), 0u);
  EXPECT_EQ(adapt.Session(), nullptr);
}

TEST(FerroAdaptBase, IntegerRowsStoreWholeNumbersAndStillRunTheHooks) {
  FakeSession session;
  FakeStore store;
  // Built by hand instead of through the Unit helper, because the hooks can only be recorded in a
  // derived adapter. Init has to come before SetConfiguration.
  RecordingAdapt adapt;
  const Config config = VariantOne();
  ASSERT_TRUE(adapt.Init(&session, &store, config.version.data()));
  ASSERT_TRUE(adapt.SetConfiguration(config.version.data(), config.cards.data(), 6));
  u32 row = 0;
  ASSERT_EQ(adapt.FindParam(0x1000028, 0, &row), KV_OK);  // Unit ID, integer 0..99
  // Puts a known 3 in the row first; the logs and the session are then cleared so that the next
  // write is seen alone.
  ASSERT_EQ(adapt.SetValue(row, 3.0f, nullptr, false, true, 0, false, false), KV_OK);
  adapt.stored.clear();
  adapt.changed.clear();
  session.Clear();

  // 3.4 is stored as 3, which is what the row already holds. It still counts as a write: the
  // result is KV_OK, both hooks run with 3 as the old value, and the message goes out.
  EXPECT_EQ(adapt.SetValue(row, 3.4f, nullptr, false, true, 0, false, false), KV_OK);
  float v = 0.0f;
  adapt.GetValue(row, &v, nullptr);
  EXPECT_FLOAT_EQ(v, 3.0f);
  EXPECT_EQ(adapt.stored, (std::vector<u32>{row}));
  ASSERT_EQ(adapt.changed.size(), 1u);
  EXPECT_FLOAT_EQ(adapt.changed[0].second, 3.0f);
  EXPECT_EQ(session.Wire(), (std::vector<Bytes>{{0xB0, 0x73, 0x03}}));

  // Here the value passed equals the stored one exactly, so nothing is done. Together with the 3.4
  // case this shows that the comparison uses the value as passed, before it is made whole.
  EXPECT_EQ(adapt.SetValue(row, 3.0f, nullptr, false, true, 0, false, false), KV_UNCHANGED);
  // The range is also checked on the value as passed: 99.5 is above 99 and is refused, not cut
  // down to 99, and the row keeps its 3.
  EXPECT_EQ(adapt.SetValue(row, 99.5f, nullptr, false, true, 0, false, false), KV_OUT_OF_RANGE);
  adapt.GetValue(row, &v, nullptr);
  EXPECT_FLOAT_EQ(v, 3.0f);
}

TEST(FerroAdaptBase, WarningsAreStoredButSentOnlyWhenAsked) {
  Unit unit(VariantThree());
  // The conflict below exists only at this rate, so the test must not go on from another one.
  ASSERT_FLOAT_EQ(unit.Value(0x80000), 1.0f);  // 48 kHz
  unit.session.Clear();
  // MADI Frame Rate High at 48 kHz is a conflict: stored, not sent.
  EXPECT_EQ(unit.Set(0x80038, 0, 1.0f), KV_CONFLICT);
  EXPECT_TRUE(unit.session.sent.empty());
  // Puts the row back, as a second write of 1 would otherwise match the value that was stored
  // despite the conflict.
  ASSERT_EQ(unit.Set(0x80038, 0, 0.0f), KV_OK);
  unit.session.Clear();
  // Asked to send anyway, the unit gets it.
  EXPECT_EQ(unit.Set(0x80038, 0, 1.0f, true), KV_CONFLICT);
  EXPECT_EQ(unit.session.Wire(), (std::vector<Bytes>{{0xB0, 0x72, 0x01}}));
  // At 96 kHz the stored value reads as it is.
  ASSERT_EQ(unit.Set(0x80000, 0, 3.0f), KV_OK);
  // The 1 stored during the conflict has survived the rate change without being written again.
  EXPECT_FLOAT_EQ(unit.Value(0x80038), 1.0f);
}

TEST(FerroAdaptBase, RowsSharingAnEntryFollowEachOther) {
  Unit unit(VariantOne());
  // The two parameters share device row 0 with the same key, so a write through one changes what
  // the other shows. The row that was not written has to be told through the store.
  const u32 written = unit.Row(0x10008, 0);
  const u32 source = unit.Row(0x10000, 0);
  unit.store.Clear();
  ASSERT_EQ(unit.Set(0x10008, 0, 1.0f), KV_OK);  // Mic on a line input: AD-DD Source becomes Mic
  const auto events = unit.store.For(source);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].event, 0);
  EXPECT_FLOAT_EQ(events[0].value, 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10000, 0), 1.0f);
  // Event 0 is how a value coming from the unit is announced. If the written row got it too, its
  // caller would take its own write for a change made at the unit.
  for (const Event& e : unit.store.For(written)) EXPECT_NE(e.event, 0);  // not reported as a unit value
}

TEST(FerroAdaptBase, LockedAndUntargetedRows) {
  Unit unit(VariantOne());
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x10050, 0, 1.0f), KV_READ_ONLY);  // AD/DD Signal
  EXPECT_EQ(unit.Set(0x1000020, 0, 0.0f), KV_READ_ONLY);
  // This row has an empty target list, so success means stored and nothing more.
  EXPECT_EQ(unit.Set(0x100000, 1, 1.0f), KV_OK);  // Channel Mode: stored, nothing to send
  // A list row answers with its own code for a value above its maximum of 1, where an integer row
  // would return KV_OUT_OF_RANGE.
  EXPECT_EQ(unit.Set(0x100000, 1, 2.0f), KV_LIST_UNAVAILABLE);
  EXPECT_EQ(unit.Set(0x100020, 0, 3.0f), KV_LIST_UNAVAILABLE);
  EXPECT_EQ(unit.SetText(0x100010, 2, L"Kick"), KV_OK);
  EXPECT_EQ(unit.Text(0x100010, 2), L"Kick");
  EXPECT_EQ(unit.SetText(0x100010, 2, L"Kick"), KV_UNCHANGED);
  // On a text row the number is ignored and the text pointer is required, so a null pointer is a
  // bad argument.
  EXPECT_EQ(unit.adapt.SetValue(unit.Row(0x100010, 2), 0.0f, nullptr, false, true, 0, false, false),
            KV_BAD_ARG);
  // Covers all writes above at once, the refused ones as well as those that were stored.
  EXPECT_TRUE(unit.session.sent.empty());
  EXPECT_FALSE(unit.adapt.SetLockOwner(0, 5));
  EXPECT_EQ(unit.adapt.GetLockOwner(0), 0);
  // A list value of the AD source that the cards do not offer.
  EXPECT_EQ(unit.Set(0x10000, 0, 6.0f), KV_LIST_UNAVAILABLE);
  // 6 lies within the maximum of 13 but is not offered by the fitted cards, while 14 is beyond the
  // list. Both give the same code, so callers cannot tell the two apart.
  EXPECT_EQ(unit.Set(0x10000, 0, 14.0f), KV_LIST_UNAVAILABLE);
}

TEST(FerroAdaptBase, UnitNameGoesOutAsText) {
  Unit unit(VariantOne());
  unit.session.Clear();
  EXPECT_EQ(unit.SetText(0x1000038, 0, L"Live Room"), KV_OK);
  // The 9 characters are followed by three zero bytes, which makes a field of 12 between the three
  // leading bytes and the closing 0xF7.
  EXPECT_EQ(
      unit.session.Wire(),
      (std::vector<Bytes>{{0xF0, 0x7D, 0x08, 'L', 'i', 'v', 'e', ' ', 'R', 'o', 'o', 'm', 0, 0, 0, 0xF7}}));
  EXPECT_EQ(unit.SetText(0x1000038, 0, L"Live Room"), KV_UNCHANGED);
}

TEST(FerroAdaptBase, RawBlockOperations) {
  Unit unit(VariantOne());
  int length = 0;
  const u8* data = nullptr;
  ASSERT_EQ(unit.adapt.GetRawBlock(&length, &data), S_OK);
  ASSERT_EQ(length, 195);
  unit.Data(Unit::RawBlock({{26, 3}}));
  // The block's first byte has number 18, so byte 26 is found at index 8. The pointer was fetched
  // before the message arrived and must show the new value without another GetRawBlock call.
  EXPECT_EQ(data[26 - 18], 3);

  Bytes block(195, 0x11);
  unit.session.Clear();
  // Only the exact length of 195 is accepted, and a wrong one is refused before anything is sent.
  EXPECT_EQ(unit.adapt.SendRawBlock(194, block.data()), E_KV_INVALID);
  EXPECT_TRUE(unit.session.sent.empty());
  EXPECT_EQ(unit.adapt.SendRawBlock(195, nullptr), E_POINTER);
  EXPECT_EQ(unit.adapt.SendRawBlock(195, block.data()), S_OK);
  ASSERT_EQ(unit.session.Wire().size(), 1u);
  // The 195 data bytes plus four bytes of framing.
  EXPECT_EQ(unit.session.Wire()[0].size(), 199u);
  EXPECT_EQ(unit.session.Wire()[0][2], 0x05);
  EXPECT_EQ(data[26 - 18], 3);  // the interpreter's copy is not changed
  // A session that does not take the message turns into E_FAIL. The flag is reset afterwards
  // because SendCurrentBlock needs a working session.
  unit.session.refuse = true;
  EXPECT_EQ(unit.adapt.SendRawBlock(195, block.data()), E_FAIL);
  unit.session.refuse = false;

  unit.session.Clear();
  EXPECT_TRUE(unit.adapt.SendCurrentBlock());
  ASSERT_EQ(unit.session.sent.size(), 1u);
  EXPECT_EQ(unit.session.sent[0].kind, 2);
  // Shows that the adapter's own copy goes out, with the 3 received earlier, and not the block of
  // 0x11 bytes sent before it.
  EXPECT_EQ(unit.session.sent[0].data[26 - 18], 3);
}

TEST(FerroAdaptBase, CardRecordsArePackedFiveBytesEach) {
  Unit unit(VariantOne());
  const u8 a[4] = {1, 2, 3, 4};
  const u8 b[4] = {5, 6, 7, 8};
  // On the wire each record is its number followed by its four data bytes, with no count and no
  // padding, so two records make ten bytes between the header and 0xF7.
  const SCardRecord5 records[2] = {{1, a}, {2, b}};
  unit.session.Clear();
  EXPECT_TRUE(unit.adapt.SendCardRecords(records, 2));
  EXPECT_EQ(unit.session.Wire(),
            (std::vector<Bytes>{{0xF0, 0x7D, 0x0A, 1, 1, 2, 3, 4, 2, 5, 6, 7, 8, 0xF7}}));
  EXPECT_FALSE(unit.adapt.SendCardRecords(nullptr, 1));
  int count = 0;
  const SCardRecord* cards = nullptr;
  ASSERT_TRUE(unit.adapt.GetCardList(&count, &cards));
  EXPECT_EQ(count, 6);
  EXPECT_STREQ(cards[1].name, "ADDD 1");
  EXPECT_FALSE(unit.adapt.GetCardList(nullptr, &cards));
}

TEST(FerroAdaptBase, NetworkOperationsDoNothing) {
  Unit unit(VariantOne());
  unit.session.Clear();
  // These calls report 0 and must not reach the session. That matters because callers can use the
  // common adapter interface without knowing which kind of unit is behind it.
  EXPECT_EQ(unit.adapt.OnReceive("x", 1, false), 0);
  EXPECT_EQ(unit.adapt.Restart(true), 0);
  EXPECT_EQ(unit.adapt.Resync(true), 0);
  EXPECT_EQ(unit.adapt.RestoreDefaults(), 0);
  EXPECT_EQ(unit.adapt.Identify(1), 0);
  EXPECT_EQ(unit.adapt.SetBootMode(true), 0);
  EXPECT_EQ(unit.adapt.ProgramFirmware(1, "S3"), 0);
  EXPECT_EQ(unit.adapt.SetNetworkSettings(0, 0, L"", L"", L"", L""), 0);
  unit.adapt.Tick();
  EXPECT_TRUE(unit.session.sent.empty());
}

// Through the parameter store, as every other part of the system reaches the unit.
TEST(FerroAdaptBase, OperableThroughTheStore) {
  CKvParams params(nullptr, nullptr);
  FakeSession session;
  CFerroAdapt adapt;
  const Config config = VariantOne();
  // The link is needed in both directions: the adapter gets the store here to report changes to
  // it, and SetUnitParams below gives the store the adapter to pass calls on to.
  ASSERT_TRUE(adapt.Init(&session, &params, config.version.data()));
  ASSERT_TRUE(adapt.SetConfiguration(config.version.data(), config.cards.data(), 6));
  params.SetUnitParams(&adapt);

  struct Observer final : IKvParCallback {
    tKvResult OnParChanged(int event, u32 index, float value, const std::wstring*) override {
      seen.push_back({event, index, value, false, {}});
      return 0;
    }
    std::vector<Event> seen;
  } observer;
  ASSERT_EQ(params.RegisterParCallback(&observer), 1u);

  EXPECT_EQ(params.GetParamCount(), 188u);
  u32 source = 0, mic = 0, prop = 0;
  ASSERT_EQ(params.FindParam(0x10000, 0, &source), KV_OK);
  ASSERT_EQ(params.FindParam(0x10010, 0, &mic), KV_OK);
  ASSERT_EQ(params.FindParam(0x1000040, 0, &prop), KV_OK);
  // Switches the input to Mic first, as the gain row applies to a mic source; the session is
  // cleared after it so that only the gain messages are compared.
  EXPECT_EQ(params.SetValue(source, 1.0f, nullptr, 0, false, 0, 0, false, false), KV_OK);
  session.Clear();
  EXPECT_EQ(params.SetValue(mic, 20.0f, nullptr, 0, false, 0, 0, false, false), KV_OK);
  // The wire value is the gain plus 18: a gain of 20 goes out as 38, which is 0x26. The message
  // from the unit further down runs the other way, where 0x30 is 48 and reads as 30.
  EXPECT_EQ(session.Wire(), (std::vector<Bytes>{{0xB0, 0x04, 0x26}, {0xB0, 0x24, 0x00}}));
  float v = 0.0f;
  EXPECT_EQ(params.GetValue(mic, &v, nullptr), KV_OK);
  EXPECT_FLOAT_EQ(v, 20.0f);
  ASSERT_FALSE(observer.seen.empty());
  EXPECT_EQ(observer.seen.back().row, mic);
  EXPECT_EQ(params.GetParamName(mic), "Mic Gain");
  // A value from the unit reaches the observers as event 0.
  observer.seen.clear();
  const u8 cc[3] = {0xB0, 0x04, 0x30};
  adapt.OnUnitMessage(0, cc, 3);
  ASSERT_EQ(observer.seen.size(), 1u);
  EXPECT_EQ(observer.seen[0].event, 0);
  EXPECT_FLOAT_EQ(observer.seen[0].value, 30.0f);
  // Enable Prop Page is hidden from the store's callers.
  EXPECT_EQ(params.GetValue(prop, &v, nullptr), KV_HIDDEN);
  int length = 0;
  const u8* raw = nullptr;
  EXPECT_EQ(params.GetRawBlock(&length, &raw), S_OK);
  EXPECT_EQ(length, 195);
  // The adapter is declared after the store and so is destroyed before it. Detaching it here keeps
  // the store from holding a pointer to a dead object.
  params.SetUnitParams(nullptr);
}

// Neither a missing card record nor one with an unfamiliar first byte makes the factory fail; both
// lead to the same adapter type, still without rows.
TEST(FerroAdaptBase, FactoryMakesTheConverterAdapterForAnyCard) {
  SCardRecord unknown;
  unknown.data[0] = 77;
  const SCardRecord* cards[] = {nullptr, &unknown};
  for (const SCardRecord* card : cards) {
    std::unique_ptr<CUnitCom::IAdapter> adapter = CInitVersion::CreateAdapter(card);
    ASSERT_NE(adapter, nullptr);
    EXPECT_NE(dynamic_cast<CFerroAdapt*>(adapter.get()), nullptr);
    EXPECT_EQ(adapter->GetUnitParams()->GetParamCount(), 0u);  // no rows before Init
  }
}

// Every row of a fully fitted unit reads, and every row that the unit lets the host set takes
// another value of its own and reads it back.
TEST(FerroAdaptBase, EveryRowReadsAndEverySettableRowWrites) {
  // All writes go to this one unit and stay in place, so each row is checked against the state
  // left by the rows before it. Changing the row order or the candidates can change which rows
  // accept a value.
  Unit unit(VariantThree());
  for (u32 pair = 0; pair < 4; ++pair) ASSERT_EQ(unit.Set(0x10000, pair, 1.0f), KV_OK);  // mic rows apply
  u32 written = 0;
  for (u32 row = 0; row < unit.adapt.GetParamCount(); ++row) {
    SParamDesc d;
    ASSERT_EQ(unit.adapt.GetParamDesc(row, &d), KV_OK);
    float value = 0.0f;
    std::wstring text;
    ASSERT_EQ(unit.adapt.GetValue(row, &value, &text), KV_OK) << row;
    if (d.flags & (PF_MODEL_LOCKED | PF_READ_ONLY | PF_HIDDEN)) continue;
    if (d.valueType == VT_STRING) {
      // The row number makes each text unique, so a row that returned the text of another one
      // would fail.
      std::wstring next = L"Row " + std::to_wstring(row);
      ASSERT_EQ(unit.adapt.SetValue(row, 0.0f, &next, false, true, 0, false, false), KV_OK) << row;
      std::wstring back;
      unit.adapt.GetValue(row, nullptr, &back);
      EXPECT_EQ(back, next);
      ++written;
      continue;
    }
    // Another value this row accepts as it stands.
    std::vector<float> candidates;
    // List and switch rows try every value up to the maximum, since the fitted cards may rule out
    // some of them. Other rows only need their limits.
    if (d.valueType == VT_LIST || d.valueType == VT_SWITCH)
      for (int v = 0; v <= static_cast<int>(d.max); ++v) candidates.push_back(static_cast<float>(v));
    else
      candidates = {d.min, d.softMax, d.max};
    for (float candidate : candidates) {
      // CheckValue filters out whatever the row would refuse or warn about in the present state,
      // so the SetValue that follows must succeed completely.
      if (candidate == value || unit.adapt.CheckValue(row, candidate, 0) != KV_OK) continue;
      ASSERT_EQ(unit.adapt.SetValue(row, candidate, nullptr, false, true, 0, false, false), KV_OK) << row;
      // A start value that differs from ordinary row values, so that a read which leaves the
      // output alone is not taken for a match.
      float back = -999.0f;
      unit.adapt.GetValue(row, &back, nullptr);
      EXPECT_FLOAT_EQ(back, candidate) << std::hex << d.paramId << " key " << d.key;
      ++written;
      break;
    }
  }
  // All but Dither (variant 1 only), TDIF Mode (no card), AD Outputs (only "DA") and MADI Frame
  // Rate (High conflicts with 48 kHz).
  EXPECT_EQ(written, 99u);
}
