// Feeds arbitrary reply and value lines to a network unit the way the host does: appended to a
// receive buffer in pieces, the unit taking lines until it takes nothing, with the once-a-second
// tick in between. The unit's boards are set once per process: lines that report boards
// ("ghwconf") are left out of the stream, so an input never rebuilds the unit's model and the
// target runs fast enough to explore the reply dispatcher (fuzz_receive_hw keeps them).
// Input format: ReceiveUnit.h.
#include "ReceiveUnit.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  receive_fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return receive_fuzz::RunInput(data, size, true);
}
