/*
 * Plays the MIDI driver in memory: each open hands out a port object and lists a raw pointer to
 * it, and the port's destructor takes that pointer off again, so the back end must outlive its
 * ports. Injected events find their port through the list and run its callback on the injecting
 * thread, while sends end up in one shared log. One mutex guards lists, log and flags. Callbacks
 * run after it is released, because it is not recursive and a callback that sends or queries would
 * block itself.
 */
#include "platform/midi/memory/MemoryMidi.h"

#include <algorithm>

// An open input: deliveries and the close share a lock, so after the close no callback runs.
class CMemoryMidi::CIn : public IMidiInPort {
 public:
  CIn(CMemoryMidi& owner, unsigned index, InCallback callback)
      : owner(owner), index(index), callback(std::move(callback)) {}
  // Leaving the list first stops new injections from finding the port; taking the delivery lock
  // then waits out a callback already running. The wait happens without the list lock, so that
  // callback can still use the back end. A callback must not destroy its own port, since its
  // thread already holds the delivery lock.
  ~CIn() override {
    {
      std::lock_guard lock(owner.m_mutex);
      std::erase(owner.m_openIn, this);
    }
    std::lock_guard lock(delivery);
  }
  CMemoryMidi& owner;
  const unsigned index;
  InCallback callback;
  std::mutex delivery;
};

class CMemoryMidi::COut : public IMidiOutPort {
 public:
  COut(CMemoryMidi& owner, unsigned index, DoneCallback done)
      : owner(owner), index(index), done(std::move(done)) {}
  ~COut() override {
    std::lock_guard lock(owner.m_mutex);
    std::erase(owner.m_openOut, this);
    std::erase_if(owner.m_heldDone, [this](const auto& held) { return held.first == this; });
  }
  bool SendShort(u32 message) override {
    std::lock_guard lock(owner.m_mutex);
    // Refusal is tested before recording, so a refused message leaves no entry in the log.
    if (owner.m_refuse) return false;
    owner.m_sent.push_back({false, message, {}});
    return true;
  }
  bool SendSysEx(const u8* bytes, std::size_t length) override {
    {
      std::lock_guard lock(owner.m_mutex);
      if (owner.m_refuse) return false;
      owner.m_sent.push_back({true, 0, std::vector<u8>(bytes, bytes + length)});
      if (owner.m_holdDone) {
        // The block is already in the log at this point; only its report waits, stored with the
        // port pointer so that the destructor can find and drop it.
        owner.m_heldDone.push_back({this, done});
        return true;
      }
    }
    if (done) done();
    return true;
  }
  CMemoryMidi& owner;
  const unsigned index;
  DoneCallback done;
};

std::vector<std::string> CMemoryMidi::InputNames() {
  std::lock_guard lock(m_mutex);
  return m_inputs;
}

std::vector<std::string> CMemoryMidi::OutputNames() {
  std::lock_guard lock(m_mutex);
  return m_outputs;
}

std::unique_ptr<IMidiInPort> CMemoryMidi::OpenInput(unsigned index, InCallback callback) {
  std::lock_guard lock(m_mutex);
  if (index >= m_inputs.size() || m_failIn.count(index)) return nullptr;
  auto port = std::make_unique<CIn>(*this, index, std::move(callback));
  m_openIn.push_back(port.get());
  return port;
}

std::unique_ptr<IMidiOutPort> CMemoryMidi::OpenOutput(unsigned index, DoneCallback done) {
  std::lock_guard lock(m_mutex);
  if (index >= m_outputs.size() || m_failOut.count(index)) return nullptr;
  auto port = std::make_unique<COut>(*this, index, std::move(done));
  m_openOut.push_back(port.get());
  return port;
}

// Only the names change. Open ports stay listed and failure marks stay with their index: after
// FailInput(1), OpenInput(1) still returns null under a new list of two names.
void CMemoryMidi::SetPorts(std::vector<std::string> inputs, std::vector<std::string> outputs) {
  std::lock_guard lock(m_mutex);
  m_inputs = std::move(inputs);
  m_outputs = std::move(outputs);
}

void CMemoryMidi::FailInput(unsigned index) {
  std::lock_guard lock(m_mutex);
  m_failIn.insert(index);
}

void CMemoryMidi::FailOutput(unsigned index) {
  std::lock_guard lock(m_mutex);
  m_failOut.insert(index);
}

bool CMemoryMidi::Inject(unsigned index, const SMidiInEvent& event) {
  std::unique_lock lock(m_mutex);
  // An index may be opened more than once; the earliest port still open gets the event.
  auto it = std::find_if(m_openIn.begin(), m_openIn.end(), [&](CIn* p) { return p->index == index; });
  if (it == m_openIn.end()) return false;
  CIn* port = *it;
  // The delivery lock is taken before the list lock is let go: the port cannot close in between.
  std::lock_guard delivering(port->delivery);
  lock.unlock();
  if (port->callback) port->callback(event);
  return true;
}

bool CMemoryMidi::InjectShort(unsigned index, u32 message) {
  SMidiInEvent e;
  e.kind = SMidiInEvent::SHORT;
  e.shortMessage = message;
  return Inject(index, e);
}

bool CMemoryMidi::InjectSysEx(unsigned index, const std::vector<u8>& piece) {
  SMidiInEvent e;
  e.kind = SMidiInEvent::SYSEX;
  e.bytes = piece;
  return Inject(index, e);
}

bool CMemoryMidi::InputOpen(unsigned index) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_openIn.begin(), m_openIn.end(), [&](CIn* p) { return p->index == index; });
}

bool CMemoryMidi::OutputOpen(unsigned index) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_openOut.begin(), m_openOut.end(), [&](COut* p) { return p->index == index; });
}

std::vector<CMemoryMidi::SSent> CMemoryMidi::Sent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

void CMemoryMidi::RefuseSends(bool refuse) {
  std::lock_guard lock(m_mutex);
  m_refuse = refuse;
}

// Switching the hold off does not run reports already held; they wait for ReleaseDone.
void CMemoryMidi::HoldDone(bool hold) {
  std::lock_guard lock(m_mutex);
  m_holdDone = hold;
}

void CMemoryMidi::ReleaseDone() {
  std::vector<std::pair<COut*, DoneCallback>> held;
  {
    std::lock_guard lock(m_mutex);
    // Emptying the list in one step lets a report send another SysEx block: its own report joins
    // the fresh list instead of changing the one being walked.
    held.swap(m_heldDone);
  }
  for (auto& h : held)
    if (h.second) h.second();
}
