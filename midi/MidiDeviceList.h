#pragma once

// The machine's MIDI ports and the mapper modes as the master and the setup dialog list them.

#include <cstddef>
#include <string>
#include <vector>

// One MIDI port of the machine: its number in the back end's list, its name (at most 32
// characters, decoded leniently), and a flag that is false for every listed port.
struct SMidiDevice {
  int id = -1;
  std::wstring name;
  bool flag = false;
};

struct SMidiMode {
  int mode = 0;
  std::wstring name;
};

constexpr std::size_t kMidiDeviceNameLength = 32;

std::vector<SMidiDevice> ListMidiInputs();
std::vector<SMidiDevice> ListMidiOutputs();
// Mode 0 the preamp remote, mode 1 the encoder controller.
std::vector<SMidiMode> ListMidiModes();
