#pragma once

// The machine's MIDI ports as the MIDI library sees them: the port names of each direction, an
// input port that calls back on the back end's own thread with every short message and every
// piece of System Exclusive data (at most kSysExPiece bytes each, in arrival order), and an output
// port that sends a short message or one SysEx block and reports the block done.
//
// Two back ends: the ALSA sequencer through RtMidi (the default; where no sequencer exists it
// lists no ports and every open fails), and an in-memory one for tests (MemoryMidi.h). Tests
// install theirs with SetMidiBackend.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvTypes.h"

// What an input port delivers.
struct SMidiInEvent {
  enum Kind { SHORT, SYSEX };
  Kind kind = SHORT;
  // SHORT: the message packed with its status byte lowest (status | data1 << 8 | data2 << 16).
  u32 shortMessage = 0;
  // SYSEX: one piece of at most kSysExPiece bytes; a longer message comes as several pieces.
  std::vector<u8> bytes;
};

class IMidiInPort {
 public:
  // Stops the callbacks: when it returns, no callback runs and none will start.
  virtual ~IMidiInPort() = default;
};

class IMidiOutPort {
 public:
  // The message, status byte lowest; false when the port refused it.
  virtual bool SendShort(u32 message) = 0;
  // One SysEx block; false when refused. The done callback (possibly on another thread) follows
  // once the block has gone out, after every accepted block.
  virtual bool SendSysEx(const u8* bytes, std::size_t length) = 0;
  // Waits for a block in progress, then closes.
  virtual ~IMidiOutPort() = default;
};

class IMidiBackend {
 public:
  static constexpr std::size_t kSysExPiece = 256;
  using InCallback = std::function<void(const SMidiInEvent&)>;
  using DoneCallback = std::function<void()>;

  virtual std::vector<std::string> InputNames() = 0;
  virtual std::vector<std::string> OutputNames() = 0;
  // The port at index of the current list, null when it cannot be opened. The callback runs on
  // the back end's thread.
  virtual std::unique_ptr<IMidiInPort> OpenInput(unsigned index, InCallback callback) = 0;
  virtual std::unique_ptr<IMidiOutPort> OpenOutput(unsigned index, DoneCallback done) = 0;
  virtual ~IMidiBackend() = default;
};

// The back end in use: RtMidi unless a test installed another one.
IMidiBackend& MidiBackend();
// Installs a back end (null: the RtMidi one again). Not thread-safe: tests call it before any
// port is opened.
void SetMidiBackend(std::shared_ptr<IMidiBackend> backend);
// The RtMidi back end on the ALSA sequencer.
std::shared_ptr<IMidiBackend> MakeRtMidiBackend();
