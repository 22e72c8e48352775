// Feeds arbitrary bytes to a network unit the way the host does, board replies included: a board
// that changes on a configured unit rebuilds its model (174441 rows) and reads every value again.
// A build costs as much as hundreds of other inputs, so an input gets at most one (ReceiveUnit.h).
// Input format: ReceiveUnit.h.
#include "ReceiveUnit.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  receive_fuzz::WriteLinkSeedsWhenAsked();
  receive_fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return receive_fuzz::RunInput(data, size, false);
}
