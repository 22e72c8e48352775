#pragma once

// One serial port of a serial unit: opened at 19200 baud, 8 data bits, no parity, one stop bit
// and no handshake, with a reader thread of its own that hands every chunk of received bytes to
// a sink. Results are Win32 codes (0 = success; platform/serial/Win32Error.h); every operation
// clears the last error first and stores its failure there before returning it.
//
// The Windows original waited on overlapped records; here every wait is a poll() that the
// port's wake signal ends, so the operations take no overlapped record: each one waits on the
// calling thread up to its own time limit. Close stops and joins the reader thread before it
// closes the port, and waits for any write in progress to return; no thread is ever killed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "KvTypes.h"
#include "platform/serial/SerialPort.h"

class CSerialCom {
 public:
  // Receives the bytes read, on the reader thread, in chunks of at most kChunkSize bytes and of
  // at most the room the sink reported before each read.
  class ISink {
   public:
    virtual HRESULT OnSerialBytes(std::int32_t count, const u8* bytes) = 0;
    // How many bytes the sink can take now, waiting while it can take none; 0 when it takes no
    // more (it is closing). The reader reads no more than that from the port, so what the sink
    // has no room for yet stays in the terminal's buffer instead of being lost.
    virtual std::int32_t WaitForRoom() { return static_cast<std::int32_t>(kChunkSize); }

   protected:
    ~ISink() = default;
  };

  // Port events of SetMask and of the event mask.
  enum : u32 { EV_RXCHAR = 0x1, EV_BREAK = 0x40, EV_ERR = 0x80 };
  static constexpr u32 kDefaultMask = EV_RXCHAR | EV_BREAK | EV_ERR;
  static constexpr u32 kNoEvent = 0xFFFFFFFFu;
  static constexpr u32 kChunkSize = 256;
  static constexpr u32 kBaudRate = 19200;

  CSerialCom() = default;
  CSerialCom(const CSerialCom&) = delete;
  CSerialCom& operator=(const CSerialCom&) = delete;

  // Writes length bytes within timeoutMs (win32::INFINITE: until written or the port closes).
  // ERROR_TIMEOUT leaves in *written what was written before the time ran out.
  virtual u32 Write(const void* data, u32 length, u32* written, u32 timeoutMs);
  // Write of the text's bytes without its terminating zero.
  virtual u32 WriteString(const char* text, u32* written, u32 timeoutMs);
  // The body of the reader thread; returns the thread's exit code (0 after a stop, else the
  // error that ended it).
  virtual u32 ReaderLoop();
  // Waits up to timeoutMs for a port event of the mask; the event bits go to the event mask.
  // ERROR_OPERATION_ABORTED when the port is being closed.
  virtual u32 WaitEvent(u32 timeoutMs);
  // The set of port events to report. Only EV_RXCHAR has an effect here: line breaks and line
  // errors are not reported by the terminal layer as events.
  virtual u32 SetMask(u32 mask);
  // Reads up to size bytes: in timeout mode 0 what is buffered (possibly nothing), in mode 1
  // until size bytes arrived or timeoutMs passed (ERROR_TIMEOUT; *read keeps the bytes read).
  virtual u32 Read(void* buffer, u32 size, u32* read, u32 timeoutMs);
  // 0: reads return at once with what is buffered; 1: reads wait for the requested count;
  // other: E_INVALIDARG, nothing changed.
  virtual u32 SetTimeouts(int mode);
  // Line settings; handshake 0 none (DTR/RTS held asserted), 1 hardware, 2 XON/XOFF, other:
  // E_INVALIDARG and nothing changed.
  virtual u32 SetLineSettings(u32 baud, u8 byteSize, u8 parity, u8 stopBits, int handshake);

  // Opens the port by its device name and starts the reader thread. 6 without a sink, 1247 when
  // open already (the sink is then left as it was), else the system's failure as a Win32 code
  // with the object left closed. The queue sizes are advice the terminal layer has no use for.
  u32 Open(const char* portName, u32 inQueue, u32 outQueue, ISink* sink);
  // Stops and joins the reader thread, then closes the port; 0, also when closed already.
  // Must not be called from the reader thread (it waits for that thread): there it returns
  // ERROR_BUSY and changes nothing.
  u32 Close();
  // Ends every wait, read and write in progress on any thread, and every later one, with
  // ERROR_OPERATION_ABORTED until Close; lets a link stop its writer at once before closing.
  void Cancel() { m_port.Wake(); }

  u32 GetLastError() const { return m_lastError.load(); }
  bool IsOpen() const { return m_port.IsOpen(); }

  // Closes the port when it is open. A class that overrides ReaderLoop must call Close in its
  // own destructor, since its override may run until then.
  virtual ~CSerialCom();

 protected:
  // Returns the event mask and sets it back to kNoEvent.
  u32 TakeEventMask();
  // Reads chunks of what the sink has room for (at most kChunkSize) and hands each to the sink,
  // an empty one too, while they come back full.
  void ReadChunks(u32 mask);

 private:
  u32 Fail(u32 code) {
    m_lastError.store(code);
    return code;
  }

  CSerialPort m_port;
  std::atomic<u32> m_lastError{0};
  std::atomic<u32> m_eventMask{kNoEvent};
  std::atomic<u32> m_mask{0};
  std::atomic<int> m_timeoutMode{0};
  std::atomic<bool> m_stop{false};
  ISink* m_sink = nullptr;
  std::thread m_reader;
  std::mutex m_lifeLock;  // Open and Close
};
