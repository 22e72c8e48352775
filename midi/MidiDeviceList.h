#pragma once

// The machine's MIDI ports and the mapper modes as the master and the setup dialog list them.

#include <cstddef>
#include <string>
#include <vector>

#include "MidiMaster.h"

// Names are decoded leniently and cut to this many characters.
constexpr std::size_t kMidiDeviceNameLength = 32;

std::vector<SMidiDevice> ListMidiInputs();
std::vector<SMidiDevice> ListMidiOutputs();
// Mode 0 the preamp remote, mode 1 the encoder controller.
std::vector<SMidiMode> ListMidiModes();
