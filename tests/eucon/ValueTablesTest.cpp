// The five value tables: their kinds, sizes, values, texts and the status BuildValueTables returns.

#include "BridgeFixture.h"

using namespace eucontest;

namespace {

struct EntryCase {
  const char* table;
  int entry;
  const char* texts;  // short|medium|long
};

class ValueTablesTest : public BridgeTest {};

class TableEntryTest : public BridgeTest, public ::testing::WithParamInterface<EntryCase> {};

}  // namespace

TEST_P(TableEntryTest, CarriesItsTexts) {
  auto bridge = Build();
  const EntryCase& c = GetParam();
  const char* texts = fake.Table(c.table, c.entry);
  ASSERT_NE(texts, nullptr);
  EXPECT_STREQ(texts, c.texts);
}

// A gain entry reads (entry - 180) / 10 dB, so 0 gives -18.0 and 900 gives 72.0. A pan entry is
// entry - 100, with negative results on the left. The rows sit at both ends and around the change
// of sign.
INSTANTIATE_TEST_SUITE_P(Tables, TableEntryTest,
                         ::testing::Values(EntryCase{"KvGainTable", 0, "-18.0|-18.0|-18.0 dB"},
                                           EntryCase{"KvGainTable", 1, "-17.9|-17.9|-17.9 dB"},
                                           EntryCase{"KvGainTable", 179, "-0.1|-0.1|-0.1 dB"},
                                           EntryCase{"KvGainTable", 180, "0.0|0.0|0.0 dB"},
                                           EntryCase{"KvGainTable", 181, "0.1|0.1|0.1 dB"},
                                           EntryCase{"KvGainTable", 900, "72.0|72.0|72.0 dB"},
                                           EntryCase{"KvPanTable", 0, "100L|100L|100% L"},
                                           EntryCase{"KvPanTable", 99, "1L|1L|1% L"},
                                           EntryCase{"KvPanTable", 100, "C|Center|Center"},
                                           EntryCase{"KvPanTable", 101, "1R|1R|1% R"},
                                           EntryCase{"KvPanTable", 200, "100R|100R|100% R"}),
                         [](const auto& info) {
                           // The table name alone would repeat, and test names must be unique;
                           // gtest also allows no spaces or punctuation in them.
                           return std::string(info.param.table) + "Entry" + std::to_string(info.param.entry);
                         });

TEST_F(ValueTablesTest, KindsSizesAndValues) {
  auto bridge = Build();
  // The second argument picks what Table reports: INT32_MIN a summary of the table, n from 0 up
  // the texts of entry n, and -1 - n the value of entry n.
  EXPECT_STREQ(fake.Table("KvSwitch", INT32_MIN), "0 2 0..1");
  EXPECT_STREQ(fake.Table("KvGainTable", INT32_MIN), "0 901");
  EXPECT_STREQ(fake.Table("KvGainTableEmpty", INT32_MIN), "0 901");
  // A range of 112 in steps of 0.1 takes 1120 steps, hence 1121 entries.
  EXPECT_STREQ(fake.Table("KvMixGainTable", INT32_MIN), "1 1121 -100..12 mode 1");
  EXPECT_STREQ(fake.Table("KvPanTable", INT32_MIN), "1 201 -100..100 mode 2");
  EXPECT_STREQ(fake.Table("KvGainTableEmpty", 450), "");  // values only, every one 0
  EXPECT_STREQ(fake.Table("KvGainTableEmpty", -1 - 900), "0");
  // Entry 1120 is the last of the 1121 and holds the top of the range.
  EXPECT_STREQ(fake.Table("KvMixGainTable", -1 - 1120), "12");
}

// No entry of the gain table reads "-0.0", and every one is the decimal of its step.
TEST_F(ValueTablesTest, EveryGainEntryReadsItsStep) {
  auto bridge = Build();
  for (int i = 0; i <= 900; ++i) {
    char expected[16];
    const int tenths = i - 180;
    // The sign is printed apart because integer division loses it: entry 175 is -5 tenths, and -5
    // / 10 is 0. At entry 180 the tenths are 0, so no minus appears.
    snprintf(expected, sizeof expected, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
             std::abs(tenths) % 10);
    const std::string texts = fake.Table("KvGainTable", i);
    EXPECT_EQ(texts, std::string(expected) + "|" + expected + "|" + expected + " dB") << "entry " << i;
  }
}

TEST_F(ValueTablesTest, TheLastTablesStatusIsReturned) {
  fake.SetStatus("EuTableManagerAddTable:KvSwitch", 5);
  fake.SetStatus("EuTableManagerAddTable:KvMixGainTable", 6);
  auto bridge = Build();
  // The switch and mix gain tables are still refused with 5 and 6, but a later table's status
  // replaces theirs.
  EXPECT_EQ(bridge->BuildValueTables(), 0);  // again: the pan table was added
  fake.SetStatus("EuTableManagerAddTable:KvPanTable", 8);
  EXPECT_EQ(bridge->BuildValueTables(), 8);
}

TEST_F(ValueTablesTest, AFailedPanTableFailsTheConstruction) {
  fake.SetStatus("EuTableManagerAddTable:KvPanTable", 8);
  fake.SetStatus("EuConRegisterNode", 0);
  // Starts at a value the constructor is not expected to give, so the 0 below proves that it was
  // written.
  int status = -1;
  // The node registration comes after the tables and decides when it fails; it succeeds here, so
  // the table status is overwritten.
  auto bridge = Build(&status);
  EXPECT_EQ(status, 0);
  fake.SetStatus("EuConRegisterNode", 4);
  // The old bridge must go first: plain assignment would build the new one while the old was still
  // registered.
  bridge.reset();
  bridge = Build(&status);
  // The pan table still fails with 8, yet the node's 4 is what comes out.
  EXPECT_EQ(status, 4);
}

TEST_F(ValueTablesTest, TablesAreRemovedByNameAtTeardown) {
  auto bridge = Build();
  // Without this check, the null results after the teardown would also fit tables that were never
  // added.
  ASSERT_NE(fake.Table("KvPanTable", INT32_MIN), nullptr);
  bridge.reset();
  for (const char* name : CEuConMain::kTableNames) EXPECT_EQ(fake.Table(name, INT32_MIN), nullptr) << name;
}
