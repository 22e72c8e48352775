#pragma once

// A fake of the units' Thunderbolt host driver, in process, for tests. It installs itself as the
// process's driver for its lifetime.
//
// Each attached device is the far end of one unit's link (CFakeThunderboltDevice): it answers the
// information and version requests, takes the packages the program writes (datagrams go to the
// unit's datagram handler, stream bytes in order to its stream handler, and it acknowledges them),
// and queues the unit's own packages for the program's reads: datagrams, stream data that it keeps
// until acknowledged and sends again when the acknowledgement stalls, and raw packages a test
// builds. A read of the first kind (0x22E05E) waits for packages; one of the second kind
// (0x22E056) returns at once, with 0 bytes when nothing is queued. Writes report the package's
// length field as their byte count.
//
// The package format is written out here on its own, from the driver's side, so that the
// program's codec is checked against it rather than against itself.
//
// Faults on request: packages to the program lost, duplicated, corrupted (after the checksum was
// taken) or swapped with the next; packages from the program lost or duplicated.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/thunderbolt/ThunderboltDriver.h"

// One package as the driver sees it.
struct SFakePackage {
  u16 channel = 0;
  u16 length = 16;
  u32 control = 0;
  u16 sendPosition = 0;
  u16 ack = 0;
  u32 checksum = 0;
  std::string payload;
  u32 wordCount = 4;

  u32 Type() const { return control & 7; }
  u32 Class() const { return (control >> 3) & 7; }
  u32 Port() const { return control >> 16; }

  // 2052 bytes; with `sum`, the checksum word holds the right value.
  std::vector<u8> Encode(bool sum = true) const;
  static SFakePackage Decode(const u8* bytes);
  // A well-formed stream package and datagram.
  static SFakePackage Stream(u16 channel, u16 sendPosition, u16 ack, const std::string& payload,
                             u32 type = 7);
  static SFakePackage Datagram(u16 port, const std::string& payload);
};

// Buffer of one read as the driver fills it: count word and the packages, each 2052 bytes.
std::vector<u8> FakeReadBuffer(const std::vector<std::vector<u8>>& packages);

// How many packages each fault hit so far.
struct SFakeFaultCounts {
  u32 droppedToHost = 0;
  u32 duplicatedToHost = 0;
  u32 corruptedToHost = 0;
  u32 reorderedToHost = 0;
  u32 droppedFromHost = 0;
  u32 duplicatedFromHost = 0;
};

struct SFakeFaults {
  double dropToHost = 0;       // lost on the way to the program
  double duplicateToHost = 0;  // arrives twice
  double corruptToHost = 0;    // a byte flipped after the checksum was taken
  double reorderToHost = 0;    // swapped with the next package
  double dropFromHost = 0;     // a written package that never reaches the unit
  double duplicateFromHost = 0;
  u32 seed = 1;
};

class CFakeThunderboltDevice {
 public:
  using TDatagramHandler = std::function<void(u16 port, const std::string& bytes)>;
  using TStreamHandler = std::function<void(const std::string& bytes)>;
  using TChannelHandler = std::function<void(bool open)>;

  CFakeThunderboltDevice(std::string path, std::string name);

  const std::string& Path() const { return m_path; }

  // ---- what the device answers ---------------------------------------------------------------
  void SetName(std::string name);
  void SetVersion(const u8 (&version)[5]);
  // Makes a control request fail (errno EIO) from now on.
  void FailRequest(u32 code, bool fail = true);
  // Packages returned by one read, at most (1 to 5).
  void SetPackagesPerRead(u32 count);
  // A read whose count word claims `count` packages while the buffer holds the queued ones.
  void ClaimCountOnce(u32 count);
  // How long the unit waits for an acknowledgement before it sends its data again (0: never).
  void SetResendMs(u32 ms);
  void SetFaults(const SFakeFaults& faults);
  // Largest stream payload the unit puts into one package.
  void SetStreamChunk(u32 bytes);
  // A silent unit takes the program's packages but sends nothing back on its own (no
  // acknowledgements, no resends); what a test queues still goes out.
  void SetSilent(bool silent);

  // ---- the unit's end ------------------------------------------------------------------------
  void SetDatagramHandler(TDatagramHandler handler);
  void SetStreamHandler(TStreamHandler handler);
  // Told when the program opens or closes the stream channel.
  void SetChannelHandler(TChannelHandler handler);
  // A datagram from the unit to a port of the program.
  void SendDatagram(u16 port, const std::string& bytes);
  // Bytes on the unit's stream, kept until the program acknowledges them.
  void SendStream(const std::string& bytes);
  // A channel reset from the unit: its channel number and the position it sends from next.
  void SendReset(u16 channel, u16 sendPosition);
  // Any package, exactly as given (2052 bytes).
  void QueueRaw(const std::vector<u8>& package);

  // ---- what the program did ------------------------------------------------------------------
  struct SWrite {
    SFakePackage package;
    bool delivered = true;  // false: lost on the way by a fault
  };
  std::vector<SWrite> Writes() const;
  void ClearWrites();
  u32 RequestCount(u32 code) const;
  bool ChannelOpen() const;
  bool Enabled() const;
  // Stream bytes the unit received in order.
  std::string StreamReceived() const;
  // Forgets the stream bytes received so far (the position the unit expects next stays).
  void ClearStreamReceived();
  // Stream bytes of the unit not yet acknowledged by the program.
  u32 UnitUnacknowledged() const;
  u32 OpenFiles() const;
  SFakeFaultCounts FaultCounts() const;

  // Waits (at most `timeoutMs` of real time) until the program's reader waits on an empty queue:
  // everything queued was read and handed on. False on time-out.
  bool WaitReaderIdle(u32 timeoutMs = 5000) const;
  // Waits until the program has issued `count` requests of `code`.
  bool WaitRequests(u32 code, u32 count, u32 timeoutMs = 5000) const;
  // Waits until the unit has received `bytes` stream bytes in order.
  bool WaitStreamReceived(std::size_t bytes, u32 timeoutMs = 5000) const;

 private:
  friend class CFakeThunderboltDriver;
  class CFile;

  bool IoControl(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned, CKvEvent* abort,
                 int* error);
  bool Read(bool wait, u8* out, u32 outSize, u32* returned, CKvEvent* abort, int* error);
  void Write(const u8* bytes, std::vector<std::function<void()>>* calls);
  void TakeFromHost(const SFakePackage& p, std::vector<std::function<void()>>* calls);
  void QueueToHostLocked(std::vector<u8> package);
  void QueueStreamLocked(u16 position, const std::string& bytes);
  void ResendIfDueLocked();
  void SetPresent(bool present);
  void ResetStreamLocked();
  bool Chance(double p);

  const std::string m_path;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  std::mutex m_handlerMutex;  // the unit's handlers run one at a time, outside m_mutex
  bool m_present = true;
  std::string m_name;
  u8 m_version[5] = {1, 2, 3, 4, 0};
  std::map<u32, bool> m_failing;
  std::map<u32, u32> m_requests;
  u32 m_perRead = 5;
  u32 m_claimOnce = 0;
  bool m_claimPending = false;
  u32 m_resendMs = 200;
  u32 m_streamChunk = 2032;
  bool m_silent = false;
  SFakeFaults m_faults;
  SFakeFaultCounts m_faultCounts;
  std::mt19937 m_random{1};
  bool m_enabled = false;
  bool m_channelOpen = false;
  u32 m_openFiles = 0;
  bool m_readerWaiting = false;
  TDatagramHandler m_datagramHandler;
  TStreamHandler m_streamHandler;
  TChannelHandler m_channelHandler;
  std::deque<std::vector<u8>> m_toHost;
  std::vector<SWrite> m_writes;

  // The unit's stream.
  u16 m_channel = 0;
  u16 m_sendBase = 0;         // position of the oldest unacknowledged byte
  std::string m_unacked;      // bytes from m_sendBase on
  u16 m_receivePosition = 0;  // next byte expected from the program
  std::string m_received;
  std::uint64_t m_lastAckMs = 0;
};

class CFakeThunderboltDriver final : public IThunderboltDriver {
 public:
  CFakeThunderboltDriver();
  ~CFakeThunderboltDriver() override;
  CFakeThunderboltDriver(const CFakeThunderboltDriver&) = delete;
  CFakeThunderboltDriver& operator=(const CFakeThunderboltDriver&) = delete;

  // A device interface present from now on (the driver keeps the object for its lifetime). With
  // `announce`, registered windows get an arrival notice.
  std::shared_ptr<CFakeThunderboltDevice> Attach(const std::string& path, const std::string& name,
                                                 bool announce = true);
  // The interface goes away: requests of its open files fail from now on (ENODEV), pending reads
  // end. With `announce`, registered windows get a removal notice.
  void Detach(const std::string& path, bool announce = true);
  std::shared_ptr<CFakeThunderboltDevice> Device(const std::string& path) const;
  // Enumeration cannot read the path at this index (the list ends there, false).
  void FailEnumerationAt(int index);
  // Opening fails with this errno value (0: opens again).
  void FailOpen(const std::string& path, int error);
  u32 Registrations() const;

  bool EnumerateInterfaces(const std::string& classId, std::vector<std::string>* paths) override;
  std::unique_ptr<IThunderboltFile> Open(const std::string& path, int* error) override;
  u64 RegisterDeviceNotification(HWND hwnd, const std::string& classId) override;
  bool UnregisterDeviceNotification(u64 registration) override;

 private:
  void Announce(WPARAM event, const std::string& path);

  IThunderboltDriver* m_previous = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<CFakeThunderboltDevice>> m_present;  // in index order
  std::map<std::string, std::shared_ptr<CFakeThunderboltDevice>> m_all;
  std::map<std::string, int> m_openErrors;
  int m_failEnumerationAt = -1;
  std::map<u64, HWND> m_registrations;
  u64 m_nextRegistration = 1;
};
