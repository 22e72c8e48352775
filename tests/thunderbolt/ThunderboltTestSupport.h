#pragma once

// Shared pieces of the Thunderbolt tests: a manual loop with the fake driver installed, one
// attached unit, and helpers that build what the unit sends.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/ThunderboltIF.h"
#include "app/inventory/ThunderboltManager.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/ManualLoop.h"
#include "platform/thunderbolt/fake/FakeThunderboltDriver.h"

namespace tbtest {

inline const std::string kPath = "\\\\?\\tbunit#0001#{18249c9d}";
inline const std::string kSerial = "S-1001";

// Bytes 0, 1, 2, ... as text.
inline std::string Counting(std::size_t n, std::size_t from = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((from + i) * 7 + 3);
  return s;
}

// A stream package from the unit with a correct checksum.
inline std::vector<u8> FromUnit(u16 sendPosition, u16 ack, const std::string& payload = {}, u32 type = 7) {
  return SFakePackage::Stream(0, sendPosition, ack, payload, type).Encode();
}

// Records every wait for window room instead of sleeping.
struct SSleeps {
  std::vector<unsigned> calls;
  CThunderboltIF::TSleeper Sleeper() {
    return [this](unsigned ms) { calls.push_back(ms); };
  }
};

class CThunderboltFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateMainThreadWindow();
    unit = driver.Attach(kPath, kSerial, false);
    unit->SetSilent(true);
    device = std::make_shared<CThunderboltIF>();
    device->SetSleeper(sleeps.Sleeper());
    ASSERT_TRUE(device->Open(std::wstring(kPath.begin(), kPath.end())));
  }
  void TearDown() override {
    device.reset();
    ExitThunderbolt();
    loop.RunPending();
    DestroyMainThreadWindow();
  }

  // The packages the program wrote since the last call.
  std::vector<SFakePackage> Written() {
    std::vector<SFakePackage> out;
    for (const auto& w : unit->Writes()) out.push_back(w.package);
    unit->ClearWrites();
    return out;
  }

  // Feeds one read buffer through flow control and hands its payloads on, as the read thread does.
  std::vector<CThunderboltIF::SDelivery> Read(const std::vector<std::vector<u8>>& packages) {
    return ReadBuffer(FakeReadBuffer(packages), static_cast<u32>(4 + packages.size() * 2052));
  }
  std::vector<CThunderboltIF::SDelivery> ReadBuffer(const std::vector<u8>& buffer, u32 returned) {
    std::vector<CThunderboltIF::SDelivery> d(5);
    const u32 n = device->HandleFlowControl(buffer.data(), returned, d.data());
    for (u32 i = 0; i < n; ++i)
      device->SendPackageToClient(*reinterpret_cast<const SDataPackage*>(buffer.data() + 4 + i * 2052), d[i]);
    d.resize(n);
    return d;
  }

  CManualLoop loop;
  CFakeThunderboltDriver driver;
  std::shared_ptr<CFakeThunderboltDevice> unit;
  std::shared_ptr<CThunderboltIF> device;
  SSleeps sleeps;
};

}  // namespace tbtest
