// The MIDI library's entry pair.
#include <new>

#include "midi/MidiMappers.h"
#include "midi/MidiMasterImpl.h"
#include "midi/wx/WxMidiSetup.h"

extern "C" KV_EXPORT CMidiMaster* KvMidiMain() {
  try {
    return new CMidiMasterImpl(MidiMappers(), MakeWxMidiSetupRunner());
  } catch (...) {
    // No exception leaves the library.
    return nullptr;
  }
}

extern "C" KV_EXPORT const char* KvMidiVersion() {
  return "5.8.1.6";
}
