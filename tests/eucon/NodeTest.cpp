// The bridge's node: displayed meters from node callback 65, meter ids and batched pushes.

#include <atomic>
#include <thread>

#include "FakeClientAccess.h"
#include "eucon/EuConNode.h"

using namespace eucontest;

namespace {

// Event 65 carries two record arrays: the first names meters to take off the display, the second
// meters to put on it. Show and Hide each fill one and pass null and 0 for the other.
class NodeTest : public FakeClientTest {
 protected:
  void Show(std::initializer_list<std::vector<unsigned char>> records) {
    // Records joins the records into one block, so the count passed on is the number of records,
    // not of bytes. A failed ASSERT here leaves only this helper; the calling test goes on.
    const auto all = Records(records);
    ASSERT_EQ(fake.InjectNodeCallback(node->Handle(), 65, nullptr, 0, all.data(),
                                      static_cast<unsigned>(records.size()), 1),
              0);
  }
  void Hide(std::initializer_list<std::vector<unsigned char>> records) {
    const auto all = Records(records);
    ASSERT_EQ(fake.InjectNodeCallback(node->Handle(), 65, all.data(), static_cast<unsigned>(records.size()),
                                      nullptr, 0, 1),
              0);
  }
  // Keeps the order of the node's list, so comparing the result checks positions as well as
  // membership.
  std::vector<u32> ShownIds() {
    std::vector<u32> ids;
    for (const SEuMeterReg& r : node->GetMeterRegs()) ids.push_back(r.userId);
    return ids;
  }

  void SetUp() override {
    FakeClientTest::SetUp();
    nodeObject = std::make_unique<CEuConNode>();
    node = nodeObject.get();
  }
  void TearDown() override {
    // Callbacks injected without waiting may still be running, and destroying the node first would
    // let them reach a dead object. WaitIdle is tested because it may be empty.
    if (fake.WaitIdle) fake.WaitIdle();
    nodeObject.reset();
    FakeClientTest::TearDown();
  }

  // Made once the stand-in is loaded, gone before it is unloaded.
  std::unique_ptr<CEuConNode> nodeObject;
  // Borrowed from nodeObject; it dangles once TearDown has reset that.
  CEuConNode* node = nullptr;
};

struct Item {
  u32 userId;
  std::vector<float> levels, peaks;
  std::vector<u8> clips;
  // The result points into this Item's vectors, so the Item must outlive it unchanged. The channel
  // count comes from levels alone; peaks and clips must be at least as long.
  SEuMeterData Data() const {
    return {userId, static_cast<u32>(levels.size()), levels.data(), peaks.data(), clips.data()};
  }
};

}  // namespace

TEST_F(NodeTest, MeterIdsStartAt1) {
  EXPECT_EQ(node->NextMeterId(), 1);
  EXPECT_EQ(node->NextMeterId(), 2);
  EXPECT_EQ(node->NextMeterId(), 3);
}

TEST_F(NodeTest, Event65AddsOverwritesAndRemovesByUserId) {
  // MeterRecord takes handle, index, channel count and user id. The third record replaces the
  // first in place, so id 7 stays at position 0 but now has handle 0xA3, index 3 and 4 channels.
  Show({MeterRecord(0xA1, 1, 2, 7), MeterRecord(0xA2, 2, 2, 8), MeterRecord(0xA3, 3, 4, 7)});
  auto regs = node->GetMeterRegs();
  ASSERT_EQ(regs.size(), 2u);  // the second record with id 7 overwrote the first
  EXPECT_EQ(regs[0].userId, 7u);
  EXPECT_EQ(regs[0].handle, 0xA3u);
  EXPECT_EQ(regs[0].index, 3u);
  // The channel count sits from bit 27 up: 4 channels are stored as 0x20000000.
  EXPECT_EQ(regs[0].format >> 27, 4u);
  EXPECT_EQ(regs[1].handle, 0xA2u);
  Hide({MeterRecord(0, 0, 0, 99)});  // not displayed: nothing changes
  EXPECT_EQ(ShownIds(), (std::vector<u32>{7, 8}));
  Hide({MeterRecord(0, 0, 0, 7)});
  EXPECT_EQ(ShownIds(), (std::vector<u32>{8}));
}

// Meters hidden from the middle of the list and shown again: each push still reaches the meter of
// its user id, and the batch lists the meters in display-list order.
TEST_F(NodeTest, PushesFollowTheListAfterMetersComeAndGo) {
  Show({MeterRecord(0xA1, 1, 1, 1), MeterRecord(0xA2, 2, 1, 2), MeterRecord(0xA3, 3, 1, 3),
        MeterRecord(0xA4, 4, 1, 4)});
  Hide({MeterRecord(0, 0, 0, 2)});
  // After the hide the list is 1, 3, 4. Id 2 is new again and goes to the end, while id 3 is still
  // shown and is overwritten in place, which gives 1, 3, 4, 2.
  Show({MeterRecord(0xB2, 5, 1, 2), MeterRecord(0xB3, 6, 1, 3)});
  EXPECT_EQ(ShownIds(), (std::vector<u32>{1, 3, 4, 2}));
  // Each level is minus its user id, and the items come in another order than the list, so a value
  // written to the wrong meter shows in the batch text.
  const std::vector<Item> items{
      {2, {-2}, {0}, {0}}, {4, {-4}, {0}, {0}}, {3, {-3}, {0}, {0}}, {1, {-1}, {0}, {0}}};
  std::vector<SEuMeterData> data;
  for (const Item& i : items) data.push_back(i.Data());
  node->PushMeters(data.data(), static_cast<unsigned>(data.size()));
  ASSERT_EQ(fake.BatchCount(), 1);
  // Handles print in decimal: 161 is 0xA1, 179 is 0xB3, 164 is 0xA4 and 178 is 0xB2. Ids 2 and 3
  // must show their new handles.
  EXPECT_STREQ(fake.Batch(0),
               "meter=161 index=1 channels=1 ch0=-1/0; meter=179 index=6 channels=1 ch0=-3/0; "
               "meter=164 index=4 channels=1 ch0=-4/0; meter=178 index=5 channels=1 ch0=-2/0");
}

TEST_F(NodeTest, OtherEventsAreIgnored) {
  const auto r = MeterRecord(0xA1, 1, 2, 7);
  // The same call as Show makes, except for the event number, so only that number can keep the
  // list empty.
  ASSERT_EQ(fake.InjectNodeCallback(node->Handle(), 64, nullptr, 0, r.data(), 1, 1), 0);
  EXPECT_TRUE(node->GetMeterRegs().empty());
}

TEST_F(NodeTest, NoDisplayedMeterOrNoItemsOpensNoBatch) {
  Item item{1, {-10}, {-5}, {0}};
  const SEuMeterData data = item.Data();
  node->PushMeters(&data, 1);
  EXPECT_EQ(fake.BatchCount(), 0);
  Show({MeterRecord(0xA1, 1, 1, 1)});
  // Meter 1 is displayed by now and matches the item, so the null pointer and then the zero count
  // must each stop the push by themselves.
  node->PushMeters(nullptr, 1);
  node->PushMeters(&data, 0);
  EXPECT_EQ(fake.BatchCount(), 0);
}

struct PushCase {
  const char* name;
  // Applies to the meter with user id 5; the other displayed meter, id 6, has one channel in every
  // case.
  u32 meterChannels;
  std::vector<Item> items;
  const char* batch;  // what the stand-in staged
};

class PushTest : public NodeTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushTest, WritesOnlyDisplayedMetersAndTheirChannels) {
  const PushCase& c = GetParam();
  Show({MeterRecord(0xA1, 4, c.meterChannels, 5), MeterRecord(0xB2, 9, 1, 6)});
  std::vector<SEuMeterData> data;
  for (const Item& i : c.items) data.push_back(i.Data());
  node->PushMeters(data.data(), static_cast<unsigned>(data.size()));
  // A batch is opened as soon as a meter is displayed and items are given, even when no id
  // matches; the batch text is then empty.
  ASSERT_EQ(fake.BatchCount(), 1);
  EXPECT_STREQ(fake.Batch(0), c.batch);
}

// In the first case the third channel is dropped together with its clip flag, so no meterclip
// appears. With fewer channels than the format, only ch0 is written. A later item for the same id
// also clears the earlier clip. TwoMeters passes id 6 before id 5, but the batch follows the
// display list.
INSTANTIATE_TEST_SUITE_P(
    Node, PushTest,
    ::testing::Values(PushCase{"MoreChannelsThanTheFormat",
                               2,
                               {{5, {-1, -2, -3}, {0, 0, 0}, {0, 0, 1}}},
                               "meter=161 index=4 channels=2 ch0=-1/0 ch1=-2/0"},
                      PushCase{"FewerChannels",
                               4,
                               {{5, {-1}, {-0.5f}, {1}}},
                               "meter=161 index=4 channels=4 ch0=-1/-0.5/clip meterclip"},
                      PushCase{"LaterItemOverwrites",
                               2,
                               {{5, {-1, -2}, {0, 0}, {1, 0}}, {5, {-9, -8}, {-3, -4}, {0, 0}}},
                               "meter=161 index=4 channels=2 ch0=-9/-3 ch1=-8/-4"},
                      PushCase{"UnknownIdsAreDropped", 2, {{77, {-1}, {0}, {0}}}, ""},
                      PushCase{"TwoMeters",
                               1,
                               {{6, {-20}, {-10}, {1}}, {5, {-30}, {-25}, {0}}},
                               "meter=161 index=4 channels=1 ch0=-30/-25; meter=178 index=9 channels=1 "
                               "ch0=-20/-10/clip meterclip"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pushes on this thread while the client library's thread changes the displayed meters: the list is
// never read while it changes (the sanitizers watch).
TEST_F(NodeTest, PushesRaceCallbacks) {
  fake.KeepBatches(0);
  std::vector<std::vector<unsigned char>> shown;
  for (u32 id = 1; id <= 32; ++id) shown.push_back(MeterRecord(0x1000 + id, id, 2, id));
  std::vector<unsigned char> all;
  // The callback takes one block, and joining in id order makes its first 16 records the ids 1 to
  // 16.
  for (const auto& r : shown) all.insert(all.end(), r.begin(), r.end());
  std::vector<Item> items;
  for (u32 id = 1; id <= 32; ++id) items.push_back({id, {-1, -2}, {0, 0}, {0, 1}});
  std::vector<SEuMeterData> data;
  for (const Item& i : items) data.push_back(i.Data());
  for (int round = 0; round < 50; ++round) {
    // The last argument 0 lets the call return without waiting, so the pushes below can overlap
    // the callback.
    fake.InjectNodeCallback(node->Handle(), 65, nullptr, 0, all.data(), 32, 0);
    for (int p = 0; p < 5; ++p) node->PushMeters(data.data(), static_cast<unsigned>(data.size()));
    // Hides ids 1 to 16 only; 17 to 32 stay shown, and the next round adds the others again.
    fake.InjectNodeCallback(node->Handle(), 65, all.data(), 16, nullptr, 0, 0);
    node->PushMeters(data.data(), static_cast<unsigned>(data.size()));
  }
  // The size is certain only once the queued callbacks have run: 32 shown less 16 hidden leaves
  // 16.
  fake.WaitIdle();
  EXPECT_EQ(node->GetMeterRegs().size(), 16u);
  // The earlier pushes may all have met an empty list; this one runs with 16 meters shown, so at
  // least one batch is sure.
  node->PushMeters(data.data(), static_cast<unsigned>(data.size()));
  EXPECT_GT(fake.BatchCount(), 0);
}
