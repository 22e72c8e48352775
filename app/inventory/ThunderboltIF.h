#pragma once

// One unit attached by Thunderbolt: the opened device interface of the units' host driver, its read
// thread, datagrams to and from numbered ports, and the device's reliable byte stream (the unit's
// command connection).
//
// The read thread takes every read of up to five packages through the stream's flow control and
// then posts each received payload to the UI thread, holding only a weak reference to the device;
// the callbacks run there. Sends, the callbacks, open and close belong to the UI thread.
//
// The stream: every byte sent stays in a 16 KB ring until the unit acknowledges it and goes out
// again when no acknowledgement has advanced for 500 ms (checked at each send). Positions count
// bytes modulo 65536 from the opening or reset of the channel; a byte's ring index is its position
// modulo 16384. Received stream bytes are taken only in order: a package's checksum is checked
// before any of its fields is used, an acknowledgement counts only inside the unacknowledged
// window, the part of a package already received is trimmed, and a package that starts beyond the
// next expected byte is dropped (the unit sends it again, since acknowledgements name only the
// bytes taken in order).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/inventory/DataPackage.h"
#include "app/inventory/ThunderboltLink.h"
#include "platform/thunderbolt/KvEvent.h"
#include "platform/thunderbolt/ThunderboltDriver.h"

// Issues a driver control request and waits for it, or for `abort` (when given), which cancels it
// and fails the call. The byte count is cleared first and holds what the driver reported.
bool ThunderboltIoControl(IThunderboltFile* handle, u32 code, const void* input, u32 inputSize, void* output,
                          u32 outputSize, u32* bytesReturned, CKvEvent* abortEvent);

class CThunderboltIF : public IThunderboltLink, public std::enable_shared_from_this<CThunderboltIF> {
 public:
  static constexpr u32 kRingSize = 16384;
  static constexpr u64 kResendMs = 500;
  static constexpr int kQueueTries = 10;
  static constexpr unsigned kQueueWaitMs = 10;
  static constexpr unsigned kDiscoveryPort = 10004;

  // Waits between the tries for window room; replaced in tests.
  using TSleeper = std::function<void(unsigned ms)>;

  // The state of the stream, as a copy taken under its lock.
  struct SStreamState {
    bool windowFull = false;
    u32 ackIndex = 0;
    u32 writeIndex = 0;
    u64 sendTime = 0;
    u16 channel = 0;
    u16 sendPosition = 0;
    u16 receivePosition = 0;
    u16 peerAck = 0xFFFF;
  };

  // What of one read's package goes to the UI thread: nothing for a package that failed its
  // checksum; for a stream package only the bytes that arrived in order.
  struct SDelivery {
    bool valid = false;
    u32 skip = 0;    // payload bytes already received before
    u32 length = 0;  // payload bytes to hand over
  };

  CThunderboltIF();
  virtual ~CThunderboltIF();
  CThunderboltIF(const CThunderboltIF&) = delete;
  CThunderboltIF& operator=(const CThunderboltIF&) = delete;

  // Opens the device interface, reads its name and the driver's version, enables it and starts the
  // read thread. Already open: true. On failure the device stays unnamed and has no read thread.
  bool Open(const std::wstring& path);
  // Ends the read thread and closes the device; the stream channel is left as it is.
  bool Close();
  bool IsOpen() const { return m_device != nullptr; }

  // A datagram of the text's bytes (at most 2032) to `port`. The byte count the driver reported,
  // 0 when the device is closed or the write failed.
  unsigned SendDatagram(const char* text, unsigned port);

  // ---- stream --------------------------------------------------------------------------------
  bool OpenChannel() override;
  bool CloseChannel() override;
  // Resends what is overdue, queues the data (at most 2032 bytes) and writes it. The byte count
  // the driver reported when it is at least `length`, else 0 (the window had no room, or the
  // write failed; bytes queued stay queued for the next resend).
  unsigned Send(const char* data, unsigned length) override;
  // Puts the package's payload into the window and stamps its channel, position and
  // acknowledgement. False when the window had no room within 10 tries 10 ms apart.
  bool QueueForSend(SDataPackage& package);
  // Writes every unacknowledged byte again when the acknowledgement has not advanced for 500 ms.
  void Resend();
  // Flow control over one read buffer (count word and up to five packages): acknowledgements,
  // resets and the in-order receive position; writes one acknowledgement when stream data came.
  // Fills `deliveries` (five entries) and returns the number of valid slots.
  u32 HandleFlowControl(const u8* buffer, u32 bytesReturned, SDelivery* deliveries);
  // Posts the payload (the in-order part of a stream package) to the UI thread. Always 0.
  DWORD SendPackageToClient(const SDataPackage& package, const SDelivery& delivery);
  // On the UI thread: hands a payload to the receiver its class and port name.
  static void DeliverPackage(const std::weak_ptr<CThunderboltIF>& device, const std::vector<char>& payload,
                             u32 packageClass, u32 port);

  // ---- callbacks (UI thread) -----------------------------------------------------------------
  void SetStreamCallback(TThunderboltCallbackPtr callback) override {
    m_streamCallback = std::move(callback);
  }
  void SetMeterCallback(TThunderboltCallbackPtr callback) override { m_meterCallback = std::move(callback); }
  const TThunderboltCallbackPtr& GetStreamCallback() const override { return m_streamCallback; }
  const TThunderboltCallbackPtr& GetMeterCallback() const override { return m_meterCallback; }

  const std::wstring& GetDeviceName() const { return m_deviceName; }
  const std::wstring& GetDriverVersion() const { return m_driverVersion; }

  void SetSleeper(TSleeper sleeper) { m_sleeper = std::move(sleeper); }
  SStreamState GetStreamState() const;
  // The ring byte at `index` (tests).
  u8 RingByte(u32 index) const;

 private:
  struct SStream;

  void ReadThread();
  bool Request(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned);
  void ResetStreamLocked();
  // Unacknowledged bytes in the ring, and the position of the oldest of them (lock held).
  u32 PendingLocked() const;
  void StampLocked(SDataPackage& package, u16 sendPosition) const;

  TThunderboltCallbackPtr m_streamCallback;
  TThunderboltCallbackPtr m_meterCallback;
  std::unique_ptr<IThunderboltFile> m_device;
  std::thread m_readThread;
  CKvEvent m_stopEvent;
  std::wstring m_deviceName;
  std::wstring m_driverVersion;
  std::unique_ptr<SStream> m_stream;
  TSleeper m_sleeper;
};
