// Both MIDI surfaces operating a serial converter of the unit library, brought to ready by the
// studio simulator's converter on a pseudo-terminal: what a surface sends changes the simulated
// unit, and what the unit reports comes back to the surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "guiunits/GuiUnits.h"
#include "midi/C4MidiMapper.h"
#include "midi/MapperTestSupport.h"
#include "midi/MidiMain.h"
#include "midi/MidiMappers.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kInput = 0x10008, kGain = 0x10010, kPhantom = 0x10020;

class MidiUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(midi);
    ASSERT_TRUE(converter.Pump([&] { return converter.Status() == 7; })) << "the converter became ready";
    inventory.Add(guiunits::kSerialPort, USTATE_READY, converter.Params());
    main = std::make_unique<CMidiMain>(&inventory, window.GetHandle(), MidiMappers());
    window.sink = main.get();
    ASSERT_EQ(main->OpenOutput(0, false), S_OK);
    ASSERT_EQ(main->OpenInput(0, false), S_OK);
  }
  // Mic gain and phantom power apply to a microphone input: the preamp remote selects it.
  void SelectMicInput() {
    ASSERT_EQ(main->GetMode(), 0);
    Receive({0xB0, 0x00, 0x00});
    ASSERT_TRUE(converter.Pump([&] { return Value(kInput, 0) == 1; })) << "channel 0 on the microphone input";
  }
  void TearDown() override {
    window.sink = nullptr;
    main.reset();
    SetMidiBackend(nullptr);
  }
  void Receive(const Bytes& bytes) {
    if (bytes[0] == 0xF0)
      ASSERT_TRUE(midi->InjectSysEx(0, bytes));
    else
      ASSERT_TRUE(midi->InjectShort(0, u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16));
    loop.RunPending();
  }
  float Value(u32 id, u32 key) {
    u32 row = 0;
    float value = -1;
    IKvParams* p = converter.Params();
    if (p->FindParam(id, key, &row) != KV_OK || p->GetValue(row, &value, nullptr) != KV_OK) return -1;
    return value;
  }
  std::vector<CMemoryMidi::SSent> SentSince(std::size_t from) {
    const auto all = midi->Sent();
    return std::vector<CMemoryMidi::SSent>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                           all.end());
  }

  CManualLoop loop;
  guiunits::CSerialConverter converter{1};
  guiunits::CFakeInvent inventory;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  miditest::SinkWindow window;  // the program's message-support window as far as the main needs it
  std::unique_ptr<CMidiMain> main;
};

}  // namespace

TEST_F(MidiUnits, TheGainEncoderChangesTheUnitAndItsReportUpdatesTheSurface) {
  ASSERT_GT(main->Records().at(0).unit->adCount, 0) << "the converter has AD channels";
  SelectMicInput();
  ASSERT_EQ(main->SetMode(1), S_OK);
  Receive({0xF0, 0x00, 0x00, 0x66, 0x17, 0xF7});
  auto* mapper = dynamic_cast<CC4MidiMapper*>(main->ActiveMapper());
  ASSERT_TRUE(mapper && mapper->Online());

  // Channel view, function 0: row 1 holds the gain of global channels 0..7; cell 8 is channel 0.
  const float before = Value(kGain, 0);
  ASSERT_EQ(before, 0) << "the converter starts at 0 dB";
  const std::string lineBefore = mapper->Line(1, false).substr(0, 7);
  const std::size_t mark = midi->Sent().size();
  const std::size_t changes = converter.ControlChanges().size();
  Receive({0xB0, 0x08, 0x40});  // 64 steps of 0.5 dB up
  ASSERT_TRUE(converter.Pump([&] {
    return converter.ControlChanges().size() > changes && Value(kGain, 0) != before;
  })) << "the simulated unit took the new gain";
  EXPECT_EQ(Value(kGain, 0), before + 32);
  EXPECT_NE(mapper->Line(1, false).substr(0, 7), lineBefore) << "the lower line shows the new value";
  // The ring of a gain of 32 in -18..72 by 0.5: (32 + 18) / 0.5 x 11 / 180 + 1 = 7.1, so 7.
  bool ring = false, line = false;
  for (const auto& s : SentSince(mark)) {
    if (!s.sysex && s.shortMessage == 0x0728B0u) ring = true;
    if (s.sysex && s.bytes.size() == 63 && s.bytes[5] == 0x31 && s.bytes[6] == 0x38) line = true;
  }
  EXPECT_TRUE(line) << "row 1's lower line went out";
  EXPECT_TRUE(ring) << "B0 28 07";
}

TEST_F(MidiUnits, APreampControlChangeSwitchesPhantomPower) {
  SelectMicInput();
  ASSERT_EQ(Value(kPhantom, 0), 0);
  const std::size_t changes = converter.ControlChanges().size();
  Receive({0xB0, 0x04, 0x7F});
  EXPECT_EQ(midi->Sent().back().shortMessage, 0x7F04B0u) << "echoed";
  ASSERT_TRUE(converter.Pump([&] { return converter.ControlChanges().size() > changes; }));
  EXPECT_EQ(Value(kPhantom, 0), 1);
}
