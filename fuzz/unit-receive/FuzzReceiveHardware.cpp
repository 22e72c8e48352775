// Feeds arbitrary bytes to a network unit the way the host does, board replies included: a board
// that changes on a configured unit rebuilds its model (174441 rows) and reads every value again,
// so this target is slow and is run longer than fuzz_receive. Input format: ReceiveUnit.h.
#include "ReceiveUnit.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  receive_fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  receive_fuzz::SInput in;
  if (!receive_fuzz::ReadInput(data, size, &in)) return 0;
  receive_fuzz::CUnitUnderTest& unit = receive_fuzz::UnitFor(in.model, in.state, false);
  unit.Feed(in);
  unit.Reset();
  return 0;
}
