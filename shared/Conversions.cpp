/*
 * Converts text between UTF-8, wide characters and UTF-16LE, and numbers between text and float.
 * One decoding loop and one encoding loop serve the UTF-8 families: a flag chooses between
 * stopping at the first error and substituting, and thin wrappers turn the outcome into an
 * exception, a false or a repaired string. UTF-16LE has its own pair of routines. The
 * text-to-number entry points share one parser, which writes its result only on success.
 */
#include "shared/Conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

// The decoders store a whole code point in one wchar_t; with 16 bits, U+1F600 would be cut to
// 0xF600.
static_assert(sizeof(wchar_t) == 4, "wide characters are expected to hold whole code points");

namespace {

constexpr char32_t kReplacement = 0xFFFD;

[[noreturn]] void ThrowBadConversion() {
  throw std::range_error("bad conversion");
}

// wchar_t is signed here; a negative value is simply a number far above U+10FFFF.
std::uint32_t CodePoint(wchar_t c) {
  return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
}

bool IsSurrogate(std::uint32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}
bool HasUtf8Form(std::uint32_t cp) {
  // The same test serves UTF-16 output, since surrogates and values above U+10FFFF have no form
  // there either.
  return cp <= 0x10FFFF && !IsSurrogate(cp);
}

struct DecodeStep {
  std::uint32_t codePoint;
  // DecodeAll advances by this amount even after a failure, so a zero here would make its loop
  // endless.
  std::size_t length;  // bytes taken; on failure the maximal invalid subsequence (at least 1)
  bool valid;
};

// Decodes one UTF-8 sequence at p (n > 0 bytes available). The allowed range of the second byte
// depends on the lead byte, which is what refuses overlong forms, surrogates and values above
// U+10FFFF without decoding them first.
DecodeStep DecodeUtf8(const unsigned char* p, std::size_t n) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trail;
  std::uint32_t cp;
  unsigned lo = 0x80, hi = 0xBF;
  // Two-byte forms start at C2 because C0 and C1 could only encode values below 0x80. For C2 A9,
  // cp starts as 2 and the loop makes it (2 << 6) | 0x29 = 0xA9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      lo = 0xA0;  // below would be overlong
    else if (lead == 0xED)
      hi = 0x9F;  // above would be a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      lo = 0x90;  // below would be overlong
    else if (lead == 0xF4)
      hi = 0x8F;  // above would pass U+10FFFF
  } else {
    return {0, 1, false};  // a continuation byte, C0, C1 or F5..FF
  }
  for (std::size_t i = 1; i <= trail; ++i) {
    // Input ends inside the sequence: the i bytes seen so far count as one invalid subsequence.
    if (i >= n) return {0, i, false};
    const unsigned b = p[i];
    // The offending byte is not counted, so it is decoded afresh: E2 41 yields one failure of
    // length 1, then "A".
    if (b < lo || b > hi) return {0, i, false};
    // The narrowed range holds for the second byte alone; later bytes may be anything from 80 to
    // BF.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, trail + 1, true};
}

// Appends the UTF-8 form of a code point that has one.
void AppendUtf8(std::uint32_t cp, std::string& out) {
  // The branches pick the shortest form, which is the one DecodeUtf8 accepts. U+20AC takes three
  // bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, giving E2 82 AC.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes all of utf8 into out, replacing invalid sequences; returns whether all of it was valid.
// With stopAtError it returns false at the first invalid sequence instead.
bool DecodeAll(std::string_view utf8, std::wstring& out, bool stopAtError) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  // A step consumes at least one byte and adds one character, so n characters are always enough.
  out.reserve(n);
  bool valid = true;
  for (std::size_t i = 0; i < n;) {
    const DecodeStep step = DecodeUtf8(p + i, n - i);
    if (!step.valid) {
      // Characters decoded before the error stay in out, so callers that stop at errors pass a
      // local string and drop it.
      if (stopAtError) return false;
      valid = false;
    }
    out.push_back(static_cast<wchar_t>(step.valid ? step.codePoint : kReplacement));
    i += step.length;
  }
  return valid;
}

// The counterpart of DecodeAll, with the same flag and return value; on an early stop, out
// likewise holds the text before the error.
bool EncodeAll(std::wstring_view wide, std::string& out, bool stopAtError) {
  // A lower bound, exact for ASCII; other characters take two to four bytes and let the string
  // grow.
  out.reserve(wide.size());
  bool valid = true;
  for (wchar_t c : wide) {
    std::uint32_t cp = CodePoint(c);
    if (!HasUtf8Form(cp)) {
      if (stopAtError) return false;
      valid = false;
      cp = kReplacement;
    }
    AppendUtf8(cp, out);
  }
  return valid;
}

// The partial text is a local, so the exception discards it and the caller sees either a full
// result or none.
std::wstring DecodeStrict(std::string_view utf8) {
  std::wstring out;
  if (!DecodeAll(utf8, out, true)) ThrowBadConversion();
  return out;
}

std::string EncodeStrict(std::wstring_view wide) {
  std::string out;
  if (!EncodeAll(wide, out, true)) ThrowBadConversion();
  return out;
}

// Decodes to the end even after an error, writing replacements and reporting validity, so the
// lenient caller can ignore the result and the checked one can drop the text.
bool DecodeUtf16Le(std::string_view bytes, std::wstring& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit = [p](std::size_t i) -> std::uint32_t { return p[2 * i] | (p[2 * i + 1] << 8); };
  out.reserve(units);
  bool valid = true;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    // The bound on i + 1 comes first, so a high surrogate in the last unit does not read past the
    // end. For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00)));
      ++i;
    } else if (IsSurrogate(u)) {
      // Just this unit is replaced; the one after it is decoded in its own right.
      out.push_back(static_cast<wchar_t>(kReplacement));
      valid = false;
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  // units was rounded down, so the loop has not looked at the last byte: three bytes give one unit
  // and one U+FFFD.
  if (bytes.size() % 2 != 0) {
    out.push_back(static_cast<wchar_t>(kReplacement));
    valid = false;
  }
  return valid;
}

// The number grammar shared by ParseFloat and TextToValue. Single-precision arithmetic on purpose:
// edits show what the parameter store, which holds floats, will hold.
bool ParseNumber(const char* text, float& result) {
  if (text == nullptr || *text == '\0') return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  float value = 0.0f;
  float divisor = 0.0f;
  bool fraction = false;
  bool invalid = false;
  for (; *p != '\0'; ++p) {
    const unsigned c = *p;
    if (c >= '0' && c <= '9') {
      const float digit = static_cast<float>(c - '0');
      if (!fraction) {
        // "12.5" builds 1, then 12; after the point the divisor is 10, so 5 adds 0.5 and the
        // divisor becomes 100 for a further digit.
        value = value * 10.0f + digit;
      } else {
        value += digit / divisor;
        divisor *= 10.0f;
      }
    } else if (c == '.' && !fraction) {
      fraction = true;
      divisor = 10.0f;
    } else {
      invalid = true;  // keep scanning: the whole text decides, as in the edit's own rule
    }
  }
  if (invalid) return false;
  // result is written just here, after the whole text has passed, so a caller's value survives a
  // failed parse.
  result = negative ? -value : value;
  return true;
}

}  // namespace

std::wstring CConversions::Utf8ToWide(const char* utf8) {
  // A null pointer must be caught first, because building a string_view from one is undefined.
  return DecodeStrict(utf8 == nullptr ? std::string_view() : std::string_view(utf8));
}

std::wstring CConversions::Utf8StringToWide(const std::string& utf8) {
  return DecodeStrict(utf8);
}

std::string CConversions::WideToUtf8String(const std::wstring& wide) {
  return EncodeStrict(wide);
}

char* CConversions::WideToUtf8Dup(std::wstring wide) {
  // Encoding comes before the allocation, so a bad character throws with nothing to free. strdup
  // copies up to the first zero byte, so an embedded U+0000 ends the copy.
  const std::string utf8 = EncodeStrict(wide);
  char* copy = strdup(utf8.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

std::string CConversions::ToCString(std::wstring wide) {
  // The whole text is encoded before it is cut, so an invalid character after the embedded zero
  // still throws.
  std::string utf8 = EncodeStrict(wide);
  const std::size_t zero = utf8.find('\0');
  if (zero != std::string::npos) utf8.resize(zero);
  return utf8;
}

bool CConversions::TryUtf8ToWide(std::string_view utf8, std::wstring& out) {
  // Decoding into a local and moving it on success is what keeps out untouched on failure.
  std::wstring result;
  if (!DecodeAll(utf8, result, true)) return false;
  out = std::move(result);
  return true;
}

bool CConversions::TryWideToUtf8(std::wstring_view wide, std::string& out) {
  std::string result;
  if (!EncodeAll(wide, result, true)) return false;
  out = std::move(result);
  return true;
}

std::wstring CConversions::Utf8ToWideLenient(std::string_view utf8) {
  std::wstring out;
  DecodeAll(utf8, out, false);
  return out;
}

std::string CConversions::WideToUtf8Lenient(std::wstring_view wide) {
  std::string out;
  EncodeAll(wide, out, false);
  return out;
}

std::string CConversions::WideToUtf16Le(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 2);
  auto put = [&out](std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (wchar_t c : wide) {
    std::uint32_t cp = CodePoint(c);
    // Replacing first guarantees that the pair arithmetic below sees nothing above U+10FFFF.
    if (!HasUtf8Form(cp)) cp = kReplacement;
    if (cp < 0x10000) {
      put(cp);
    } else {
      // For U+1F600 the remainder is 0xF600: its upper bits give 0xD800 + 0x3D = D83D, its low ten
      // bits 0xDC00 + 0x200 = DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

std::wstring CConversions::Utf16LeToWide(std::string_view bytes) {
  std::wstring out;
  DecodeUtf16Le(bytes, out);
  return out;
}

bool CConversions::TryUtf16LeToWide(std::string_view bytes, std::wstring& out) {
  std::wstring result;
  if (!DecodeUtf16Le(bytes, result)) return false;
  out = std::move(result);
  return true;
}

bool CConversions::ParseFloat(const char* text, float* value) {
  float result;
  if (value == nullptr || !ParseNumber(text, result)) return false;
  *value = result;
  return true;
}

bool CConversions::FloatToText(float value, char* text, void* /*userData*/) {
  // text must have room for kTextBufferSize bytes; a null text is skipped and still reported as
  // success.
  if (text != nullptr) std::snprintf(text, kTextBufferSize, "%.1f", static_cast<double>(value));
  return true;
}

bool CConversions::IntToText(float value, char* text, void* /*userData*/) {
  // A float outside the int range has no defined conversion; saturate instead.
  std::int32_t whole;
  // NaN needs its own test because it fails both comparisons below and would reach the cast.
  if (std::isnan(value)) {
    whole = 0;
  } else if (value >= 2147483648.0f) {
    whole = std::numeric_limits<std::int32_t>::max();
  } else if (value <= -2147483648.0f) {
    whole = std::numeric_limits<std::int32_t>::min();
  } else {
    whole = static_cast<std::int32_t>(value);
  }
  if (text != nullptr) std::snprintf(text, kTextBufferSize, "%d", static_cast<int>(whole));
  return true;
}

bool CConversions::TextToValue(const char* text, float& value, void* userData) {
  if (userData == nullptr) return false;
  float result;
  // A failed parse, including a null text, leaves value alone yet still returns true.
  if (ParseNumber(text, result)) value = result;
  return true;
}

bool CConversions::EditTextToValue(const char* text, float& value, void* userData) {
  return TextToValue(text, value, userData);
}
