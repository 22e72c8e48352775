// The bridge's EuCon node: displayed meters and batched meter pushes.

#include "eucon/EuConNode.h"

#include <algorithm>
#include <cstring>

namespace {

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

int CEuConNode::NextMeterId() {
  return static_cast<int>(++m_meterIds);
}

std::vector<SEuMeterReg> CEuConNode::GetMeterRegs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_meters;
}

void CEuConNode::OnNodeCallback(int event, const void* firstList, unsigned firstCount, const void* secondList,
                                unsigned secondCount) {
  if (event != EU_NODE_EVENT_METERS) return;
  const auto* gone = static_cast<const unsigned char*>(firstList);
  for (unsigned i = 0; gone && i < firstCount; ++i) {
    const u32 userId = ReadField<u32>(gone + i * EuMeterRecordSize, EuMeterRecordUserIdAt);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_meters.begin(), m_meters.end(),
                           [&](const SEuMeterReg& r) { return r.userId == userId; });
    if (it != m_meters.end()) m_meters.erase(it);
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
    auto it = std::find_if(m_meters.begin(), m_meters.end(),
                           [&](const SEuMeterReg& r) { return r.userId == reg.userId; });
    if (it != m_meters.end())
      *it = reg;
    else
      m_meters.push_back(reg);
  }
}

void CEuConNode::PushMeters(const SEuMeterData* items, unsigned count) {
  if (!items || count == 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_meters.empty()) return;
  EuMeterStaging* staging = nullptr;
  if (LockMeterBatch(&staging) != 0) return;
  for (const SEuMeterReg& reg : m_meters) {
    const u32 meterChannels = reg.format >> 27;
    EuMeterStagingEntry* entry = nullptr;
    bool anyClip = false;
    for (unsigned i = 0; i < count; ++i) {
      const SEuMeterData& item = items[i];
      if (item.userId != reg.userId) continue;
      const u32 n = std::min(meterChannels, item.channelCount);
      if (n == 0) continue;
      if (!entry) {
        // Select the meter: the next staging entry, when the batch has room for it.
        if (!staging || !staging->entries || staging->used >= staging->capacity) break;
        entry = &staging->entries[staging->used++];
        std::memset(entry, 0, sizeof *entry);
        entry->meter = reg.handle;
        entry->index = reg.index;
        entry->format = reg.format;
      }
      for (u32 k = 0; k < n; ++k) {
        entry->values[k][0] = item.levels ? item.levels[k] : -120.0f;
        entry->values[k][1] = item.peaks ? item.peaks[k] : -120.0f;
        const bool clip = item.clips && item.clips[k] != 0;
        entry->channelFlags[k] = clip ? (entry->channelFlags[k] | kChannelClipFlag)
                                      : (entry->channelFlags[k] & static_cast<u8>(~kChannelClipFlag));
        entry->writtenChannels |= 1u << k;
      }
    }
    if (entry) {
      // The meter-wide flag follows every channel written in this push.
      for (u32 k = 0; k < EuMeterMaxChannels; ++k)
        if ((entry->writtenChannels & (1u << k)) && (entry->channelFlags[k] & kChannelClipFlag))
          anyClip = true;
      entry->meterFlags =
          anyClip ? (entry->meterFlags | kMeterClipFlag) : (entry->meterFlags & ~kMeterClipFlag);
    }
  }
  UnlockMeterBatch();
}
