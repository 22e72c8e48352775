// The MIDI library's input and output ports.
#include "midi/MidiPorts.h"

#include <algorithm>

namespace {

constexpr u32 kActiveSensing = 0xFE;

}  // namespace

// ---- input ----------------------------------------------------------------------------------

CMidiInput::CMidiInput(HWND window, LPARAM owner) : m_window(window), m_owner(owner) {}

CMidiInput::~CMidiInput() {
  Close();
}

// Id -1 with option true passes the early return but opens no port, so it ends in E_FAIL with the
// option cleared again.
HRESULT CMidiInput::Open(int deviceId, bool option) {
  Close();
  if (deviceId == -1 && !option) return S_OK;
  m_option = option;
  // Set before the port opens, because a callback may arrive as soon as it is open, and Append
  // posts this id.
  m_id = deviceId;
  if (deviceId >= 0)
    m_port = MidiBackend().OpenInput(static_cast<unsigned>(deviceId),
                                     [this](const SMidiInEvent& e) { MidiInProc(e); });
  if (!m_port) {
    m_id = -1;
    m_option = false;
    return E_FAIL;
  }
  return S_OK;
}

// Bytes already queued are kept: TakeQueued can still fetch them after the port is closed.
HRESULT CMidiInput::Close() {
  // Destroying the port waits for a callback that runs; none starts afterwards.
  m_port.reset();
  m_id = -1;
  m_option = false;
  return S_OK;
}

int CMidiInput::GetDevice(bool* option) const {
  if (option) *option = m_option;
  return m_id;
}

void CMidiInput::MidiInProc(const SMidiInEvent& event) {
  if (event.kind == SMidiInEvent::SYSEX) {
    OnLongData(event.bytes);
    return;
  }
  // The whole message is compared, so a 0xFE that is only a data byte of a longer message does not
  // match.
  if (event.shortMessage == kActiveSensing) return;
  // The first MIDI byte is the lowest one: 0x7F3C90 becomes 90 3C 7F.
  const u8 bytes[3] = {static_cast<u8>(event.shortMessage), static_cast<u8>(event.shortMessage >> 8),
                       static_cast<u8>(event.shortMessage >> 16)};
  QueueBytes(3, bytes);
}

HRESULT CMidiInput::OnLongData(const std::vector<u8>& piece) {
  if (piece.empty() || !m_queue) return S_OK;
  return Append(piece.data(), static_cast<u32>(piece.size()));
}

HRESULT CMidiInput::QueueBytes(u32 count, const u8* bytes) {
  if (!bytes) return E_POINTER;
  if (count == 0) return S_OK;
  if (!m_queue) return E_ACCESSDENIED;
  return Append(bytes, count);
}

// The lock is held for the whole run of bytes, so TakeQueued on the UI thread sees all of a
// message or none of it. The post follows once the lock is released, one for each run and not one
// for each byte.
HRESULT CMidiInput::Append(const u8* bytes, u32 count) {
  HRESULT hr = S_OK;
  {
    std::lock_guard guard(m_lock);
    for (u32 i = 0; i < count; ++i) {
      hr = m_queue->Push(&bytes[i]);
      if (FAILED(hr)) {
        // Earlier bytes go too, so the reader is not handed a stream with a hole in the middle.
        m_queue->Clear();
        break;
      }
    }
  }
  if (m_window)
    PostMessage(m_window, FAILED(hr) ? WM_SINK_OVERFLOW : WM_SINK_EVENT, static_cast<WPARAM>(m_id.load()),
                m_owner);
  return hr;
}

// Count, read and clear happen under one lock. Were it released between the read and the clear,
// bytes appended in that gap would be lost.
std::vector<u8> CMidiInput::TakeQueued() {
  std::vector<u8> bytes;
  if (!m_queue) return bytes;
  std::lock_guard guard(m_lock);
  std::int32_t count = 0;
  m_queue->GetCount(&count);
  bytes.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) {
    if (FAILED(m_queue->GetAt(i, &bytes[static_cast<std::size_t>(i)]))) {
      bytes.clear();
      break;
    }
  }
  m_queue->Clear();
  return bytes;
}

// ---- output ---------------------------------------------------------------------------------

CMidiOutput::~CMidiOutput() {
  Close();
}

HRESULT CMidiOutput::Open(int deviceId, bool option) {
  Close();
  if (deviceId == -1 && !option) return S_OK;
  std::lock_guard guard(m_mutex);
  m_id = deviceId;
  m_option = option;
  if (deviceId >= 0)
    m_port = MidiBackend().OpenOutput(static_cast<unsigned>(deviceId), [this] { MidiOutProc(); });
  if (!m_port) {
    m_id = -1;
    m_option = false;
    return E_FAIL;
  }
  return S_OK;
}

// The recursive mutex lets a done report made on this same thread come back in while the lock is
// held.
HRESULT CMidiOutput::Close() {
  std::lock_guard guard(m_mutex);
  m_pending.clear();
  m_port.reset();  // waits for a block in progress
  // A dropped block may never be reported done. Left set, the flag would make the first block
  // after a reopen wait for a report that does not come.
  m_busy = 0;
  m_id = -1;
  m_option = false;
  return S_OK;
}

int CMidiOutput::GetDevice(bool* option) const {
  std::lock_guard guard(m_mutex);
  if (option) *option = m_option;
  return m_id;
}

// The length alone picks the path: three bytes go out as a short message at once, even while SysEx
// blocks wait. 90 3C 7F is packed as 0x7F3C90.
HRESULT CMidiOutput::Send(u32 length, const u8* bytes) {
  if (!bytes && length) return E_POINTER;
  std::lock_guard guard(m_mutex);
  if (length == 3) {
    const u32 message = u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16;
    return m_port && m_port->SendShort(message) ? S_OK : E_FAIL;
  }
  if (!m_port) return E_ACCESSDENIED;
  if (length == 0 || length > kMaxSysEx) return E_FAIL;
  if (m_busy || !m_pending.empty()) {
    // The held block must not be rewritten: this one waits its turn.
    if (m_pending.size() >= kMaxPendingBlocks) return E_FAIL;
    m_pending.emplace_back(bytes, bytes + length);
    return S_OK;
  }
  // Set before the send, since the back end may report done from inside it. Set afterwards, it
  // would overwrite that report and every later block would only queue.
  m_busy = 1;
  if (!m_port->SendSysEx(bytes, length)) {
    m_busy = 0;
    return E_FAIL;
  }
  return S_OK;
}

// One report normally sends one block, because m_busy then ends the loop. It goes round again when
// a block is refused or was already reported done inside its send.
void CMidiOutput::MidiOutProc() {
  std::lock_guard guard(m_mutex);
  m_busy = 0;
  // A back end that reports done inside its send comes back here for the next block; the
  // recursion is bounded by the waiting blocks.
  while (m_port && !m_pending.empty() && !m_busy) {
    // Taken out of the queue before the send, because a nested call pops the front as well and
    // would otherwise send this block twice.
    const std::vector<u8> block = std::move(m_pending.front());
    m_pending.pop_front();
    m_busy = 1;
    if (!m_port->SendSysEx(block.data(), block.size())) m_busy = 0;  // refused: the next one goes
  }
}
