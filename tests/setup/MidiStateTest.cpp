// The MIDI library's configuration through a setting file, with the library's own master and
// mappers on the in-memory MIDI back end: what is saved comes back.

#include <gtest/gtest.h>

#include <memory>

#include "SetupTestSupport.h"
#include "app/inventory/MessageSupport.h"
#include "midi/MidiMappers.h"
#include "midi/MidiTestDoubles.h"
#include "midi/MidiMasterImpl.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace setup_test {
namespace {

// Runs two MIDI masters over one in-memory back end, so that a setting written from one can be
// read into the other. Each test points app.midi at the master that the set-up is to save from or
// load into. The back end and the message window are in place before a test calls Init.
class SetupMidi : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    inventory->SetMessageSupport(&window);
    backend->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(backend);
  }
  // Both masters exit while the back end, the window support and the inventory they were started
  // with are still there.
  void TearDown() override {
    saved.Exit();
    loaded.Exit();
    SetMidiBackend(nullptr);
    inventory->SetMessageSupport(nullptr);
    SetupTest::TearDown();
  }
  // Copies the bytes out, so a comparison holds its own data.
  std::vector<u8> State(CMidiMasterImpl& master) {
    unsigned length = 0;
    const u8* data = nullptr;
    EXPECT_EQ(master.GetMapperState(&length, &data), S_OK);
    return std::vector<u8>(data, data + length);
  }

  std::shared_ptr<CMemoryMidi> backend = std::make_shared<CMemoryMidi>();
  CMessageSupport window;  // the program's message-support window
  CMidiMasterImpl saved{MidiMappers()}, loaded{MidiMappers()};
  RecordedEvents events;
};

}  // namespace

TEST_F(SetupMidi, TheEncoderControllersStateComesBack) {
  ASSERT_TRUE(saved.Init(inventory.get(), window.GetHandle()));
  ASSERT_EQ(saved.OpenInput(0, false), S_OK);
  ASSERT_EQ(saved.OpenOutput(0, false), S_OK);
  ASSERT_EQ(saved.SetMode(1), S_OK);
  const u8 state[4] = {0, 0, 2, 1};
  ASSERT_EQ(saved.SetMapperState(4, state), S_OK);
  app.midi = &saved;
  auto stream = Save();
  // Comes after Save, which needs the master's mode, ports and state, and before the second master
  // starts on the same ports.
  saved.Exit();

  ASSERT_TRUE(loaded.Init(inventory.get(), window.GetHandle()));
  app.midi = &loaded;
  // Saving leaves the position at the end of the stream, so loading needs it rewound.
  stream->Seek(0, 0, nullptr);
  ASSERT_EQ(setup->LoadSetup(stream.get(), dialog, true), S_OK);
  EXPECT_EQ(loaded.GetMode(), 1);
  EXPECT_EQ(loaded.GetInputDevice(nullptr), 0);
  EXPECT_EQ(loaded.GetOutputDevice(nullptr), 0);
  EXPECT_EQ(State(loaded), (std::vector<u8>{0, 0, 2, 1}));
}

TEST_F(SetupMidi, AStoredStateOfAnotherLengthLeavesTheMapperAsItWas) {
  ASSERT_TRUE(loaded.Init(inventory.get(), window.GetHandle()));
  // Shares no byte with the stored 0, 0, 2, so even a partial copy would show.
  const u8 state[4] = {1, 1, 1, 1};
  ASSERT_EQ(loaded.SetMode(1), S_OK);
  ASSERT_EQ(loaded.SetMapperState(4, state), S_OK);
  // Added after the mode and state are set, so that only events from the load are recorded.
  loaded.AddListener(&events);
  app.midi = &loaded;
  FileBuilder file = FileBuilder().Header();
  // A state of 3 bytes, which the encoder controller's mapper does not take.
  file.U8(5).U32(28).U8(1).U8(1).U8(0).U32(0).U8(1).U8(0).U32(0).U32(1).U32(3);
  // These three bytes complete the record: 21 before them, 3 here and the 4 of the length word
  // itself make 28.
  file.U8(0).U8(0).U8(2).End();
  std::unique_ptr<CKvStream> stream(file.Stream());
  ASSERT_EQ(setup->LoadSetup(stream.get(), dialog, true), S_OK);
  EXPECT_EQ(loaded.GetMode(), 1);
  EXPECT_EQ(events.seen, (std::vector<int>{0, 1, 2, 3})) << "the mapper is told a state of length 0";
  EXPECT_EQ(State(loaded), (std::vector<u8>{1, 1, 1, 1}));
}

}  // namespace setup_test
