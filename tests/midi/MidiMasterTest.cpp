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

struct NullWindow : CMessageWindow {
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

struct Listener : IMidiListener {
  void OnMidiEvent(int) override {}
};

class MidiMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"Surface In", std::string(40, 'x')}, {"Surface Out"});
    SetMidiBackend(midi);
  }
  void TearDown() override {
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
  char flag = 7;
  EXPECT_EQ(master.GetInputDevice(&flag), -1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(master.GetOutputDevice(nullptr), -1);
  EXPECT_EQ(master.GetMode(), -1);
  unsigned length = 0;
  u8* data = nullptr;
  EXPECT_EQ(master.GetMapperState(&length, &data), E_ACCESSDENIED);
  EXPECT_EQ(master.OpenInput(0, false), E_ACCESSDENIED);
  EXPECT_EQ(master.OpenOutput(0, false), E_ACCESSDENIED);
  EXPECT_EQ(master.SetMode(0), E_ACCESSDENIED);
  EXPECT_EQ(master.SetMapperState(0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(master.ShowSetupDialog(), E_ACCESSDENIED);
  Listener l;
  EXPECT_EQ(master.AddListener(&l), 0u);
  EXPECT_FALSE(master.RemoveListener(1));
}

TEST_F(MidiMasterTest, InitNeedsAnInventoryAWindowAndItsRegistrations) {
  EXPECT_FALSE(master.Init(nullptr, window.GetHandle()));
  EXPECT_TRUE(master.Exit());
  EXPECT_FALSE(master.Init(&inv, nullptr)) << "a main without window would do nothing";
  inv.sinkHandle = 0;
  EXPECT_FALSE(master.Init(&inv, window.GetHandle())) << "the sink found no room";
  EXPECT_EQ(master.Main(), nullptr);
  inv.sinkHandle = 5;
  ASSERT_TRUE(master.Init(&inv, window.GetHandle()));
  EXPECT_FALSE(master.Init(&inv, window.GetHandle())) << "twice without Exit";
  EXPECT_EQ(master.GetMode(), 0);
  EXPECT_EQ(master.OpenInput(0, false), S_OK);
  char flag = 1;
  EXPECT_EQ(master.GetInputDevice(&flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(master.OpenInput(0, true), E_ACCESSDENIED);
  EXPECT_EQ(master.SetMode(2), E_KV_INVALID);
  unsigned length = 0;
  EXPECT_EQ(master.GetMapperState(&length, nullptr), E_ACCESSDENIED) << "no mappers were given";
  Listener l;
  EXPECT_EQ(master.AddListener(&l), 1u);
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(master.GetMode(), -1);
  EXPECT_TRUE(master.Init(&inv, window.GetHandle())) << "again after Exit";
}

TEST_F(MidiMasterTest, PortsAndModesAreListed) {
  unsigned count = 0;
  std::vector<SMidiDevice> list;
  EXPECT_EQ(master.GetInputDevices(&count, &list), S_OK) << "also without a main";
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0].id, 0);
  EXPECT_EQ(list[0].name, L"Surface In");
  EXPECT_EQ(list[1].name, std::wstring(32, L'x')) << "names are cut to 32 characters";
  EXPECT_FALSE(list[1].flag);
  EXPECT_EQ(master.GetOutputDevices(&count, &list), S_OK);
  EXPECT_EQ(count, 1u);
  midi->SetPorts({}, {});
  EXPECT_EQ(master.GetInputDevices(&count, &list), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(master.GetInputDevices(nullptr, &list), E_POINTER);

  int modes = 0;
  std::vector<SMidiMode> modeList;
  EXPECT_EQ(master.GetModes(&modes, &modeList), S_OK);
  ASSERT_EQ(modes, 2);
  EXPECT_EQ(modeList[0].mode, 0);
  EXPECT_EQ(modeList[0].name, L"ProTools PRE");
  EXPECT_EQ(modeList[1].mode, 1);
  EXPECT_EQ(modeList[1].name, L"Mackie C4");
}
