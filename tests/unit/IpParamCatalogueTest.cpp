/*
 * Cross-checks the network parameter catalogue against the group table, which sets how many rows
 * each id has, and then tries the lookups built on it. A catalogue row gets its descriptor either
 * from an info record, tied to the name table by a name code, or from the extra table, tied by the
 * parameter id. The first tests walk whole tables for such structural rules; the later ones pin
 * single texts, row classes and limits. The tests only read shared tables, so they can run in any
 * order.
 */
#include "IpParamCatalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "ParamGroupTable.h"
#include "SerialParamTables.h"

namespace {

// Built during static initialisation, as a peer's static object might be.
const std::wstring kEarlyName = *IpExtraDescTable[0].name;
// Both constants are copies, not references, so they keep what the tables held before main; a
// reference would show the finished text and prove nothing.
const std::wstring kEarlyText = SerialListS2[9];

// Null when the id is not found. GetParamListText accepts that, but direct uses such as
// DescOf(0x180000)->max need an id that exists.
const SParamDesc* DescOf(u32 id) {
  SIpParamDescRef ref;
  return FindIpParamDesc(id, &ref) ? ref.desc : nullptr;
}

}  // namespace

// What the row builder relies on: every id with network rows resolves to exactly one catalogue
// row and one descriptor, and nothing in the catalogue lacks rows.
TEST(IpParamCatalogue, EveryNetworkIdHasExactlyOneCatalogueRow) {
  EXPECT_EQ(std::size(ParamInfoTable), 190u);
  u32 rows = 0;
  for (const SParamGroup& g : ParamGroupTable) {
    int matches = 0;
    // Adds 1 for each match and does not stop at the first, so a duplicate id shows as 2 where a
    // lookup would hide it.
    for (const SParamInfo& info : ParamInfoTable) matches += info.id == g.id;
    u32 n = NetworkRowCount(g.networkCode);
    EXPECT_EQ(matches, n ? 1 : 0) << std::hex << g.id;
    EXPECT_EQ(GetIpParamRowCount(g.id), n);
    if (n == 0) continue;
    SIpParamDescRef ref;
    ASSERT_TRUE(FindIpParamDesc(g.id, &ref)) << std::hex << g.id;
    // The flags repeat the row code of the group table; the only other bit is the model lock.
    EXPECT_EQ(ref.desc->flags & ~PF_MODEL_LOCKED, g.networkCode) << std::hex << g.id;
    EXPECT_LE(ref.rowClass, 2u);
    // One descriptor serves every row of its id, so its key stays 0 and says nothing about a
    // single row.
    EXPECT_EQ(ref.desc->key, 0u);
    rows += n;
  }
  // Pins the sum, so a row count changed in both tables alike is still noticed although the per-id
  // checks agree.
  EXPECT_EQ(rows, 174441u);
}

TEST(IpParamCatalogue, InfoRecordsAndExtraRecordsAreConsistent) {
  std::set<u32> codes, ids;
  int extras = 0;
  for (const SParamInfo& row : ParamInfoTable) {
    EXPECT_TRUE(ids.insert(row.id).second) << std::hex << row.id;
    EXPECT_EQ(row.reserved, 0u);
    if (row.hasInfo) {
      ASSERT_NE(row.info, nullptr);
      u32 code = row.info->paramId;
      // Must stop the test on failure, because the code is used as an index into the name table
      // just below.
      ASSERT_LT(code, kIpNameCodeCount);
      EXPECT_TRUE(codes.insert(code).second) << code;
      // Compares addresses, not texts: the record has to point into the name table, and an equal
      // string stored elsewhere would fail.
      EXPECT_EQ(row.info->name, &IpParamNameTable[code].name);
      EXPECT_EQ(row.info->unit, &IpParamNameTable[code].unit);
      EXPECT_FALSE(row.info->name->empty());
      u32 id = 0;
      ASSERT_TRUE(FindIpParamIdByNameCode(code, &id));
      EXPECT_EQ(id, row.id);
    } else {
      // Without an info record the row must have exactly one entry in the extra table. There
      // paramId holds the full id, whereas in an info record it holds the name code.
      EXPECT_EQ(row.info, nullptr);
      int matches = 0;
      for (u32 i = 0; i < kIpExtraDescCount; ++i)
        if (IpExtraDescTable[i].paramId == row.id) {
          ++matches;
          // The two extra tables run in parallel, so inserting or moving an entry in one needs the
          // same change in the other.
          EXPECT_EQ(IpExtraDescTable[i].name, &IpExtraNameTable[i].name);
        }
      EXPECT_EQ(matches, 1) << std::hex << row.id;
      ++extras;
    }
  }
  // 23 extra rows and 167 info records make up the 190 catalogue rows checked above.
  EXPECT_EQ(extras, 23);
  EXPECT_EQ(codes.size(), 167u);
  EXPECT_EQ(IpParamNameTable[1].name, L"Alive Time");
}

// Lists: a list descriptor's texts cover 0 .. max (read through, so the sanitizer build catches a
// short list), other types have none.
TEST(IpParamCatalogue, ListTextsCoverEveryValue) {
  for (const SParamInfo& row : ParamInfoTable) {
    const SParamDesc* desc = DescOf(row.id);
    ASSERT_NE(desc, nullptr);
    if (desc->valueType != VT_LIST || row.id == 0x190060) {  // Eq Type: filter-type codes, no texts
      EXPECT_EQ(desc->optionTexts, nullptr) << std::hex << row.id;
      continue;
    }
    ASSERT_NE(desc->optionTexts, nullptr) << std::hex << row.id;
    for (int v = 0; v <= static_cast<int>(desc->max); ++v) {
      const std::wstring* text = GetParamListText(desc, v);
      ASSERT_NE(text, nullptr);
      EXPECT_LT(text->size(), 32u);
    }
    // The value after max must be refused: 0x80103 ends at 5, so 6 gives null.
    EXPECT_EQ(GetParamListText(desc, static_cast<int>(desc->max) + 1), nullptr);
  }
  // Values 0 .. max need max + 1 texts. The loop above can only reveal a list that is too short;
  // the exact size also reveals surplus texts.
  EXPECT_EQ(std::size(RoutePortTypeList), DescOf(0x180000)->max + 1);
  EXPECT_EQ(std::size(SyncSourceList), DescOf(0x80008)->max + 1);
  EXPECT_EQ(std::size(SyncSourceList), DescOf(0x80028)->max + 1);
  EXPECT_EQ(std::size(TriggerPortList), DescOf(0x210068)->max + 1);
  EXPECT_EQ(DescOf(0x180000)->optionTexts, RoutePortTypeList);
  EXPECT_EQ(DescOf(0x180008)->optionTexts, RoutePortTypeList);
  EXPECT_EQ(DescOf(0x80008)->optionTexts, SyncSourceList);
  EXPECT_EQ(DescOf(0x80028)->optionTexts, SyncSourceList);
  EXPECT_EQ(DescOf(0x210068)->optionTexts, TriggerPortList);
  EXPECT_EQ(DescOf(0x80122)->optionTexts, DescOf(0x80120)->optionTexts);
  EXPECT_EQ(DescOf(0x80103)->optionTexts, DescOf(0x80000)->optionTexts);
  EXPECT_EQ(DescOf(0x100008)->optionTexts, DescOf(0x10009)->optionTexts);
  // These two must not share a list: value 2 is Inst for 0x10008 but lies past the end for
  // 0x10000.
  EXPECT_NE(DescOf(0x10000)->optionTexts, DescOf(0x10008)->optionTexts);
}

TEST(IpParamCatalogue, ListTextsByValue) {
  struct Case {
    u32 id;
    int value;
    const wchar_t* text;  // null: no text
  };
  // An empty text and null differ: value 72 of 0x210068 is in range with a blank text, while value
  // 2 of 0x10000 is out of range.
  const Case cases[] = {
      {0x10000, 1, L"Mic"},         {0x10000, 2, nullptr},        {0x10008, 2, L"Inst"},
      {0x10078, 0, L"Not grouped"}, {0x10078, 32, L"Group 32"},   {0x800d8, 0, L"Minimum"},
      {0x800d9, 31, L"31"},         {0x80008, 17, L"Dante main"}, {0x80008, 18, L"Card 1"},
      {0x80028, 25, L"Card 8"},     {0x180000, 27, L"Madi"},      {0x180000, 43, L"Dante main"},
      {0x180008, 57, L"Biquads"},   {0x210068, 8, L"DigiLink"},   {0x210068, 72, L""},
      {0x210040, 8, L"Card 8"},     {0x1000048, 0, L""},          {0x1000048, 3, L"Invalid"},
      {0x80103, 5, L"192 kHz"},     {0x80103, 6, nullptr},        {0x30008, 3, nullptr},
      {0x30039, 7, L"Unknown"},     {0x80121, 1, L"SPDIF"},       {0x80121, 2, nullptr},
      {0x80080, 7, L"Halde 32x32"}, {0x190060, 8, nullptr},       {0x80018, 1, L"75 ohm"},
  };
  for (const Case& c : cases) {
    const std::wstring* text = GetParamListText(DescOf(c.id), c.value);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << std::hex << c.id << " " << std::dec << c.value;
    } else {
      ASSERT_NE(text, nullptr) << std::hex << c.id << " " << std::dec << c.value;
      EXPECT_EQ(*text, c.text) << std::hex << c.id;
    }
  }
  EXPECT_EQ(GetParamListText(nullptr, 0), nullptr);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(SyncSourceListNew[10 + n - 1], L"Card " + std::to_wstring(n));
  // The same text has different values in different lists: this one is 6 here and 15 in
  // SyncSourceList, so a value must be read with its own list.
  EXPECT_EQ(SyncSourceListNew[6], L"Madi module - 1");
  EXPECT_EQ(SyncSourceListSelva[8], L"Thunderbolt");
  EXPECT_EQ(SyncSourceListSelva[9], L"");
  EXPECT_EQ(SyncSourceList[15], L"Madi module - 1");
}

// Only class 2 rows are written back when a setting file is loaded or settings are cloned.
TEST(IpParamCatalogue, RowClassesThatSettingFilesDependOn) {
  struct Case {
    u32 id, rowClass;
  };
  const Case cases[] = {
      {0x180010, 2}, {0x180028, 2},  {0x180030, 2},  {0x180038, 2}, {0x10008, 2},  {0x80000, 2},
      {0x100010, 2}, {0x210010, 2},  {0x210020, 2},  {0x180029, 0}, {0x180031, 0}, {0x10000, 0},
      {0x80008, 0},  {0x100000, 0},  {0x1000020, 0}, {0x800a8, 1},  {0x800b0, 1},  {0x800d0, 1},
      {0x800d2, 1},  {0x1000028, 1}, {0x1000038, 1},
  };
  for (const Case& c : cases) {
    SIpParamDescRef ref;
    ASSERT_TRUE(FindIpParamDesc(c.id, &ref)) << std::hex << c.id;
    EXPECT_EQ(ref.rowClass, c.rowClass) << std::hex << c.id;
  }
  for (const SParamInfo& row : ParamInfoTable) {
    // The upper bits select the id's group, so 0x190060 gives 0x19; the whole group stays out of
    // what is written back.
    if ((row.id >> 16) == 0x19) {
      EXPECT_EQ(row.rowClass, 0u) << std::hex << row.id;
    }
  }
}

TEST(IpParamCatalogue, LookupsForFoundAndMissingIds) {
  SIpParamDescRef ref;
  ASSERT_TRUE(FindIpParamDesc(0x10000, &ref));
  EXPECT_FALSE(ref.hasInfo);
  EXPECT_EQ(ref.desc, &IpExtraDescTable[0]);
  EXPECT_EQ(ref.desc->paramId, 0x10000u);

  ASSERT_TRUE(FindIpParamDesc(0x10008, &ref));
  EXPECT_TRUE(ref.hasInfo);
  EXPECT_EQ(ref.desc->paramId, 102u);  // the name code, not the id
  EXPECT_EQ(*ref.desc->name, L"AD Input");
  EXPECT_EQ(ref.rowClass, 2u);

  ASSERT_TRUE(FindIpParamDesc(0x10010, &ref));
  EXPECT_EQ(*ref.desc->unit, L"dB");
  EXPECT_EQ(ref.desc->max, 72.0f);
  EXPECT_EQ(ref.desc->softMax, 71.0f);
  ASSERT_TRUE(FindIpParamDesc(0x800d3, &ref));
  EXPECT_EQ(ref.desc->softMax, 50000.0f);
  EXPECT_EQ(ref.desc->max, 100000.0f);
  ASSERT_TRUE(FindIpParamDesc(0x190088, &ref));
  // This is 2^24 - 1, which a float holds exactly, so the comparison needs no tolerance.
  EXPECT_EQ(ref.desc->max, 16777215.0f);
  ASSERT_TRUE(FindIpParamDesc(0x20001a, &ref));
  EXPECT_EQ(*ref.desc->name, L"LED Colour");

  // Ids without network rows, and unknown ids, leave the result untouched.
  SIpParamDescRef untouched;
  // No row has class 77, as classes end at 2, so a write by a failed lookup would show.
  untouched.rowClass = 77;
  for (u32 id : {0x10018u, 0x3000000u, 0x12345u, 0u}) {
    EXPECT_FALSE(FindIpParamDesc(id, &untouched)) << std::hex << id;
    EXPECT_EQ(untouched.desc, nullptr);
    EXPECT_EQ(untouched.rowClass, 77u);
  }
  EXPECT_FALSE(FindIpParamDesc(0x10008, nullptr));

  struct Code {
    u32 code, id;
  };
  const Code codes[] = {{0, 0x800d8},    {25, 0x1000048}, {26, 0x1000050}, {27, 0x1000058},
                        {28, 0x1000060}, {29, 0x1000068}, {166, 0x20001a}, {170, 0x200030}};
  for (const Code& c : codes) {
    u32 id = 0;
    EXPECT_TRUE(FindIpParamIdByNameCode(c.code, &id)) << c.code;
    EXPECT_EQ(id, c.id) << c.code;
  }
  // Leaving 1, 30, 31 and 32 out of 0 .. 170 gives 167 codes, which matches the number of info
  // records. Code 1 has a name, Alive Time, but no row uses it.
  for (u32 code : {1u, 30u, 31u, 32u, 171u, 0xFFFFFFFFu}) {
    u32 id = 99;
    EXPECT_FALSE(FindIpParamIdByNameCode(code, &id)) << code;
    EXPECT_EQ(id, 99u);
  }
  EXPECT_EQ(GetIpParamRowCount(0x12345), 0u);
  EXPECT_EQ(GetIpParamRowCount(0x1000068), 22u);
}

// The texts are built ahead of ordinary static objects, so those may read them.
TEST(IpParamCatalogue, TextsAreReadyForStaticInitialisers) {
  EXPECT_EQ(kEarlyName, L"AD Input");
  EXPECT_EQ(kEarlyText, L"384 kHz");
}
