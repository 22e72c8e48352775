#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineTestUtil.h"
#include "CommandParser.h"

using namespace std::string_literals;

namespace {

using namespace cmdline_test;

struct LineCase {
  std::string input;
  int consumed;
  const char* record;  // Describe() of the record, or null when the call produces none
};

// Each case is one call on a fresh copy of its input. CR is written \r.
const std::vector<LineCase> kLineCases = {
    // Finding the line.
    {"xx:gadmute,0,1,2,1\r", 19, "gadmute k20 s0 t0 | 1 2 1"},
    {":gadmute,0,1,2,1", 0, nullptr},
    {"yyyy:gadmute,0,1", 4, nullptr},
    {"no prefix here\r", 0, nullptr},
    {"\r\r:gadmute,0,1,2,1\r", 19, "gadmute k20 s0 t0 | 1 2 1"},
    {":gadmute,0,1,2,1\r:gadmute,0,3,4,0\r", 17, "gadmute k20 s0 t0 | 1 2 1"},
    {":gdevid,0,7,'a?b:c%'\r", 21, "gdevid k20 s0 t0 | 7 'a?b:c%'"},
    // Splitting: runs of commas are one separator; a comma inside quotes splits the text.
    {":gadmute,0,1,,2,,,1\r", 20, "gadmute k20 s0 t0 | 1 2 1"},
    {":,gadmute,,0,1,2,1,\r", 20, "gadmute k20 s0 t0 | 1 2 1"},
    {":glabel,0,0,3,'a,b'\r", 20, "glabel k20 s0 t0 | 0 3 'a'"},
    // A zero byte ends the line's text; the line is still consumed up to its CR.
    {":gdevid,0,7,'ab\0cd'\r"s, 20, "gdevid k20 s0 t0 | 7 'ab'"},
    // Kinds and status.
    {"%gadmute,1,2,1\r", 15, "gadmute k00 s0 t0 | 1 2 1"},
    {"!gadmute,3,1,2,1\r", 17, "gadmute k00 s3 t0 | 1 2 1"},
    {":gadmute,-5,1,2,1\r", 18, "gadmute k20 s-5 t0 | 1 2 1"},
    {":gadmute,32767,1,2,1\r", 21, "gadmute k20 s32767 t0 | 1 2 1"},
    {":gadmute,-32767,1,2,1\r", 22, "gadmute k20 s-32767 t0 | 1 2 1"},
    {":gadmute,32768,1,2,1\r", 21, "ERR k20 s0 t0 | 1 101"},
    {":gadmute,12a,1,2,1\r", 19, "ERR k20 s0 t0 | 1 101"},
    {":gadmute,-,1,2,1\r", 17, "ERR k20 s0 t0 | 1 101"},
    {":gadmute\r", 9, "ERR k20 s0 t0 | 1 101"},
    {"&sadmute,1,2,1\r", 15, "sadmute k10 s0 t0 | 1 2 1"},
    {"?gadmute,1,2\r", 13, "ERR k10 s0 t0 | 1 101"},
    // Missing fields and unknown names.
    {":gadmute,0,1,2\r", 15, "ERR k20 s0 t0 | 1 101"},
    {":gfoo,0,1\r", 10, "ERR k20 s0 t0 | 1 377"},
    {":GADMUTE,0,1,2,1\r", 17, "ERR k20 s0 t0 | 1 377"},
    {":gadmutex,0,1,2,1\r", 18, "ERR k20 s0 t0 | 1 377"},
    {":abcdefghijklmnopqrstuvwx,0\r", 28, "ERR k20 s0 t0 | 1 377"},
    {":abcdefghijklmnopqrstuvwxy,0\r", 29, nullptr},
    {":\r", 2, nullptr},
    {"%,,,\r", 5, nullptr},
    // The unnamed codes cannot be named by a line: the comma splits their entry.
    {"%,17\r", 5, "ERR k00 s0 t0 | 1 377"},
    // Integers: an optional "-" and 1 to 7 digits.
    {":gsystemdelay,0,9999999\r", 24, "gsystemdelay k20 s0 t0 | 9999999"},
    {":gsystemdelay,0,-9999999\r", 25, "gsystemdelay k20 s0 t0 | -9999999"},
    {":gsystemdelay,0,-0\r", 19, "gsystemdelay k20 s0 t0 | 0"},
    {":gsystemdelay,0,12345678\r", 25, "ERR k20 s0 t0 | 1 10"},
    {":gsystemdelay,0,-9999999a\r", 26, "ERR k20 s0 t0 | 1 10"},
    {":gsystemdelay,0,+5\r", 19, "ERR k20 s0 t0 | 1 10"},
    {":gsystemdelay,0, 5\r", 19, "ERR k20 s0 t0 | 1 10"},
    {":gsystemdelay,0,0x10\r", 21, "ERR k20 s0 t0 | 1 10"},
    // Unsigned: 1 to 10 digits, modulo 2^32.
    {":gppmid,0,4294967295\r", 21, "gppmid k20 s0 t0 | 4294967295"},
    {":gppmid,0,4294967296\r", 21, "gppmid k20 s0 t0 | 0"},
    {":gppmid,0,12345678901\r", 22, "ERR k20 s0 t0 | 1 91"},
    {":gppmid,0,-1\r", 13, "ERR k20 s0 t0 | 1 91"},
    // Fixed point: both parts required, the hundredths read as they stand.
    {":gadmiclevel,0,1,2,12.5\r", 24, "gadmiclevel k20 s0 t0 | 1 2 {0,12,5}"},
    {":gadmiclevel,0,1,2,12.50\r", 25, "gadmiclevel k20 s0 t0 | 1 2 {0,12,50}"},
    {":gadmiclevel,0,1,2,-0.50\r", 25, "gadmiclevel k20 s0 t0 | 1 2 {1,0,50}"},
    {":gadmiclevel,0,1,2,-32767.99\r", 29, "gadmiclevel k20 s0 t0 | 1 2 {1,32767,99}"},
    {":gadmiclevel,0,1,2,1.-5\r", 24, "gadmiclevel k20 s0 t0 | 1 2 {0,1,-5}"},
    {":gadmiclevel,0,1,2,12\r", 22, "ERR k20 s0 t0 | 1 98"},
    {":gadmiclevel,0,1,2,12.\r", 23, "ERR k20 s0 t0 | 1 98"},
    {":gadmiclevel,0,1,2,.5\r", 22, "ERR k20 s0 t0 | 1 98"},
    {":gadmiclevel,0,1,2,1.123\r", 25, "ERR k20 s0 t0 | 1 98"},
    {":gadmiclevel,0,1,2,32768.00\r", 28, "ERR k20 s0 t0 | 1 98"},
    {":gadmiclevel,0,1,2,1.2.3\r", 25, "ERR k20 s0 t0 | 1 98"},
    // Quoted texts: up to the room of the field, from the first quote to the next.
    {":glabel,0,0,3,'abcdefghijklmnopqrst'\r", 37, "glabel k20 s0 t0 | 0 3 'abcdefghijklmnop'"},
    {":glabel,0,0,3,x'ab'y\r", 21, "glabel k20 s0 t0 | 0 3 'ab'"},
    {":glabel,0,0,3,'ab\r", 18, "glabel k20 s0 t0 | 0 3 'ab'"},
    {":glabel,0,0,3,abc\r", 18, "glabel k20 s0 t0 | 0 3 ''"},
    {":glabel,0,0,3,abcdefghijklmnopq'late'\r", 38, "glabel k20 s0 t0 | 0 3 ''"},
    {":gdevinfo,0,'Varro12345',4,'S123'\r", 34, "gdevinfo k20 s0 t0 | 'Varro1' 4 'S123'"},
    // Bare texts: the first K characters.
    {":gmaininpstatus,0,2,aSEx\r", 25, "gmaininpstatus k20 s0 t0 | 2 'aSE'"},
    {":scmd,0,cc,1f,10020\r", 20, "scmd k20 s0 t0 | 'cc' '1f' '10020'"},
    {":scmd,0,c,1fff,1002000\r", 23, "scmd k20 s0 t0 | 'c' '1ff' '10020'"},
    // Tag: a last token "*n", 1..65535; it stays among the argument tokens.
    {":gdevid,0,7,'Desk',*12\r", 23, "gdevid k20 s0 t12 | 7 'Desk'"},
    {":gdevid,0,7,'Desk',*0\r", 22, "gdevid k20 s0 t0 | 7 'Desk'"},
    {":gdevid,0,7,'Desk',*65535\r", 26, "gdevid k20 s0 t65535 | 7 'Desk'"},
    {":gdevid,0,7,'Desk',*70000\r", 26, "gdevid k20 s0 t0 | 7 'Desk'"},
    {":gdevid,0,7,'Desk',*-5\r", 23, "gdevid k20 s0 t0 | 7 'Desk'"},
    {":gdevid,0,7,'Desk',*12x\r", 24, "gdevid k20 s0 t0 | 7 'Desk'"},
    {":gdevid,0,7,*12\r", 16, "gdevid k20 s0 t12 | 7 ''"},
    {":gadmute,0,1,2,*12\r", 19, "ERR k20 s0 t0 | 1 101"},
    // Alive exchange.
    {"?aliverequest\r", 14, "aliverequest k18 s0 t0 |"},
    {"&aliverequest\r", 14, "aliverequest k18 s0 t0 |"},
    {":aliverequest,0\r", 16, "aliverequest k28 s0 t0 |"},
    {":aliverequest,0,*7\r", 19, "aliverequest k28 s0 t7 |"},
    {":aliverequest,x\r", 16, "ERR k20 s0 t0 | 1 0"},
    // Families whose line order differs from the record's.
    {":gpsustatus,0,3,1\r", 18, "gpsustatus k20 s0 t0 | 1 3"},
    {":gppminfo,0,7,'10.0.0.5',5000,64,33,2,9\r", 40, "gppminfo k20 s0 t0 | 7 64 33 2 5000 '10.0.0.5' 9"},
    {":gmadioutmode,0,1,2,1,3\r", 24, "gmadioutmode k20 s0 t0 | 1 0 2 1 3"},
    {":gdprefmastip,0,1\r", 18, "gdprefmastip k20 s0 t0 | 0 1"},
    {":sperformip,0,'dev',4,2\r", 24, "sperformip k20 s0 t0 | 'dev' 2 4"},
    // A set reply carries its request's fields ("sip" has no MAC address).
    {":sip,0,0,'10.0.0.2','255.0.0.0','10.0.0.1'\r", 43,
     "sip k20 s0 t0 | 0 '10.0.0.2' '255.0.0.0' '10.0.0.1' ''"},
    {":sprog,0,1\r", 11, "sprog k20 s0 t0 | 1 ''"},
    {":error,0\r", 9, "error k20 s0 t0 |"},
    // "gswver": (tokens - 1) / 2 pairs, at most five; a tag does not add one.
    {":gswver,0,2,'cpufw','1.2.3.4','boot','0.9',*3\r", 46,
     "gswver k20 s0 t3 | 2 'cpufw' 'boot' '' '' '' '1.2.3.4' '0.9' '' '' ''"},
    {":gswver,0,3,'a','1','b'\r", 24, "gswver k20 s0 t0 | 3 'a' '' '' '' '' '1' '' '' '' ''"},
    {":gswver,0,2,'a','1','b','2','c','3','d','4','e','5','f','6'\r", 60,
     "gswver k20 s0 t0 | 2 'a' 'b' 'c' 'd' 'e' '1' '2' '3' '4' '5'"},
    {":gswver,0,'x','1'\r", 18, "ERR k20 s0 t0 | 1 16"},
    {":gswver,0\r", 10, "ERR k20 s0 t0 | 1 16"},
};

TEST(CommandParser, LineTable) {
  auto codec = MakeCodec();
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.input);
    SParsed p = ParseText(*codec, c.input);
    EXPECT_EQ(p.consumed, c.consumed);
    EXPECT_EQ(p.ready, c.record != nullptr);
    if (c.record) {
      EXPECT_EQ(Describe(p.record), c.record);
    } else {
      EXPECT_EQ(p.record.code, kNoCommand);
    }
  }
}

TEST(CommandParser, ParserStateOfALine) {
  auto codec = MakeCodec();
  char line[] = "zz:gdevid,0,7,'Desk',*12\rrest";
  SInstruction r;
  ASSERT_EQ(ParseCommandLine(*codec, line, static_cast<int>(sizeof line - 1), &r), 25);
  EXPECT_EQ(codec->lineStart, line + 2);
  EXPECT_EQ(codec->lineLength, 22);
  EXPECT_EQ(codec->prefix, ':');
  EXPECT_STREQ(codec->name, "gdevid");
  EXPECT_STREQ(codec->statusToken, "0");
  ASSERT_EQ(codec->tokenCount, 3);
  EXPECT_STREQ(codec->tokens[0], "7");
  EXPECT_STREQ(codec->tokens[1], "'Desk'");
  EXPECT_STREQ(codec->tokens[2], "*12");
  EXPECT_EQ(line[24], 0);           // the carriage return
  EXPECT_STREQ(line + 25, "rest");  // bytes after the line are untouched
}

// 160 argument tokens are kept; a 161st makes the line unusable (consumed, no record).
TEST(CommandParser, ArgumentTokenLimit) {
  auto codec = MakeCodec();
  auto line = [](const char* head, int tokens) {
    std::string s = head;
    for (int i = 0; i < tokens; ++i) s += ",1";
    return s + "\r";
  };
  for (const char* head : {"%gsystemdelay", ":gsystemdelay,0"}) {
    SCOPED_TRACE(head);
    std::string ok = line(head, 160);
    SParsed p = ParseText(*codec, ok);
    EXPECT_EQ(p.consumed, static_cast<int>(ok.size()));
    EXPECT_TRUE(p.ready);
    EXPECT_EQ(codec->tokenCount, 160);
    EXPECT_EQ(Describe(p.record).substr(0, 12), "gsystemdelay");

    std::string tooMany = line(head, 161);
    p = ParseText(*codec, tooMany);
    EXPECT_EQ(p.consumed, static_cast<int>(tooMany.size()));
    EXPECT_FALSE(p.ready);
    EXPECT_EQ(p.record.code, kNoCommand);
  }
}

// The host calls the parser again on what is left until it consumes nothing.
TEST(CommandParser, StreamOfLinesIsConsumedLineByLine) {
  auto codec = MakeCodec();
  std::string stream = "junk\r:gadmute,0,1,2,1\r%sadmute,1,2,0\r\r?aliverequest\r:gdevid,0,3,'x";
  std::vector<std::string> records;
  size_t pos = 0;
  for (;;) {
    SInstruction r;
    int n = ParseCommandLine(*codec, stream.data() + pos, static_cast<int>(stream.size() - pos), &r);
    if (n == 0) break;
    if (codec->recordReady) records.push_back(Describe(r));
    pos += static_cast<size_t>(n);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"gadmute k20 s0 t0 | 1 2 1", "sadmute k00 s0 t0 | 1 2 0",
                                               "aliverequest k18 s0 t0 |"}));
  EXPECT_EQ(stream.substr(pos), ":gdevid,0,3,'x");  // the partial line stays
}

TEST(CommandParser, NullAndEmptyInput) {
  auto codec = MakeCodec();
  SInstruction r;
  char buf[] = ":gadmute,0,1,2,1\r";
  EXPECT_EQ(ParseCommandLine(*codec, nullptr, 5, &r), 0);
  EXPECT_EQ(ParseCommandLine(*codec, buf, 0, &r), 0);
  EXPECT_EQ(ParseCommandLine(*codec, buf, -3, &r), 0);
  EXPECT_EQ(ParseCommandLine(*codec, buf, static_cast<int>(sizeof buf - 1), nullptr), 0);
  EXPECT_FALSE(codec->recordReady);
  // Only the given length is looked at: the CR beyond it does not complete the line.
  EXPECT_EQ(ParseCommandLine(*codec, buf, 16, &r), 0);
}

// Every named command is found by its name on a line: the record has its code, or is the error
// record naming it when the bare line lacks the command's fields.
TEST(CommandParser, EveryNamedCommandIsRecognised) {
  auto codec = MakeCodec();
  for (int code = 0; code < kCommandCount; ++code) {
    SParsed p = ParseText(*codec, std::string("%") + IpCommandTable[code] + "\r");
    ASSERT_TRUE(p.ready) << code;
    const int named = p.record.code == kNoCommand ? p.record.GetInt(2) : p.record.code;
    EXPECT_EQ(named, IsPlaceholderCode(code) ? kNoCommand : code) << code;
  }
}

struct ReaderCase {
  const char* token;
  bool ok;
  std::int32_t value;
};

TEST(CommandParser, IntegerAndStatusReaders) {
  const ReaderCase integers[] = {{"0", true, 0},
                                 {"-0", true, 0},
                                 {"7", true, 7},
                                 {"9999999", true, 9999999},
                                 {"-9999999", true, -9999999},
                                 {"10000000", false, 0},
                                 {"", false, 0},
                                 {"-", false, 0},
                                 {"1-", false, 0},
                                 {"--1", false, 0},
                                 {"1 ", false, 0}};
  for (const ReaderCase& c : integers) {
    std::int32_t v = 0;
    EXPECT_EQ(ReadInteger(c.token, &v), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
  const ReaderCase statuses[] = {{"0", true, 0},           {"-5", true, -5},    {"32767", true, 32767},
                                 {"-32767", true, -32767}, {"32768", false, 0}, {"-32768", false, 0},
                                 {"000001", false, 0},     {"12a", false, 0},   {"", false, 0}};
  for (const ReaderCase& c : statuses) {
    std::int32_t v = 0;
    EXPECT_EQ(ReadStatus(c.token, &v), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
  EXPECT_FALSE(ReadInteger(nullptr, nullptr));
}

TEST(CommandParser, TextReadersStayInsideTheirRoom) {
  char dest[8];
  std::memset(dest, 'X', sizeof dest);
  ReadQuotedText("'abcdefghij'", dest, 5);  // examines 5 characters: the quote and 4 more
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(dest[6], 'X');
  std::memset(dest, 'X', sizeof dest);
  ReadBareText("abcdefghij", dest, 3);
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(dest[4], 'X');
  ReadQuotedText("''", dest, 5);
  EXPECT_STREQ(dest, "");
  ReadBareText("", dest, 3);
  EXPECT_STREQ(dest, "");
}

// List replies: leading fields in the record, values in the codec's buffers.
TEST(CommandParser, ListRepliesFillTheirBuffers) {
  auto codec = MakeCodec();
  SParsed p = ParseText(*codec, ":lcross,0,1,3,5,6,7,*2\r");
  EXPECT_EQ(Describe(p.record), "lcross k20 s0 t2 | 1 3");
  std::int32_t routes[kRoutingCapacity];
  ASSERT_TRUE(GetRoutingValues(*codec, 3, routes));
  EXPECT_EQ(std::vector<int>(routes, routes + 3), (std::vector<int>{5, 6, 7}));

  // The next reply clears what the previous one left.
  ParseText(*codec, ":lccross,0,2,9,1,4\r");
  ASSERT_TRUE(GetRoutingValues(*codec, 3, routes));
  EXPECT_EQ(std::vector<int>(routes, routes + 3), (std::vector<int>{4, 0, 0}));

  p = ParseText(*codec, ":llabel,0,1,30,2,'In 31','In 32'\r");
  EXPECT_EQ(Describe(p.record), "llabel k20 s0 t0 | 1 30 2");
  SListLabel labels[2];
  ASSERT_TRUE(GetLabelTexts(*codec, 2, labels));
  EXPECT_EQ(labels[0].side, 1);
  EXPECT_EQ(labels[0].channel, 30);
  EXPECT_STREQ(labels[0].text, "In 31");
  EXPECT_EQ(labels[1].channel, 31);
  EXPECT_STREQ(labels[1].text, "In 32");

  // Four inputs per preset: the run continues into the next preset.
  p = ParseText(*codec, ":lrtpreinname,0,2,3,4,'a','b','c','d'\r");
  EXPECT_EQ(Describe(p.record), "lrtpreinname k20 s0 t0 | 2 3 0 4");
  SListPresetText names[4];
  ASSERT_TRUE(GetPresetTexts(*codec, 4, names));
  const int expected[4][2] = {{2, 3}, {2, 4}, {3, 1}, {3, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(names[i].preset, expected[i][0]) << i;
    EXPECT_EQ(names[i].input, expected[i][1]) << i;
    EXPECT_EQ(names[i].text, std::string(1, static_cast<char>('a' + i)));
  }
  p = ParseText(*codec, ":lrtprename,0,5,2,'P5','P6'\r");
  EXPECT_EQ(Describe(p.record), "lrtprename k20 s0 t0 | 5 0 0 2");
  ASSERT_TRUE(GetPresetTexts(*codec, 2, names));
  EXPECT_EQ(names[1].preset, 6);
  EXPECT_STREQ(names[1].text, "P6");

  p = ParseText(*codec, ":lmaininpstatus,0,1,3,a,S,Ex,*4\r");
  EXPECT_EQ(Describe(p.record), "lmaininpstatus k20 s0 t4 | 1 3");
  SListInputStatus statuses[3];
  ASSERT_TRUE(GetInputStatuses(*codec, 3, statuses));
  EXPECT_EQ(statuses[2].input, 3);
  EXPECT_STREQ(statuses[2].letters, "Ex");

  p = ParseText(*codec, ":ldelay,0,5,2,1500,2500\r");
  EXPECT_EQ(Describe(p.record), "ldelay k20 s0 t0 | 0 5 2");
  std::int32_t delays[2];
  ASSERT_TRUE(GetDelayValues(*codec, 2, delays));
  EXPECT_EQ(delays[1], 2500);

  p = ParseText(*codec, ":lrtpreoutch,0,1,8,2,1,0\r");
  EXPECT_EQ(Describe(p.record), "lrtpreoutch k20 s0 t0 | 1 0 8 2");
  std::int32_t presets[2];
  ASSERT_TRUE(GetPresetValues(*codec, 2, presets));
  EXPECT_EQ(presets[0], 1);

  p = ParseText(*codec, ":lppmid,0,5,4294967295,*9\r");
  EXPECT_EQ(Describe(p.record), "lppmid k20 s0 t9 |");
  u32 ids[3];
  ASSERT_TRUE(GetStreamIds(*codec, 3, ids));
  EXPECT_EQ(std::vector<u32>(ids, ids + 3), (std::vector<u32>{5, 4294967295u, 0}));

  // A list without values only has its leading fields.
  p = ParseText(*codec, ":lbiquad,0,3,6,2\r");
  EXPECT_EQ(Describe(p.record), "lbiquad k20 s0 t0 | 0 3 6 2");
}

TEST(CommandParser, ListRepliesOutOfBoundsAreRefused) {
  auto codec = MakeCodec();
  auto values = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "," + std::to_string(i + 1);
    return s;
  };
  EXPECT_EQ(Describe(ParseText(*codec, ":lcross,0,1,128" + values(128) + "\r").record),
            "lcross k20 s0 t0 | 1 128");
  std::int32_t routes[kRoutingCapacity];
  ASSERT_TRUE(GetRoutingValues(*codec, 128, routes));
  EXPECT_EQ(routes[127], 128);

  const std::string refused[] = {
      ":lcross,0,1,129" + values(129) + "\r",        // above the capacity
      ":lcross,0,1,-1\r",                            // not a count
      ":lcross,0,1,3,5,6\r",                         // a value missing
      ":lcross,0,1,3,5,x,6\r",                       // a malformed value
      ":lmaininprate,0,10,6" + values(6) + "\r",     // first + count above 15
      ":lmaininpstatus,0,2,14" + values(14) + "\r",  // the same
      ":llabel,0,0,1,33" + values(33) + "\r",        // 32 texts at most
  };
  for (const std::string& line : refused) {
    SParsed p = ParseText(*codec, line);
    EXPECT_EQ(p.record.code, kNoCommand) << line;
    EXPECT_EQ(p.record.GetInt(1), 1) << line;
  }
  EXPECT_EQ(Describe(ParseText(*codec, ":lmaininprate,0,10,5" + values(5) + "\r").record),
            "lmaininprate k20 s0 t0 | 10 5");

  // A reply with an error status leaves the buffer alone.
  ParseText(*codec, ":lcross,0,1,2,1,2\r");
  SParsed p = ParseText(*codec, ":lcross,3,1,2,9,9\r");
  EXPECT_EQ(Describe(p.record), "lcross k20 s3 t0 | 1 2");
  ASSERT_TRUE(GetRoutingValues(*codec, 2, routes));
  EXPECT_EQ(routes[1], 2);

  // "lppmid" with more than 33 tokens reads nothing.
  ParseText(*codec, ":lppmid,0,7\r");
  ParseText(*codec, ":lppmid,0" + values(34) + "\r");
  u32 ids[1];
  ASSERT_TRUE(GetStreamIds(*codec, 1, ids));
  EXPECT_EQ(ids[0], 7u);
}

TEST(CommandParser, ListAccessorsCopyOnlyTheCount) {
  auto codec = MakeCodec();
  ParseText(*codec, ":lsyncprio,0,1,2,7,8\r");
  std::int32_t dest[4] = {-1, -1, -1, -1};
  EXPECT_TRUE(GetSyncValues(*codec, 2, dest));
  EXPECT_EQ(std::vector<int>(dest, dest + 4), (std::vector<int>{7, 8, -1, -1}));
  EXPECT_FALSE(GetSyncValues(*codec, kSyncCapacity + 1, dest));
  EXPECT_FALSE(GetSyncValues(*codec, -1, dest));
  EXPECT_FALSE(GetSyncValues(*codec, 1, nullptr));
  EXPECT_TRUE(GetSyncValues(*codec, 0, dest));
  EXPECT_EQ(dest[0], 7);
}

}  // namespace
