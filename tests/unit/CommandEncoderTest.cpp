/*
 * Checks the exact text a command record turns into. Tests fill an SInstruction by field number,
 * pass it with an SCommandCodec to EncodeCommandLine, and compare the characters written with the
 * expected line. A large table covers layouts, field orders, tags and replaced characters; further
 * tests cover number formats, refused calls, cut lines, zero termination and prefixes. The set
 * commands are also sent back through the parser and compared as records. Reset has to come before
 * the setters, because the code it stores selects the layout they check against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CommandEncoder.h"
#include "CommandLineTestUtil.h"

namespace {

using namespace cmdline_test;

// A record of integer fields 1..n.
SInstruction Ints(u16 code, u8 kind, std::initializer_list<std::int32_t> values, std::int32_t status = 0,
                  u16 tag = 0) {
  // Values go to fields 1, 2, 3 and so on, so those fields must accept SetInt; fields of other
  // types are set by the caller afterwards. EXPECT is used because gtest's ASSERT macros need a
  // function returning void.
  SInstruction r;
  r.Reset(code, kind);
  r.status = status;
  r.tag = tag;
  int k = 1;
  for (std::int32_t v : values) EXPECT_EQ(r.SetInt(k++, v), S_OK);
  return r;
}

// The result is built from the returned length, since most lines get no terminating zero. At most
// size - 1 characters may be reported, so the default of 512 allows a line of 511.
std::string Encode(SCommandCodec& codec, const SInstruction& r, int size = 512) {
  std::vector<char> out(static_cast<size_t>(size) + 1, '#');
  int n = EncodeCommandLine(codec, &r, out.data(), size);
  EXPECT_LE(n, size > 0 ? size - 1 : 0);
  return std::string(out.data(), static_cast<size_t>(n));
}

// The record is made by a function so that the expectations inside Ints run while a test is
// active. The line is the whole expected text including its carriage return, and the first member
// labels a failure.
struct EncodeCase {
  const char* what;
  std::function<SInstruction()> record;
  const char* line;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<EncodeCase>& Cases() {
  static const std::vector<EncodeCase> cases = {
      {"notification",
       [] {
         return Ints(CommandCode("sadmute"), KIND_NOTIFY, {2, 3, 1});
       },
       "%sadmute,2,3,1\r"},
      {"get request",
       [] {
         return Ints(CommandCode("gadmute"), KIND_REQUEST, {2, 3});
       },
       "?gadmute,2,3\r"},
      {"set request",
       [] {
         SInstruction r = Ints(CommandCode("sgain"), KIND_REQUEST, {1, 12});
         // Sign, whole part and hundredths are separate: {1, 6, 50} gives -6.50. The two fields
         // after it are never set and come out as 0,0. A request carries no status, unlike a
         // reply, where it follows the name.
         r.SetFixed(3, {1, 6, 50});
         return r;
       },
       "&sgain,1,12,-6.50,0,0\r"},
      {"alive answer", [] { return Ints(0, KIND_ALIVE_REPLY, {}, 0, 7); }, ":aliverequest,0,*7\r"},
      {"alive request", [] { return Ints(0, KIND_ALIVE_REQUEST, {}); }, "?aliverequest\r"},
      {"alive bit on an s name", [] { return Ints(CommandCode("sidentify"), KIND_ALIVE_REQUEST, {1}); },
       "&sidentify,1\r"},
      {"notification whatever the name",
       [] {
         return Ints(CommandCode("gadmute"), KIND_NOTIFY, {2, 3});
       },
       "%gadmute,2,3\r"},
      {"reply with status",
       [] {
         return Ints(CommandCode("sadmute"), KIND_REPLY, {2, 3, 1}, -3);
       },
       ":sadmute,-3,2,3,1\r"},
      {"unit command", [] { return Ints(CommandCode("sclear"), KIND_REQUEST, {}); }, "&sclear\r"},
      {"get without key fields",
       [] {
         // The record holds three values, yet the line has none: a request writes only the fields
         // its format lists, whatever else the record contains.
         return Ints(CommandCode("gtotopertime"), KIND_REQUEST, {1, 2, 3});
       },
       "?gtotopertime\r"},
      {"list request",
       [] {
         return Ints(CommandCode("llabel"), KIND_REQUEST, {0, 1, 32});
       },
       "?llabel,0,1,32\r"},
      {"list request by record fields 1, 3, 4",
       [] {
         // The 99 in field 2 must not appear; fields 1, 3 and 4 give 2,5,16.
         return Ints(CommandCode("lrtpreoutch"), KIND_REQUEST, {2, 99, 5, 16});
       },
       "?lrtpreoutch,2,5,16\r"},
      {"largest tag", [] { return Ints(CommandCode("gdevid"), KIND_REQUEST, {}, 0, 65535); },
       "?gdevid,*65535\r"},
      {"fixed point -0.05",
       [] {
         SInstruction r = Ints(CommandCode("ssinelev"), KIND_NOTIFY, {});
         // The sign needs its own member here because a whole part of 0 cannot carry one. The
         // hundredths are padded to two digits, so 5 becomes 05 and not 5, which would read as a
         // half.
         r.SetFixed(1, {1, 0, 5});
         return r;
       },
       "%ssinelev,-0.05\r"},
      {"fixed point 12.50",
       [] {
         SInstruction r = Ints(CommandCode("ssinelev"), KIND_NOTIFY, {});
         r.SetFixed(1, {0, 12, 50});
         return r;
       },
       "%ssinelev,12.50\r"},
      {"unsigned",
       [] {
         // SetInt stores -1, and the unsigned field prints the same 32 bits as 2^32 - 1 =
         // 4294967295.
         return Ints(CommandCode("sppmchn"), KIND_REQUEST, {-1, 1, 2049});
       },
       "&sppmchn,4294967295,1,2049\r"},
      {"line order differs from the record's",
       [] {
         // Fields are numbered by the record's layout, not by their place on the line: here the
         // line takes them in the order 6, 5, 1, 2, 3, 4.
         SInstruction r = Ints(CommandCode("sppmcreate"), KIND_REQUEST, {7, 64, 33, 2, 5000});
         r.SetText(6, "10.0.0.5");
         return r;
       },
       "&sppmcreate,'10.0.0.5',5000,7,64,33,2\r"},
      {"get request of field 2",
       [] {
         return Ints(CommandCode("gpsustatus"), KIND_REQUEST, {1, 3});
       },
       "?gpsustatus,3\r"},
      {"latency before frames",
       [] {
         SInstruction r = Ints(CommandCode("sperformip"), KIND_REQUEST, {});
         r.SetText(1, "dev");
         // Field 2 (8) is written after field 3 (4), so the line ends in 4,8.
         r.SetInt(2, 8);
         r.SetInt(3, 4);
         return r;
       },
       "&sperformip,'dev',4,8\r"},
      {"bare texts",
       [] {
         SInstruction r = Ints(CommandCode("scmd"), KIND_NOTIFY, {});
         r.SetText(1, "c");
         r.SetText(2, "0");
         r.SetText(3, "10020");
         return r;
       },
       "%scmd,c,0,10020\r"},
      {"firmware data",
       [] {
         SInstruction r = Ints(CommandCode("sprog"), KIND_REQUEST, {1});
         r.SetText(2, "D");
         return r;
       },
       "&sprog,1#D\r"},
      {"firmware data after the tag",
       [] {
         SInstruction r = Ints(CommandCode("sprog"), KIND_REQUEST, {1}, 0, 4);
         // The data follows "#" directly and comes last, so a tag has to be written before it.
         r.SetText(2, "S3150000");
         return r;
       },
       "&sprog,1,*4#S3150000\r"},
      {"no firmware data but at step 1",
       [] {
         SInstruction r = Ints(CommandCode("sprog"), KIND_REQUEST, {2});
         // The text is set but dropped, because field 1 is 2 and the data goes out only when that
         // field is 1.
         r.SetText(2, "D");
         return r;
       },
       "&sprog,2\r"},
      {"empty quoted text",
       [] {
         // Field 3 is left unset; it still takes its place on the line as a pair of quotes, so the
         // field count stays the same.
         return Ints(CommandCode("slabel"), KIND_NOTIFY, {0, 4});
       },
       "%slabel,0,4,''\r"},
      // Texts cannot break the line: control bytes, DEL, commas and quotes become "_".
      {"line break in a text",
       [] {
         SInstruction r = Ints(CommandCode("slabel"), KIND_NOTIFY, {0, 1});
         // Left in place, the carriage return would end this line early and the rest would reach
         // the receiver as the start of another one.
         r.SetText(3, "a\r&sclear");
         return r;
       },
       "%slabel,0,1,'a_&sclear'\r"},
      {"separators in a text",
       [] {
         SInstruction r = Ints(CommandCode("sdevid"), KIND_NOTIFY, {1});
         // Comma, quote, line feed and DEL each become one "_", which gives x_y_z__. The byte 0xe9
         // passes unchanged, so bytes above DEL are not treated as control characters.
         r.SetText(2, "x,y'z\n\x7f\xe9");
         return r;
       },
       "%sdevid,1,'x_y_z__\xe9'\r"},
      {"line break in firmware data",
       [] {
         SInstruction r = Ints(CommandCode("sprog"), KIND_REQUEST, {1});
         r.SetText(2, "S3\r&sclear");
         return r;
       },
       "&sprog,1#S3_&sclear\r"},
  };
  return cases;
}

TEST(CommandEncoder, ExactLines) {
  auto codec = MakeCodec();
  // One codec serves all cases in turn, so anything a line left behind in it would show up in a
  // later one.
  for (const EncodeCase& c : Cases()) {
    EXPECT_EQ(Encode(*codec, c.record()), c.line) << c.what;
  }
}

// Numbers are written as printf's "%d", "%u", "%d.%.2d" and "*%u" write them, down to the
// extremes of each field.
TEST(CommandEncoder, NumbersAsPrintfWritesThem) {
  auto codec = MakeCodec();
  char expect[128];
  // The lowest value is written as a subtraction because the literal 2147483648 does not fit an
  // int and would give the list mixed types. Each value is used as both field and status.
  for (std::int32_t v : {0, 1, -1, 9, 10, -10, 99, 100, 12345, -9999999, 2147483647, -2147483647 - 1}) {
    SInstruction r = Ints(CommandCode("ssystemdelay"), KIND_REPLY, {v}, v);
    std::snprintf(expect, sizeof expect, ":ssystemdelay,%d,%d\r", v, v);
    EXPECT_EQ(Encode(*codec, r), expect) << v;
  }
  for (u32 v : {0u, 7u, 4294967295u, 2147483648u}) {
    SInstruction r = Ints(CommandCode("sppmdelete"), KIND_NOTIFY, {});
    ASSERT_EQ(r.SetUnsigned(1, v), S_OK);
    std::snprintf(expect, sizeof expect, "%%sppmdelete,%u\r", v);
    EXPECT_EQ(Encode(*codec, r), expect) << v;
  }
  // Out-of-range parts are printed as they stand, not normalised: negative 1, whole -5, hundredths
  // -5 gives "--5.-05", and hundredths of 100 gives three digits.
  const std::int16_t parts[] = {0, 5, -5, 9, 10, 99, 100, -100, 32767, -32768};
  for (u32 negative : {0u, 1u}) {
    for (std::int16_t whole : parts) {
      for (std::int16_t hundredths : parts) {
        SInstruction r = Ints(CommandCode("ssinelev"), KIND_NOTIFY, {});
        ASSERT_EQ(r.SetFixed(1, {negative, whole, hundredths}), S_OK);
        std::snprintf(expect, sizeof expect, negative ? "%%ssinelev,-%d.%.2d\r" : "%%ssinelev,%d.%.2d\r",
                      whole, hundredths);
        EXPECT_EQ(Encode(*codec, r), expect) << negative << " " << whole << " " << hundredths;
      }
    }
  }
  for (int tag : {1, 9, 10, 65535}) {
    SInstruction r = Ints(CommandCode("sclear"), KIND_REQUEST, {}, 0, static_cast<u16>(tag));
    std::snprintf(expect, sizeof expect, "&sclear,*%d\r", tag);
    EXPECT_EQ(Encode(*codec, r), expect) << tag;
  }
}

TEST(CommandEncoder, NothingWrittenForUnusableCalls) {
  auto codec = MakeCodec();
  SInstruction r = Ints(CommandCode("gadmute"), KIND_REQUEST, {2, 3});
  char out[16];
  // The fill is compared once at the end, so a single byte written by one of the calls below fails
  // the test.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(EncodeCommandLine(*codec, &r, nullptr, 16), 0);
  EXPECT_EQ(EncodeCommandLine(*codec, &r, out, 0), 0);
  EXPECT_EQ(EncodeCommandLine(*codec, &r, out, -1), 0);
  EXPECT_EQ(EncodeCommandLine(*codec, nullptr, out, 16), 0);
  EXPECT_EQ(EncodeCommandLine(*codec, &r, out, 1), 0);  // size 1: no room for any character
  for (u16 code : {kNoCommand, static_cast<u16>(400), static_cast<u16>(17), static_cast<u16>(87),
                   static_cast<u16>(214), static_cast<u16>(272)}) {
    SInstruction bad = Ints(code, KIND_REQUEST, {});
    EXPECT_EQ(EncodeCommandLine(*codec, &bad, out, 16), 0) << code;
  }
  EXPECT_EQ(std::string(out, sizeof out), std::string(16, '#'));
}

// A line that does not fit is cut at size - 1 characters, without its carriage return; the last
// byte of the buffer is never written.
TEST(CommandEncoder, LinesAreCutAtTheBuffersEnd) {
  auto codec = MakeCodec();
  SInstruction r = Ints(CommandCode("gadmute"), KIND_REQUEST, {2, 3});
  // The full line has 13 characters and needs a size of 14. At 13 only the carriage return is
  // lost, so its absence, not the returned length, tells a cut line from one that just fits.
  EXPECT_EQ(Encode(*codec, r, 14), "?gadmute,2,3\r");
  EXPECT_EQ(Encode(*codec, r, 13), "?gadmute,2,3");
  EXPECT_EQ(Encode(*codec, r, 12), "?gadmute,2,");
  EXPECT_EQ(Encode(*codec, r, 5), "?gad");
  EXPECT_EQ(Encode(*codec, r, 2), "?");

  SInstruction tagged = Ints(CommandCode("gdevid"), KIND_REQUEST, {}, 0, 12345);
  // A cut can fall inside a number: ten characters leave only the first digit of tag 12345.
  EXPECT_EQ(Encode(*codec, tagged, 11), "?gdevid,*1");
  SInstruction text = Ints(CommandCode("slabel"), KIND_NOTIFY, {0, 1});
  text.SetText(3, "abcdefgh");
  EXPECT_EQ(Encode(*codec, text, 16), "%slabel,0,1,'ab");
  // The codec keeps the counters of the last line: 16 - 1 = 15 characters written and no room
  // left.
  EXPECT_EQ(codec->length, 15);
  EXPECT_EQ(codec->remaining, 0u);
}

TEST(CommandEncoder, OnlyCrossPointAddressLinesAreZeroTerminated) {
  auto codec = MakeCodec();
  SInstruction ip = Ints(CommandCode("scrossip"), KIND_REQUEST, {3});
  ip.SetText(2, "a");
  ip.SetText(3, "b");
  ip.SetText(4, "c");
  char out[64];
  std::memset(out, '#', sizeof out);
  int n = EncodeCommandLine(*codec, &ip, out, sizeof out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "&scrossip,3,'a','b','c'\r");
  // The zero byte is not counted in the returned length.
  EXPECT_EQ(out[n], 0);

  // Cut to the buffer: the zero byte lands on the one byte never written.
  std::memset(out, '#', sizeof out);
  n = EncodeCommandLine(*codec, &ip, out, 8);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(out[8], '#');

  SInstruction other = Ints(CommandCode("scross"), KIND_REQUEST, {3, 4});
  std::memset(out, '#', sizeof out);
  n = EncodeCommandLine(*codec, &other, out, sizeof out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "&scross,3,4,0,0\r");
  // The fill is still there after the carriage return, so callers must rely on the returned length
  // for such a line.
  EXPECT_EQ(out[n], '#');
}

TEST(CommandEncoder, PrefixAndKind) {
  const u16 s = CommandCode("sadmute");
  const u16 g = CommandCode("gadmute");
  EXPECT_EQ(CommandPrefix(s, KIND_REQUEST), '&');
  EXPECT_EQ(CommandPrefix(g, KIND_REQUEST), '?');
  EXPECT_EQ(CommandPrefix(0, KIND_ALIVE_REQUEST), '?');
  EXPECT_EQ(CommandPrefix(s, KIND_ALIVE_REQUEST), '&');
  EXPECT_EQ(CommandPrefix(s, KIND_REPLY), ':');
  EXPECT_EQ(CommandPrefix(0, KIND_ALIVE_REPLY), ':');
  EXPECT_EQ(CommandPrefix(s, KIND_NOTIFY), '%');
  // A kind with neither the request nor the reply bit falls back to the notification prefix.
  EXPECT_EQ(CommandPrefix(g, 0x40), '%');
  EXPECT_EQ(CommandPrefix(kNoCommand, KIND_REQUEST), '?');
  // The way back is not an exact inverse: "&" and "?" both give the plain request kind, without
  // the alive bit, and unknown characters count as notifications.
  EXPECT_EQ(PrefixKind('&'), KIND_REQUEST);
  EXPECT_EQ(PrefixKind('?'), KIND_REQUEST);
  EXPECT_EQ(PrefixKind(':'), KIND_REPLY);
  EXPECT_EQ(PrefixKind('%'), KIND_NOTIFY);
  EXPECT_EQ(PrefixKind('!'), KIND_NOTIFY);
  EXPECT_EQ(PrefixKind('x'), KIND_NOTIFY);
}

TEST(CommandEncoder, WriteTagAppendsToTheLineUnderWay) {
  auto codec = MakeCodec();
  char out[8];
  codec->buffer = out;
  codec->length = 0;
  // Exactly the five characters of ",*123" fit; the array is larger than the stated room.
  codec->remaining = 5;
  WriteTag(*codec, 123);
  EXPECT_EQ(std::string(out, static_cast<size_t>(codec->length)), ",*123");
  WriteTag(*codec, 4);  // nothing remains
  EXPECT_EQ(codec->length, 5);
}

// Every set command's line parses back into the record it came from: the parser reads the
// set-reply fields of the table from the set request's line (where a reply carries fewer fields,
// those it leaves out stay clear), and every field type survives the trip.
TEST(CommandEncoder, SetCommandsRoundTripThroughTheParser) {
  auto codec = MakeCodec();
  for (int code = kFirstSetCode; code < kFirstListCode; ++code) {
    if (IsPlaceholderCode(code)) continue;
    SCOPED_TRACE(IpCommandTable[code]);
    const SCommandFormat& f = CommandFormat(code);
    SInstruction r;
    // As a reply the line also carries a status, which the parser expects after ":".
    r.Reset(static_cast<u16>(code), KIND_REPLY);
    r.tag = 77;
    for (int i = 0; i < f.requestCount; ++i) {
      // Field numbers start at 1, while the fields array starts at 0.
      const int k = f.request[i];
      const SFieldSpec& s = f.fields[k - 1];
      switch (s.type) {
        case FT_INT:
          // Values depend on k so that swapped fields are noticed. Field 1 gets -9998999, which
          // stays within the seven digits the parser accepts.
          ASSERT_EQ(r.SetInt(k, 1000 * k - 9999999), S_OK);
          break;
        case FT_UNSIGNED:
          ASSERT_EQ(r.SetUnsigned(k, 4000000000u + k), S_OK);
          break;
        case FT_FIXED:
          ASSERT_EQ(r.SetFixed(k, {1, static_cast<std::int16_t>(k), 25}), S_OK);
          break;
        case FT_QUOTED:
          // A quoted field's width includes its terminating zero, so width - 1 characters fill it;
          // a raw field below uses its full width.
          ASSERT_EQ(r.SetText(k, std::string(s.width - 1, static_cast<char>('a' + k))), S_OK);
          break;
        case FT_RAW:
          ASSERT_EQ(r.SetText(k, std::string(s.width, static_cast<char>('A' + k))), S_OK);
          break;
      }
    }
    std::string line = Encode(*codec, r);
    ASSERT_FALSE(line.empty());
    SParsed p = ParseText(*codec, line);
    EXPECT_EQ(p.consumed, static_cast<int>(line.size()));
    for (int i = 0; i < f.requestCount; ++i) {
      const int k = f.request[i];
      if (std::find(f.reply, f.reply + f.replyCount, k) != f.reply + f.replyCount) continue;
      // The expected record is cleared with SetInt, so a field that the reply leaves out has to be
      // an integer.
      ASSERT_EQ(f.fields[k - 1].type, FT_INT) << k;
      r.SetInt(k, 0);
    }
    // Describe renders name, kind, status, tag and every field, so comparing the two texts
    // compares all of these.
    EXPECT_EQ(Describe(p.record), Describe(r)) << line;
  }
}

TEST(Instruction, FieldAccessAndRoom) {
  SInstruction r;
  r.Reset(CommandCode("sprog"), KIND_REQUEST);
  EXPECT_EQ(r.SetInt(1, 1), S_OK);
  EXPECT_EQ(r.SetText(2, std::string(327, 'S')), S_OK);
  EXPECT_EQ(r.GetText(2).size(), 327u);
  // A firmware line longer than its field is refused whole, never cut or overrun.
  EXPECT_EQ(r.SetText(2, std::string(328, 'T')), E_KV_INVALID);
  EXPECT_EQ(r.GetText(2), std::string(327, 'S'));
  // The length is given explicitly because the literal would otherwise stop at its embedded zero,
  // and it is that zero which must be refused.
  EXPECT_EQ(r.SetText(2, std::string("a\0b", 3)), E_KV_INVALID);

  // Wrong types and numbers outside the layout read 0 and refuse writes.
  EXPECT_EQ(r.SetText(1, "x"), E_KV_INVALID);
  EXPECT_EQ(r.SetInt(2, 5), E_KV_INVALID);
  EXPECT_EQ(r.SetInt(3, 5), E_KV_INVALID);
  EXPECT_EQ(r.SetInt(0, 5), E_KV_INVALID);
  EXPECT_EQ(r.SetFixed(1, {}), E_KV_INVALID);
  EXPECT_EQ(r.GetInt(2), 0);
  EXPECT_EQ(r.GetText(1), "");
  // The refused writes above have left field 1 as it was.
  EXPECT_EQ(r.GetInt(1), 1);

  // Room: t17 holds 16 characters, r3 holds 3.
  r.Reset(CommandCode("slabel"));
  EXPECT_EQ(r.SetText(3, std::string(16, 'x')), S_OK);
  EXPECT_EQ(r.SetText(3, std::string(17, 'x')), E_KV_INVALID);
  r.Reset(CommandCode("scmd"));
  EXPECT_EQ(r.SetText(2, "abc"), S_OK);
  EXPECT_EQ(r.SetText(2, "abcd"), E_KV_INVALID);
  // A text written past its room by other means is still read only up to its room.
  std::memset(r.args, 'z', sizeof r.args);
  // No zero byte is left in the arguments, so only the field's room, 2 and then 3 characters, ends
  // the text.
  EXPECT_EQ(r.GetText(1).size(), 2u);
  EXPECT_EQ(r.GetText(2).size(), 3u);

  // The unused fields of a family's layout are integers.
  r.Reset(CommandCode("sdelay"));
  EXPECT_EQ(r.SetInt(1, 4), S_OK);
  EXPECT_EQ(r.GetInt(1), 4);
}

}  // namespace
