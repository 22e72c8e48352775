// Bytes from a serial unit go through the session's parser: whatever arrives, in whatever
// batches, it must not crash, must keep only known status flags, and every frame it sends back
// must be a whole SysEx message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tests/serial/SessionTestDoubles.h"

using namespace serial_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto log = std::make_shared<SAdapterLog>();
  log->dataResult = data[0] & 1 ? 0 : KV_BAD_ARG;
  RecordingSession session{FakeFactory(log)};
  StatusLog status;
  session.SetStatusCallback(&status);

  // The first byte of each batch says how long it is and whether a tick comes before it.
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t head = data[at++];
    if (head & 0x80) session.Link()->Tick();
    std::size_t n = head & 0x7F;
    if (n > size - at) n = size - at;
    session.OnBytes(static_cast<u32>(n), data + at);
    at += n;
  }

  const u32 known = US_READY | US_ERROR | US_BUSY | US_NOT_RESPONDING;
  if (session.GetFlags() & ~known) std::abort();
  // What the session sent: acknowledgements and requests only, each F0 7D .. F7.
  const auto& sent = session.sent;
  for (std::size_t i = 0; i < sent.size();) {
    if (sent[i] != 0xF0 || i + 3 >= sent.size() || sent[i + 1] != 0x7D) std::abort();
    const std::size_t len = sent[i + 2] == 0x06 ? 4 : 5;
    if (i + len > sent.size() || sent[i + len - 1] != 0xF7) std::abort();
    i += len;
  }
  return 0;
}
