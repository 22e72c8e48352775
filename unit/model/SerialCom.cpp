/*
 * Runs a serial port with one background reader: Open stores the sink, configures the port and
 * starts the thread, which waits for input, turns it into an event mask and passes chunks to the
 * sink until Close stops it. Open and Close exclude each other through m_lifeLock; reads, writes
 * and setters do not take it and share state with the reader only through atomics and the port
 * object. The last error is one value for all threads, so the returned code is what belongs to a
 * given call.
 */
#include "unit/model/SerialCom.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/serial/Win32Error.h"

CSerialCom::~CSerialCom() {
  Close();
}

u32 CSerialCom::Open(const char* portName, u32 /*inQueue*/, u32 /*outQueue*/, ISink* sink) {
  std::lock_guard life(m_lifeLock);
  if (!sink) return Fail(win32::ERROR_INVALID_HANDLE);
  m_lastError.store(0);
  if (m_port.IsOpen()) return Fail(win32::ERROR_ALREADY_INITIALIZED);
  // Stored before the thread starts, because the reader uses the pointer without a lock.
  m_sink = sink;

  u32 rc = m_port.Open(portName);
  if (rc) return Fail(rc);

  SetMask(kDefaultMask);
  SetLineSettings(kBaudRate, 8, CSerialPort::PARITY_NONE, CSerialPort::STOPBITS_ONE,
                  CSerialPort::HANDSHAKE_NONE);
  rc = SetTimeouts(0);
  if (rc) return rc;  // the port stays open, without a reader, until Close

  m_eventMask.store(kNoEvent);
  m_stop.store(false);
  try {
    m_reader = std::thread([this] { ReaderLoop(); });
  } catch (const std::system_error& e) {
    m_port.Close();
    return Fail(e.code().value() == EAGAIN ? win32::ERROR_NOT_ENOUGH_MEMORY
                                           : win32::ErrorFromErrno(e.code().value()));
  }
  return m_lastError.load();
}

u32 CSerialCom::Close() {
  // The reader cannot join itself, and the test comes before the lock: another Close may hold that
  // lock while joining this very thread, and waiting for it here would deadlock.
  if (m_reader.joinable() && m_reader.get_id() == std::this_thread::get_id()) return Fail(win32::ERROR_BUSY);
  std::lock_guard life(m_lifeLock);
  // The flag is set before the wake, so the woken reader finds it set and leaves; the join relies
  // on both.
  m_stop.store(true);
  m_port.Wake();
  if (m_reader.joinable()) m_reader.join();
  m_lastError.store(0);
  m_port.Close();  // waits for any write still returning from its wake
  return 0;
}

u32 CSerialCom::ReaderLoop() {
  for (;;) {
    u32 rc = WaitEvent(win32::INFINITE);
    // Tested before rc, since closing also ends the wait with an error; in this order a requested
    // stop gives exit code 0.
    if (m_stop.load()) return 0;
    if (rc) return m_lastError.load();
    // Line errors are folded into the data by the terminal layer; there is none to clear.
    u32 mask = TakeEventMask();
    ReadChunks(mask);
  }
}

u32 CSerialCom::TakeEventMask() {
  return m_eventMask.exchange(kNoEvent);
}

void CSerialCom::ReadChunks(u32 mask) {
  if (!(mask & EV_RXCHAR)) return;
  u8 buffer[kChunkSize];
  u32 want, got;
  // A chunk shorter than asked ends the loop. In timeout mode 0, with ample room, 600 buffered
  // bytes arrive as 256, 256 and 88; exactly 512 arrive as 256, 256 and an empty chunk.
  do {
    const std::int32_t room = m_sink->WaitForRoom();
    if (room <= 0) return;
    want = std::min(kChunkSize, static_cast<u32>(room));
    got = 0;
    Read(buffer, want, &got, win32::INFINITE);
    m_sink->OnSerialBytes(static_cast<std::int32_t>(got), buffer);
  } while (got == want && !m_stop.load());
}

u32 CSerialCom::WaitEvent(u32 timeoutMs) {
  m_lastError.store(0);
  u32 events = 0;
  u32 rc = m_port.WaitReadable((m_mask.load() & EV_RXCHAR) != 0, timeoutMs, &events);
  if (rc) return Fail(rc);
  m_eventMask.store((events & CSerialPort::EVENT_READABLE) ? u32{EV_RXCHAR} : u32{0});
  return 0;
}

u32 CSerialCom::SetMask(u32 mask) {
  m_lastError.store(0);
  if (!m_port.IsOpen()) return Fail(win32::ERROR_INVALID_HANDLE);
  m_mask.store(mask);
  return 0;
}

u32 CSerialCom::Read(void* buffer, u32 size, u32* read, u32 timeoutMs) {
  m_lastError.store(0);
  u32 local = 0;
  if (!read) read = &local;
  *read = 0;
  u32 rc = m_port.Read(buffer, size, read, m_timeoutMode.load() == 1, timeoutMs);
  return rc ? Fail(rc) : 0;
}

u32 CSerialCom::Write(const void* data, u32 length, u32* written, u32 timeoutMs) {
  m_lastError.store(0);
  u32 local = 0;
  if (!written) written = &local;
  *written = 0;
  u32 rc = m_port.Write(data, length, written, timeoutMs);
  return rc ? Fail(rc) : 0;
}

u32 CSerialCom::WriteString(const char* text, u32* written, u32 timeoutMs) {
  if (!text) {
    m_lastError.store(0);
    if (written) *written = 0;
    return Fail(win32::ERROR_INVALID_PARAMETER);
  }
  return Write(text, static_cast<u32>(std::strlen(text)), written, timeoutMs);
}

u32 CSerialCom::SetTimeouts(int mode) {
  m_lastError.store(0);
  if (!m_port.IsOpen()) return Fail(win32::ERROR_INVALID_HANDLE);
  if (mode != 0 && mode != 1) return Fail(static_cast<u32>(E_INVALIDARG));
  m_timeoutMode.store(mode);
  return 0;
}

u32 CSerialCom::SetLineSettings(u32 baud, u8 byteSize, u8 parity, u8 stopBits, int handshake) {
  m_lastError.store(0);
  if (!m_port.IsOpen()) return Fail(win32::ERROR_INVALID_HANDLE);
  if (handshake < CSerialPort::HANDSHAKE_NONE || handshake > CSerialPort::HANDSHAKE_XONXOFF)
    return Fail(static_cast<u32>(E_INVALIDARG));
  u32 rc = m_port.SetLine(baud, byteSize, parity, stopBits, handshake);
  return rc ? Fail(rc) : 0;
}
