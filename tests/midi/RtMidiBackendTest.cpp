// The RtMidi back end as this machine has it. Without an ALSA sequencer (a test namespace or a
// build machine has none) it lists no ports and every open fails, without an exception.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/midi/MidiDevices.h"

namespace {

bool HaveSequencer() {
  return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

}  // namespace

TEST(RtMidiBackend, WithoutASequencerThereAreNoPortsAndOpensFail) {
  if (HaveSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  auto backend = MakeRtMidiBackend();
  EXPECT_TRUE(backend->InputNames().empty());
  EXPECT_TRUE(backend->OutputNames().empty());
  EXPECT_EQ(backend->OpenInput(0, [](const SMidiInEvent&) {}), nullptr);
  EXPECT_EQ(backend->OpenOutput(0, [] {}), nullptr);
}

TEST(RtMidiBackend, TheDefaultBackEndIsRtMidi) {
  SetMidiBackend(nullptr);
  if (!HaveSequencer()) {
    EXPECT_TRUE(MidiBackend().InputNames().empty());
  }
  EXPECT_EQ(MidiBackend().OpenInput(100000, [](const SMidiInEvent&) {}), nullptr);
}
