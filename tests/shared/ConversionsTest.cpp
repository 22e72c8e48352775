/*
 * Pins down the conversions of CConversions between text and numbers, and between wide strings and
 * UTF-8 or UTF-16LE bytes. Tables of inputs with hand-written results drive the larger tests, and
 * one row is put through several related functions so that their results must agree. Output
 * variables start with a recognisable value, which shows whether a refused input left them alone.
 * The Unicode tests hold strict, checked and lenient forms against each other: strict ones throw,
 * checked ones return false, and lenient ones put U+FFFD in place of what they can't convert.
 */
#include "shared/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// --- Numbers ------------------------------------------------------------------------------------

struct NumberCase {
  const char* text;
  bool isNumber;
  float value;  // when isNumber
};

// A sign or a point with no digits still counts as a number and gives zero, with "-" giving
// negative zero. Blanks, exponents, hex prefixes and a second sign or point make the whole text
// invalid, so "12\xFF" does not yield 12.
const NumberCase kNumbers[] = {
    {"", false, 0},         {"0", true, 0},       {"42", true, 42},       {"+7", true, 7},
    {"-7", true, -7},       {"+", true, 0},       {"-", true, -0.0f},     {".", true, 0},
    {"5.", true, 5},        {".5", true, 0.5f},   {"-.25", true, -0.25f}, {"3.75", true, 3.75f},
    {"007", true, 7},       {"1.2.3", false, 0},  {"--5", false, 0},      {"+-5", false, 0},
    {"5-", false, 0},       {" 1", false, 0},     {"1 ", false, 0},       {"1e3", false, 0},
    {"1,5", false, 0},      {"0x10", false, 0},   {"1/2", false, 0},      {"abc", false, 0},
    {"\xC2\xB5", false, 0}, {"12\xFF", false, 0}, {"inf", false, 0},      {"nan", false, 0},
};

TEST(ConversionsParseFloat, AcceptsOnlySignDigitsAndOnePoint) {
  for (const NumberCase& c : kNumbers) {
    // No row of the table expects 123.5, so finding it afterwards means nothing was stored.
    const float untouched = 123.5f;
    float value = untouched;
    EXPECT_EQ(CConversions::ParseFloat(c.text, &value), c.isNumber) << '"' << c.text << '"';
    if (c.isNumber) {
      EXPECT_FLOAT_EQ(value, c.value) << '"' << c.text << '"';
      // Negative and positive zero compare equal in the check above, so only the sign bit tells
      // the result of "-" from that of "+".
      EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(value, untouched) << '"' << c.text << '"';
    }
  }
}

TEST(ConversionsParseFloat, TextToValueSucceedsButStoresOnlyNumbers) {
  // Just the address matters here: the tests pass a non-null owner for success and a null one for
  // failure.
  int owner = 0;
  for (const NumberCase& c : kNumbers) {
    const float untouched = 123.5f;
    float value = untouched;
    // Success is reported even for text that is no number. A caller can't detect bad input from
    // the return value; it merely finds the old value still in place.
    EXPECT_TRUE(CConversions::TextToValue(c.text, value, &owner)) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(value, c.isNumber ? c.value : untouched) << '"' << c.text << '"';
    float edited = untouched;
    EXPECT_TRUE(CConversions::EditTextToValue(c.text, edited, &owner));
    // Comparing bytes demands identical floats, including the sign of a zero, which a
    // floating-point comparison would let pass.
    EXPECT_EQ(std::memcmp(&edited, &value, sizeof value), 0) << '"' << c.text << '"';
  }
}

TEST(ConversionsParseFloat, TextToValueWithoutOwnerFailsWithoutReadingTheText) {
  float value = 9.0f;
  EXPECT_FALSE(CConversions::TextToValue("5", value, nullptr));
  // With both pointers null, the missing owner has to be noticed before the text is touched.
  EXPECT_FALSE(CConversions::TextToValue(nullptr, value, nullptr));
  EXPECT_EQ(value, 9.0f);
}

TEST(ConversionsParseFloat, AccumulatesDigitByDigitInSinglePrecision) {
  float value = 0;
  ASSERT_TRUE(CConversions::ParseFloat("12345678", &value));
  // Every intermediate value stays below 2^24 = 16777216, where a float holds all whole numbers
  // exactly, so an exact comparison is fair.
  EXPECT_EQ(value, 12345678.0f);
  // Fraction digits add digit / 10^n, so 0.1 comes out as the float nearest to one tenth.
  ASSERT_TRUE(CConversions::ParseFloat("0.1", &value));
  EXPECT_EQ(value, 0.1f);
}

TEST(ConversionsParseFloat, NullArgumentsAreRejected) {
  float value = 1.0f;
  EXPECT_FALSE(CConversions::ParseFloat(nullptr, &value));
  EXPECT_FALSE(CConversions::ParseFloat("5", nullptr));
  EXPECT_EQ(value, 1.0f);
}

struct TextCase {
  float value;
  const char* asInt;
  const char* asFloat;
};

// The two formats differ in more than the decimal: 12.96 is cut to "12" but rounded to "13.0".
// -0.25 loses its sign as an integer, while as a float it lies exactly between two decimals and
// goes to the even one, "-0.2".
TEST(ConversionsValueToText, IntTruncatesTowardZeroFloatShowsOneDecimal) {
  const TextCase cases[] = {
      {2.9f, "2", "2.9"},
      {-2.9f, "-2", "-2.9"},
      {3.0f, "3", "3.0"},
      {0.0f, "0", "0.0"},
      {-0.25f, "0", "-0.2"},
      {12.96f, "12", "13.0"},
      {-128.0f, "-128", "-128.0"},
      {1e6f, "1000000", "1000000.0"},
      // Beyond the 32-bit range the whole number saturates; NaN shows as 0.
      {3e9f, "2147483647", "3000000000.0"},
      {-3e9f, "-2147483648", "-3000000000.0"},
      {NAN, "0", "nan"},
  };
  for (const TextCase& c : cases) {
    char text[CConversions::kTextBufferSize];
    // Filling the buffer wipes the previous row's text, so a conversion that wrote nothing, or
    // left out the terminator, could not pass by luck.
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(CConversions::IntToText(c.value, text, nullptr));
    EXPECT_STREQ(text, c.asInt) << c.value;
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(CConversions::FloatToText(c.value, text, nullptr));
    EXPECT_STREQ(text, c.asFloat) << c.value;
  }
}

TEST(ConversionsValueToText, LargestFloatFitsTheBuffer) {
  char text[CConversions::kTextBufferSize];
  EXPECT_TRUE(CConversions::FloatToText(-3.4028235e38f, text, nullptr));
  // With the terminator this takes 43 bytes, the least kTextBufferSize may be for this value.
  EXPECT_EQ(std::strlen(text), 42u);  // sign, 39 digits, point and one decimal
}

// --- UTF-8 --------------------------------------------------------------------------------------

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::wstring lenient;  // what the lenient decoder gives; for valid input also the strict result
};

// One U+FFFD stands for the longest start of a sequence that could still have become valid, and
// otherwise for a single byte. E2 82 cut short therefore gives one, while E0 80 AF gives three,
// because 80 can't follow E0. Literals are split after an escape where the next letter would be
// read as another hex digit.
const Utf8Case kUtf8[] = {
    {"ascii", "Ab1", true, L"Ab1"},
    {"two bytes", "\xC3\xA6", true, L"\u00E6"},
    {"three bytes", "\xE2\x82\xAC", true, L"\u20AC"},
    {"four bytes", "\xF0\x9F\x8E\xB5", true, L"\U0001F3B5"},
    {"highest code point", "\xF4\x8F\xBF\xBF", true, L"\U0010FFFF"},
    {"byte-order mark kept", "\xEF\xBB\xBFx", true, L"\uFEFFx"},
    {"lone FF", "\xFF", false, L"\uFFFD"},
    {"FF between text",
     "a\xFF"
     "b",
     false,
     L"a\uFFFD"
     L"b"},
    {"lone continuation", "\x80", false, L"\uFFFD"},
    {"overlong NUL", "\xC0\x80", false, L"\uFFFD\uFFFD"},
    {"overlong slash", "\xE0\x80\xAF", false, L"\uFFFD\uFFFD\uFFFD"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"high surrogate", "\xED\xA0\x80", false, L"\uFFFD\uFFFD\uFFFD"},
    {"low surrogate", "\xED\xBF\xBF", false, L"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"F5 lead", "\xF5\x80", false, L"\uFFFD\uFFFD"},
    {"cut three-byte sequence", "\xE2\x82", false, L"\uFFFD"},
    {"cut sequence before text", "\xE2\x82z", false, L"\uFFFDz"},
    {"cut four-byte sequence", "\xF0\x9F\x8E", false, L"\uFFFD"},
    {"lead byte then lead byte", "\xC3\xC3\xA6", false, L"\uFFFD\u00E6"},
};

TEST(ConversionsUtf8, StrictThrowsCheckedRefusesLenientReplaces) {
  for (const Utf8Case& c : kUtf8) {
    SCOPED_TRACE(c.name);
    std::wstring checked = L"unchanged";
    EXPECT_EQ(CConversions::TryUtf8ToWide(c.bytes, checked), c.valid);
    EXPECT_EQ(CConversions::Utf8ToWideLenient(c.bytes), c.lenient);
    if (c.valid) {
      EXPECT_EQ(checked, c.lenient);
      EXPECT_EQ(CConversions::Utf8StringToWide(c.bytes), c.lenient);
      EXPECT_EQ(CConversions::Utf8ToWide(c.bytes.c_str()), c.lenient);
      EXPECT_EQ(CConversions::WideToUtf8String(c.lenient), c.bytes);  // round trip
    } else {
      EXPECT_EQ(checked, L"unchanged");
      // EXPECT_THROW checks just the type, so the message is caught and compared by hand.
      try {
        CConversions::Utf8StringToWide(c.bytes);
        ADD_FAILURE() << "no exception";
      } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "bad conversion");
      }
      // The zero-terminated form sees the same bytes, as no invalid row contains a zero byte.
      EXPECT_THROW(CConversions::Utf8ToWide(c.bytes.c_str()), std::range_error);
    }
  }
}

TEST(ConversionsUtf8, ZeroTerminatedFormStopsAtZeroStringFormKeepsIt) {
  // The explicit length keeps the inner zero; built from the pointer alone, the string would end
  // after "a".
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(CConversions::Utf8ToWide(bytes.c_str()), L"a");
  EXPECT_EQ(CConversions::Utf8StringToWide(bytes), std::wstring(L"a\0b", 3));
  EXPECT_EQ(CConversions::Utf8ToWide(nullptr), L"");
  EXPECT_EQ(CConversions::Utf8StringToWide(""), L"");
}

TEST(ConversionsUtf8, WideWithoutUtf8FormThrowsOrIsReplaced) {
  // Two surrogates and two values above U+10FFFF. The last two need a wchar_t of 32 bits; in 16
  // bits 0x110000 would shrink to 0, which is encodable.
  const std::wstring bad[] = {
      std::wstring(1, static_cast<wchar_t>(0xD800)), std::wstring(1, static_cast<wchar_t>(0xDFFF)),
      std::wstring(1, static_cast<wchar_t>(0x110000)), std::wstring(1, static_cast<wchar_t>(-1))};
  for (const std::wstring& w : bad) {
    const std::wstring text = L"a" + w + L"b";
    EXPECT_THROW(CConversions::WideToUtf8String(text), std::range_error);
    EXPECT_THROW(CConversions::WideToUtf8Dup(text), std::range_error);
    EXPECT_THROW(CConversions::ToCString(text), std::range_error);
    std::string checked = "unchanged";
    EXPECT_FALSE(CConversions::TryWideToUtf8(text, checked));
    EXPECT_EQ(checked, "unchanged");
    // EF BF BD is U+FFFD in UTF-8; the letters around it must survive.
    EXPECT_EQ(CConversions::WideToUtf8Lenient(text),
              "a\xEF\xBF\xBD"
              "b");
  }
}

TEST(ConversionsUtf8, EncodesEveryLength) {
  // One character for each UTF-8 length from one to four bytes, ten bytes in all.
  const std::wstring text = L"A\u00E6\u20AC\U0001F3B5";
  const std::string utf8 = "A\xC3\xA6\xE2\x82\xAC\xF0\x9F\x8E\xB5";
  EXPECT_EQ(CConversions::WideToUtf8String(text), utf8);
  std::string checked;
  EXPECT_TRUE(CConversions::TryWideToUtf8(text, checked));
  EXPECT_EQ(checked, utf8);
  EXPECT_EQ(CConversions::WideToUtf8Lenient(text), utf8);
}

TEST(ConversionsUtf8, DupIsAMallocedZeroTerminatedCopy) {
  char* copy = CConversions::WideToUtf8Dup(L"Gr\u00FC\u00DFe");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  // The caller owns the copy and must release it with free, not delete[].
  std::free(copy);
}

TEST(ConversionsUtf8, ToCStringKeepsThePartBeforeAZero) {
  EXPECT_EQ(CConversions::ToCString(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(CConversions::ToCString(L"\u00E6"), "\xC3\xA6");
}

// Every byte string decodes leniently to text that encodes strictly, and valid input survives the
// round trip; a small exhaustive sweep over all two-byte inputs.
TEST(ConversionsUtf8, LenientOutputIsAlwaysEncodable) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Braces make a string of exactly these two bytes, zeros included; parentheses would select
      // the constructor taking a count and a character.
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      const std::wstring wide = CConversions::Utf8ToWideLenient(bytes);
      std::string back;
      ASSERT_TRUE(CConversions::TryWideToUtf8(wide, back)) << a << ' ' << b;
      std::wstring strict;
      if (CConversions::TryUtf8ToWide(bytes, strict)) {
        EXPECT_EQ(back, bytes) << a << ' ' << b;
      }
    }
  }
}

// --- UTF-16LE -----------------------------------------------------------------------------------

TEST(ConversionsUtf16, EncodesLittleEndianWithSurrogatePairs) {
  const std::string bytes = CConversions::WideToUtf16Le(L"A\u20AC\U0001F3B5");
  // U+1F3B5 less 0x10000 is 0xF3B5. Its upper ten bits, 0x3C, give D83C and its lower ten, 0x3B5,
  // give DFB5; each unit is stored low byte first. The length is passed because the bytes contain
  // a zero.
  EXPECT_EQ(bytes, std::string("\x41\x00\xAC\x20\x3C\xD8\xB5\xDF", 8));
  EXPECT_EQ(CConversions::Utf16LeToWide(bytes), L"A\u20AC\U0001F3B5");
  std::wstring checked;
  EXPECT_TRUE(CConversions::TryUtf16LeToWide(bytes, checked));
  EXPECT_EQ(checked, L"A\u20AC\U0001F3B5");
  EXPECT_EQ(CConversions::WideToUtf16Le(L"\U0010FFFF"), std::string("\xFF\xDB\xFF\xDF", 4));
}

TEST(ConversionsUtf16, CodePointsWithoutUtf16FormBecomeReplacement) {
  std::wstring text = L"x";
  text.push_back(static_cast<wchar_t>(0xDC00));
  text.push_back(static_cast<wchar_t>(0x110000));
  // Unlike the strict UTF-8 encoder, this one does not throw: each bad value becomes FD FF, which
  // is U+FFFD in little-endian order.
  EXPECT_EQ(CConversions::WideToUtf16Le(text), std::string("x\x00\xFD\xFF\xFD\xFF", 6));
}

TEST(ConversionsUtf16, BrokenInputDecodesLenientlyOrIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring lenient;
  };
  // A high surrogate without its partner is replaced alone and the unit after it is read afresh,
  // so in D83C D83C DFB5 the second and third still form U+1F3B5. A single byte left at the end
  // also becomes one U+FFFD.
  const Case cases[] = {
      {"lone high surrogate", std::string("\x3C\xD8", 2), L"\uFFFD"},
      {"lone low surrogate",
       std::string("\xB5\xDF"
                   "a\x00",
                   4),
       L"\uFFFD"
       L"a"},
      {"high surrogate before text",
       std::string("\x3C\xD8"
                   "a\x00",
                   4),
       L"\uFFFD"
       L"a"},
      {"two high surrogates then low", std::string("\x3C\xD8\x3C\xD8\xB5\xDF", 6), L"\uFFFD\U0001F3B5"},
      {"odd trailing byte",
       std::string("a\x00"
                   "b",
                   3),
       L"a\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CConversions::Utf16LeToWide(c.bytes), c.lenient);
    std::wstring checked = L"unchanged";
    EXPECT_FALSE(CConversions::TryUtf16LeToWide(c.bytes, checked));
    EXPECT_EQ(checked, L"unchanged");
  }
}

TEST(ConversionsUtf16, ByteOrderMarkIsKept) {
  // The mark comes out as an ordinary first character, so a caller that doesn't want it has to
  // strip it.
  EXPECT_EQ(CConversions::Utf16LeToWide(std::string("\xFF\xFE"
                                                    "a\x00",
                                                    4)),
            L"\uFEFF"
            L"a");
  EXPECT_EQ(CConversions::Utf16LeToWide(""), L"");
}

}  // namespace
