// The MIDI back end in use and its RtMidi implementation on the ALSA sequencer.
#include "platform/midi/MidiDevices.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// Built on first use. Empty means that MidiBackend has yet to make the default.
std::shared_ptr<IMidiBackend>& Installed() {
  static std::shared_ptr<IMidiBackend> backend;
  return backend;
}

// Delivers RtMidi's messages as the face promises: no filtering of our own (active sensing,
// clock and SysEx all come through; the ports' rules decide), SysEx in pieces. Closing holds
// the delivery lock, so once the port is gone no callback runs or starts.
class CRtMidiIn : public IMidiInPort {
 public:
  explicit CRtMidiIn(IMidiBackend::InCallback callback) : m_callback(std::move(callback)) {}
  ~CRtMidiIn() override {
    {
      // Taking the lock waits out a Deliver in progress, and later ones return at the m_open
      // check. It is released before the port closes, so a Deliver waiting for it can finish
      // meanwhile.
      std::lock_guard lock(m_mutex);
      m_open = false;
    }
    try {
      if (m_in) {
        m_in->cancelCallback();
        m_in->closePort();
      }
    } catch (const std::exception&) {
    }
  }
  bool Open(unsigned index) {
    try {
      m_in = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, "korvan");
      if (index >= m_in->getPortCount()) return false;
      m_in->ignoreTypes(false, false, false);
      // Set before the port opens, so that the first message already has a receiver.
      m_in->setCallback(&CRtMidiIn::OnMessage, this);
      m_in->openPort(index, "korvan input");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  // RtMidi takes a plain function pointer, so the object travels as the user data. The time stamp
  // is dropped.
  static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
    if (message && self) static_cast<CRtMidiIn*>(self)->Deliver(*message);
  }
  void Deliver(const std::vector<unsigned char>& message) {
    // Held while m_callback runs, so the callback must not destroy its own port: the destructor
    // takes the same mutex.
    std::lock_guard lock(m_mutex);
    if (!m_open || message.empty()) return;
    SMidiInEvent e;
    if (message[0] == 0xF0) {
      e.kind = SMidiInEvent::SYSEX;
      // A block of 600 bytes goes out as pieces of 256, 256 and 88. One event object is refilled
      // for each piece, so a receiver must copy the bytes it wants to keep.
      for (std::size_t at = 0; at < message.size(); at += IMidiBackend::kSysExPiece) {
        const std::size_t n = std::min(IMidiBackend::kSysExPiece, message.size() - at);
        e.bytes.assign(message.begin() + static_cast<std::ptrdiff_t>(at),
                       message.begin() + static_cast<std::ptrdiff_t>(at + n));
        m_callback(e);
      }
      return;
    }
    e.kind = SMidiInEvent::SHORT;
    // 90 3C 64 (hex) packs to 0x643C90. Bytes that a shorter message lacks stay zero: C0 05 gives
    // 0x05C0.
    for (std::size_t i = 0; i < message.size() && i < 3; ++i) e.shortMessage |= u32{message[i]} << (8 * i);
    m_callback(e);
  }

  IMidiBackend::InCallback m_callback;
  std::unique_ptr<RtMidiIn> m_in;
  std::mutex m_mutex;
  // True from the start, as nothing is delivered until Open registers the callback.
  bool m_open = true;
};

// RtMidi sends synchronously: a block is done when the send returns.
class CRtMidiOut : public IMidiOutPort {
 public:
  explicit CRtMidiOut(IMidiBackend::DoneCallback done) : m_done(std::move(done)) {}
  ~CRtMidiOut() override {
    try {
      if (m_out) m_out->closePort();
    } catch (const std::exception&) {
    }
  }
  bool Open(unsigned index) {
    try {
      m_out = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, "korvan");
      if (index >= m_out->getPortCount()) return false;
      m_out->openPort(index, "korvan output");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool SendShort(u32 message) override {
    const unsigned char bytes[3] = {static_cast<unsigned char>(message),
                                    static_cast<unsigned char>(message >> 8),
                                    static_cast<unsigned char>(message >> 16)};
    // Only the bytes that the status calls for are sent: 0x05C0 goes out as C0 05, without the
    // zero third byte.
    return Send(bytes, ShortLength(bytes[0]));
  }
  bool SendSysEx(const u8* bytes, std::size_t length) override {
    const bool sent = Send(bytes, length);
    // Runs on the caller's thread before SendSysEx returns, so the caller must not hold a lock
    // that the callback takes. A refused block gets no callback.
    if (sent && m_done) m_done();
    return sent;
  }

 private:
  // The length of a short message by its status byte (the sequencer refuses padded ones).
  static std::size_t ShortLength(unsigned char status) {
    // The mask drops the channel, so 0xC5 counts as 0xC0. Statuses from 0xF0 up carry no channel
    // and are told apart by the whole byte.
    switch (status & 0xF0) {
      case 0xC0:
      case 0xD0:
        return 2;
      case 0xF0:
        return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
      default:
        return status < 0x80 ? 1 : 3;
    }
  }
  // Needs a successful Open, since m_out is used unchecked; OpenOutput hands out no other ports.
  bool Send(const unsigned char* bytes, std::size_t length) {
    try {
      m_out->sendMessage(bytes, length);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  IMidiBackend::DoneCallback m_done;
  std::unique_ptr<RtMidiOut> m_out;
};

// Keeps no state: each listing and each port creates its own RtMidi client. An index is therefore
// looked up in the ports present at opening, which may differ from those listed earlier.
class CRtMidiBackend : public IMidiBackend {
 public:
  std::vector<std::string> InputNames() override { return Names<RtMidiIn>(); }
  std::vector<std::string> OutputNames() override { return Names<RtMidiOut>(); }
  std::unique_ptr<IMidiInPort> OpenInput(unsigned index, InCallback callback) override {
    auto port = std::make_unique<CRtMidiIn>(std::move(callback));
    if (!port->Open(index)) return nullptr;
    return port;
  }
  std::unique_ptr<IMidiOutPort> OpenOutput(unsigned index, DoneCallback done) override {
    auto port = std::make_unique<CRtMidiOut>(std::move(done));
    if (!port->Open(index)) return nullptr;
    return port;
  }

 private:
  // Without a sequencer RtMidi throws: that is a machine with no ports.
  template <class T>
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    try {
      T midi(RtMidi::UNSPECIFIED, "korvan");
      const unsigned n = midi.getPortCount();
      for (unsigned i = 0; i < n; ++i) names.push_back(midi.getPortName(i));
    } catch (const std::exception&) {
      // A failure halfway drops the names already read, so a caller gets the full list or an empty
      // one.
      names.clear();
    }
    return names;
  }
};

}  // namespace

// The reference is good until SetMidiBackend replaces the back end, unless someone else shares
// ownership of it.
IMidiBackend& MidiBackend() {
  std::shared_ptr<IMidiBackend>& b = Installed();
  if (!b) b = MakeRtMidiBackend();
  return *b;
}

void SetMidiBackend(std::shared_ptr<IMidiBackend> backend) {
  Installed() = std::move(backend);
}

std::shared_ptr<IMidiBackend> MakeRtMidiBackend() {
  return std::make_shared<CRtMidiBackend>();
}
