// The simulator's own wire side: the line reader and writer and the SysEx framer, as the units
// read what a host sends them, faults included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/unitsim/SimLine.h"
#include "tools/unitsim/SimSysEx.h"

using namespace unitsim;

namespace {

// Next fills the same SLine on each round, so a copy goes into the list. It stops when no complete
// line is left; a partial one stays in the reader.
std::vector<SLine> ReadAll(CLineReader& r) {
  std::vector<SLine> out;
  SLine l;
  while (r.Next(&l)) out.push_back(l);
  return out;
}

}  // namespace

TEST(SimLineReader, TakesCompleteLinesAndKeepsAPartialOne) {
  CLineReader r;
  // Two bytes of noise, two lines ended by \r, and the five bytes %sadm without an end. The counts
  // checked below are these: 2 lines, 2 discarded, 5 pending.
  const std::string bytes = "xx?gadmute,1,2\r&sgain,1,12,-6.50,0,0\r%sadm";
  r.Feed(bytes.data(), bytes.size());
  const auto lines = ReadAll(r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].prefix, '?');
  EXPECT_EQ(lines[0].name, "gadmute");
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(lines[1].args, (std::vector<std::string>{"1", "12", "-6.50", "0", "0"}));
  EXPECT_EQ(r.Discarded(), 2u) << "the garbage before the first line";
  EXPECT_EQ(r.Pending(), 5u);
  // These ten bytes finish the pending five, so the text is the joined line, without its \r.
  r.Feed("ute,2,3,1\r", 10);
  const auto rest = ReadAll(r);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].text, "%sadmute,2,3,1");
}

TEST(SimLineReader, DropsAnOverlongLineAndFindsTheNextOne) {
  CLineReader r;
  // The ':' starts a line that never ends within 3001 bytes. The reader has to give it up rather
  // than collect it.
  std::string junk = ":" + std::string(3000, 'x');
  r.Feed(junk.data(), junk.size());
  EXPECT_TRUE(ReadAll(r).empty());
  EXPECT_LE(r.Pending(), CLineReader::kMaxLine) << "memory stays bounded";
  // The leading \r closes the overlong line. Only the line behind it may come out, which shows
  // that no remainder of the junk is taken for a line.
  const std::string next = "\r?gdevid\r";
  r.Feed(next.data(), next.size());
  const auto lines = ReadAll(r);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "gdevid");
}

TEST(SimLineReader, BytesWithoutAnyLineStartAreDiscarded) {
  CLineReader r;
  // Unlike the overlong line above, nothing here could start a line, so no byte has to be held
  // back and all 5000 count as discarded.
  const std::string junk(5000, 'z');
  r.Feed(junk.data(), junk.size());
  EXPECT_TRUE(ReadAll(r).empty());
  EXPECT_EQ(r.Pending(), 0u);
  EXPECT_EQ(r.Discarded(), 5000u);
}

TEST(SimSplitLine, StatusTagAndFirmwareRecord) {
  // In a ':' line the field behind the name is the status and a closing *7 is the tag. Neither
  // counts as an argument, so args is empty.
  const SLine alive = SplitLine(":aliverequest,0,*7");
  EXPECT_TRUE(alive.hasStatus);
  EXPECT_EQ(alive.status, "0");
  EXPECT_EQ(alive.tag, 7u);
  EXPECT_TRUE(alive.args.empty());

  // The '#' ends the arguments: 1 stays an argument and the rest goes to data unsplit.
  const SLine prog = SplitLine("&sprog,1#S3150000FFEE");
  EXPECT_EQ(prog.name, "sprog");
  EXPECT_EQ(prog.args, (std::vector<std::string>{"1"}));
  EXPECT_EQ(prog.data, "S3150000FFEE");

  const SLine label = SplitLine("&slabel,0,3,'a#b'");
  EXPECT_EQ(label.args.back(), "'a#b'") << "only firmware lines carry a record behind '#'";

  // Three ways to be malformed: no name at all, a name of 25 characters, and 161 arguments.
  EXPECT_TRUE(SplitLine("?").malformed);
  EXPECT_TRUE(SplitLine("?" + std::string(25, 'g')).malformed);
  std::string many = "?gdevid";
  for (int i = 0; i < 161; ++i) many += ",1";
  EXPECT_TRUE(SplitLine(many).malformed);
}

// One token for one field type. When ok is false, stored is not compared.
struct SFieldCase {
  SField field;
  const char* token;
  bool ok;
  const char* stored;
};

class SimFieldReader : public ::testing::TestWithParam<SFieldCase> {};

TEST_P(SimFieldReader, ReadsOrRefuses) {
  const SFieldCase& c = GetParam();
  std::string v;
  EXPECT_EQ(ReadField(c.field, c.token, &v), c.ok) << c.token;
  if (c.ok) {
    EXPECT_EQ(v, c.stored);
  }
}

// Several cases sit at a limit: 4294967295 is the largest unsigned 32-bit value and one more is
// refused. Fix needs a decimal point, so 12 fails while 12.5 is stored as 12.50, and -0.00 loses
// its sign. Text must be quoted, and the five letters of Desks do not fit a size of 5.
INSTANTIATE_TEST_SUITE_P(Fields, SimFieldReader,
                         ::testing::Values(SFieldCase{{SField::Int, 0}, "-12", true, "-12"},
                                           SFieldCase{{SField::Int, 0}, "12a", false, ""},
                                           SFieldCase{{SField::Int, 0}, "", false, ""},
                                           SFieldCase{{SField::Int, 0}, "-", false, ""},
                                           SFieldCase{{SField::Uns, 0}, "4294967295", true, "4294967295"},
                                           SFieldCase{{SField::Uns, 0}, "4294967296", false, ""},
                                           SFieldCase{{SField::Uns, 0}, "-1", false, ""},
                                           SFieldCase{{SField::Fix, 0}, "-6.50", true, "-6.50"},
                                           SFieldCase{{SField::Fix, 0}, "12.5", true, "12.50"},
                                           SFieldCase{{SField::Fix, 0}, "12", false, ""},
                                           SFieldCase{{SField::Fix, 0}, "-0.00", true, "0.00"},
                                           SFieldCase{{SField::Text, 17}, "'Desk'", true, "Desk"},
                                           SFieldCase{{SField::Text, 5}, "'Desks'", false, ""},
                                           SFieldCase{{SField::Text, 17}, "Desk", false, ""},
                                           SFieldCase{{SField::Raw, 3}, "aS", true, "aS"},
                                           SFieldCase{{SField::Raw, 3}, "aSEx", false, ""}));

TEST(SimBuildLine, WritesStatusArgumentsAndTag) {
  const std::string zero = "0";
  // The status is passed by pointer so that nullptr can mean none, which differs from the status
  // "0". Without a tag argument no '*' field is written.
  EXPECT_EQ(BuildLine(':', "gdevid", &zero, {"7", "'Desk'"}, 12), ":gdevid,0,7,'Desk',*12\r");
  EXPECT_EQ(BuildLine('?', "aliverequest", nullptr, {}), "?aliverequest\r");
}

TEST(SimSysExReader, FramesMessagesAndControlChanges) {
  CSysExReader r;
  std::vector<SMidiMessage> out;
  // In order: a stray 0x05, a complete SysEx, a control change, a stray 0x33, a SysEx broken by
  // the status byte 0xF8, and one cut off by 0xB0. The broken and the cut one yield nothing, which
  // leaves three messages.
  const std::vector<std::uint8_t> bytes{0x05, 0xF0, 0x7D, 0x02, 0x00, 0xF7, 0xB1, 0x04, 0x20, 0x33, 0xF0,
                                        0x7D, 0xF8, 0x01, 0xF7, 0xF0, 0x7D, 0x06, 0xB0, 0x01, 0x02};
  r.Feed(bytes.data(), bytes.size(), &out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].kind, SMidiMessage::SysEx);
  EXPECT_EQ(out[0].bytes, (std::vector<std::uint8_t>{0x7D, 0x02, 0x00}));
  EXPECT_EQ(out[1].kind, SMidiMessage::Control);
  EXPECT_EQ(out[1].bytes, (std::vector<std::uint8_t>{0xB1, 0x04, 0x20}));
  EXPECT_EQ(out[2].bytes, (std::vector<std::uint8_t>{0xB0, 0x01, 0x02}))
      << "a control change inside a SysEx ends it";
  EXPECT_GT(r.Dropped(), 0u);
}

TEST(SimSysExReader, DropsAnOverlongBody) {
  CSysExReader r;
  std::vector<SMidiMessage> out;
  std::vector<std::uint8_t> bytes{0xF0};
  // The body is closed properly by 0xF7, so its length of 600 is the only reason to drop it.
  bytes.insert(bytes.end(), 600, 0x11);
  bytes.push_back(0xF7);
  r.Feed(bytes.data(), bytes.size(), &out);
  EXPECT_TRUE(out.empty());
}

TEST(SimSysExFrame, AddsManufacturerAndEnd) {
  EXPECT_EQ(FrameSysEx(0x06, {}), (std::vector<std::uint8_t>{0xF0, 0x7D, 0x06, 0xF7}));
  // Data bytes inside a SysEx must stay below 0x80, so 0x81 goes out as its low seven bits, 0x01.
  EXPECT_EQ(FrameSysEx(0x04, {0x81}), (std::vector<std::uint8_t>{0xF0, 0x7D, 0x04, 0x01, 0xF7}));
}
