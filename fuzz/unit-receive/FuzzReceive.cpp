// Feeds arbitrary reply and value lines to a network unit the way the host does: appended to a
// receive buffer in pieces, the unit taking lines until it takes nothing, with the once-a-second
// tick in between. The unit's boards are set once per process: lines that report boards
// ("ghwconf") are left out of the stream, so an input never rebuilds the unit's model and the
// target runs fast enough to explore the reply dispatcher (fuzz_receive_hw keeps them).
// Input format: ReceiveUnit.h.
#include "ReceiveUnit.h"

namespace {

// The stream without the lines that report a board: every segment up to a carriage return that
// holds the name goes (a line lies within one such segment, whatever comes before its prefix).
std::string WithoutBoardReplies(const std::string& stream) {
  std::string out;
  size_t start = 0;
  while (start < stream.size()) {
    size_t end = stream.find('\r', start);
    end = end == std::string::npos ? stream.size() : end + 1;
    const std::string_view segment(stream.data() + start, end - start);
    if (segment.find("hwconf") == std::string_view::npos) out.append(segment);
    start = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  receive_fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  receive_fuzz::SInput in;
  if (!receive_fuzz::ReadInput(data, size, &in)) return 0;
  in.stream = WithoutBoardReplies(in.stream);
  receive_fuzz::CUnitUnderTest& unit = receive_fuzz::UnitFor(in.model, in.state, true);
  unit.Feed(in);
  unit.Reset();
  return 0;
}
