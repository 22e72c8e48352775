// The bridge's EuCon node: displayed meters and batched meter pushes.

#include "eucon/EuConNode.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The callback's records are plain bytes, so each field is copied out with memcpy, which needs no
// alignment at the given offset.
template <class T>
T ReadField(const unsigned char* record, unsigned offset) {
  T value{};
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

constexpr u8 kChannelClipFlag = 1u << 3;
constexpr u8 kMeterClipFlag = 1u << 1;

}  // namespace

CEuConNode::~CEuConNode() {
  // No callback may reach the list while it goes.
  ReleaseHandle();
}

// The counter starts at 0 and is raised before use, so the first id is 1.
int CEuConNode::NextMeterId() {
  return static_cast<int>(++m_meterIds);
}

std::vector<SEuMeterReg> CEuConNode::GetMeterRegs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_meters;
}

// The first list names meters to drop, the second meters to add or refresh. Removals run first, so
// a meter in both lists ends up displayed, at the end of the list. The lock is taken per record,
// and each record leaves m_meters and m_byUserId in step.
void CEuConNode::OnNodeCallback(int event, const void* firstList, unsigned firstCount, const void* secondList,
                                unsigned secondCount) {
  if (event != EU_NODE_EVENT_METERS) return;
  const auto* gone = static_cast<const unsigned char*>(firstList);
  for (unsigned i = 0; gone && i < firstCount; ++i) {
    const u32 userId = ReadField<u32>(gone + i * EuMeterRecordSize, EuMeterRecordUserIdAt);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto at = m_byUserId.find(userId);
    if (at == m_byUserId.end()) continue;
    // The place is copied out because erasing the index entry below invalidates the iterator.
    const std::size_t pos = at->second;
    m_meters.erase(m_meters.begin() + static_cast<std::ptrdiff_t>(pos));
    m_byUserId.erase(at);
    // The meters after it moved up by one.
    for (std::size_t k = pos; k < m_meters.size(); ++k) m_byUserId[m_meters[k].userId] = k;
  }
  const auto* shown = static_cast<const unsigned char*>(secondList);
  for (unsigned i = 0; shown && i < secondCount; ++i) {
    const unsigned char* record = shown + i * EuMeterRecordSize;
    SEuMeterReg reg;
    reg.handle = ReadField<u64>(record, EuMeterRecordHandleAt);
    reg.index = ReadField<u32>(record, EuMeterRecordIndexAt);
    reg.format = ReadField<u32>(record, EuMeterRecordFormatAt);
    reg.userId = ReadField<u32>(record, EuMeterRecordUserIdAt);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The size before the append is the place push_back then fills. A user id already listed keeps
    // its place and only has its record replaced.
    const auto [at, added] = m_byUserId.emplace(reg.userId, m_meters.size());
    if (added)
      m_meters.push_back(reg);
    else
      m_meters[at->second] = reg;
  }
}

void CEuConNode::PushMeters(const SEuMeterData* items, unsigned count) {
  if (!items || count == 0) return;
  // Held to the end: the loop keeps references into m_meters, and m_pushOrder is shared scratch.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_meters.empty()) return;
  // The pushed items of displayed meters, by the meter's place in the list and then in push order:
  // the batch holds the meters in list order, each written by its items in the order pushed.
  m_pushOrder.clear();
  for (unsigned i = 0; i < count; ++i) {
    const auto at = m_byUserId.find(items[i].userId);
    if (at != m_byUserId.end()) m_pushOrder.emplace_back(at->second, i);
  }
  // Pairs compare by place, then by push index. The runs below need equal places side by side, or
  // one meter would take several staging entries.
  if (!std::is_sorted(m_pushOrder.begin(), m_pushOrder.end()))
    std::sort(m_pushOrder.begin(), m_pushOrder.end());
  EuMeterStaging* staging = nullptr;
  if (LockMeterBatch(&staging) != 0) return;
  // Each pass handles the run of items for one meter: (0,2), (3,0), (3,1) makes two runs, the
  // second covering items 0 and 1.
  for (std::size_t first = 0; first < m_pushOrder.size();) {
    const std::size_t pos = m_pushOrder[first].first;
    std::size_t end = first + 1;
    while (end < m_pushOrder.size() && m_pushOrder[end].first == pos) ++end;
    const SEuMeterReg& reg = m_meters[pos];
    const u32 meterChannels = reg.format >> 27;
    EuMeterStagingEntry* entry = nullptr;
    bool anyClip = false;
    for (std::size_t j = first; j < end; ++j) {
      const SEuMeterData& item = items[m_pushOrder[j].second];
      const u32 n = std::min(meterChannels, item.channelCount);
      if (n == 0) continue;
      // The entry is taken only once an item has a channel to write, so a meter without one uses
      // no room in the batch.
      if (!entry) {
        // Select the meter: the next staging entry, when the batch has room for it.
        if (!staging || !staging->entries || staging->used >= staging->capacity) break;
        entry = &staging->entries[staging->used++];
        std::memset(entry, 0, sizeof *entry);
        entry->meter = reg.handle;
        entry->index = reg.index;
        entry->format = reg.format;
      }
      // A later item of the same meter overwrites the channels it shares with an earlier one. A
      // missing level or peak array counts as -120 dB.
      for (u32 k = 0; k < n; ++k) {
        entry->values[k][0] = item.levels ? item.levels[k] : -120.0f;
        entry->values[k][1] = item.peaks ? item.peaks[k] : -120.0f;
        const bool clip = item.clips && item.clips[k] != 0;
        entry->channelFlags[k] = clip ? (entry->channelFlags[k] | kChannelClipFlag)
                                      : (entry->channelFlags[k] & static_cast<u8>(~kChannelClipFlag));
        entry->writtenChannels |= 1u << k;
      }
    }
    // Still null when no item had a channel or the batch was full. The loop below visits only the
    // set bits: 0b101 checks channel 0, then channel 2.
    if (entry) {
      // The meter-wide flag follows every channel written in this push.
      for (u32 written = entry->writtenChannels; written != 0 && !anyClip; written &= written - 1)
        anyClip = (entry->channelFlags[std::countr_zero(written)] & kChannelClipFlag) != 0;
      entry->meterFlags =
          anyClip ? (entry->meterFlags | kMeterClipFlag) : (entry->meterFlags & ~kMeterClipFlag);
    }
    first = end;
  }
  UnlockMeterBatch();
}
