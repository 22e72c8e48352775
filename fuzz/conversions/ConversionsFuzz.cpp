// Text from the network and from files goes through these decoders: none may crash, the lenient
// forms must always give text that encodes again, and valid input must survive a round trip.

#include "shared/Conversions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::wstring lenient = CConversions::Utf8ToWideLenient(bytes);
  std::string encoded;
  if (!CConversions::TryWideToUtf8(lenient, encoded)) std::abort();
  std::wstring strict;
  const bool valid = CConversions::TryUtf8ToWide(bytes, strict);
  if (valid && (strict != lenient || encoded != bytes)) std::abort();
  try {
    if (CConversions::Utf8StringToWide(bytes) != lenient || !valid) std::abort();
  } catch (const std::range_error&) {
    if (valid) std::abort();
  }

  const std::wstring utf16 = CConversions::Utf16LeToWide(bytes);
  std::wstring utf16Checked;
  if (CConversions::TryUtf16LeToWide(bytes, utf16Checked) &&
      (utf16Checked != utf16 || CConversions::WideToUtf16Le(utf16) != bytes))
    std::abort();

  const std::string text = bytes.substr(0, bytes.find('\0'));
  float value = 0.0f;
  CConversions::ParseFloat(text.c_str(), &value);
  return 0;
}
