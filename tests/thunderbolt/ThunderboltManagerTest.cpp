// The program's Thunderbolt devices: enumeration, arrival and removal, lookups by serial,
// broadcasts, the driver version, and a machine without the driver.
#include <gtest/gtest.h>

#include <cstring>

#include "ThunderboltTestSupport.h"

namespace {

using namespace tbtest;

// Widens one char at a time without decoding, so it is right for ASCII serials but would garble
// multi-byte text.
std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Fixture for the manager as a whole. Tests declare their own CFakeThunderboltDriver as a local,
// so it is already destroyed when TearDown calls ExitThunderbolt. Devices the tests attach before
// InitThunderbolt are found by enumeration; later ones come in as notices.
class ThunderboltManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateMainThreadWindow(); }
  void TearDown() override {
    // The order matters: the devices go first, then the loop runs whatever they left queued, and
    // the window goes last because queued work may still need it.
    ExitThunderbolt();
    loop.RunPending();
    DestroyMainThreadWindow();
  }
  // Renders each class 0 write as "port:payload", so one string comparison checks both, as in
  // "10002:?edev\r". Stream packages are of class 1 and are left out.
  std::vector<std::string> Datagrams(const std::shared_ptr<CFakeThunderboltDevice>& unit) {
    std::vector<std::string> out;
    for (const auto& w : unit->Writes())
      if (w.package.Class() == 0) out.push_back(std::to_string(w.package.Port()) + ":" + w.package.payload);
    return out;
  }
  const ThunderboltManager::TDeviceMap& Devices() { return ThunderboltManager::Instance().Devices(); }

  // Being a member, the loop exists before SetUp creates the window and is still there when
  // TearDown drains it.
  CManualLoop loop;
};

// No fake driver is constructed here, which stands for a machine without one. Initialisation still
// succeeds, lookups come back empty, and a broadcast over zero devices counts as success.
TEST_F(ThunderboltManagerTest, WithoutADriverNothingIsFound) {
  EXPECT_TRUE(InitThunderbolt());
  EXPECT_TRUE(Devices().empty());
  EXPECT_EQ(FindThunderboltDevice(L"S-1001"), nullptr);
  EXPECT_FALSE(IsThunderboltDevice(L"S-1001"));
  EXPECT_EQ(GetThunderboltDriverVersion(), L"");
  EXPECT_TRUE(ThunderboltBroadcast("?edev\r", 10002));
  auto lone = std::make_shared<CThunderboltIF>();
  // Capture starts just before the open, so the comparison covers the output of this one call.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lone->Open(L"\\\\?\\tbunit#0001"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string("CDevice::OpenDevice() - could not create file : ") + std::strerror(ENODEV) + "\n");
}

// The devices are attached in the order B, A, but the map sorts by lower-cased path, so unit_a
// comes first and supplies the program-wide driver version.
TEST_F(ThunderboltManagerTest, EnumerationOpensEveryDeviceUnderItsLowerCasedPath) {
  CFakeThunderboltDriver driver;
  auto a = driver.Attach("\\\\?\\TB#Unit_B", "S-2002", false);
  auto b = driver.Attach("\\\\?\\TB#Unit_A", "S-1001", false);
  a->SetVersion({2, 0, 200, 7, 1});
  b->SetVersion({1, 4, 0, 12, 0});
  ASSERT_TRUE(InitThunderbolt());

  ASSERT_EQ(Devices().size(), 2u);
  EXPECT_EQ(Devices().begin()->first, L"\\\\?\\tb#unit_a");
  // The third number is shown as a signed byte: 200 becomes 200 - 256 = -56. The last element, 1
  // here, adds " Internal"; the other device has 0 there and gets no suffix.
  EXPECT_EQ(FindThunderboltDevice(L"S-2002")->GetDriverVersion(), L"2.0.-56.7 Internal");
  EXPECT_EQ(GetThunderboltDriverVersion(), L"1.4.0.12") << "the first device in map order";
  EXPECT_TRUE(IsThunderboltDevice(L"S-1001"));
  EXPECT_FALSE(IsThunderboltDevice(L"s-1001")) << "serials compare exactly";
  EXPECT_TRUE(a->Enabled());
  EXPECT_TRUE(b->Enabled());
  // Notices are registered once for the manager, not once per device: two devices are open and the
  // count is 1.
  EXPECT_EQ(driver.Registrations(), 1u);

  // TearDown calls ExitThunderbolt again after this, so a second call must be harmless.
  ExitThunderbolt();
  EXPECT_TRUE(Devices().empty());
  EXPECT_EQ(driver.Registrations(), 0u);
  EXPECT_EQ(a->OpenFiles(), 0u);
  EXPECT_EQ(b->OpenFiles(), 0u);
}

TEST_F(ThunderboltManagerTest, EnumerationStopsAtAPathItCannotRead) {
  CFakeThunderboltDriver driver;
  driver.Attach("p0", "S-1", false);
  driver.Attach("p1", "S-2", false);
  // The index counts from zero: p0 is read and p1 fails. Enumeration then reports false but keeps
  // the device it has already opened.
  driver.FailEnumerationAt(1);
  EXPECT_FALSE(ThunderboltManager::Instance().EnumerateDevices());
  EXPECT_EQ(Devices().size(), 1u);
  EXPECT_TRUE(IsThunderboltDevice(L"S-1"));
}

// A failed open does not keep the device out of the map. The entry stays closed with an empty
// name, so a lookup has to reject the empty serial explicitly or it would match this entry.
TEST_F(ThunderboltManagerTest, DeviceThatCannotBeOpenedStaysUnnamed) {
  CFakeThunderboltDriver driver;
  driver.Attach("p0", "S-1", false);
  driver.FailOpen("p0", EACCES);
  testing::internal::CaptureStdout();
  InitThunderbolt();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string("CDevice::OpenDevice() - could not create file : ") + std::strerror(EACCES) + "\n");
  ASSERT_EQ(Devices().size(), 1u);
  EXPECT_FALSE(Devices().begin()->second->IsOpen());
  EXPECT_EQ(FindThunderboltDevice(L""), nullptr) << "an unnamed device matches no serial";
  EXPECT_EQ(FindThunderboltDevice(L"S-1"), nullptr);
}

// Open reads the name before the driver version, so the name is set although Open fails. The
// failure does not release the handle: the caller still has to call Close, and until then one file
// stays open.
TEST_F(ThunderboltManagerTest, FailedInformationRequestKeepsTheHandleUntilClose) {
  CFakeThunderboltDriver driver;
  auto unit = driver.Attach("p0", "S-1", false);
  unit->FailRequest(IOCTL_TB_DRIVER_VERSION);
  auto device = std::make_shared<CThunderboltIF>();
  EXPECT_FALSE(device->Open(L"p0"));
  EXPECT_EQ(device->GetDeviceName(), L"S-1");
  EXPECT_EQ(unit->OpenFiles(), 1u);
  EXPECT_EQ(unit->RequestCount(IOCTL_TB_READ_WAIT), 0u) << "no read thread";
  EXPECT_FALSE(unit->Enabled());
  device->Close();
  EXPECT_EQ(unit->OpenFiles(), 0u);
}

TEST_F(ThunderboltManagerTest, DeviceNameIsBoundedByTheRecord) {
  CFakeThunderboltDriver driver;
  // The name is longer than the record can hold: of 120 characters the first 75 are kept.
  driver.Attach("p0", std::string(120, 'N'), false);
  InitThunderbolt();
  EXPECT_EQ(Devices().begin()->second->GetDeviceName(), std::wstring(75, L'N'));
}

TEST_F(ThunderboltManagerTest, ArrivalOpensTheDeviceAndAsksForDiscovery) {
  CFakeThunderboltDriver driver;
  InitThunderbolt();
  // Without the third argument Attach also announces the arrival. The notice is only queued, so
  // the map changes when the loop runs.
  auto unit = driver.Attach(kPath, kSerial);
  EXPECT_TRUE(Devices().empty()) << "notices arrive through the UI thread";
  loop.RunPending();
  ASSERT_TRUE(IsThunderboltDevice(Wide(kSerial)));
  EXPECT_EQ(Datagrams(unit), std::vector<std::string>{"10002:?edev\r"});
}

TEST_F(ThunderboltManagerTest, RemovalClosesAndForgetsTheDevice) {
  CFakeThunderboltDriver driver;
  auto unit = driver.Attach(kPath, kSerial, false);
  InitThunderbolt();
  // A weak reference keeps the test from prolonging the device's life. Its expiry shows that the
  // map held the last strong one and that nothing queued still holds the device.
  std::weak_ptr<CThunderboltIF> held = FindThunderboltDevice(Wide(kSerial));
  ASSERT_FALSE(held.expired());
  driver.Detach(kPath);
  loop.RunPending();
  EXPECT_TRUE(Devices().empty());
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(unit->OpenFiles(), 0u);
}

TEST_F(ThunderboltManagerTest, ReplugReplacesTheDeviceAndTheOldReferenceExpires) {
  CFakeThunderboltDriver driver;
  auto unit = driver.Attach(kPath, kSerial, false);
  InitThunderbolt();
  // What a unit's socket keeps of its device.
  std::weak_ptr<CThunderboltIF> socketHeld = FindThunderboltDevice(Wide(kSerial));
  // Clears earlier writes, so the datagram checked below can only come from the arrival after the
  // replug.
  unit->ClearWrites();

  // Both notices are queued before the loop runs and are handled in order: removal drops the old
  // device, arrival opens a new one. One open file at the end shows that the old handle was
  // closed.
  driver.Detach(kPath);
  driver.Attach(kPath, kSerial);
  loop.RunPending();
  EXPECT_TRUE(socketHeld.expired()) << "the socket has no stream until the link reconnects";
  auto now = FindThunderboltDevice(Wide(kSerial));
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->IsOpen());
  EXPECT_EQ(Datagrams(unit), std::vector<std::string>{"10002:?edev\r"});
  EXPECT_EQ(unit->OpenFiles(), 1u);
}

// An arrival without a removal before it. The path is lower-cased before the lookup, so the entry
// is replaced rather than joined by a second one for the same interface.
TEST_F(ThunderboltManagerTest, ArrivalOfAKnownPathReplacesIt) {
  CFakeThunderboltDriver driver;
  driver.Attach("\\\\?\\tb#one", kSerial, false);
  InitThunderbolt();
  std::weak_ptr<CThunderboltIF> first = FindThunderboltDevice(Wide(kSerial));
  // The same interface announced with other letter case is the same device.
  ThunderboltManager::Instance().OnDeviceChange(DBT_DEVICEARRIVAL, "\\\\?\\TB#ONE");
  EXPECT_EQ(Devices().size(), 1u);
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(IsThunderboltDevice(Wide(kSerial)));
}

TEST_F(ThunderboltManagerTest, OtherDeviceEventsAreIgnored) {
  CFakeThunderboltDriver driver;
  driver.Attach(kPath, kSerial, false);
  InitThunderbolt();
  // Both codes differ from the arrival and removal-complete codes, so the device stays although
  // the path is known.
  ThunderboltManager::Instance().OnDeviceChange(0x8001, kPath);
  ThunderboltManager::Instance().OnDeviceChange(0x0007, kPath);
  EXPECT_TRUE(IsThunderboltDevice(Wide(kSerial)));
  // Here the code is handled but the path is not in the map, and the removal changes nothing.
  ThunderboltManager::Instance().OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, "unknown");
  EXPECT_EQ(Devices().size(), 1u);
}

TEST_F(ThunderboltManagerTest, BroadcastGoesThroughEveryDevice) {
  CFakeThunderboltDriver driver;
  auto a = driver.Attach("pa", "S-1", false);
  auto b = driver.Attach("pb", "S-2", false);
  InitThunderbolt();
  EXPECT_TRUE(ThunderboltBroadcast("?edev\r", 10002));
  // Exactly one datagram per unit also shows that InitThunderbolt sends no discovery request of
  // its own; that happens on arrival.
  EXPECT_EQ(Datagrams(a), std::vector<std::string>{"10002:?edev\r"});
  EXPECT_EQ(Datagrams(b), std::vector<std::string>{"10002:?edev\r"});
  // The result counts the header too: 2040 characters plus 8 bytes make 2048, the same total as a
  // full stream package of 16 + 2032.
  EXPECT_EQ(FindThunderboltDevice(L"S-1")->SendDatagram(std::string(2040, 'x').c_str(), 7), 2048u);
}

TEST_F(ThunderboltManagerTest, DiscoveryReplyReachesTheCallback) {
  CFakeThunderboltDriver driver;
  auto unit = driver.Attach(kPath, kSerial, false);
  InitThunderbolt();
  std::vector<std::string> replies;
  ThunderboltManager::Instance().SetDiscoveryCallback(std::make_shared<TThunderboltCallback>(
      [&](const std::vector<char>& b) { replies.emplace_back(b.begin(), b.end()); }));
  unit->SendDatagram(10004, "!edev,0,1,2,'Desk','Varro',0,'S-1001'\r");
  // The reply passes through the read thread. Without this wait the loop could run before the
  // payload is queued, and the list would be empty.
  ASSERT_TRUE(unit->WaitReaderIdle());
  loop.RunPending();
  EXPECT_EQ(replies, std::vector<std::string>{"!edev,0,1,2,'Desk','Varro',0,'S-1001'\r"});
}

TEST_F(ThunderboltManagerTest, RemovalEndsAPendingRead) {
  CFakeThunderboltDriver driver;
  auto unit = driver.Attach(kPath, kSerial, false);
  InitThunderbolt();
  // Makes sure the read is already pending, so that the detach has a blocked request to end.
  ASSERT_TRUE(unit->WaitReaderIdle());
  driver.Detach(kPath, false);
  // The read thread ends by itself; the device stays until the notice comes.
  auto device = FindThunderboltDevice(Wide(kSerial));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Send("x", 1), 0u);
  // Close must return even though the read thread has already ended.
  device->Close();
}

}  // namespace
