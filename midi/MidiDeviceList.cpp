// The machine's MIDI ports and the mapper modes.
#include "midi/MidiDeviceList.h"

#include "platform/midi/MidiDevices.h"
#include "shared/Conversions.h"

namespace {

// Turns the MIDI backend's port names into numbered device entries for inputs and outputs, and
// supplies the fixed table of mapper modes.
std::vector<SMidiDevice> Listed(const std::vector<std::string>& names) {
  std::vector<SMidiDevice> list(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    list[i].id = static_cast<int>(i);
    // Cutting after decoding makes the limit count wide characters, so no UTF-8 sequence is split.
    list[i].name = CConversions::Utf8ToWideLenient(names[i]).substr(0, kMidiDeviceNameLength);
  }
  return list;
}

}  // namespace

std::vector<SMidiDevice> ListMidiInputs() {
  return Listed(MidiBackend().InputNames());
}

std::vector<SMidiDevice> ListMidiOutputs() {
  return Listed(MidiBackend().OutputNames());
}

std::vector<SMidiMode> ListMidiModes() {
  return {{0, L"ProTools PRE"}, {1, L"Mackie C4"}};
}
