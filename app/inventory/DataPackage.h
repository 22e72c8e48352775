#pragma once

// The package of the Thunderbolt driver: 2052 bytes that carry either a datagram to a numbered
// port or a piece of a device's reliable byte stream. All fields are little-endian.
//
//   offset  size  field
//        0     2  channel       0xFFFF for a datagram, else the stream's channel number
//        2     2  length        16 + payload length
//        4     4  control       bits 0-2 type, 3-5 class (0 datagram, 1 stream), 16-31 port
//        8     2  sendPosition  stream: position of the first payload byte (modulo 65536)
//       10     2  ack           stream: position of the last byte received in order
//       12     4  checksum      minus the sum of the first wordCount words (itself taken as 0)
//       16  2032  payload
//     2048     4  wordCount     4 + (payload length + 3) / 4
//
// Packages the program builds carry 0 in the checksum word; received ones must carry the right
// sum to be accepted.

#include <cstring>

#include "KvTypes.h"

struct SDataPackage {
  static constexpr u32 kSize = 2052;
  static constexpr u32 kHeaderSize = 16;
  static constexpr u32 kMaxPayload = 2032;
  static constexpr u32 kWordCountOffset = 2048;
  static constexpr u16 kDatagramChannel = 0xFFFF;
  static constexpr u32 kTypeData = 7;   // every package the program sends
  static constexpr u32 kTypeReset = 2;  // a received stream package that resets the channel
  static constexpr u32 kClassDatagram = 0;
  static constexpr u32 kClassStream = 1;

  u8 bytes[kSize];

  u16 Channel() const { return Get16(0); }
  void SetChannel(u16 v) { Put16(0, v); }
  u16 Length() const { return Get16(2); }
  u32 Control() const { return Get32(4); }
  u32 Type() const { return Control() & 7u; }
  u32 Class() const { return (Control() >> 3) & 7u; }
  u32 Port() const { return Control() >> 16; }
  u16 SendPosition() const { return Get16(8); }
  void SetSendPosition(u16 v) { Put16(8, v); }
  u16 Ack() const { return Get16(10); }
  void SetAck(u16 v) { Put16(10, v); }
  u32 Checksum() const { return Get32(12); }
  void SetChecksum(u32 v) { Put32(12, v); }
  u32 WordCount() const { return Get32(kWordCountOffset); }

  // The payload length the length field gives, within 0..2032 (a length below 16 gives 0).
  u32 PayloadLength() const;
  const u8* Payload() const { return bytes + kHeaderSize; }

  // Whether the checksum word holds the right sum over wordCount words, and wordCount covers the
  // whole payload without reaching past the package.
  bool HasValidChecksum() const;

  u16 Get16(u32 at) const { return static_cast<u16>(bytes[at] | bytes[at + 1] << 8); }
  u32 Get32(u32 at) const {
    return static_cast<u32>(bytes[at]) | static_cast<u32>(bytes[at + 1]) << 8 |
           static_cast<u32>(bytes[at + 2]) << 16 | static_cast<u32>(bytes[at + 3]) << 24;
  }
  void Put16(u32 at, u16 v) {
    bytes[at] = static_cast<u8>(v);
    bytes[at + 1] = static_cast<u8>(v >> 8);
  }
  void Put32(u32 at, u32 v) {
    for (u32 i = 0; i < 4; ++i) bytes[at + i] = static_cast<u8>(v >> (8 * i));
  }
};
static_assert(sizeof(SDataPackage) == SDataPackage::kSize);

// The number of words a package with `payloadLength` bytes counts: 4 + (n + 3) / 4.
constexpr u32 PackageWordCount(u32 payloadLength) {
  return 4 + (payloadLength + 3) / 4;
}

// Minus the 32-bit sum of the package's first wordCount words, its checksum word taken as 0.
// wordCount is bounded to the 512 words before the wordCount field.
u32 ComputePackageChecksum(const SDataPackage& package);

// A stream package with the first min(n, 2032) bytes of data: class 1, type 7, channel, positions
// and checksum 0. Returns the payload length taken.
u32 BuildStreamPackage(SDataPackage& package, const void* data, u32 n);

// A datagram to `port` with the first min(n, 2032) bytes of data. Returns the payload length.
u32 BuildDatagramPackage(SDataPackage& package, const void* data, u32 n, u16 port);
