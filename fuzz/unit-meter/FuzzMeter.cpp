// Meter datagrams against a network unit's stream table, interleaved with what shapes that table:
// subscriptions, stream ids from the unit, ticks and direct channel commands. Receivers keep some
// channels, subscribe more from inside the callback or unregister themselves.
//
// Input: byte 0 the unit (bits 0-1 stream capacity 64, 255, 510 or 64; bit 2 encoding A; bits 3-4
// the unit type; bit 5 firmware with the extended channel command; bit 6 no meter target); byte 1
// the receivers (bits 0-1 keep nothing, everything, odd channels, or everything and subscribe the
// next channel; bit 2 a second receiver that unregisters itself). Then operations, each an opcode
// byte and its arguments:
//   0 datagram: two length bytes, then that many bytes (opcode bit 3: its stream id is replaced by
//     the id of stream (opcode >> 4) & 7)
//   1 subscribe: bank byte, two channel bytes
//   2 stream id from the unit: four bytes (opcode bit 3: as a reply line through the receive path)
//   3 tick
//   4 channel command: stream, slot and two channel bytes
//   5 stream-id request: one stream byte
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPpmCallback.h"
#include "IPpmCntl.h"
#include "IpCom.h"
#include "VarroAdapt.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

const wchar_t* const kModels[] = {L"Varro", L"Vesko", L"Selva", L"Ralda"};
constexpr u32 kCapacities[] = {64, 255, 510, 64};

// The meters need no parameter rows.
const SIpRowSource& NoRows() {
  static const SIpRowSource source = [] {
    SIpRowSource s;
    s.findParam = [](u32, SIpRowSource::SParam*) { return false; };
    return s;
  }();
  return source;
}

struct SReader {
  const std::uint8_t* p;
  std::size_t n;
  bool Byte(std::uint8_t* out) {
    if (n == 0) return false;
    *out = *p++;
    --n;
    return true;
  }
  u32 Bytes(int count) {
    u32 v = 0;
    for (int i = 0; i < count; ++i) {
      std::uint8_t b = 0;
      Byte(&b);
      v = v << 8 | b;
    }
    return v;
  }
};

class CReceiver : public IPpmCallback {
 public:
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    Require(count > 0 && count <= SMeterStream::kSlots);
    for (u32 i = 0; i < count; ++i) {
      const SPpmValue& v = values[i];
      Require(v.bank <= 1 && v.channel >= 0 && v.channel <= 2048 && v.consumed <= 1);
      Require(v.channel != 0 || v.bank == 0);
      switch (mode) {
        case 1:
          values[i].consumed = 1;
          break;
        case 2:
          if (v.channel & 1) values[i].consumed = 1;
          break;
        case 3:
          values[i].consumed = 1;
          if (v.channel > 0 && v.channel < 2048)
            cntl->SubscribeMeter(v.bank != 0, static_cast<u32>(v.channel) + 1);
          break;
        default:
          break;
      }
    }
    if (leaveInCallback && handle) {
      cntl->UnregisterPpmCallback(handle);
      handle = 0;
    }
    return 0;
  }
  IPpmCntl* cntl = nullptr;
  int mode = 0;
  bool leaveInCallback = false;
  u32 handle = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 16384) return 0;
  SReader in{data + 2, size - 2};
  const std::uint8_t unit = data[0];
  const std::uint8_t receivers = data[1];

  CIpCom link(kModels[(unit >> 3) & 3], NoRows());
  std::size_t sent = 0;
  link.SetSendFunction([&sent](char* line, int length) {
    Require(length > 0 && length <= CVarroAdapt::kMaxLineLength && line[length - 1] == '\r');
    sent += static_cast<std::size_t>(length);
    return 0;
  });
  CVarroAdapt* a = link.Adapter();
  const u32 capacity = kCapacities[unit & 3];
  a->SetStreamCapacity(capacity);
  a->SetEncodingA(unit & 4);
  a->SetFirmwareVersion(unit & 0x20 ? 1050212 : 1000000);
  IPpmCntl* cntl = a;
  if (!(unit & 0x40)) cntl->SetMeterTarget(L"127.0.0.1", 5000);

  CReceiver keeper;
  keeper.cntl = cntl;
  keeper.mode = receivers & 3;
  keeper.handle = cntl->RegisterPpmCallback(&keeper);
  CReceiver leaver;
  leaver.cntl = cntl;
  leaver.leaveInCallback = true;
  if (receivers & 4) leaver.handle = cntl->RegisterPpmCallback(&leaver);

  std::uint8_t op = 0;
  std::string datagram;
  while (in.Byte(&op)) {
    switch (op % 6) {
      case 0: {
        const std::size_t length = std::min<std::size_t>(in.Bytes(2), in.n);
        // An exact-size copy: any read beyond the datagram is a finding.
        datagram.assign(reinterpret_cast<const char*>(in.p), length);
        in.p += length;
        in.n -= length;
        if ((op & 8) && datagram.size() >= 4) {
          const u32 id = a->MeterStream((op >> 4) & 7).streamId;
          for (int i = 0; i < 4; ++i)
            datagram[static_cast<std::size_t>(i)] = static_cast<char>(id >> (24 - 8 * i));
        }
        std::unique_ptr<char[]> copy(new char[datagram.size() + 1]);
        std::memcpy(copy.get(), datagram.data(), datagram.size());
        Require(link.OnReceive(copy.get(), static_cast<int>(datagram.size()), true) == 0);
        break;
      }
      case 1: {
        const bool second = in.Bytes(1) & 1;
        const u32 channel = in.Bytes(2);
        const HRESULT hr = cntl->SubscribeMeter(second, channel);
        Require(channel >= 1 && channel <= 2048 ? (hr == S_OK || hr == E_ACCESSDENIED) : hr == E_KV_INVALID);
        break;
      }
      case 2: {
        const u32 id = in.Bytes(4);
        if (op & 8) {
          const std::string line = ":gppmid,0," + std::to_string(id) + "\r";
          link.OnReceive(line.data(), static_cast<int>(line.size()), false);
        } else {
          a->OnMeterStreamId(id);
        }
        break;
      }
      case 3:
        link.Tick();
        break;
      case 4: {
        const u32 stream = in.Bytes(1);
        const u32 slot = in.Bytes(1);
        a->SetMeterStreamChannel(stream, slot, in.Bytes(2));
        break;
      }
      default:
        a->RequestMeterStream(in.Bytes(1));
        break;
    }
    // The table stays within its streams' capacity, holds only channel numbers of the two banks,
    // and no two streams share an id.
    for (u32 s = 0; s < CVarroAdapt::kMeterStreams; ++s) {
      const SMeterStream& m = a->MeterStream(s);
      for (u32 j = 0; j < SMeterStream::kSlots; ++j)
        Require(j < capacity ? m.channels[j] <= 4096 : m.channels[j] == 0);
      for (u32 t = s + 1; t < CVarroAdapt::kMeterStreams; ++t)
        Require(m.streamId == 0 || m.streamId != a->MeterStream(t).streamId);
    }
  }
  return 0;
}
