/*
 * Checks the constant tables behind the serial parameters against one another, so an edit to one
 * that leaves another behind fails here. The first test walks the group table and the serial map
 * in step, the second follows ids to their descriptors and definitions, and the last two check the
 * definitions' own fields and the list texts. Lookup results are mostly compared by address, so a
 * lookup has to return the table's own element and not an equal copy. The tests share no state and
 * can run in any order.
 */
#include "SerialParamTables.h"

#include <gtest/gtest.h>

#include "IpParamCatalogue.h"
#include "ParamGroupTable.h"

// Reads every list text a descriptor can select; the sanitizer build turns a list shorter than
// max + 1 into a failure here.
static void ReadAllListTexts(const SParamDesc& desc) {
  for (int v = 0; v <= static_cast<int>(desc.max); ++v) {
    const std::wstring* text = GetParamListText(&desc, v);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // descriptor.
    ASSERT_NE(text, nullptr) << desc.paramId << " value " << v;
    EXPECT_LT(text->size(), 64u);
  }
  EXPECT_EQ(GetParamListText(&desc, static_cast<int>(desc.max) + 1), nullptr);
  EXPECT_EQ(GetParamListText(&desc, -1), nullptr);
}

// What the serial adapter needs to build its rows: every id with a serial code has a map row, in
// table order, and a descriptor whose row code agrees with the group table.
TEST(SerialParamTables, EverySerialIdHasAMapRowAndADescriptor) {
  EXPECT_EQ(std::size(SerialParamMap), 54u);
  u32 next = 0, rows = 0;
  for (const SParamGroup& g : ParamGroupTable) {
    if (SerialRowCount(g.serialCode) == 0) {
      // Skipping the id leaves next where it is, because such a group takes no place in the map.
      EXPECT_EQ(FindSerialParamMap(g.id), nullptr) << std::hex << g.id;
      continue;
    }
    ASSERT_LT(next, std::size(SerialParamMap));
    const SSerialParamMapRow& row = SerialParamMap[next++];
    EXPECT_EQ(row.id, g.id);
    // Comparing addresses also catches a duplicate id: one lookup result cannot equal two
    // different rows.
    EXPECT_EQ(FindSerialParamMap(g.id), &row);
    EXPECT_EQ(row.defs == nullptr, row.defCount == 0) << std::hex << g.id;
    EXPECT_LE(row.rowClass, 2u);
    const SParamDesc* desc = GetSerialRowDesc(g.id);
    ASSERT_NE(desc, nullptr) << std::hex << g.id;
    EXPECT_EQ(desc->flags & PF_ROW_CODE_MASK, g.serialCode) << std::hex << g.id;
    rows += SerialRowCount(g.serialCode);
  }
  // The map must be used up here; a surplus row at its end would otherwise go unnoticed.
  EXPECT_EQ(next, std::size(SerialParamMap));
  EXPECT_EQ(rows, 188u);
}

TEST(SerialParamTables, DescriptorOfARowByItsDefinitions) {
  struct Case {
    u32 id;
    const SParamDesc* desc;
    const wchar_t* name;
  };
  const Case cases[] = {
      {0x10000, &FerroDescriptorTable[0].desc, L"AD-DD Source"},
      {0x10008, &FerroDescriptorTable[1].desc, L"AD Input"},
      {0x10020, &FerroDescriptorTable[4].desc, L"Phantom Power"},
      {0x80000, &FerroDescriptorTable[8].desc, L"Sample Rate"},
      {0x80008, &FerroDescriptorTable[11].desc, L"Sync Input"},
      {0x10018, &FerroDescriptorTable[3].desc, L"Delay"},
      {0x1000020, &SerialExtraDescTable[10], L"Unit Serial"},
      {0x100010, &SerialExtraDescTable[3], L"In Channel Name"},
      {0x1000040, &SerialExtraDescTable[9], L"Enable Prop Page"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSerialRowDesc(c.id), c.desc) << std::hex << c.id;
    // Ties the table index in the case to its parameter, so a shifted table shows up by name.
    EXPECT_EQ(*c.desc->name, c.name);
  }
  EXPECT_EQ(GetSerialRowDesc(0x180010), nullptr);  // network only

  const SSerialParamMapRow* serial = FindSerialParamMap(0x1000020);
  ASSERT_NE(serial, nullptr);
  ASSERT_EQ(serial->defCount, 4u);
  // Four definitions stand behind this row, yet its descriptor is the extra record checked above,
  // not one of theirs.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(serial->defs[i], &FerroDescriptorTable[28 + i]);
  EXPECT_EQ(SerialExtraDescTable[10].valueType, VT_STRING);
  EXPECT_NE(SerialExtraDescTable[10].flags & PF_MODEL_LOCKED, 0u);

  const SSerialParamMapRow* rate = FindSerialParamMap(0x80000);
  ASSERT_NE(rate, nullptr);
  // The order matters, and the row's descriptor need not come from the first definition: here it
  // is number 8, which stands second.
  const u32 rateDefs[] = {10, 8, 9, 41, 11, 40};
  ASSERT_EQ(rate->defCount, std::size(rateDefs));
  for (u32 i = 0; i < rate->defCount; ++i) EXPECT_EQ(rate->defs[i]->desc.paramId, rateDefs[i]);
}

// The interpreter addresses the unit's memory through these mappings; a byte outside the
// addresses the unit knows (2 .. 248) would corrupt its raw block.
TEST(SerialParamTables, DefinitionsMapIntoTheUnitMemory) {
  for (u32 n = 0; n < kFerroDescriptorCount; ++n) {
    const SFerroDescriptor* def = GetFerroDescriptor(n);
    ASSERT_EQ(def, &FerroDescriptorTable[n]);
    EXPECT_EQ(def->desc.paramId, n);
    EXPECT_EQ(*def->desc.name, SerialParamNameTable[n].name);
    EXPECT_EQ(def->desc.unit, &SerialParamNameTable[n].unit);
    EXPECT_TRUE(def->ccTable == 0 || def->ccTable == 1 || def->ccTable == kNoCcTable) << n;
    EXPECT_EQ(def->reserved, 0u);
    // This has to come before the unsigned sum below, where a negative address would wrap to a
    // huge value. A zero length occupies no bytes, so it has no last address.
    if (def->address < 0 || def->length == 0) continue;
    // The rows lie one after another: eight rows of two bytes from address 42 end at 42 + 8 * 2 -
    // 1 = 57.
    u32 last = def->address + SerialRowCount(def->desc.flags) * def->length - 1;
    EXPECT_GE(def->address, 2) << n;
    EXPECT_LE(last, 248u) << n;
  }
  EXPECT_EQ(GetFerroDescriptor(kFerroDescriptorCount), nullptr);
  EXPECT_EQ(FerroDescriptorTable[12].address, 209);  // Dig In Sync
  EXPECT_EQ(FerroDescriptorTable[33].address, 6);    // Unit Name: a text, no bytes by key
  EXPECT_EQ(FerroDescriptorTable[33].length, 0u);
  EXPECT_EQ(FerroDescriptorTable[34].address, FerroDescriptorTable[35].address);  // signal and overload share
}

TEST(SerialParamTables, ExtraRecordsByIdAndListTexts) {
  for (const SParamDesc& desc : SerialExtraDescTable) EXPECT_EQ(FindSerialExtraDesc(desc.paramId), &desc);
  EXPECT_EQ(FindSerialExtraDesc(0x10000), nullptr);
  const SParamDesc* prop = FindSerialExtraDesc(0x1000040);
  ASSERT_NE(prop, nullptr);
  EXPECT_NE(prop->flags & PF_HIDDEN, 0u);
  EXPECT_EQ(prop->defaultValue, 2.0f);

  // Descriptors without a list are left out, since the helper demands a text for each value from 0
  // to max.
  for (const SFerroDescriptor& def : FerroDescriptorTable)
    if (def.desc.optionTexts) ReadAllListTexts(def.desc);
  for (const SParamDesc& desc : SerialExtraDescTable)
    if (desc.optionTexts) ReadAllListTexts(desc);

  struct Case {
    const SParamDesc* desc;
    int value;
    const wchar_t* text;  // null: no text
  };
  const Case cases[] = {
      {&FerroDescriptorTable[1].desc, 1, L"Mic"},
      {&FerroDescriptorTable[1].desc, 2, nullptr},
      {&FerroDescriptorTable[0].desc, 13, L"Multi 2"},
      {&FerroDescriptorTable[18].desc, 12, L""},
      {&FerroDescriptorTable[41].desc, 9, L"384 kHz"},
      {&FerroDescriptorTable[45].desc, 0, nullptr},
      {&FerroDescriptorTable[15].desc, 9, L"Madi"},
      {&SerialExtraDescTable[5], 2, L"ft"},
      {&SerialExtraDescTable[9], 2, nullptr},
      {&FerroDescriptorTable[14].desc, 0, L"Word clock, base"},
  };
  for (const Case& c : cases) {
    const std::wstring* text = GetParamListText(c.desc, c.value);
    // No text and an empty text are different results: value 12 of definition 18 has to give an
    // empty string, not null.
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << *c.desc->name << " " << c.value;
    } else {
      ASSERT_NE(text, nullptr) << *c.desc->name << " " << c.value;
      EXPECT_EQ(*text, c.text);
    }
  }
  // Shared lists stay shared: Sample Rate and Act. Sample Rate, Dig In Sync and SR Adapt.
  EXPECT_EQ(FerroDescriptorTable[8].desc.optionTexts, FerroDescriptorTable[41].desc.optionTexts);
  EXPECT_EQ(FerroDescriptorTable[12].desc.optionTexts, FerroDescriptorTable[15].desc.optionTexts);
  // Two extra records share a list as well; separate arrays with the same texts would fail, as
  // pointers are compared.
  EXPECT_EQ(SerialExtraDescTable[1].optionTexts, SerialExtraDescTable[2].optionTexts);
}
