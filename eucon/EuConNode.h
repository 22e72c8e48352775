#pragma once

// The bridge's one EuCon node. Surfaces tell it, through node callback 65, which meter controls
// they display; the node keeps that list (guarded, since the callback runs on a client-library
// thread), indexed by user id, and writes pushed meter values only for displayed meters, in one
// batch per push whose cost follows the pushed items, not the displayed meters. It also
// hands out the user ids that tie a meter control to the values pushed for it.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvTypes.h"
#include "platform/eucon/EuNode.h"

// One displayed meter control, as the client library reported it.
struct SEuMeterReg {
  u64 handle = 0;
  u32 index = 0;
  u32 format = 0;  // meter channel count in bits 27..31
  u32 userId = 0;
};

// Values pushed for one meter control: channelCount entries in each array (owned by the caller).
struct SEuMeterData {
  u32 userId = 0;
  u32 channelCount = 0;
  const float* levels = nullptr;  // dB
  const float* peaks = nullptr;   // dB
  const u8* clips = nullptr;      // non-zero: the channel clipped
};

constexpr int EU_NODE_EVENT_METERS = 65;

class CEuConNode : public EuNode {
 public:
  CEuConNode() = default;
  ~CEuConNode() override;

  // UI thread: the next meter user id (1, 2, 3 ...), never repeated while the node lives.
  int NextMeterId();
  // UI thread: writes the items' values to the displayed meters they belong to.
  void PushMeters(const SEuMeterData* items, unsigned count);
  // A copy of the displayed meters, in list order.
  std::vector<SEuMeterReg> GetMeterRegs() const;

 protected:
  void OnNodeCallback(int event, const void* firstList, unsigned firstCount, const void* secondList,
                      unsigned secondCount) override;

 private:
  std::vector<SEuMeterReg> m_meters;
  // The place of each displayed meter in m_meters, by user id.
  std::unordered_map<u32, std::size_t> m_byUserId;
  // PushMeters' scratch: (place of the meter, item) of one push.
  std::vector<std::pair<std::size_t, unsigned>> m_pushOrder;
  mutable std::mutex m_mutex;
  std::atomic<u32> m_meterIds{0};
};
