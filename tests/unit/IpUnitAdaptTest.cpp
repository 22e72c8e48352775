#include "IpUnitAdapt.h"

#include "IpCom.h"
#include "KvParams.h"
#include "VarroAdapt.h"
#include "UnitTestDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace unit_test;

class IpUnitAdaptTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(adapt.InitParamTable()); }
  u32 Row(u32 id, u32 key = 0) { return adapt.Row(id, key); }
  tKvResult Set(u32 row, float v, bool localOnly = false) {
    return adapt.SetValue(row, v, nullptr, false, true, 0, localOnly, false);
  }
  float Get(u32 row) {
    float v = -1;
    EXPECT_EQ(adapt.GetValue(row, &v, nullptr), KV_OK);
    return v;
  }

  SmallCatalogue catalogue;
  TestAdapt adapt{catalogue.source, nullptr};
};

// Rows follow the group table: ids in order, keys 0..n-1, ids without network rows left out.
TEST_F(IpUnitAdaptTest, RowsAndKeys) {
  EXPECT_EQ(adapt.GetParamCount(), SmallCatalogue::kRows);
  EXPECT_EQ(adapt.GroupCount(), catalogue.source.groups.size());
  u32 index = 0;
  EXPECT_EQ(adapt.FindParam(kInt, 3, &index), KV_OK);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(adapt.FindParam(kFloat, 0, &index), KV_OK);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(adapt.FindParam(kText, 1, &index), KV_OK);
  EXPECT_EQ(index, 9u);
  SParamDesc d;
  ASSERT_EQ(adapt.GetParamDesc(index, &d), KV_OK);
  EXPECT_EQ(d.paramId, kText);
  EXPECT_EQ(d.key, 1u);

  // A key beyond the id's rows, an id without rows, an unknown id: 12 and the index at the end.
  for (auto [id, key] : {std::pair<u32, u32>{kInt, 4}, {kNoRows, 0}, {0x999, 0}, {kInt, 0xFFFFFFFF}}) {
    index = 0;
    EXPECT_EQ(adapt.FindParam(id, key, &index), KV_NOT_FOUND) << id;
    EXPECT_EQ(index, SmallCatalogue::kRows);
  }
  EXPECT_EQ(adapt.FindParam(kInt, 0, nullptr), KV_BAD_ARG);
}

// Values start at their defaults, string rows empty except the channel names; every row starts
// inactive with every list value unavailable.
TEST_F(IpUnitAdaptTest, FirstValues) {
  EXPECT_EQ(Get(Row(kInt, 2)), 2.0f);
  EXPECT_EQ(Get(Row(kFloat)), 3.0f);
  std::wstring text = L"?";
  EXPECT_EQ(adapt.GetValue(Row(kText, 1), nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"");
  EXPECT_EQ(adapt.GetValue(Row(kInChannelName, 1), nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"< AD >");
  EXPECT_EQ(adapt.GetValue(Row(kOutChannelName), nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"< DA >");
  EXPECT_EQ(adapt.GetValue(Row(kText), nullptr, nullptr), KV_BAD_ARG);
  EXPECT_EQ(adapt.GetValue(Row(kInt), nullptr, &text), KV_BAD_ARG);
  EXPECT_EQ(adapt.InitStringValue(kInChannelName, nullptr), KV_BAD_ARG);
  for (u32 r = 0; r < adapt.RowCount(); ++r) EXPECT_FALSE(adapt.IsActive(r));
  EXPECT_FALSE(adapt.IsAvailable(Row(kList), 0));
  EXPECT_EQ(adapt.CheckValue(Row(kInt), 1, 0), KV_INACTIVE);
}

// The order of the checks: inactive, owner, list availability, range, model.
TEST_F(IpUnitAdaptTest, CheckValue) {
  adapt.ActivateAll();
  const u32 list = Row(kList);
  adapt.ClearAvailable(list);
  adapt.SetAvailable(list, 0, true);
  adapt.SetAvailable(list, 1, true);
  struct Case {
    u32 row;
    float value;
    tKvResult want;
  } cases[] = {
      {list, 1.0f, KV_OK},
      {list, 2.0f, KV_LIST_UNAVAILABLE},
      {list, -0.4f, KV_OK},                // p = (int)(0.1) = 0
      {list, -0.6f, KV_OK},                // p = (int)(-0.1) = 0 too
      {list, -1.6f, KV_LIST_UNAVAILABLE},  // p = -1
      {list, 1.49f, KV_OK},
      {list, 1.5f, KV_LIST_UNAVAILABLE},
      {list, 4.0f, KV_LIST_UNAVAILABLE},
      {list, std::nanf(""), KV_LIST_UNAVAILABLE},
      {Row(kInt), 10.0f, KV_OK},
      {Row(kInt), 10.01f, KV_OUT_OF_RANGE},
      {Row(kInt), -0.01f, KV_OUT_OF_RANGE},
      {Row(kFloat), -10.0f, KV_OK},
      {Row(kFloat), std::nanf(""), KV_OUT_OF_RANGE},
      {Row(kFloat), std::numeric_limits<float>::infinity(), KV_OUT_OF_RANGE},
      {Row(kSwitch), 2.0f, KV_OUT_OF_RANGE},
      {Row(kText), 99.0f, KV_OK},  // strings have no range
      {SmallCatalogue::kRows, 0.0f, KV_BAD_ARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adapt.CheckValue(c.row, c.value, 0), c.want) << c.row << " " << c.value;
  // -0.6 + 0.5 truncates toward zero, so it is checked as list value 0.
  adapt.SetAvailable(list, 0, false);
  EXPECT_EQ(adapt.CheckValue(list, -0.6f, 0), KV_LIST_UNAVAILABLE);

  adapt.SetOwner(Row(kInt), 5);
  EXPECT_EQ(adapt.CheckValue(Row(kInt), 11.0f, 6), KV_READ_ONLY);
  EXPECT_EQ(adapt.CheckValue(Row(kInt), 11.0f, 5), KV_OUT_OF_RANGE);
  adapt.modelCheck = KV_CONFLICT;
  EXPECT_EQ(adapt.CheckValue(Row(kInt), 1.0f, 5), KV_CONFLICT);
}

// Rounding and equality as the unit sees values: integers round half up, floats are equal within
// 0.005.
TEST_F(IpUnitAdaptTest, StoreRules) {
  adapt.ActivateAll();
  const u32 f = Row(kFloat), i = Row(kInt);
  EXPECT_EQ(Set(f, 3.004f), KV_UNCHANGED);
  EXPECT_EQ(Set(f, 2.996f), KV_UNCHANGED);
  EXPECT_EQ(Set(f, 3.006f), KV_OK);
  EXPECT_FLOAT_EQ(Get(f), 3.006f);
  EXPECT_EQ(Set(i, 2.4f), KV_UNCHANGED);
  EXPECT_EQ(Set(i, 2.5f), KV_OK);
  EXPECT_EQ(Get(i), 3.0f);
  EXPECT_EQ(adapt.stored, (std::vector<std::pair<u32, int>>{{f, 3}, {i, 3}}));
  EXPECT_EQ(adapt.sent, (std::vector<u32>{f, i}));
  ASSERT_EQ(adapt.labelled.size(), 2u);
  EXPECT_EQ(adapt.labelled[1], (std::pair<u32, float>{i, 2.0f}));  // with the value before

  // Stored and not sent.
  EXPECT_EQ(Set(i, 7, /*localOnly=*/true), KV_OK);
  EXPECT_EQ(Get(i), 7.0f);
  EXPECT_EQ(adapt.sent.size(), 2u);

  // The send's result becomes the write's result.
  adapt.sendResult = E_FAIL;
  EXPECT_EQ(Set(i, 8), E_FAIL);
  EXPECT_EQ(Get(i), 8.0f);

  // Model-locked rows refuse before the check; a refused value leaves the old one.
  EXPECT_EQ(Set(Row(kModelLocked), 1), KV_READ_ONLY);
  EXPECT_EQ(Set(i, 11), KV_OUT_OF_RANGE);
  EXPECT_EQ(Get(i), 8.0f);
  EXPECT_EQ(adapt.GetValue(Row(kNotReadable), nullptr, nullptr), KV_NOT_READABLE);
}

// Texts are stored as the unit's 8-bit command lines can carry them: no separators, no control
// characters (a carriage return would end the line and start another command), and nothing
// whose low byte could mean something else.
TEST_F(IpUnitAdaptTest, TextsAreMadeWireSafe) {
  adapt.ActivateAll();
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"a,b'c", L"abc"},
      {L"Mix\r&sclear", L"Mix&sclear"},
      {L"\u010D\u012C\u0127x", L"???x"},  // low bytes CR, "," and "'"
      {L"tab\there\n\x7F", L"tabhere"},
      {L"Caf\u00E9 \u00A0ok", L"Caf\u00E9 \u00A0ok"},  // Latin-1 fits
      {L"", L""},
  };
  const u32 row = Row(kText);
  for (const Case& c : cases) {
    std::wstring t = c.in;
    adapt.SetValue(row, 0, &t, /*sendAlways=*/true, true, 0, false, false);
    EXPECT_EQ(t, c.out);
    std::wstring stored;
    adapt.GetValue(row, nullptr, &stored);
    EXPECT_EQ(stored, c.out);
  }
  // An equal text is unchanged unless it is to be sent anyway.
  std::wstring same = L"";
  const size_t sends = adapt.sent.size();
  EXPECT_EQ(adapt.SetValue(row, 0, &same, false, true, 0, false, false), KV_UNCHANGED);
  EXPECT_EQ(adapt.SetValue(row, 0, &same, true, true, 0, false, false), KV_OK);
  EXPECT_EQ(adapt.sent.size(), sends + 1);
}

// A text handed out by StoredText stays where it is while other texts come and go, and a copy of
// the rows brings back exactly the texts it held: texts given after it are empty again, whether
// every text or only the listed rows come back.
TEST_F(IpUnitAdaptTest, TextsStayInPlaceThroughCopies) {
  EXPECT_EQ(adapt.StoredText(Row(kInt)), nullptr);
  std::wstring* first = adapt.StoredText(Row(kText, 0));
  ASSERT_NE(first, nullptr);
  *first = L"first";
  CIpUnitAdapt::SRowsCopy copy;
  adapt.CopyRows(&copy);

  std::wstring* second = adapt.StoredText(Row(kText, 1));
  ASSERT_NE(second, nullptr);
  *second = L"later";
  *first = L"changed";
  EXPECT_EQ(adapt.StoredText(Row(kText, 0)), first);
  ASSERT_TRUE(adapt.RestoreRows(copy));
  EXPECT_EQ(adapt.StoredText(Row(kText, 0)), first);
  EXPECT_EQ(adapt.StoredText(Row(kText, 1)), second);
  std::wstring text = L"?";
  EXPECT_EQ(adapt.GetValue(Row(kText, 0), nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"first");
  EXPECT_EQ(adapt.GetValue(Row(kText, 1), nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"");

  // Only the listed rows: the other text keeps what it has now.
  *first = L"kept";
  *second = L"again";
  const std::vector<u32> rows{Row(kText, 1), Row(kInt)};
  ASSERT_TRUE(adapt.RestoreRows(copy, &rows));
  EXPECT_EQ(*first, L"kept");
  EXPECT_EQ(*second, L"");
  *second = L"again";
  const std::vector<u32> firstOnly{Row(kText, 0)};
  ASSERT_TRUE(adapt.RestoreRows(copy, &firstOnly));
  EXPECT_EQ(*first, L"first");
  EXPECT_EQ(*second, L"again");
}

// A copy brings back the row ranges it held, whichever copy was restored last and whatever changed
// them since: a range set or narrowed afterwards, another copy, a copy of another unit's rows.
TEST_F(IpUnitAdaptTest, RangesComeBackWithTheirCopy) {
  const u32 r = Row(kInt, 2);
  auto max = [&](CIpUnitAdapt& a) { return a.RowRange(r).max; };
  adapt.SetRowRange(r, {1, 20, 2, 19, 5});
  CIpUnitAdapt::SRowsCopy twenty;
  adapt.CopyRows(&twenty);
  adapt.SetRowRange(r, {1, 30, 2, 29, 5});
  CIpUnitAdapt::SRowsCopy thirty;
  adapt.CopyRows(&thirty);

  TestAdapt other{catalogue.source, nullptr};
  ASSERT_TRUE(other.InitParamTable());
  other.SetRowRange(r, {1, 40, 2, 39, 5});
  CIpUnitAdapt::SRowsCopy forty;
  other.CopyRows(&forty);

  ASSERT_TRUE(adapt.RestoreRows(twenty));
  EXPECT_EQ(max(adapt), 20.0f);
  ASSERT_TRUE(adapt.RestoreRows(thirty));
  EXPECT_EQ(max(adapt), 30.0f);
  ASSERT_TRUE(adapt.RestoreRows(twenty));
  adapt.SetSoftLimits(r, 3, 4);
  ASSERT_TRUE(adapt.RestoreRows(twenty));
  EXPECT_EQ(adapt.RowRange(r).softMax, 19.0f);
  adapt.SetRowRange(r, {1, 50, 2, 49, 5});
  ASSERT_TRUE(adapt.RestoreRows(twenty));
  EXPECT_EQ(max(adapt), 20.0f);
  ASSERT_TRUE(adapt.RestoreRows(forty));
  EXPECT_EQ(max(adapt), 40.0f);
  ASSERT_TRUE(other.RestoreRows(twenty));
  EXPECT_EQ(max(other), 20.0f);
}

TEST_F(IpUnitAdaptTest, LockOwners) {
  const u32 row = Row(kInt, 1);
  EXPECT_TRUE(adapt.SetLockOwner(row, 4));
  EXPECT_FALSE(adapt.SetLockOwner(row, 4));
  EXPECT_EQ(adapt.GetLockOwner(row), 4);
  EXPECT_TRUE(adapt.SetLockOwner(row, 0));
  adapt.SetOwner(row, 300);
  EXPECT_FALSE(adapt.SetLockOwner(row, 0));
  EXPECT_EQ(adapt.GetLockOwner(row), 300);
  EXPECT_FALSE(adapt.SetLockOwner(SmallCatalogue::kRows, 1));
  EXPECT_EQ(adapt.GetLockOwner(SmallCatalogue::kRows), 0);
}

// The id index decides what FindParam finds; a range changed for one row shows in its descriptor
// and its checks only.
TEST_F(IpUnitAdaptTest, IndexAndRowRanges) {
  u32 index;
  adapt.RemoveFromIndex(kList);
  EXPECT_FALSE(adapt.IsIndexed(kList));
  EXPECT_EQ(adapt.FindParam(kList, 0, &index), KV_NOT_FOUND);
  EXPECT_EQ(adapt.LocateRow(kList, 1), Row(kList, 1));
  adapt.AddToIndex(kList);
  adapt.AddToIndex(kList);
  EXPECT_EQ(adapt.FindParam(kList, 1, &index), KV_OK);

  adapt.ActivateAll();
  const u32 r = Row(kInt, 2);
  adapt.SetRowRange(r, {1, 20, 2, 19, 5});
  SParamDesc d;
  adapt.GetParamDesc(r, &d);
  EXPECT_EQ(d.max, 20.0f);
  EXPECT_EQ(d.defaultValue, 5.0f);
  EXPECT_EQ(adapt.CheckValue(r, 15, 0), KV_OK);
  EXPECT_EQ(adapt.CheckValue(Row(kInt, 1), 15, 0), KV_OUT_OF_RANGE);
  adapt.SetSoftLimits(r, 3, 4);
  adapt.GetParamDesc(r, &d);
  EXPECT_EQ(d.softMin, 3.0f);
  EXPECT_EQ(d.max, 20.0f);
  adapt.GetParamDesc(Row(kInt, 1), &d);
  EXPECT_EQ(d.softMax, 10.0f);
}

// A catalogue that lacks an id of the group table leaves the adapter without rows, and every row
// operation then answers 11.
TEST(IpUnitAdaptBuild, MissingIdLeavesNoRows) {
  SmallCatalogue catalogue;
  catalogue.missing = kText;
  TestAdapt adapt(catalogue.source, nullptr);
  EXPECT_FALSE(adapt.InitParamTable());
  float v;
  u32 index;
  EXPECT_EQ(adapt.GetParamCount(), 0u);
  EXPECT_EQ(adapt.FindParam(kInt, 0, &index), KV_BAD_ARG);
  EXPECT_EQ(adapt.GetValue(0, &v, nullptr), KV_BAD_ARG);
  EXPECT_EQ(adapt.SetValue(0, 1, nullptr, false, true, 0, false, false), KV_BAD_ARG);
  EXPECT_EQ(adapt.CheckValue(0, 1, 0), KV_BAD_ARG);
  EXPECT_FALSE(adapt.SetLockOwner(0, 1));

  // Through a store the same answers arrive.
  CKvParams store(nullptr, nullptr);
  store.SetUnitParams(&adapt);
  EXPECT_EQ(store.GetValue(0, &v, nullptr), KV_BAD_ARG);
}

// The serial-side operations answer neutrally on a network unit and touch no output.
TEST_F(IpUnitAdaptTest, SerialSideOperations) {
  int count = 77;
  const u8* data = reinterpret_cast<const u8*>(&count);
  EXPECT_TRUE(adapt.GetCardList(&count, nullptr));
  EXPECT_TRUE(adapt.GetEntryTable(nullptr, &count));
  EXPECT_TRUE(adapt.SendCardRecords(nullptr, 3));
  EXPECT_EQ(adapt.GetRawBlock(&count, &data), S_OK);
  EXPECT_EQ(adapt.SendRawBlock(3, data), S_OK);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(adapt.OnUnitMessage(0, nullptr, 0), 0);
  EXPECT_TRUE(adapt.SendCurrentBlock());
  EXPECT_TRUE(adapt.SetConfiguration(nullptr, nullptr, 0));
}

// The range operations a model build uses act on exactly the rows and list values they name, as
// the row-by-row operations do: on a real unit's rows, whose list parameters have availability
// strides of every size, with ranges that start and end inside and across parameters and words.
TEST(IpUnitAdaptRanges, ActOnExactlyTheirRows) {
  CIpCom link(L"Varro");
  CIpUnitAdapt& a = *link.Adapter();
  const u32 rows = a.RowCount();
  ASSERT_GT(rows, 100000u);
  // The list values of a row (no range has been changed yet: those of its parameter).
  auto values = [&](u32 r) {
    return a.RowValueType(r) == VT_LIST ? static_cast<int>(a.RowRange(r).max) + 1 : 0;
  };
  // Rows of list parameters of different strides, and the first row of the first list parameter.
  std::vector<u32> lists;
  for (u32 r = 0, stride = 0; r < rows; r = a.ParamRowsEnd(r)) {
    if (values(r) == 0 || values(r) == static_cast<int>(stride)) continue;
    stride = static_cast<u32>(values(r));
    lists.push_back(r);
    if (lists.size() == 12) break;
  }
  ASSERT_GE(lists.size(), 4u);

  // A mixed pattern of active rows and available values around each case's range.
  auto pattern = [&](u32 from, u32 to) {
    for (u32 r = from; r < to && r < rows; ++r) {
      a.SetActive(r, (r * 7) % 3 != 0);
      for (int v = 0; v < values(r); ++v) a.SetAvailable(r, static_cast<u32>(v), (r + v) % 3 != 1);
    }
  };
  for (u32 start : lists) {
    for (u32 offset : {0u, 1u, 3u}) {
      for (u32 count : {1u, 2u, 7u, 8u, 9u, 70u, 300u}) {
        const u32 first = start + offset;
        const u32 lo = first > 20 ? first - 20 : 0, hi = std::min(rows, first + count + 20);
        pattern(lo, hi);
        a.ClearRowsFrom(first, count);
        for (u32 r = lo; r < hi; ++r) {
          const bool in = r >= first && r < first + count;
          ASSERT_EQ(a.IsActive(r), !in && (r * 7) % 3 != 0) << r << " of " << first << "+" << count;
          for (int v = 0; v < values(r); ++v)
            ASSERT_EQ(a.IsAvailable(r, static_cast<u32>(v)), !in && (r + v) % 3 != 1) << r << " value " << v;
        }
        // The next active row from each row of the window, against a walk row by row.
        for (u32 from = lo; from < hi; ++from) {
          u32 expected = from;
          while (expected < hi && !a.IsActive(expected)) ++expected;
          ASSERT_EQ(a.NextActiveRow(from, hi), expected) << from;
        }
        pattern(lo, hi);
        EXPECT_EQ(a.AnyActive(lo, hi - lo), a.NextActiveRow(lo, hi) < hi);
        EXPECT_EQ(a.AnyActive(first, 1), a.IsActive(first));

        // Values 0 .. count - 1 of one list row, the row's own values only.
        a.ClearRowsFrom(lo, hi - lo);
        const u32 row = start + offset;
        a.SetAvailableUpTo(row, count);
        for (u32 r = lo; r < hi; ++r) {
          for (int v = 0; v < values(r); ++v)
            ASSERT_EQ(a.IsAvailable(r, static_cast<u32>(v)), r == row && static_cast<u32>(v) < count) << r << " " << v;
        }
      }
    }
  }
  // Ranges past the last row stop at it.
  a.SetRowsActive(rows - 3, 100, true);
  EXPECT_TRUE(a.IsActive(rows - 1));
  EXPECT_EQ(a.NextActiveRow(rows - 5, rows + 10), rows - 3);
  a.ClearRowsFrom(rows - 3, 100);
  EXPECT_FALSE(a.AnyActive(rows - 3, 100));
}
