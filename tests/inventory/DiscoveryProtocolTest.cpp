// The discovery request, the parsing of answers and the address-setting line, byte for byte.

#include "app/inventory/Discovery.h"

#include <gtest/gtest.h>

namespace {

// Compares the discovery request, the answer parser and the address-setting line with literal
// text, without a socket or an inventory. The parser takes a whole line or nothing, and a parsed
// record leaves the addresses and the link empty for the caller to fill. The line builder likewise
// returns nothing when a field does not fit the line's quoted form.
TEST(DiscoveryRequest, IsTheSixRequestBytes) {
  EXPECT_EQ(kEdevRequest, std::string("\x3F\x65\x64\x65\x76\x0D", 6));
}

TEST(ParseEdevReply, TakesEveryField) {
  auto dev = ParseEdevReply("!edev,0,1,12,'Booth','Varro',5,'AB12'\r");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->appMode, 1);
  EXPECT_EQ(dev->unitId, 12);
  EXPECT_EQ(dev->name, L"Booth");
  EXPECT_EQ(dev->typeName, L"Varro");
  EXPECT_EQ(dev->aux, 5);
  EXPECT_EQ(dev->serial, L"AB12");
  EXPECT_TRUE(dev->ip.empty() && dev->tb.empty());
  EXPECT_EQ(dev->sockCont, nullptr);
  EXPECT_FALSE(dev->connected || dev->stale);
}

TEST(ParseEdevReply, DecodesUtf8AndReplacesInvalidBytes) {
  auto dev = ParseEdevReply("!edev,0,1,3,'R\xC3\xA4um','Varro',0,'S\xFF'\r");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->name, L"R\u00E4um");
  // A byte that is not valid UTF-8 becomes U+FFFD and the answer is still accepted, so a serial
  // can hold that character.
  EXPECT_EQ(dev->serial, L"S\uFFFD");
}

// The bytes are a std::string and not a C string, so that a case can carry a zero byte with its
// length given.
struct SReplyCase {
  const char* label;
  std::string bytes;
  bool accepted;
};

class ParseEdevReplyCases : public testing::TestWithParam<SReplyCase> {};

// Checks acceptance only; the field values are covered by the tests above.
TEST_P(ParseEdevReplyCases, AcceptsOnlyTheWholeLine) {
  EXPECT_EQ(ParseEdevReply(GetParam().bytes).has_value(), GetParam().accepted) << GetParam().label;
}

// Several cases sit on either side of a limit: a name of 16 bytes passes and 17 fails, a type of 6
// passes and 7 fails, an aux of three digits passes and four fail.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseEdevReplyCases,
    testing::Values(SReplyCase{"colon marker", ":edev,0,1,12,'Booth','Varro',5,'AB12'\r", true},
                    SReplyCase{"empty name", "!edev,0,0,1,'','Varro',0,'S1'\r", true},
                    SReplyCase{"all empty texts", "!edev,0,0,1,'','',0,''\r", true},
                    SReplyCase{"16-byte name", "!edev,0,1,1,'0123456789abcdef','Varro',0,'S'\r", true},
                    SReplyCase{"17-byte name", "!edev,0,1,1,'0123456789abcdefg','Varro',0,'S'\r", false},
                    SReplyCase{"6-byte type", "!edev,0,1,1,'n','Raldyn',0,'S'\r", true},
                    SReplyCase{"7-byte type", "!edev,0,1,1,'n','Raldynx',0,'S'\r", false},
                    SReplyCase{"17-byte serial", "!edev,0,1,1,'n','Varro',0,'0123456789abcdefg'\r", false},
                    SReplyCase{"three-digit aux", "!edev,0,1,99,'n','Varro',255,'S'\r", true},
                    SReplyCase{"four-digit aux", "!edev,0,1,1,'n','Varro',1000,'S'\r", false},
                    SReplyCase{"three-digit id", "!edev,0,1,100,'n','Varro',0,'S'\r", false},
                    SReplyCase{"two-digit mode", "!edev,0,10,1,'n','Varro',0,'S'\r", false},
                    SReplyCase{"no id", "!edev,0,1,,'n','Varro',0,'S'\r", false},
                    SReplyCase{"quote inside a field", "!edev,0,1,1,'a'b','Varro',0,'S'\r", false},
                    SReplyCase{"CR LF", "!edev,0,1,12,'Booth','Varro',5,'AB12'\r\n", false},
                    SReplyCase{"no CR", "!edev,0,1,12,'Booth','Varro',5,'AB12'", false},
                    SReplyCase{"text before", " !edev,0,1,12,'Booth','Varro',5,'AB12'\r", false},
                    SReplyCase{"other marker", "?edev,0,1,12,'Booth','Varro',5,'AB12'\r", false},
                    SReplyCase{"second field not 0", "!edev,1,1,12,'Booth','Varro',5,'AB12'\r", false},
                    SReplyCase{"line feed in a name", "!edev,0,1,12,'Bo\noth','Varro',5,'AB12'\r", false},
                    SReplyCase{"CR in a serial", "!edev,0,1,12,'Booth','Varro',5,'AB\r12'\r", false},
                    SReplyCase{"zero byte in a type",
                               std::string("!edev,0,1,12,'Booth','Va\0ro',5,'AB12'\r", 38), false},
                    SReplyCase{"the request itself", "?edev\r", false}, SReplyCase{"empty", "", false}),
    [](const testing::TestParamInfo<SReplyCase>& info) {
      std::string name;
      // GoogleTest refuses spaces and hyphens in these names, so "16-byte name" becomes
      // 16_byte_name. Labels must still differ after the replacement, as duplicate names are an
      // error.
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(IpSettingsLine, IsByteExact) {
  auto line = BuildIpSettingsLine(L"A1B2", false, L"192.168.0.10", L"255.255.255.0", L"192.168.0.1", true);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "%eip,'A1B2',0,'192.168.0.10','255.255.255.0','192.168.0.1',1\r");
  // Empty addresses keep their quotes, so the line has the same number of fields either way.
  line = BuildIpSettingsLine(L"X-9", true, L"", L"", L"", false);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "%eip,'X-9',1,'','','',0\r");
}

TEST(IpSettingsLine, RefusesWhatEveryUnitWouldMisread) {
  const std::wstring ok = L"198.51.100.7";
  // Each text would end or split a quoted field. It is tried in one position at a time with the
  // others valid, so a refusal can only come from that position.
  for (const wchar_t* bad : {L"1.2.3.4'", L"1,2", L"1.2\r", L"1.2\n"}) {
    EXPECT_FALSE(BuildIpSettingsLine(L"S1", false, bad, ok, ok, true)) << "address";
    EXPECT_FALSE(BuildIpSettingsLine(L"S1", false, ok, bad, ok, true)) << "mask";
    EXPECT_FALSE(BuildIpSettingsLine(L"S1", false, ok, ok, bad, true)) << "gateway";
  }
  // The serial is held to a stricter rule than the addresses: the hyphen of X-9 passes above,
  // while empty text, a space, an underscore or a non-ASCII letter is refused.
  for (const wchar_t* bad : {L"", L"A B", L"A'B", L"A,B", L"A_B", L"\u00C4B", L"AB\r"})
    EXPECT_FALSE(BuildIpSettingsLine(bad, false, ok, ok, ok, true)) << "serial";
  // A lone surrogate has no UTF-8 form; it is refused here, not replaced as the parser does.
  EXPECT_FALSE(BuildIpSettingsLine(L"S1", false, std::wstring(1, wchar_t(0xD800)), ok, ok, true))
      << "unencodable";
}

}  // namespace
