#pragma once

// One serial device opened exclusively and in raw mode through termios. Every blocking call
// (wait, read, write) takes a time limit and also ends as soon as Wake() is called, so a thread
// that uses the port can always be stopped and joined; no thread ever has to be killed.
//
// Results are Win32 codes (platform/serial/Win32Error.h). Open and Close belong to one owning
// thread; the other calls may run on any threads at the same time as each other. Close waits
// until every call in progress has returned, so no call ever touches a closed descriptor.

#include <shared_mutex>

#include "KvTypes.h"

class CSerialPort {
 public:
  // Handshake modes of SetLine.
  enum : int {
    HANDSHAKE_NONE = 0,      // no flow control; DTR and RTS held asserted
    HANDSHAKE_HARDWARE = 1,  // RTS/CTS flow control (CRTSCTS); DTR asserted
    HANDSHAKE_XONXOFF = 2,   // XON/XOFF both ways; DTR and RTS dropped
  };
  // Parity codes of SetLine.
  enum : u8 { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2, PARITY_MARK = 3, PARITY_SPACE = 4 };
  // Stop-bit codes of SetLine (1.5 stop bits cannot be set through termios).
  enum : u8 { STOPBITS_ONE = 0, STOPBITS_ONE5 = 1, STOPBITS_TWO = 2 };
  // Event bits of WaitReadable.
  enum : u32 { EVENT_READABLE = 0x1 };

  CSerialPort() = default;
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens the device at path for reading and writing, exclusively (a second open of the same
  // device, from this or another process, fails with ERROR_SHARING_VIOLATION), in raw mode with
  // non-blocking reads and an empty input queue (bytes that arrived before the open are dropped).
  // ERROR_ALREADY_INITIALIZED when this object is open already; the mapped errno of a failed open otherwise
  // (ERROR_INVALID_FUNCTION for a file that is not a terminal).
  u32 Open(const char* path);
  // Wakes every wait, waits for the calls in progress to return, then closes. Safe when closed.
  void Close();
  bool IsOpen() const;

  // Ends every wait in progress and every later one with ERROR_OPERATION_ABORTED, until Close.
  void Wake();

  // Line settings: baud (a standard rate), 5 to 8 data bits, a parity code, a stop-bit code and
  // a handshake mode. ERROR_INVALID_PARAMETER for a value termios cannot express (nothing is
  // changed then). Settings the device does not support (modem lines on a pseudo-terminal) are
  // skipped without failing, as the driver decides.
  u32 SetLine(u32 baud, u8 byteSize, u8 parity, u8 stopBits, int handshake);

  // Waits up to timeoutMs (win32::INFINITE: no limit) until bytes can be read (only when
  // wantReadable) or the device goes away. 0 with *events = EVENT_READABLE when bytes wait;
  // ERROR_TIMEOUT; ERROR_OPERATION_ABORTED after Wake; ERROR_DEVICE_NOT_CONNECTED when the device
  // hung up and nothing is left to read; ERROR_INVALID_HANDLE when closed.
  u32 WaitReadable(bool wantReadable, u32 timeoutMs, u32* events);

  // Reads up to size bytes. With waitAll false it returns at once with what is buffered (possibly
  // nothing). With waitAll true it waits up to timeoutMs for all size bytes; on a timeout or a wake
  // it returns ERROR_TIMEOUT / ERROR_OPERATION_ABORTED with *got holding the bytes already read,
  // so nothing taken from the device is lost.
  u32 Read(void* buffer, u32 size, u32* got, bool waitAll, u32 timeoutMs);

  // Writes all length bytes, waiting up to timeoutMs in total while the device cannot take more.
  // ERROR_TIMEOUT or ERROR_OPERATION_ABORTED leave in *written what was written.
  u32 Write(const void* data, u32 length, u32* written, u32 timeoutMs);

 private:
  u32 PollFor(short events, int timeoutMs, short* revents);

  mutable std::shared_mutex m_lock;  // shared: calls in progress; exclusive: Open and Close
  int m_fd = -1;
  int m_wakeFd = -1;
};
