// Meter streams of a network unit: subscription of channels, stream setup on the unit, decoding of
// the meter datagrams and release of channels no receiver shows any more.
//
// Datagram: bytes 0..3 the stream id (big-endian), byte 4 the entry count n, n slot-index bytes,
// then from the next 4-byte boundary one little-endian 32-bit level word per entry. Encoding A:
// level (bits 0..15) and peak (bits 16..31), signed, 1/256 dB, one record per entry. Encoding B:
// two signed 12-bit levels in 1/16 dB for slots 2i and 2i + 1, no peak.

#include "VarroAdapt.h"
#include "VarroReq.h"

#include <algorithm>

namespace {

// Arguments of the stream setup: the unit's meter rate setting and its level encodings.
constexpr std::int32_t kStreamSetup = 33;
constexpr std::int32_t kEncodingA = 2;
constexpr std::int32_t kEncodingB = 0;
constexpr std::size_t kAddressLength = 16;
constexpr float kNoPeak = -128.0f;

u32 BigEndian32(const u8* p) {
  return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) |
         p[3];
}

u32 LittleEndian32(const u8* p) {
  return (static_cast<u32>(p[3]) << 24) | (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[1]) << 8) |
         p[0];
}

float Signed12(u32 v) {
  const auto s = static_cast<std::int32_t>(v & 0xFFF);
  return static_cast<float>(s >= 0x800 ? s - 0x1000 : s) / 16.0f;
}

float Signed16(u32 v) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<u16>(v))) / 256.0f;
}

}  // namespace

HRESULT CVarroAdapt::SendMeterLine(bool notify, u16 code, std::initializer_list<SLineArg> args) {
  SInstruction r;
  const HRESULT hr = FillRequest(r, code, args);
  if (FAILED(hr)) return hr;
  return SendInstruction(&r, notify);
}

// ---- IPpmCntl ----

HRESULT CVarroAdapt::SetMeterTarget(std::wstring address, int udpPort) {
  m_meterAddress = std::move(address);
  m_meterPort = udpPort;
  return S_OK;
}

HRESULT CVarroAdapt::SubscribeMeter(bool secondBank, u32 channel) {
  if (!m_streams) return E_ACCESSDENIED;
  if (channel - 1 > kBankChannels - 1) return E_KV_INVALID;
  const u32 c = channel + (secondBank ? kBankChannels : 0);
  const u32 capacity = std::min(m_streamCapacity, SMeterStream::kSlots);
  for (u32 i = 0; i < kMeterStreams; ++i) {
    SMeterStream& s = (*m_streams)[i];
    if (!s.requested) RequestMeterStream(i);
    u32 free = capacity;
    for (u32 j = 0; j < capacity; ++j) {
      if (s.channels[j] == c) return S_OK;
      if (s.channels[j] == 0 && free == capacity) free = j;
    }
    if (free < capacity) {
      s.channels[free] = c;
      if (s.streamId) SetMeterStreamChannel(i, free + 1, c);
      s.inUse = true;
      return S_OK;
    }
  }
  return E_ACCESSDENIED;
}

u32 CVarroAdapt::RegisterPpmCallback(IPpmCallback* cb) {
  if (!cb) return 0;
  for (u32 i = 0; i < kMeterReceivers; ++i) {
    if (!m_ppmCallbacks[i]) {
      m_ppmCallbacks[i] = cb;
      return i + 1;
    }
  }
  return 0;
}

bool CVarroAdapt::UnregisterPpmCallback(u32 handle) {
  if (handle < 1 || handle > kMeterReceivers) return false;
  m_ppmCallbacks[handle - 1] = nullptr;
  return true;
}

// ---- Stream setup ----

HRESULT CVarroAdapt::RequestMeterStream(u32 stream) {
  if (!m_streams || stream >= kMeterStreams) return E_ACCESSDENIED;
  SMeterStream& s = (*m_streams)[stream];
  // A request the link refused is made again at the next tick or subscription.
  if (!s.requested && SendMeterLine(false, CommandCode("gppmid"), {}) == S_OK) s.requested = true;
  return S_OK;
}

HRESULT CVarroAdapt::OnMeterStreamId(u32 streamId) {
  if (!m_engine || m_meterPort == 0 || !m_streams || streamId == 0) return E_ACCESSDENIED;
  auto& streams = *m_streams;
  for (const SMeterStream& s : streams) {
    if (s.streamId == streamId) return S_OK;
  }
  // The id answers one of the requests: it goes to the first stream still waiting for one, so
  // that the streams with channels get theirs even when an earlier stream is free.
  u32 i = kMeterStreams;
  for (u32 j = 0; j < kMeterStreams && i == kMeterStreams; ++j) {
    if (streams[j].requested && streams[j].streamId == 0) i = j;
  }
  for (u32 j = 0; j < kMeterStreams && i == kMeterStreams; ++j) {
    if (streams[j].streamId == 0) i = j;
  }
  if (i == kMeterStreams) return E_ACCESSDENIED;
  SMeterStream& s = streams[i];
  s.streamId = streamId;

  const u32 capacity = std::min(m_streamCapacity, SMeterStream::kSlots);
  SendMeterLine(
      false, CommandCode("sppmcreate"),
      {SLineArg::Cut(CopyNarrow(m_meterAddress, kAddressLength)), static_cast<std::int32_t>(m_meterPort),
       streamId, capacity, kStreamSetup, m_encodingA ? kEncodingA : kEncodingB});
  for (u32 j = 0; j < capacity; ++j) {
    if (s.channels[j]) SetMeterStreamChannel(i, j + 1, s.channels[j]);
  }
  for (const SMeterStream& t : streams) {
    if (t.streamId && t.inUse && (t.streamId == streamId || streamId == 0xFFFFFFFFu))
      SendMeterLine(false, CommandCode("sppmenable"), {t.streamId, 1});
  }
  return S_OK;
}

HRESULT CVarroAdapt::SetMeterStreamChannel(u32 stream, u32 slotNumber, u32 channel) {
  if (!m_streams || stream >= kMeterStreams) return E_ACCESSDENIED;
  const SMeterStream& s = (*m_streams)[stream];
  if (!s.streamId) return E_ACCESSDENIED;
  const bool dsp = CPortLabels::IsDspFamily(Family());
  const auto slot = static_cast<std::int32_t>(slotNumber);
  if (FirmwareVersion() >= kExtendedChannelFirmware || dsp)
    return SendMeterLine(true, CommandCode("sppmextchn"),
                         {s.streamId, slot, static_cast<std::int32_t>(channel >> 11),
                          static_cast<std::int32_t>(channel & 0x7FF)});
  // The older command numbers the channels of the second bank from 1 but overlaps the first bank's
  // upper half.
  const u32 wire = channel >= 1025 && channel <= 3072 ? channel - 1024 : channel;
  return SendMeterLine(true, CommandCode("sppmchn"), {s.streamId, slot, wire});
}

// ---- Supervision ----

void CVarroAdapt::ForgetMeterStreamIds() {
  if (!m_streams) return;
  for (SMeterStream& s : *m_streams) {
    s.streamId = 0;
    s.requested = false;
  }
}

void CVarroAdapt::RequestUsedMeterStreams() {
  if (!m_streams) return;
  for (u32 i = 0; i < kMeterStreams; ++i) {
    if ((*m_streams)[i].inUse) RequestMeterStream(i);
  }
}

// ---- Datagrams ----

void CVarroAdapt::OnMeterData(const u8* data, int length) {
  if (!data || length < 12 || !m_streams || !m_ppmRecords) return;
  const u32 words = static_cast<u32>(length) / 4;
  const u32 end = words * 4;
  const u32 id = BigEndian32(data);
  if (id == 0) return;
  u32 stream = kMeterStreams;
  for (u32 i = 0; i < kMeterStreams; ++i) {
    if ((*m_streams)[i].streamId == id) {
      stream = i;
      break;
    }
  }
  if (stream == kMeterStreams) return;
  SMeterStream& s = (*m_streams)[stream];
  const u32 capacity = std::min(m_streamCapacity, SMeterStream::kSlots);
  const bool a = m_encodingA;
  const u32 n = data[4];
  if (n > (a ? capacity : capacity / 2)) return;

  u32 indexes = 0;
  while (indexes < n && 5 + indexes < end) {
    m_slotIndexes[indexes] = data[5 + indexes];
    ++indexes;
  }

  // Only what the datagram really holds is passed on: a slot outside the stream, or an entry the
  // datagram ends before, gives no record.
  SPpmValue* records = m_ppmRecords->data();
  u32 count = 0;
  const auto emit = [&](u32 slot, float level, float peak) {
    if (slot >= capacity) return;
    const u32 c = s.channels[slot];
    SPpmValue& r = records[count++];
    r.bank = c > kBankChannels ? 1 : 0;
    r.channel = static_cast<std::int32_t>(c > kBankChannels ? c - kBankChannels : c);
    r.level = level;
    r.peak = peak;
    r.consumed = 0;
  };
  u32 word = (4 + n) / 4 + 1;
  for (u32 e = 0; e < indexes && word < words; ++e, ++word) {
    const u32 w = LittleEndian32(data + 4 * word);
    const u32 index = m_slotIndexes[e];
    if (a) {
      emit(index, Signed16(w), Signed16(w >> 16));
    } else {
      emit(2 * index, Signed12(w), kNoPeak);
      emit(2 * index + 1, Signed12(w >> 12), kNoPeak);
    }
  }

  if (count > 0) {
    for (IPpmCallback*& cb : m_ppmCallbacks) {
      if (cb) cb->OnPpmData(count, records);
    }
  }

  // Channels no receiver kept go back to the unit.
  for (u32 i = 0; i < count; ++i) {
    const SPpmValue& r = records[i];
    if (r.consumed) continue;
    const u32 c = static_cast<u32>(r.channel) + (r.bank ? kBankChannels : 0);
    if (r.channel <= 0 || c > 2 * kBankChannels) continue;
    for (u32 j = 0; j < capacity; ++j) {
      if (s.channels[j] == c) {
        SetMeterStreamChannel(stream, j + 1, 0);
        s.channels[j] = 0;
        break;
      }
    }
  }
  for (u32 j = 0; j < capacity; ++j) {
    if (s.channels[j]) return;
  }
  SendMeterLine(false, CommandCode("sppmdelete"), {s.streamId});
  s.streamId = 0;
  s.inUse = false;
  s.requested = false;
}
