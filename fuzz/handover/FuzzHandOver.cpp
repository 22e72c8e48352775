// Any bytes a peer sends: the reader takes only well-formed messages and never reads past them;
// what it takes encodes back to the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/shell/core/ShellText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = shell::DecodeHandOver(data, size);
  if (args) {
    const std::vector<u8> again = shell::EncodeHandOver(*args);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  return 0;
}
