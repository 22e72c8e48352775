// The meter records a EuCon surface reports through node callback 65 (72 bytes each: the meters
// no longer displayed, then those displayed now), in any number and content, into the bridge's
// node, which keeps the displayed list; meter ids are handed out between them. The list never
// holds two meters of one user id, never more than were shown, and reads no byte outside the
// records given.
//
// Input: records of 72 bytes, each preceded by a byte whose bit 0 puts it into the list of
// meters gone (else displayed) and whose bit 1 ends the current callback after it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eucon/EuConNode.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/eucon/EuConApi.h"

namespace {

class CNodeUnderTest : public CEuConNode {
 public:
  void Callback(int event, const std::vector<unsigned char>& gone, unsigned goneCount,
                const std::vector<unsigned char>& shown, unsigned shownCount) {
    // Exact-size copies, so that a read past the records is a finding.
    std::unique_ptr<unsigned char[]> first(gone.empty() ? nullptr : new unsigned char[gone.size()]);
    std::unique_ptr<unsigned char[]> second(shown.empty() ? nullptr : new unsigned char[shown.size()]);
    if (first) std::memcpy(first.get(), gone.data(), gone.size());
    if (second) std::memcpy(second.get(), shown.data(), shown.size());
    OnNodeCallback(event, first.get(), goneCount, second.get(), shownCount);
  }
};

using fuzz::Require;

// A record as the client library lays it out; the bytes it does not name are filled.
std::vector<unsigned char> MeterRecord(std::uint64_t handle, std::uint32_t index, std::uint32_t channels,
                                       std::uint32_t userId) {
  std::vector<unsigned char> r(EuMeterRecordSize, 0xEE);
  const std::uint32_t format = channels << 27 | 3;
  std::memcpy(&r[EuMeterRecordHandleAt], &handle, 8);
  std::memcpy(&r[EuMeterRecordIndexAt], &index, 4);
  std::memcpy(&r[EuMeterRecordFormatAt], &format, 4);
  std::memcpy(&r[EuMeterRecordUserIdAt], &userId, 4);
  return r;
}

// The seed: surfaces showing meters, one shown again, some hidden.
void WriteSeeds(const char* folder) {
  struct SStep {
    bool gone, last;
    std::vector<unsigned char> record;
  };
  const std::vector<SStep> steps = {
      {false, false, MeterRecord(0xA1, 1, 2, 7)}, {false, false, MeterRecord(0xA2, 2, 2, 8)},
      {false, true, MeterRecord(0xA3, 3, 4, 7)},  {true, true, MeterRecord(0, 0, 0, 99)},
      {true, false, MeterRecord(0, 0, 0, 7)},     {false, true, MeterRecord(0xB1, 0, 31, 9)},
      {false, false, MeterRecord(0xB2, 5, 8, 1)}};
  std::vector<unsigned char> seed;
  for (const SStep& s : steps) {
    seed.push_back(static_cast<unsigned char>((s.gone ? 1 : 0) | (s.last ? 2 : 0)));
    seed.insert(seed.end(), s.record.begin(), s.record.end());
  }
  fuzz::WriteSeed(folder, "show_hide", seed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  CNodeUnderTest node;
  std::vector<unsigned char> gone, shown;
  unsigned goneCount = 0, shownCount = 0, everShown = 0;
  auto deliver = [&] {
    node.Callback(EU_NODE_EVENT_METERS, gone, goneCount, shown, shownCount);
    everShown += shownCount;
    gone.clear();
    shown.clear();
    goneCount = shownCount = 0;
    const auto regs = node.GetMeterRegs();
    Require(regs.size() <= everShown);
    std::set<u32> ids;
    for (const SEuMeterReg& r : regs) Require(ids.insert(r.userId).second);
    node.NextMeterId();
  };
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t flags = data[at++];
    const std::size_t n = std::min<std::size_t>(EuMeterRecordSize, size - at);
    std::vector<unsigned char>& list = (flags & 1) ? gone : shown;
    const std::size_t start = list.size();
    list.resize(start + EuMeterRecordSize, 0);
    std::memcpy(list.data() + start, data + at, n);
    at += n;
    ++((flags & 1) ? goneCount : shownCount);
    if (flags & 2) deliver();
  }
  deliver();
  return 0;
}
