#pragma once

// An in-memory MIDI back end for tests: named ports of both directions, opens that fail on
// request, input injected from any thread (as a driver's thread would deliver it), and the output
// captured with its done reports held back on request. Not part of any deliverable.

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/midi/MidiDevices.h"

class CMemoryMidi : public IMidiBackend {
 public:
  struct SSent {
    bool sysex = false;
    u32 shortMessage = 0;
    std::vector<u8> bytes;
    bool operator==(const SSent&) const = default;
  };

  std::vector<std::string> InputNames() override;
  std::vector<std::string> OutputNames() override;
  std::unique_ptr<IMidiInPort> OpenInput(unsigned index, InCallback callback) override;
  std::unique_ptr<IMidiOutPort> OpenOutput(unsigned index, DoneCallback done) override;

  // ---- what tests set and do ----
  void SetPorts(std::vector<std::string> inputs, std::vector<std::string> outputs);
  // Opens of these indices fail.
  void FailInput(unsigned index);
  void FailOutput(unsigned index);
  // Delivers to the open input port of that index through its callback, on the calling thread;
  // false when that port is not open.
  bool Inject(unsigned index, const SMidiInEvent& event);
  bool InjectShort(unsigned index, u32 message);
  bool InjectSysEx(unsigned index, const std::vector<u8>& piece);
  // Whether an input or output port of that index is open.
  bool InputOpen(unsigned index) const;
  bool OutputOpen(unsigned index) const;
  // What was sent on every output port, in order.
  std::vector<SSent> Sent() const;
  // Refuse sends (short and SysEx) from now on.
  void RefuseSends(bool refuse);
  // Hold the done reports of SysEx blocks until ReleaseDone (a port closed meanwhile cancels its
  // block: its report is dropped).
  void HoldDone(bool hold);
  void ReleaseDone();

 private:
  class CIn;
  class COut;
  friend class CIn;
  friend class COut;

  mutable std::mutex m_mutex;
  std::vector<std::string> m_inputs, m_outputs;
  std::set<unsigned> m_failIn, m_failOut;
  std::vector<CIn*> m_openIn;
  std::vector<COut*> m_openOut;
  std::vector<SSent> m_sent;
  std::vector<std::pair<COut*, DoneCallback>> m_heldDone;
  bool m_refuse = false;
  bool m_holdDone = false;
};
