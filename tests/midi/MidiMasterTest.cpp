// The MIDI library's master: its answers without a main, Init and Exit, the port and mode lists.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MidiTestDoubles.h"
#include "midi/MidiMasterImpl.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace {

// Stands in for the program's window: it supplies the handle Init insists on, and whatever is
// posted to it is answered with 0 and dropped.
struct NullWindow : CMessageWindow {
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

// Hears events and ignores them, for tests that only need a distinct address to register.
struct Listener : IMidiListener {
  void OnMidiEvent(int) override {}
};

// The master is declared last and so destroyed first, while the inventory, the window and the loop
// it was given still exist.
class MidiMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second input name has 40 characters, so that the list test can see it cut to 32.
    midi->SetPorts({"Surface In", std::string(40, 'x')}, {"Surface Out"});
    SetMidiBackend(midi);
  }
  void TearDown() override {
    // The master lets go of its ports before the back end is taken away. A test may already have
    // called Exit; a further call does no harm and returns true even when there is no main.
    master.Exit();
    SetMidiBackend(nullptr);
  }
  CManualLoop loop;
  NullWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  CMidiMasterImpl master;
};

}  // namespace

TEST_F(MidiMasterTest, WithoutAMainEveryOperationRefuses) {
  // Starts as true so that the false below can only have been written by the call.
  bool option = true;
  EXPECT_EQ(master.GetInputDevice(&option), -1);
  EXPECT_FALSE(option);
  // The option pointer may be null when the caller wants only the port id.
  EXPECT_EQ(master.GetOutputDevice(nullptr), -1);
  EXPECT_EQ(master.GetMode(), -1);
  unsigned length = 0;
  const u8* data = nullptr;
  EXPECT_EQ(master.GetMapperState(&length, &data), E_ACCESSDENIED);
  unsigned count = 0;
  // A refused call leaves the list null, so the caller has no array to free.
  SMidiDevice* ports = nullptr;
  EXPECT_EQ(master.GetInputDevices(&count, &ports), E_ACCESSDENIED);
  EXPECT_EQ(master.GetOutputDevices(&count, &ports), E_ACCESSDENIED);
  EXPECT_EQ(ports, nullptr);
  int modes = 0;
  SMidiMode* modeList = nullptr;
  EXPECT_EQ(master.GetModes(&modes, &modeList), E_ACCESSDENIED);
  EXPECT_EQ(modeList, nullptr);
  EXPECT_EQ(master.OpenInput(0, false), E_ACCESSDENIED);
  EXPECT_EQ(master.OpenOutput(0, false), E_ACCESSDENIED);
  EXPECT_EQ(master.SetMode(0), E_ACCESSDENIED);
  EXPECT_EQ(master.SetMapperState(0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(master.ShowSetupDialog(), E_ACCESSDENIED);
  Listener l;
  // A handle of 0 means "not added"; real handles start at 1.
  EXPECT_EQ(master.AddListener(&l), 0u);
  EXPECT_FALSE(master.RemoveListener(1));
}

TEST_F(MidiMasterTest, InitNeedsAnInventoryAWindowAndItsRegistrations) {
  EXPECT_FALSE(master.Init(nullptr, window.GetHandle()));
  EXPECT_TRUE(master.Exit());
  EXPECT_FALSE(master.Init(&inv, nullptr)) << "a main without window would do nothing";
  // The fake returns this number from RegisterMessageSink. 0 counts as a failed registration, and
  // Init must then leave no main behind.
  inv.sinkHandle = 0;
  EXPECT_FALSE(master.Init(&inv, window.GetHandle())) << "the sink found no room";
  EXPECT_EQ(master.Main(), nullptr);
  inv.sinkHandle = 5;
  ASSERT_TRUE(master.Init(&inv, window.GetHandle()));
  EXPECT_FALSE(master.Init(&inv, window.GetHandle())) << "twice without Exit";
  EXPECT_EQ(master.GetMode(), 0);
  // The same port opens with the flag false and is refused with E_ACCESSDENIED when the flag is
  // true.
  EXPECT_EQ(master.OpenInput(0, false), S_OK);
  bool option = true;
  EXPECT_EQ(master.GetInputDevice(&option), 0);
  EXPECT_FALSE(option);
  EXPECT_EQ(master.OpenInput(0, true), E_ACCESSDENIED);
  // Only modes 0 and 1 exist, so 2 is the first number out of range.
  EXPECT_EQ(master.SetMode(2), E_KV_INVALID);
  unsigned length = 0;
  EXPECT_EQ(master.GetMapperState(&length, nullptr), E_ACCESSDENIED) << "no mappers were given";
  Listener l;
  EXPECT_EQ(master.AddListener(&l), 1u);
  EXPECT_TRUE(master.Exit());
  // The getters answer -1 again, as they did before the first Init, and a new Init is accepted.
  EXPECT_EQ(master.GetMode(), -1);
  EXPECT_TRUE(master.Init(&inv, window.GetHandle())) << "again after Exit";
}

// Through the library's face, as the program and the setting file use it: the ports and modes as
// arrays of their own, and the listeners.
TEST_F(MidiMasterTest, PortsModesAndListenersAreOnTheFace) {
  // Calling through the base type means the test compiles only if every operation used here is
  // declared on CMidiMaster.
  CMidiMaster& face = master;
  ASSERT_TRUE(face.Init(&inv, window.GetHandle()));
  unsigned count = 0;
  SMidiDevice* list = nullptr;
  ASSERT_EQ(face.GetInputDevices(&count, &list), S_OK);
  ASSERT_EQ(count, 2u);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].id, 0);
  EXPECT_EQ(list[0].name, L"Surface In");
  EXPECT_EQ(list[1].id, 1);
  EXPECT_EQ(list[1].name, std::wstring(32, L'x')) << "names are cut to 32 characters";
  EXPECT_FALSE(list[1].flag);
  // The second list is fetched while the first is still allocated; after a delete the allocator
  // could return the same address and the comparison would prove nothing.
  SMidiDevice* again = nullptr;
  ASSERT_EQ(face.GetInputDevices(&count, &again), S_OK);
  EXPECT_NE(again, list) << "a new array on every call";
  // The caller owns each array and frees it with delete[].
  delete[] again;
  delete[] list;
  ASSERT_EQ(face.GetOutputDevices(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].name, L"Surface Out");
  delete[] list;
  // The ports change while the main is running, and the next call already sees it. No ports is a
  // success with count 0, not an error.
  midi->SetPorts({}, {});
  ASSERT_EQ(face.GetInputDevices(&count, &list), S_OK);
  EXPECT_EQ(count, 0u);
  delete[] list;
  EXPECT_EQ(face.GetInputDevices(nullptr, &list), E_POINTER);

  int modes = 0;
  SMidiMode* modeList = nullptr;
  ASSERT_EQ(face.GetModes(&modes, &modeList), S_OK);
  ASSERT_EQ(modes, 2);
  EXPECT_EQ(modeList[0].mode, 0);
  EXPECT_EQ(modeList[0].name, L"ProTools PRE");
  EXPECT_EQ(modeList[1].mode, 1);
  EXPECT_EQ(modeList[1].name, L"Mackie C4");
  delete[] modeList;

  struct Counting : IMidiListener {
    void OnMidiEvent(int event) override { events.push_back(event); }
    std::vector<int> events;
  } heard;
  EXPECT_EQ(face.AddListener(nullptr), 0u);
  // Fifteen listeners plus the recording one fill all 16 places, with handles given out in order
  // from 1 to 16.
  Listener others[15];
  for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(face.AddListener(&others[i]), i + 1);
  EXPECT_EQ(face.AddListener(&heard), 16u);
  EXPECT_EQ(face.AddListener(&heard), 0u) << "the seventeenth";
  EXPECT_EQ(face.SetMode(1), S_OK);
  // A mode change is told as event 2, and the listener in the last place hears it exactly once.
  EXPECT_EQ(heard.events, std::vector<int>{2});
  // 0 and 17 lie just outside the valid handles 1 to 16.
  EXPECT_FALSE(face.RemoveListener(0));
  EXPECT_FALSE(face.RemoveListener(17));
  EXPECT_TRUE(face.RemoveListener(16));
  // The second mode change would add another 2 to the record if the removed listener were still
  // called.
  EXPECT_EQ(face.SetMode(0), S_OK);
  EXPECT_EQ(heard.events, std::vector<int>{2}) << "removed";
}
