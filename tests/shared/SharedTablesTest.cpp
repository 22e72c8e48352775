/*
 * Checks the constant lookup tables for channels, monitoring and units, together with the search
 * functions that read them. The helpers at the top split a channel code into type and index,
 * derive a channel count from a format name and look for a channel among the named ones, so the
 * tests can compare one table with another instead of repeating each row. The tests only read the
 * tables, so they can run in any order. The one order that matters comes before them: a static
 * string here is built from two tables before any test starts, and a test later checks what it
 * caught.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "shared/ChannelTables.h"
#include "shared/MonitorTables.h"
#include "shared/UnitTables.h"

namespace {

// Read during this file's own static initialisation: the tables must already be built then.
const std::wstring kEarlyRead = GroupFormatTable[12].layout[3].longName + L"/" + UnitTypeNames[8];

// A channel code holds the type above the low byte and the index within that type in the low byte:
// 0xD02 is type 13, index 2, which is the third channel of its type.
int TypeOf(int code) {
  return code >> 8;
}
int IndexOf(int code) {
  return code & 0xFF;
}
// Types 12 and 13 are the left and right top channels, as the codes 0xC00 and 0xD02 in the case
// table below show.
bool IsTop(int code) {
  return TypeOf(code) == 12 || TypeOf(code) == 13;
}

// Channel count implied by a preset format's name: "Mono", "Stereo", "LCR", "LCRS" or "a.b[.c]".
int CountFromName(const std::wstring& name) {
  if (name == L"Mono") return 1;
  if (name == L"Stereo") return 2;
  if (name == L"LCR") return 3;
  if (name == L"LCRS") return 4;
  // Adds the digits one by one, so "5.1.4" gives 5 + 1 + 4 = 10. This holds only while each part
  // is a single digit: "10.2" would give 3. Any other character gives -1, which no real count can
  // equal, so an unexpected name fails the comparison.
  int sum = 0;
  for (wchar_t c : name) {
    if (c == L'.') continue;
    if (c < L'0' || c > L'9') return -1;
    sum += c - L'0';
  }
  return sum;
}

// Code, long name and short name must all agree with the same row; a right code paired with
// another channel's text does not count.
bool IsNamedChannel(const ChannelDef& channel) {
  return std::any_of(std::begin(ChannelNameTexts), std::end(ChannelNameTexts), [&](const ChannelDef& named) {
    return named.code == channel.code && named.longName == channel.longName &&
           named.shortName == channel.shortName;
  });
}

// A set drops repeated texts, so its size equals that of the range only when no text occurs twice.
template <class Range>
bool AllDistinct(const Range& texts) {
  std::set<std::wstring> seen(std::begin(texts), std::end(texts));
  return seen.size() == std::size(texts);
}

}  // namespace

// The order in which static objects of different source files are initialised is not fixed by the
// language. A table filled at run time in another file could still be empty when the early string
// is built, and its text would then be wrong or the read invalid.
TEST(ChannelTables, TablesAreBuiltBeforeOtherStaticObjects) {
  EXPECT_EQ(kEarlyRead, L"Left side 1/Selva");
}

TEST(ChannelTables, TypeTableRowIsTheType) {
  ASSERT_EQ(std::size(ChannelTypeTable), 14u);
  EXPECT_EQ(ChannelTypeTable[0].code, 0);
  EXPECT_EQ(ChannelTypeTable[0].longName, L"None");
  EXPECT_EQ(ChannelTypeTable[0].shortName, L"");
  // Starts at 1 because row 0 has an empty short name, and back() needs at least one character.
  for (int t = 1; t < 14; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ChannelTypeTable[t].code, t << 8);
    EXPECT_TRUE(IsNamedChannel(ChannelTypeTable[t]));
    // Types carry the plain names: "Left side", never "Left side 1".
    EXPECT_FALSE(iswdigit(ChannelTypeTable[t].shortName.back()));
  }
}

TEST(ChannelTables, GroupFormatsAreOrderedWithMultiLast) {
  ASSERT_EQ(std::size(GroupFormatTable), 17u);
  // Strictly ascending ids also rule out duplicates.
  for (std::size_t i = 1; i < std::size(GroupFormatTable); ++i)
    EXPECT_LT(GroupFormatTable[i - 1].id, GroupFormatTable[i].id) << i;

  const GroupFormatDef& multi = GroupFormatTable[16];
  EXPECT_EQ(multi.id, 0x80);
  EXPECT_EQ(multi.name, L"Multi");
  EXPECT_EQ(multi.channelCount, 0);
  EXPECT_EQ(multi.layout, nullptr);
  // Compares addresses: the search hands out the table's own row, not a copy.
  EXPECT_EQ(FindGroupFormat(0x80), &multi);
  EXPECT_EQ(FindGroupFormat(0x52)->name, L"5.1.4");
  EXPECT_EQ(FindGroupFormat(0), nullptr);
  EXPECT_EQ(FindGroupFormat(0x10000), nullptr);
  EXPECT_EQ(UnattachedText, L"<unattached>");
}

// Walks every preset layout and checks what its name and id promise.
TEST(ChannelTables, LayoutsMatchTheirFormat) {
  // Stops before row 16, Multi, which has no layout and a count of 0.
  for (int row = 0; row < 16; ++row) {
    const GroupFormatDef& f = GroupFormatTable[row];
    SCOPED_TRACE(testing::Message() << "format " << std::hex << f.id);
    ASSERT_NE(f.layout, nullptr);
    // Fatal on a mismatch, because the count bounds the walk through the layout below.
    ASSERT_EQ(f.channelCount, CountFromName(f.name));

    // The starting values stand for "not found". With no top channel, firstTop stays one past the
    // last position, so the later check that the Lfe comes before the tops still holds.
    int tops = 0, lfePos = -1, lastSideOrRear = -1, firstTop = f.channelCount;
    std::set<int> codes;
    int nextIndex[14] = {};
    for (int p = 0; p < f.channelCount; ++p) {
      const ChannelDef& ch = f.layout[p];
      EXPECT_TRUE(IsNamedChannel(ch)) << p;
      EXPECT_TRUE(codes.insert(ch.code).second) << "duplicate code at " << p;
      // These two bounds are fatal because the type is used as an index into nextIndex, which has
      // slots 0 to 13.
      ASSERT_GE(TypeOf(ch.code), 1);
      ASSERT_LE(TypeOf(ch.code), 13);
      // Channels of one type are numbered 0, 1, 2 in the order they appear.
      EXPECT_EQ(IndexOf(ch.code), nextIndex[TypeOf(ch.code)]++) << p;
      if (IsTop(ch.code)) {
        ++tops;
        firstTop = std::min(firstTop, p);
      }
      if (TypeOf(ch.code) == 6) lfePos = p;
      if (TypeOf(ch.code) >= 8 && TypeOf(ch.code) <= 11) lastSideOrRear = p;
    }
    // Variants 1..3 of the surround families add 2, 4 or 6 top channels.
    const int family = f.id >> 4, variant = f.id & 0xF;
    // The upper digit of the id is the family, the lower one the variant: 0x73 is family 7,
    // variant 3, so 6 tops. The family test is needed because 0x21 also has a 1 in the low digit
    // but no top channel.
    EXPECT_EQ(tops, family >= 5 ? 2 * variant : 0);
    // Formats without an Lfe skip this. In 2.1 there is no side or rear channel, so the Lfe at
    // position 2 is compared with -1 and 3, and passes.
    if (lfePos >= 0) {
      EXPECT_GT(lfePos, lastSideOrRear);
      EXPECT_LT(lfePos, firstTop);
    }
    // The numbered names ("Ls1", "Lt1") appear exactly where a second channel of the type exists.
    for (int p = 0; p < f.channelCount; ++p) {
      // Needs a second pass, because only now does nextIndex hold the total of each type. In
      // format 0x70 the left side type ends at 2, so its names must be Ls1 and Ls2; in 0x50 it
      // ends at 1 and the name is plain Ls.
      const ChannelDef& ch = f.layout[p];
      const bool numbered = iswdigit(ch.shortName.back());
      EXPECT_EQ(numbered, nextIndex[TypeOf(ch.code)] > 1) << p;
    }
  }
  // Centre formats start L, C, R; 2.1 has no centre.
  for (int id : {0x30, 0x40, 0x50, 0x60, 0x70}) {
    const ChannelDef* l = FindGroupFormat(id)->layout;
    EXPECT_EQ(l[0].shortName + l[1].shortName + l[2].shortName, L"LCR") << id;
  }
  const ChannelDef* l21 = FindGroupFormat(0x21)->layout;
  EXPECT_EQ(l21[0].shortName + l21[1].shortName + l21[2].shortName, L"LRLfe");
}

TEST(ChannelTables, ChannelNamesComeFromTheFormat) {
  // Positions count from 0. Format 0x73 has ten channels below its tops, at 0 to 9, so position 15
  // is the sixth and last top channel: Rt3, whose code 0xD02 has index 2 because indexes start at
  // 0 and names at 1.
  struct Case {
    int format, position, code;
    const wchar_t* longName;
    const wchar_t* shortName;
  } cases[] = {
      {0x50, 3, 0x800, L"Left side", L"Ls"},
      {0x60, 4, 0x900, L"Right side", L"Rs"},
      {0x70, 3, 0x800, L"Left side 1", L"Ls1"},
      {0x70, 5, 0x801, L"Left side 2", L"Ls2"},
      {0x51, 6, 0xC00, L"Left top", L"Lt"},
      {0x71, 10, 0xC00, L"Left top", L"Lt"},
      {0x52, 6, 0xC00, L"Left top 1", L"Lt1"},
      {0x73, 15, 0xD02, L"Right top 3", L"Rt3"},
      {0x50, 5, 0x600, L"Low freq. effect", L"Lfe"},
      {0x40, 3, 0x700, L"Mono surround", L"S"},
      {0x10, 0, 0x300, L"Center", L"C"},
  };
  for (const Case& c : cases) {
    // A new case must use an id that the table holds and a position below that format's channel
    // count, since both are used here unchecked.
    const ChannelDef& ch = FindGroupFormat(c.format)->layout[c.position];
    EXPECT_EQ(ch.code, c.code) << c.format << "/" << c.position;
    EXPECT_EQ(ch.longName, c.longName) << c.format << "/" << c.position;
    EXPECT_EQ(ch.shortName, c.shortName) << c.format << "/" << c.position;
  }
}

TEST(MonitorTables, FoldDownsGoFromMoreToFewerChannels) {
  // Fold-down names shorten Stereo to "St" and keep other format names whole, so one from LCRS to
  // Stereo has to read "LCRS>St".
  auto abbrev = [](const GroupFormatDef* f) { return f->name == L"Stereo" ? std::wstring(L"St") : f->name; };
  ASSERT_EQ(std::size(FoldDownTable), 15u);
  std::set<std::wstring> names;
  for (const FoldDownDef& fd : FoldDownTable) {
    SCOPED_TRACE(testing::Message() << fd.name);
    const GroupFormatDef* from = FindGroupFormat(fd.fromFormat);
    const GroupFormatDef* to = FindGroupFormat(fd.toFormat);
    ASSERT_TRUE(from && to);
    EXPECT_GT(from->channelCount, to->channelCount);
    EXPECT_GT(to->channelCount, 0);
    EXPECT_GE(fd.fromFormat, 0x30);     // not Mono, Stereo or 2.1
    EXPECT_EQ(fd.fromFormat & 0xF, 0);  // no top channels
    EXPECT_EQ(fd.name, abbrev(from) + L">" + abbrev(to));
    EXPECT_TRUE(names.insert(fd.name).second);
  }
}

TEST(MonitorTables, ParameterTexts) {
  ASSERT_EQ(std::size(MonitorParamTexts), 21u);
  ASSERT_EQ(std::size(ElementParamTexts), 7u);
  ASSERT_EQ(std::size(EqParamTexts), 11u);
  // The empty text is allowed for parameters that have no unit.
  const std::set<std::wstring> units = {L"", L"dB", L"ms", L"Hz"};
  for (const ParamTextDef& t : MonitorParamTexts) EXPECT_TRUE(units.count(t.unit)) << t.name;
  for (const ParamTextDef& t : ElementParamTexts) {
    EXPECT_TRUE(units.count(t.unit)) << t.name;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(t.name.rfind(L"Element ", 0), 0u) << t.name;
  }
  for (const ParamTextDef& t : EqParamTexts) EXPECT_TRUE(units.count(t.unit)) << t.name;

  // The monitor's list parameters sit where their name lists expect them.
  EXPECT_EQ(MonitorParamTexts[8].name, L"Monitor mode");
  EXPECT_EQ(MonitorParamTexts[9].name, L"EuCon mon mode");
  EXPECT_EQ(MonitorParamTexts[10].name, L"TBack mode");
  EXPECT_EQ(MonitorParamTexts[13].name, L"Meter mode");

  // Two EQ rows share a name; a search by name finds the first.
  auto same = [](const ParamTextDef& t) { return t.name == L"Bass Mngt Active"; };
  EXPECT_EQ(std::find_if(std::begin(EqParamTexts), std::end(EqParamTexts), same) - EqParamTexts, 6);
  EXPECT_EQ(std::count_if(std::begin(EqParamTexts), std::end(EqParamTexts), same), 2);
}

TEST(MonitorTables, NameLists) {
  // Holds arrays of different lengths as a pointer and a count, so one loop can check them all.
  // The first row serves as the label in failure messages, so a list may not be empty.
  struct List {
    const std::wstring* rows;
    std::size_t count, expected;
  } lists[] = {
      {CueMasterNames, std::size(CueMasterNames), 2},
      {MonitorOutputNames, std::size(MonitorOutputNames), 6},
      {TalkbackModeNames, std::size(TalkbackModeNames), 6},
      {FaderPointNames, std::size(FaderPointNames), 2},
      {GroupModeNames, std::size(GroupModeNames), 2},
      {RemoteKeyNames, std::size(RemoteKeyNames), 13},
      {RemoteKeyModeNames, std::size(RemoteKeyModeNames), 5},
      {ControlElementNames, std::size(ControlElementNames), 14},
  };
  for (const List& list : lists) {
    EXPECT_EQ(list.count, list.expected);
    std::set<std::wstring> seen(list.rows, list.rows + list.count);
    EXPECT_EQ(seen.size(), list.count) << list.rows[0];
    EXPECT_EQ(seen.count(L""), 0u) << list.rows[0];
  }
  EXPECT_EQ(MonitorOutputNames[0], L"None");
  EXPECT_EQ(RemoteKeyModeNames[4], L"None");
  EXPECT_EQ(RemoteKeyNames[3] + RemoteKeyNames[4] + RemoteKeyNames[5], L"ABC");
  // The control elements run C, B, A, the reverse of the remote keys above.
  EXPECT_EQ(ControlElementNames[5] + ControlElementNames[6] + ControlElementNames[7], L"CBA");
}

TEST(MonitorTables, FilterTypes) {
  ASSERT_EQ(std::size(FilterTypeTable), 7u);
  for (std::size_t i = 1; i < std::size(FilterTypeTable); ++i)
    EXPECT_LT(FilterTypeTable[i - 1].code, FilterTypeTable[i].code);
  // The bass-management presets pick their pass filters by code; each pair is Butterworth then
  // Linkwitz-Riley of the same direction.
  for (int code : {32, 34, 40, 42}) {
    auto row = std::find_if(std::begin(FilterTypeTable), std::end(FilterTypeTable),
                            [&](const FilterTypeDef& f) { return f.code == code; });
    ASSERT_NE(row, std::end(FilterTypeTable)) << code;
    EXPECT_EQ(row->name.rfind(code < 40 ? L"Low Pass " : L"High Pass ", 0), 0u) << code;
    // Codes 32 and 40 divide evenly by 8 and must end in "tterw."; 34 and 42 leave 2 and must end
    // in "Linkw.". Both endings are six characters long.
    EXPECT_EQ(row->name.substr(row->name.size() - 6), code % 8 ? L"Linkw." : L"tterw.") << code;
  }
  EXPECT_EQ(FilterTypeTable[0].code, 8);
  EXPECT_EQ(FilterTypeTable[0].name, L"Parametric Eq");
}

TEST(UnitTables, UnitTypeNamesMatchExactly) {
  ASSERT_EQ(std::size(UnitTypeNames), 15u);
  // The round trip below depends on this: if two codes shared a name, a search by that name could
  // not return both.
  EXPECT_TRUE(AllDistinct(UnitTypeNames));
  for (int code = 0; code < 15; ++code) {
    EXPECT_EQ(FindUnitType(UnitTypeNames[code]), code);
    EXPECT_EQ(UnitTypeName(code), &UnitTypeNames[code]);
  }
  EXPECT_EQ(FindUnitType(L"Selva"), 8);
  for (const wchar_t* unknown : {L"selva", L"SELVA", L"Selva ", L"Selv", L""})
    EXPECT_EQ(FindUnitType(unknown), -1) << unknown;
  // The view is seven characters long, including the embedded null. A comparison that stopped at
  // the null would see "Selva" and wrongly return 8.
  EXPECT_EQ(FindUnitType(std::wstring_view(L"Selva\0x", 7)), -1);
  EXPECT_EQ(UnitTypeName(-1), nullptr);
  EXPECT_EQ(UnitTypeName(15), nullptr);
}

// The family of every unit type and of names the table does not hold, the kind of the known types
// of the family Other, and the named type codes.
TEST(UnitTables, FamilyOfEveryUnitType) {
  using F = tUnitFamily;
  const struct {
    const wchar_t* model;
    int code;  // -1: not in the table
    F family;
    bool compact;
    bool firstGen;
  } cases[] = {
      {L"Varro", kTypeVarro, F::Other, false, true},
      {L"Mesko", kTypeMesko, F::Other, false, true},
      {L"Rinta", kTypeRinta, F::Other, false, true},
      {L"Rinto", kTypeRinto, F::Other, false, true},
      {L"Radori", kTypeRadori, F::Other, false, true},
      {L"Ralda", kTypeRalda, F::Other, true, false},
      {L"Raldyn", kTypeRaldyn, F::Other, true, false},
      {L"Brana", kTypeBrana, F::Other, false, true},
      {L"Selva", kTypeSelva, F::Desk, false, false},
      {L"Vesko", kTypeVesko, F::SecondGen, false, false},
      {L"Pirel", kTypePirel, F::SecondGen, false, false},
      {L"Tessin", kTypeTessin, F::SecondGen, false, false},
      {L"Halde", kTypeHalde, F::SecondGen, false, false},
      {L"Rudal", kTypeRudal, F::SecondGen, false, false},
      {L"Lumet", kTypeLumet, F::SecondGen, false, false},
      {L"Nonesuch", -1, F::Other, false, false},
      {L"selva", -1, F::Other, false, false},
      {L"ralda", -1, F::Other, false, false},
      {L"", -1, F::Other, false, false},
  };
  // Each question is asked by name and by code, and both overloads must give the same answer.
  // Names not in the table go in as code -1 and get family Other with both flags false, whereas a
  // known type of family Other has exactly one flag set.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.model));
    EXPECT_EQ(FindUnitType(c.model), c.code);
    EXPECT_EQ(UnitFamilyOf(c.model), c.family);
    EXPECT_EQ(UnitFamilyOf(c.code), c.family);
    EXPECT_EQ(IsCompactConverter(c.model), c.compact);
    EXPECT_EQ(IsCompactConverter(c.code), c.compact);
    EXPECT_EQ(IsFirstGen(c.model), c.firstGen);
    EXPECT_EQ(IsFirstGen(c.code), c.firstGen);
  }
  for (int outside : {-1, 15}) {
    EXPECT_EQ(UnitFamilyOf(outside), F::Other) << outside;
    EXPECT_FALSE(IsCompactConverter(outside)) << outside;
    EXPECT_FALSE(IsFirstGen(outside)) << outside;
  }
}

TEST(UnitTables, LegacyModelLookups) {
  // The display name falls back in steps: both bytes, then the upper four bits of the second byte,
  // then the first byte, then "Unknown". So 03,15 shares its upper bits with 03,10 and shows
  // "Gorran2", while 03,F0 finds no such row and shows "Vinta". The short name has no fallback and
  // is null without an exact match.
  struct Case {
    u8 first, second;
    const wchar_t* display;
    const wchar_t* shortName;  // null: no exact match
  } cases[] = {
      {0x01, 0x02, L"Ferro", L"Ferro"},  {0x01, 0x03, L"Ferro-r", L"Ferro"},  // exact beats upper bits
      {0x02, 0x01, L"Tolan", L"TOLAN"},  {0x03, 0x00, L"Vinta", L"Vinta"},
      {0x03, 0x10, L"Gorran2", L"Tulk"}, {0x03, 0x15, L"Gorran2", nullptr},  // upper bits beat first byte
      {0x03, 0x05, L"Vinta", nullptr},   {0x03, 0xF0, L"Vinta", nullptr},    // first byte only
      {0x01, 0x27, L"Ferro", nullptr},   {0x02, 0x0F, L"Tolan", nullptr},
      {0x04, 0x00, L"Unknown", nullptr}, {0x00, 0x00, L"Unknown", nullptr},
      {0xFF, 0xFF, L"Unknown", nullptr},
  };
  for (const Case& c : cases) {
    // The casts make the bytes print as numbers rather than characters.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << "," << int(c.second));
    EXPECT_EQ(LegacyModelDisplayName(c.first, c.second), c.display);
    const std::wstring* shortName = LegacyModelShortName(c.first, c.second);
    if (c.shortName) {
      ASSERT_NE(shortName, nullptr);
      EXPECT_EQ(*shortName, c.shortName);
    } else {
      EXPECT_EQ(shortName, nullptr);
    }
  }
  ASSERT_EQ(std::size(LegacyModelTable), 5u);
  EXPECT_EQ(LegacyModelTable[4].names[1], L"Vinta");
}

TEST(UnitTables, UnitStateTexts) {
  ASSERT_EQ(std::size(UnitStateTexts), 11u);
  EXPECT_STREQ(UnitStateText(USTATE_PORT_CLOSED), "Port closed");
  EXPECT_STREQ(UnitStateText(USTATE_NO_UNIT), "No Unit found");
  EXPECT_STREQ(UnitStateText(USTATE_READY), "Unit ready");
  EXPECT_STREQ(UnitStateText(USTATE_INVALID), "Invalid unit/config.");
  EXPECT_STREQ(UnitStateText(USTATE_RECOVERY), "Recovery mode");
  EXPECT_EQ(UnitStateText(-1), nullptr);
  EXPECT_EQ(UnitStateText(11), nullptr);
  // Copying into std::string makes the set compare the texts and not their addresses.
  std::set<std::string> seen(std::begin(UnitStateTexts), std::end(UnitStateTexts));
  EXPECT_EQ(seen.size(), 11u);
}
