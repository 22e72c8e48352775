/*
 * Checks the tables that drive the text command protocol: the command names, the field layout of
 * each command's request and reply, and the details of the list commands. A command's code is its
 * row in IpCommandTable, while a codec from MakeCodec holds an index of those codes in name order.
 * FindCommand answers with a position in that index, so a test must go through codec->index to get
 * back to a code. The layout tests need no codec: they turn a name into a code and compare the
 * field numbers that CommandFormat returns for it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "CommandCodec.h"
#include "CommandLineTestUtil.h"
#include "IpCommandTable.h"

namespace {

using namespace cmdline_test;

TEST(CommandTable, IndexHoldsEveryCodeInNameOrder) {
  auto codec = MakeCodec();
  ASSERT_EQ(codec->indexCount, kCommandCount);
  // The set drops duplicates, so a full-sized set whose largest member is kCommandCount - 1 means
  // each non-negative code occurs exactly once.
  std::set<int> codes(codec->index, codec->index + codec->indexCount);
  EXPECT_EQ(codes.size(), static_cast<size_t>(kCommandCount));
  EXPECT_EQ(*codes.rbegin(), kCommandCount - 1);
  for (int i = 1; i < codec->indexCount; ++i) {
    // Strictly less, so two equal names would fail here too. The order is strcmp's byte order,
    // which puts a comma before any letter.
    EXPECT_LT(std::strcmp(IpCommandTable[codec->index[i - 1]], IpCommandTable[codec->index[i]]), 0) << i;
  }
}

TEST(CommandTable, EveryNamedCommandIsFoundAsItsOwnCode) {
  auto codec = MakeCodec();
  for (int code = 0; code < kCommandCount; ++code) {
    int position = -1;
    // The position is checked even where the result is false: for an unnamed code the search still
    // lands on its entry but reports no match.
    const bool found = FindCommand(*codec, IpCommandTable[code], &position);
    // These two checks must stop the test, because the position is used as an array index right
    // after.
    ASSERT_GE(position, 0);
    ASSERT_LT(position, kCommandCount);
    EXPECT_EQ(codec->index[position], code) << IpCommandTable[code];
    EXPECT_EQ(found, !IsPlaceholderCode(code)) << code;
  }
}

// Codes 17, 87, 214 and 272 have no name: their entries begin with a comma, which splits any
// line, and the search refuses them even when asked directly.
TEST(CommandTable, UnnamedCodesNeverMatch) {
  auto codec = MakeCodec();
  for (int code : {17, 87, 214, 272}) {
    ASSERT_TRUE(IsPlaceholderCode(code));
    EXPECT_EQ(IpCommandTable[code][0], ',');
    EXPECT_FALSE(FindCommand(*codec, IpCommandTable[code], nullptr)) << code;
    // Skipping the leading comma gives the rest of the entry, which must not match either.
    EXPECT_FALSE(FindCommand(*codec, IpCommandTable[code] + 1, nullptr)) << code;
    EXPECT_EQ(CommandFormat(code).fieldCount, 0);
  }
  int placeholders = 0;
  for (int code = 0; code < kCommandCount; ++code) placeholders += IsPlaceholderCode(code);
  EXPECT_EQ(placeholders, 4);
}

TEST(CommandTable, SearchEdgeCases) {
  auto codec = MakeCodec();
  struct Case {
    const char* name;
    bool found;
    int code;  // when found
  } cases[] = {
      {"gip", true, 14},
      {"sip", true, 213},
      {"gcmaditxsrcmode", true, 134},
      {"scmaditxsrcmode", true, 299},
      {"aliverequest", true, 0},
      {"sprog", true, 2},
      {"lrtprintrgst", true, 376},
      {"GIP", false, 0},
      {"gip ", false, 0},
      {"", false, 0},
      {"gi", false, 0},
      {"gipx", false, 0},
  };
  for (const Case& c : cases) {
    int position = -1;
    EXPECT_EQ(FindCommand(*codec, c.name, &position), c.found) << c.name;
    // After a miss the position is only an insertion place and may equal kCommandCount, one past
    // the last index entry, so it is not used as an index.
    if (c.found) {
      EXPECT_EQ(codec->index[position], c.code) << c.name;
    }
  }
  // Insertion places: before everything, after everything, and after the four comma-led entries
  // for any name of letters.
  int position = -1;
  EXPECT_FALSE(FindCommand(*codec, "", &position));
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(FindCommand(*codec, "zzz", &position));
  EXPECT_EQ(position, kCommandCount);
  // The comma-led entries fill positions 0 to 3, and "a" sorts before any longer name that starts
  // with it, so it belongs at 4.
  EXPECT_FALSE(FindCommand(*codec, "a", &position));
  EXPECT_EQ(position, 4);
  EXPECT_FALSE(FindCommand(*codec, nullptr, &position));
  SCommandCodec empty;
  // "gip" is found in a built codec, so this miss comes from the empty index alone.
  EXPECT_FALSE(FindCommand(empty, "gip", &position));
  EXPECT_EQ(position, 0);
}

TEST(CommandTable, CodesAndRanges) {
  // Codes follow from row order, so a row added or removed shifts all later ones. The pairs 7 and
  // 8, 204 and 205, and 348 and 349 pin the places where the leading letter changes between s, g
  // and l.
  EXPECT_EQ(CommandCode("aliverequest"), 0);
  EXPECT_EQ(CommandCode("sidentify"), 7);
  EXPECT_EQ(CommandCode("gtotopertime"), 8);
  EXPECT_EQ(CommandCode("gfpppmmode"), 204);
  EXPECT_EQ(CommandCode("scmd"), 205);
  EXPECT_EQ(CommandCode("sfpppmmode"), 348);
  EXPECT_EQ(CommandCode("lcross"), 349);
  EXPECT_EQ(CommandCode("gadmute"), 101);
  EXPECT_EQ(CommandCode("scrossip"), 234);
  for (int code = 0; code < kCommandCount; ++code) {
    if (IsPlaceholderCode(code)) continue;
    const size_t n = std::strlen(IpCommandTable[code]);
    // Both ends are reached: "gip" has 3 characters and "gcmaditxsrcmode" has 15.
    EXPECT_TRUE(n >= 3 && n <= 15) << code;
  }
}

// The layouts and the fields their lines carry, for families where the order matters.
TEST(CommandTable, Formats) {
  const SCommandFormat& sprog = CommandFormat(CommandCode("sprog"));
  EXPECT_EQ(sprog.argumentSize, kArgumentAreaSize);
  EXPECT_EQ(sprog.fields[1].type, FT_QUOTED);
  EXPECT_EQ(sprog.fields[1].width, 328);

  auto request = [](int code) {
    const SCommandFormat& f = CommandFormat(code);
    // The count sets the length, so the field list needs no terminating zero.
    return std::string(f.request, f.request + f.requestCount);
  };
  auto reply = [](int code) {
    const SCommandFormat& f = CommandFormat(code);
    return std::string(f.reply, f.reply + f.replyCount);
  };
  EXPECT_EQ(request(CommandCode("gpsustatus")), std::string("\2"));
  EXPECT_EQ(reply(CommandCode("gpsustatus")), std::string("\2\1"));
  // Each octal escape is one byte holding a field number: this line carries field 6 first, then 5,
  // then 1 to 4.
  EXPECT_EQ(request(CommandCode("sppmcreate")), std::string("\6\5\1\2\3\4"));
  EXPECT_EQ(request(CommandCode("sperformip")), std::string("\1\3\2"));
  EXPECT_EQ(request(CommandCode("sdperformip")), std::string("\3\2"));
  EXPECT_EQ(reply(CommandCode("gppminfo")), std::string("\1\6\5\2\3\4\7"));
  EXPECT_EQ(request(CommandCode("gtotopertime")), std::string());
  EXPECT_EQ(reply(CommandCode("sip")), std::string("\1\2\3\4"));
  EXPECT_EQ(reply(CommandCode("gip")), std::string("\1\2\3\4\5"));
  EXPECT_EQ(request(CommandCode("lrtpreoutch")), std::string("\1\3\4"));

  // The error record: two integers.
  EXPECT_EQ(CommandFormat(kNoCommand).fieldCount, 2);
  // A code outside the table, above or below, still yields a usable layout, one with no fields.
  EXPECT_EQ(CommandFormat(kNoCommand + 1).fieldCount, 0);
  EXPECT_EQ(CommandFormat(-1).fieldCount, 0);
}

// Set commands whose reply carries other fields than their request: the reply of the family
// ("scross" and "sccross" without the two integers they add, "srestart" without its mode), and
// the network settings, whose set replies carry what the request carries (only the get reply adds
// the MAC address). Every other set command is answered with the fields it sends.
TEST(CommandTable, SetRepliesThatDifferFromTheirRequests) {
  auto fields = [](const u8* f, u8 n) { return std::string(f, f + n); };
  const struct {
    const char* name;
    std::string request;
    std::string reply;
  } cases[] = {
      {"srestart", "\1", ""},
      {"scross", "\1\2\3\4", "\1\2"},
      {"sccross", "\1\2\3\4\5", "\1\2\3"},
      {"sip", "\1\2\3\4", "\1\2\3\4"},
      {"sbkip", "\1\2\3\4\5", "\1\2\3\4\5"},
      {"sbksecip", "\1\2\3\4\5", "\1\2\3\4\5"},
      {"scdntip", "\1\2\3\4\5\6", "\1\2\3\4\5\6"},
      {"scdntsecip", "\1\2\3\4\5\6", "\1\2\3\4\5\6"},
  };
  auto codeOf = [](std::string_view name) {
    // Compares text, not pointers, and ends at kCommandCount for an unknown name, which the
    // ASSERT_LT below turns into a failure.
    int code = 0;
    while (code < kCommandCount && name != IpCommandTable[code]) ++code;
    return code;
  };
  // Codes checked by hand here are left out of the general comparison at the end.
  std::set<int> listed;
  for (const auto& c : cases) {
    const int code = codeOf(c.name);
    ASSERT_LT(code, kCommandCount) << c.name;
    listed.insert(code);
    const SCommandFormat& f = CommandFormat(code);
    EXPECT_EQ(fields(f.request, f.requestCount), c.request) << c.name;
    EXPECT_EQ(fields(f.reply, f.replyCount), c.reply) << c.name;
  }
  // The get replies of the network settings add the MAC address.
  EXPECT_EQ(CommandFormat(CommandCode("gip")).replyCount, 5);
  // One more than the matching set reply: 5 fields for "sbkip" become 6 here, as 4 for "sip"
  // become 5 for "gip".
  EXPECT_EQ(CommandFormat(CommandCode("gbkip")).replyCount, 6);
  EXPECT_EQ(CommandFormat(CommandCode("gcdntip")).replyCount, 7);
  for (int code = 2; code < kFirstListCode; ++code) {
    // Leaves codes 2 to 7 and those from kFirstSetCode up to the first list command.
    if (code >= 8 && code < kFirstSetCode) continue;
    if (IsPlaceholderCode(code) || listed.count(code)) continue;
    const SCommandFormat& f = CommandFormat(code);
    EXPECT_EQ(fields(f.reply, f.replyCount), fields(f.request, f.requestCount)) << IpCommandTable[code];
  }
}

TEST(CommandTable, ListCommands) {
  // Code 348 is "sfpppmmode", the last one before "lcross" at 349, so this tests the lower edge of
  // the list commands.
  EXPECT_EQ(FindListCommand(348), nullptr);
  EXPECT_EQ(FindListCommand(kCommandCount), nullptr);
  const SListCommand* lcross = FindListCommand(CommandCode("lcross"));
  ASSERT_NE(lcross, nullptr);
  EXPECT_EQ(lcross->buffer, LB_ROUTING);
  EXPECT_EQ(lcross->capacity, 128);
  EXPECT_TRUE(lcross->stored);
  // Capacity, buffer and flags belong to the single list command, so each is sampled on a
  // different one.
  EXPECT_TRUE(FindListCommand(CommandCode("lmaininprate"))->inputLimit);
  EXPECT_EQ(FindListCommand(CommandCode("lmaininpstatus"))->capacity, 14);
  EXPECT_EQ(FindListCommand(CommandCode("lsyncprio"))->capacity, 25);
  EXPECT_FALSE(FindListCommand(CommandCode("lrtpretrgmode"))->stored);
  EXPECT_EQ(FindListCommand(CommandCode("lrtprintrg"))->buffer, LB_NONE);
  EXPECT_EQ(FindListCommand(CommandCode("lrtprename"))->buffer, LB_PRESET_TEXTS);
}

}  // namespace
