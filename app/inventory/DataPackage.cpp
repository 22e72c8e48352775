// Building and checking the Thunderbolt driver's packages.
#include "app/inventory/DataPackage.h"

#include <algorithm>

namespace {
constexpr u32 kMaxWords = SDataPackage::kWordCountOffset / 4;  // 512
}

u32 SDataPackage::PayloadLength() const {
  const u32 length = Length();
  return length < kHeaderSize ? 0 : std::min(length - kHeaderSize, kMaxPayload);
}

u32 ComputePackageChecksum(const SDataPackage& package) {
  const u32 words = std::min(package.WordCount(), kMaxWords);
  u32 sum = 0;
  for (u32 i = 0; i < words; ++i)
    if (i != 3) sum += package.Get32(i * 4);
  return 0u - sum;
}

bool SDataPackage::HasValidChecksum() const {
  // A word count beyond the package would sum bytes that are not there, and one that stops short
  // of the payload would leave bytes unchecked: neither is a package a sender builds.
  const u32 words = WordCount();
  if (words > kMaxWords || words < PackageWordCount(PayloadLength())) return false;
  return Checksum() == ComputePackageChecksum(*this);
}

u32 BuildStreamPackage(SDataPackage& package, const void* data, u32 n) {
  std::memset(package.bytes, 0, SDataPackage::kWordCountOffset);
  const u32 payload = std::min(n, SDataPackage::kMaxPayload);
  if (payload) std::memcpy(package.bytes + SDataPackage::kHeaderSize, data, payload);
  package.Put16(2, static_cast<u16>(payload + SDataPackage::kHeaderSize));
  package.Put32(4, SDataPackage::kClassStream << 3 | SDataPackage::kTypeData);
  package.Put32(SDataPackage::kWordCountOffset, PackageWordCount(payload));
  return payload;
}

u32 BuildDatagramPackage(SDataPackage& package, const void* data, u32 n, u16 port) {
  const u32 payload = BuildStreamPackage(package, data, n);
  package.SetChannel(SDataPackage::kDatagramChannel);
  package.Put32(4,
                static_cast<u32>(port) << 16 | SDataPackage::kClassDatagram << 3 | SDataPackage::kTypeData);
  return payload;
}
