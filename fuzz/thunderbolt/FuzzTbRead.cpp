// Driver read buffers made by the fuzzer, fed through a device's flow control, the hand-over of
// payloads and their delivery on a manual loop, between sends of the program, channel opens and
// closes and the passing of time. After every step the window holds together, the stream callback
// has received exactly the bytes a receiver takes in order, and every data package the program
// wrote carries the bytes of the positions it names.
//
// Input: operations, each an opcode byte and its arguments.
//   0 read: count word (4 bytes), a returned-size byte (0: the slots filled, 255: the whole buffer,
//     else that many times 41 bytes), then per slot a mode byte:
//       0 raw: two length bytes and that many bytes, zero-padded to 2052
//       1 stream package: type, two sendPosition bytes, two ack bytes, a payload length byte
//         (times 8), payload bytes from the input; mode bit 4 flips one of its bits afterwards
//       2 datagram: two port bytes, a payload length byte and the bytes
//   1 send: a length byte (times 9)
//   2 time passes: a byte times 10 ms
//   3 open the channel (opcode bit 4: close it)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/ThunderboltIF.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/ManualLoop.h"
#include "platform/thunderbolt/fake/FakeThunderboltDriver.h"

namespace {

using fuzz::Require;

// The program's outgoing byte at a stream position.
char Outgoing(u32 position) {
  return static_cast<char>((position * 131u + 17u) >> 3);
}

// The outgoing bytes from a stream position on (the position wraps at 16 bits). Plain pointer
// writes: this runs for every byte the program sends and every byte of every package checked.
void FillOutgoing(char* out, u16 position, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = Outgoing(static_cast<u16>(position + i));
}

u32 Pending(const CThunderboltIF::SStreamState& s) {
  const u32 used = (s.writeIndex + 16384 - s.ackIndex) % 16384;
  return used == 0 && s.windowFull ? 16384 : used;
}

// The receiving rule, written out on its own: a checked package, in order, trimmed.
struct SReceiverModel {
  u16 next = 0;
  std::string taken;
  void Take(const std::vector<u8>& bytes) {
    const SFakePackage p = SFakePackage::Decode(bytes.data());
    const u32 words = p.wordCount;
    if (words > 512 || words < 4 + (p.payload.size() + 3) / 4) return;
    u32 sum = 0;
    for (u32 i = 0; i < words; ++i)
      if (i != 3) {
        u32 word = 0;
        std::memcpy(&word, bytes.data() + i * 4, 4);
        sum += word;
      }
    if (p.checksum != 0u - sum) return;
    if (p.Class() != 1) return;
    if (p.Type() == 2) {
      // A reset starts the stream at its position; the bytes it carries are the first taken.
      taken += p.payload;
      next = static_cast<u16>(p.sendPosition + p.payload.size());
      return;
    }
    const u32 behind = static_cast<u16>(next - p.sendPosition);
    if (behind < p.payload.size()) {
      taken += p.payload.substr(behind);
      next = static_cast<u16>(next + p.payload.size() - behind);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  fuzz::SReader in{data, size};

  // One device for the whole run (starting its read thread per input would dominate the time);
  // opening the channel gives every input a fresh stream.
  static CManualLoop loop;
  static CFakeThunderboltDriver driver;
  static std::shared_ptr<CFakeThunderboltDevice> unit;
  static std::shared_ptr<CThunderboltIF> device;
  static std::string delivered;
  if (!device) {
    CreateMainThreadWindow();
    unit = driver.Attach("fuzz", "S-1", false);
    unit->SetSilent(true);
    device = std::make_shared<CThunderboltIF>();
    device->SetSleeper([](unsigned) {});
    Require(device->Open(L"fuzz"));
    device->SetStreamCallback(std::make_shared<TThunderboltCallback>(
        [](const std::vector<char>& b) { delivered.append(b.begin(), b.end()); }));
    device->SetMeterCallback(std::make_shared<TThunderboltCallback>(
        [](const std::vector<char>& b) { Require(!b.empty() && b.size() <= 2032); }));
  }
  device->OpenChannel();
  unit->ClearWrites();
  // The unit keeps what it received for tests that wait on it; nothing here reads it.
  unit->ClearStreamReceived();
  delivered.clear();
  SReceiverModel model;

  static std::vector<u8> buffer(kTbReadBufferSize);
  static std::vector<CThunderboltIF::SDelivery> deliveries(kTbReadSlots);
  static std::string expected;
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    switch (op & 3) {
      case 0: {
        std::fill(buffer.begin(), buffer.end(), 0);
        const u32 count = in.Bytes(4);
        std::memcpy(buffer.data(), &count, 4);
        const std::uint8_t sizeByte = in.Byte();
        std::vector<std::vector<u8>> slots;
        for (u32 i = 0; i < kTbReadSlots && in.n > 0; ++i) {
          const std::uint8_t mode = in.Byte();
          std::vector<u8> package(kTbPackageSize, 0);
          if ((mode & 3) == 0) {
            const std::string raw = in.Take<std::string>(in.Bytes(2));
            std::memcpy(package.data(), raw.data(), std::min<std::size_t>(raw.size(), kTbPackageSize));
          } else if ((mode & 3) == 1) {
            const u32 type = in.Byte();
            const u16 position = static_cast<u16>(in.Bytes(2));
            const u16 ack = static_cast<u16>(in.Bytes(2));
            const std::string payload = in.Take<std::string>(in.Byte() * 8u);
            package = SFakePackage::Stream(0, position, ack, payload, type).Encode();
            if (mode & 0x10) {
              const u32 bit = in.Bytes(2) % (8 * 24);
              package[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
            }
          } else {
            const u16 port = static_cast<u16>(in.Bytes(2));
            package = SFakePackage::Datagram(port, in.Take<std::string>(in.Byte())).Encode();
          }
          std::memcpy(buffer.data() + 4 + i * kTbPackageSize, package.data(), kTbPackageSize);
          slots.push_back(std::move(package));
        }
        u32 returned = 4 + static_cast<u32>(slots.size()) * kTbPackageSize;
        if (sizeByte == 255)
          returned = kTbReadBufferSize;
        else if (sizeByte)
          returned = sizeByte * 41u;
        const u32 handled = device->HandleFlowControl(buffer.data(), returned, deliveries.data());
        Require(handled <= kTbReadSlots && handled <= count &&
                (handled == 0 || 4 + handled * kTbPackageSize <= returned));
        for (u32 i = 0; i < handled; ++i) {
          Require(deliveries[i].skip + deliveries[i].length <= 2032);
          device->SendPackageToClient(
              *reinterpret_cast<const SDataPackage*>(buffer.data() + 4 + i * kTbPackageSize), deliveries[i]);
          if (i < slots.size()) model.Take(slots[i]);
        }
        loop.RunPending();
        break;
      }
      case 1: {
        const u32 length = in.Byte() * 9u;
        const CThunderboltIF::SStreamState s = device->GetStreamState();
        const u32 end = static_cast<u16>(s.peerAck + 1 + Pending(s));
        std::string bytes(length, '\0');
        FillOutgoing(bytes.data(), static_cast<u16>(end), length);
        device->Send(bytes.data(), length);
        break;
      }
      case 2:
        loop.Advance(in.Byte() * 10u);
        break;
      default:
        if (op & 0x10) {
          device->CloseChannel();
        } else {
          device->OpenChannel();
        }
        break;
    }

    const CThunderboltIF::SStreamState s = device->GetStreamState();
    Require(s.ackIndex < 16384 && s.writeIndex < 16384);
    Require(!s.windowFull || Pending(s) > 0);
    Require(s.receivePosition == model.next || (op & 3) == 3);
    if ((op & 3) == 3) model.next = s.receivePosition;
    Require(delivered == model.taken);
    for (const auto& w : unit->Writes()) {
      const SFakePackage& p = w.package;
      Require(p.Class() == 1 || p.channel == 0xFFFF);
      Require(p.checksum == 0);
      expected.resize(p.payload.size());
      FillOutgoing(expected.data(), p.sendPosition, expected.size());
      Require(p.payload == expected);
    }
    unit->ClearWrites();
    unit->ClearStreamReceived();
  }
  return 0;
}
