#pragma once

// Text and number conversions shared by every deliverable.
//
// Wide strings are std::wstring with a 32-bit wchar_t, so one wide character is one Unicode code
// point. Narrow strings hold UTF-8. Formats that are UTF-16LE on the wire or on disk go through the
// explicit UTF-16LE helpers at that boundary.
//
// Three families of UTF-8 conversion:
//  - strict (Utf8ToWide, Utf8StringToWide, WideToUtf8String, WideToUtf8Dup, ToCString): input that
//    has no valid form throws std::range_error("bad conversion") and yields no partial result;
//  - checked (TryUtf8ToWide, TryWideToUtf8): report false instead and leave the output untouched;
//  - lenient (Utf8ToWideLenient, WideToUtf8Lenient): every invalid sequence becomes U+FFFD. Use
//    these (or the checked ones) for text from the network, files and the registry.
// The codec keeps no state, so conversions may run on several threads at once.
//
// Views and dialogs derive from this empty class to reach the helpers unqualified.

#include <string>
#include <string_view>

class CConversions {
 public:
  // --- UTF-8 <-> wide, strict ------------------------------------------------------------------

  // Converts the bytes up to the terminating zero. A null pointer gives the empty string.
  static std::wstring Utf8ToWide(const char* utf8);
  // Converts every byte, embedded zero bytes included.
  static std::wstring Utf8StringToWide(const std::string& utf8);
  // Converts every character; a surrogate code point or one above U+10FFFF throws.
  static std::string WideToUtf8String(const std::wstring& wide);
  // A malloc'ed zero-terminated UTF-8 copy; the caller releases it with free().
  static char* WideToUtf8Dup(std::wstring wide);
  // The UTF-8 bytes up to the first zero byte (the text before an embedded U+0000).
  static std::string ToCString(std::wstring wide);

  // --- UTF-8 <-> wide, checked and lenient -----------------------------------------------------

  // False for input that is not valid UTF-8; the output is then left as it was.
  static bool TryUtf8ToWide(std::string_view utf8, std::wstring& out);
  // False for a surrogate code point or one above U+10FFFF; the output is then left as it was.
  static bool TryWideToUtf8(std::wstring_view wide, std::string& out);
  // Each maximal invalid subsequence becomes one U+FFFD.
  static std::wstring Utf8ToWideLenient(std::string_view utf8);
  // Each code point that has no UTF-8 form becomes U+FFFD.
  static std::string WideToUtf8Lenient(std::wstring_view wide);

  // --- UTF-16LE at wire and file boundaries ----------------------------------------------------

  // Little-endian UTF-16 bytes, two per unit, with surrogate pairs above U+FFFF. A code point that
  // has no UTF-16 form (a surrogate, above U+10FFFF) is written as U+FFFD. No byte-order mark.
  static std::string WideToUtf16Le(std::wstring_view wide);
  // Decodes little-endian UTF-16 bytes. An unpaired surrogate and an odd trailing byte each become
  // U+FFFD. A byte-order mark is kept as U+FEFF.
  static std::wstring Utf16LeToWide(std::string_view bytes);
  // As Utf16LeToWide, but false (output untouched) for an unpaired surrogate or an odd length.
  static bool TryUtf16LeToWide(std::string_view bytes, std::wstring& out);

  // --- Numbers ---------------------------------------------------------------------------------

  // Accepts an optional leading sign, decimal digits and at most one point, nothing else (no
  // blanks, no exponent). A sign or a point alone gives 0. Accumulates in single precision.
  // On false (empty or not a number) *value is not written.
  static bool ParseFloat(const char* text, float* value);

  // Value-to-text procedures of parameter displays: write into a buffer of kTextBufferSize bytes.
  // FloatToText writes "%.1f"; IntToText writes "%d" of the value truncated toward zero (NaN
  // writes 0, values beyond the 32-bit range saturate). Both always return true.
  static bool FloatToText(float value, char* text, void* userData);
  static bool IntToText(float value, char* text, void* userData);

  // Text-to-value procedure of text edits; userData is the owning view. False only when userData
  // is null (the text is then not read); otherwise true, storing the value only when the text is a
  // number (see ParseFloat), so a text that does not parse leaves the value as it was.
  static bool TextToValue(const char* text, float& value, void* userData);
  // The same procedure under the name the edit controls install.
  static bool EditTextToValue(const char* text, float& value, void* userData);

  static constexpr std::size_t kTextBufferSize = 256;
};
