// Feeds arbitrary bytes to a network unit the way the host does, board replies included: a board
// that changes on a configured unit rebuilds its model (174441 rows) and reads every value again.
// A build costs as much as hundreds of other inputs, so an input gets at most one (ReceiveUnit.h).
// Input format: ReceiveUnit.h.
#include "ReceiveUnit.h"

// The address checker's defaults (ASAN_OPTIONS still overrides them): a freed block waits behind
// 32 MB of later frees instead of 256 MB (more than an input frees), and an allocation records 10
// frames instead of 30; with the defaults their recycling and stack records cost more than most
// inputs' own work.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:malloc_context_size=10";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  receive_fuzz::WriteLinkSeedsWhenAsked();
  receive_fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return receive_fuzz::RunInput(data, size, false);
}
