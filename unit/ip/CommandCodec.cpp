/*
 * Keeps a codec's command codes sorted by name and finds a name by halving the range; building
 * inserts a code at the place the search reports, so both rest on the same byte order. The index
 * must be built before names are looked up, as an empty one matches nothing.
 */
#include "CommandCodec.h"

#include <algorithm>
#include <cstring>

namespace {
template <typename T, std::size_t N>
void ClearList(T (&list)[N]) {
  std::fill(std::begin(list), std::end(list), T{});
}
}  // namespace

void BuildCommandIndex(SCommandCodec& codec) {
  codec.indexCount = 0;
  for (int c = 0; c < kCommandCount; ++c) {
    int pos = 0;
    // A name already present is skipped, so its lowest code stays; an unnamed code reports no
    // match and is still inserted.
    if (FindCommand(codec, IpCommandTable[c], &pos)) continue;
    std::memmove(&codec.index[pos + 1], &codec.index[pos], sizeof(codec.index[0]) * (codec.indexCount - pos));
    codec.index[pos] = static_cast<u16>(c);
    ++codec.indexCount;
  }
  ClearList(codec.routingValues);
  ClearList(codec.labelTexts);
  ClearList(codec.syncValues);
  ClearList(codec.inputStatuses);
  ClearList(codec.inputRates);
  ClearList(codec.levelDetectorValues);
  ClearList(codec.streamIds);
  ClearList(codec.delayValues);
  ClearList(codec.presetValues);
  ClearList(codec.presetTexts);
}

bool FindCommand(const SCommandCodec& codec, const char* name, int* position) {
  int dummy = 0;
  if (!position) position = &dummy;
  if (!name || codec.indexCount <= 0) {
    *position = 0;
    return false;
  }
  int low = 0;
  int high = codec.indexCount - 1;
  int mid = high / 2;
  for (;;) {
    int cmp = std::strcmp(IpCommandTable[codec.index[mid]], name);  // compares as unsigned bytes
    if (cmp == 0) {
      *position = mid;
      return !IsPlaceholderCode(codec.index[mid]);  // an unnamed code never matches
    }
    // One candidate is left: the name belongs before or after it, and after the last entry that
    // place equals indexCount.
    if (low == high) {
      *position = cmp < 0 ? mid + 1 : mid;
      return false;
    }
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid;
    mid = low + (high - low) / 2;
  }
}
