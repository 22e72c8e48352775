// One Thunderbolt-attached unit: device, read thread, datagrams and the reliable stream.
#include "app/inventory/ThunderboltIF.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/inventory/ThunderboltManager.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/KvLoop.h"
#include "shared/Conversions.h"

namespace {

// Runs one Thunderbolt unit through driver requests: datagrams go out as they are, while stream
// bytes are numbered, kept in a ring until acknowledged and sent again when no acknowledgement
// comes. Open starts a read thread, which checks each batch of packages in HandleFlowControl, then
// posts the payloads to the main thread, where DeliverPackage picks the callback. Senders and the
// read thread share the SStream under its lock, which is released around driver requests and
// waits. Stream positions are 16 bits wide and wrap, so they are compared by their difference cast
// to u16.
constexpr u16 kNoAck = 0xFFFF;

void SleepMs(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// The unacknowledged bytes lie in the ring from ackIndex up to writeIndex. Equal indices mean an
// empty ring, or a full one when windowFull is set.
struct CThunderboltIF::SStream {
  mutable std::mutex lock;
  bool windowFull = false;
  u32 ackIndex = 0;
  u32 writeIndex = 0;
  u8 ring[kRingSize] = {};
  u64 sendTime = 0;
  u16 channel = 0;
  u16 sendPosition = 0;
  // The position of the next byte expected from the unit; packages are stamped with this less one
  // as their acknowledgement.
  u16 receivePosition = 0;
  // The last position the unit acknowledged. kNoAck plus one wraps to 0, so a new stream's first
  // byte gets position 0 without a special case.
  u16 peerAck = kNoAck;
};

// Sets the returned count to 0 before anything can fail, so a caller never reads a stale count. A
// null handle gives false, and the driver's error code is dropped.
bool ThunderboltIoControl(IThunderboltFile* handle, u32 code, const void* input, u32 inputSize, void* output,
                          u32 outputSize, u32* bytesReturned, CKvEvent* abortEvent) {
  u32 ignored = 0;
  u32* returned = bytesReturned ? bytesReturned : &ignored;
  *returned = 0;
  if (!handle) return false;
  int error = 0;
  return handle->IoControl(code, input, inputSize, output, outputSize, returned, abortEvent, &error);
}

CThunderboltIF::CThunderboltIF() : m_stream(std::make_unique<SStream>()), m_sleeper(SleepMs) {}

// Close joins the read thread, which uses this object through a plain pointer; destroying a
// std::thread that is still joinable would end the program.
CThunderboltIF::~CThunderboltIF() {
  Close();
}

// Passes no abort event, so the stop event set by Close does not interrupt these requests, only
// the reads of the read thread.
bool CThunderboltIF::Request(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned) {
  return ThunderboltIoControl(m_device.get(), code, in, inSize, out, outSize, returned, nullptr);
}

bool CThunderboltIF::Open(const std::wstring& path) {
  if (m_device) return true;
  if (path.empty()) return false;
  int error = 0;
  m_device = KvThunderboltDriver().Open(CConversions::WideToUtf8Lenient(path), &error);
  if (!m_device) {
    std::printf("CDevice::OpenDevice() - could not create file : %s\n", std::strerror(error));
    std::fflush(stdout);
    return false;
  }

  u8 info[kTbDeviceInfoSize] = {};
  u32 got = 0;
  if (!Request(IOCTL_TB_DEVICE_INFO, nullptr, 0, info, sizeof info, &got)) return false;
  // The name is NUL-terminated within the record; a record without the NUL ends at its size.
  const char* name = reinterpret_cast<const char*>(info + kTbDeviceNameOffset);
  const std::size_t room = kTbDeviceInfoSize - kTbDeviceNameOffset;
  m_deviceName = CConversions::Utf8ToWideLenient(std::string_view(name, strnlen(name, room)));

  u8 version[kTbDriverVersionSize] = {};
  if (!Request(IOCTL_TB_DRIVER_VERSION, nullptr, 0, version, sizeof version, &got)) return false;
  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += L'.';
    text += std::to_wstring(static_cast<int>(static_cast<std::int8_t>(version[i])));
  }
  if (version[4]) text += L" Internal";
  m_driverVersion = text;

  const u8 enable[4] = {1, 0, 0, 0};
  Request(IOCTL_TB_ENABLE, enable, sizeof enable, nullptr, 0, nullptr);
  // Close leaves the event set, so it is cleared before the thread starts; otherwise a reopened
  // device's first read would be given an abort event that is already set.
  m_stopEvent.Reset();
  m_readThread = std::thread([this] { ReadThread(); });
  return true;
}

// The order matters: the event ends a waiting read, the join waits for the thread, and only then
// may the device go, because the thread uses it without holding a reference. A second call finds
// nothing to join.
bool CThunderboltIF::Close() {
  m_stopEvent.Set();
  if (m_readThread.joinable()) m_readThread.join();
  m_device.reset();
  return true;
}

// Runs until a read fails, which is also how the stop event ends it. The buffer holds a 4-byte
// count and then the packages, and deliveries[i] belongs to package i.
void CThunderboltIF::ReadThread() {
  std::vector<u8> buffer(kTbReadBufferSize);
  SDelivery deliveries[kTbReadSlots];
  u32 code = IOCTL_TB_READ_WAIT;
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    u32 returned = 0;
    if (!ThunderboltIoControl(m_device.get(), code, nullptr, 0, buffer.data(), kTbReadBufferSize, &returned,
                              &m_stopEvent))
      return;
    const u32 count = HandleFlowControl(buffer.data(), returned, deliveries);
    for (u32 i = 0; i < count; ++i)
      SendPackageToClient(*reinterpret_cast<const SDataPackage*>(buffer.data() + 4 + i * kTbPackageSize),
                          deliveries[i]);
    // After a read that brought data the next one asks for more without going back to the waiting
    // request; an empty read returns to waiting.
    code = returned ? IOCTL_TB_READ_NEXT : IOCTL_TB_READ_WAIT;
  }
}

// Datagrams bypass the ring: they are neither numbered nor sent again. The text ends at its first
// zero byte, and 0 is returned for no device, null text or a failed write.
unsigned CThunderboltIF::SendDatagram(const char* text, unsigned port) {
  if (!m_device || !text) return 0;
  SDataPackage package;
  BuildDatagramPackage(package, text, static_cast<u32>(std::strlen(text)), static_cast<u16>(port));
  u32 written = 0;
  return Request(IOCTL_TB_WRITE, package.bytes, SDataPackage::kSize, nullptr, 0, &written) ? written : 0;
}

// Runs on the read thread. The payload is copied because the next read overwrites the buffer, and
// the posted call holds only a weak reference, so a queued package does not keep the device alive.
DWORD CThunderboltIF::SendPackageToClient(const SDataPackage& package, const SDelivery& delivery) {
  if (!delivery.valid) return 0;
  const u32 packageClass = package.Class();
  const u8* from = package.Payload();
  u32 length = package.PayloadLength();
  // Stream packages may repeat bytes already taken, so the trimmed range from HandleFlowControl
  // counts; a complete repeat has length 0 and stops below. Datagrams go up whole.
  if (packageClass == SDataPackage::kClassStream) {
    from += delivery.skip;
    length = delivery.length;
  }
  if (length == 0) return 0;
  std::vector<char> payload(reinterpret_cast<const char*>(from),
                            reinterpret_cast<const char*>(from) + length);
  PostToMainThread([device = weak_from_this(), payload = std::move(payload), packageClass,
                    port = package.Port()] { DeliverPackage(device, payload, packageClass, port); });
  return 0;
}

// Called through the main thread's queue, so the device may be gone by then and the package is
// dropped. Datagrams for the discovery port go to the manager's callback, those for other ports to
// the meter callback, and port 0 to nobody.
void CThunderboltIF::DeliverPackage(const std::weak_ptr<CThunderboltIF>& device,
                                    const std::vector<char>& payload, u32 packageClass, u32 port) {
  const std::shared_ptr<CThunderboltIF> self = device.lock();
  if (!self) return;
  TThunderboltCallbackPtr receiver;
  if (packageClass == SDataPackage::kClassStream)
    receiver = self->m_streamCallback;
  else if (packageClass == SDataPackage::kClassDatagram && port != 0)
    receiver = port == kDiscoveryPort ? ThunderboltManager::Instance().GetDiscoveryCallback()
                                      : self->m_meterCallback;
  // The receiver is held while it runs, so it may replace itself.
  if (receiver && *receiver) (*receiver)(payload);
}

// ---- stream ------------------------------------------------------------------------------------

void CThunderboltIF::ResetStreamLocked() {
  // The caller holds the lock. The ring bytes and sendTime may stay: with equal indices nothing in
  // the ring is pending, and QueueForSend stamps the time anew for the first bytes.
  SStream& s = *m_stream;
  s.windowFull = false;
  s.ackIndex = 0;
  s.writeIndex = 0;
  s.channel = 0;
  s.sendPosition = 0;
  s.receivePosition = 0;
  s.peerAck = kNoAck;
}

u32 CThunderboltIF::PendingLocked() const {
  const SStream& s = *m_stream;
  // Adding kRingSize keeps the unsigned difference right after a wrap: writeIndex 10 and ackIndex
  // kRingSize - 20 give 30.
  const u32 used = (s.writeIndex + kRingSize - s.ackIndex) % kRingSize;
  return used == 0 && s.windowFull ? kRingSize : used;
}

void CThunderboltIF::StampLocked(SDataPackage& package, u16 sendPosition) const {
  package.SetChannel(m_stream->channel);
  package.SetSendPosition(sendPosition);
  package.SetAck(static_cast<u16>(m_stream->receivePosition - 1));
}

bool CThunderboltIF::OpenChannel() {
  if (!m_device) return false;
  {
    // The reset comes before the request: the unit's reset package may arrive while the request
    // runs, and clearing afterwards would wipe the channel and position it set.
    std::lock_guard<std::mutex> lock(m_stream->lock);
    ResetStreamLocked();
  }
  u8 reply[2] = {};
  u32 got = 0;
  return Request(IOCTL_TB_OPEN_CHANNEL, nullptr, 0, reply, sizeof reply, &got) && got >= 1;
}

bool CThunderboltIF::CloseChannel() {
  if (!m_device) return false;
  u32 got = 0;
  const bool ok = Request(IOCTL_TB_CLOSE_CHANNEL, nullptr, 0, nullptr, 0, &got);
  // The state is cleared even when the request failed, so bytes not yet acknowledged are given up.
  std::lock_guard<std::mutex> lock(m_stream->lock);
  ResetStreamLocked();
  return ok && got > 0;
}

unsigned CThunderboltIF::Send(const char* data, unsigned length) {
  if (!m_device) return 0;
  // Data beyond one package goes out in several, so nothing is cut off unreported.
  unsigned total = 0;
  unsigned done = 0;
  // The body runs at least once, so a length of 0 still sends one empty package.
  do {
    Resend();
    SDataPackage package;
    const u32 chunk = BuildStreamPackage(package, data + done, length - done);
    // Queued before it is written: an acknowledgement can arrive before the write returns, and it
    // counts only for bytes already pending.
    if (!QueueForSend(package)) return 0;
    u32 written = 0;
    if (!Request(IOCTL_TB_WRITE, package.bytes, SDataPackage::kSize, nullptr, 0, &written) || written < chunk)
      return 0;
    total += written;
    done += chunk;
  } while (done < length);
  return total;
}

// Gives the package its position and copies its payload into the ring. When there is no room it
// sleeps with the lock released, so that the read thread can take acknowledgements, and gives up
// after kQueueTries attempts. Empty packages need no room and never wait.
bool CThunderboltIF::QueueForSend(SDataPackage& package) {
  SStream& s = *m_stream;
  const u32 n = package.PayloadLength();
  for (int attempt = 0;; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(s.lock);
      const u32 pending = PendingLocked();
      // Bytes go at the end of the unacknowledged run; the oldest of it sits at peerAck + 1.
      const u16 position = static_cast<u16>(s.peerAck + 1 + pending);
      if (n == 0) {
        StampLocked(package, position);
        return true;
      }
      if (!s.windowFull && kRingSize - pending >= n) {
        // The resend clock starts with the first pending byte; later packages do not push it back.
        if (pending == 0) s.sendTime = GetTickCount64();
        StampLocked(package, position);
        // A payload that crosses the ring's end is split: with 5 bytes left there, 12 bytes go as
        // 5 at the end and 7 at the start.
        const u32 first = std::min(n, kRingSize - s.writeIndex);
        std::memcpy(s.ring + s.writeIndex, package.Payload(), first);
        std::memcpy(s.ring, package.Payload() + first, n - first);
        s.writeIndex = (s.writeIndex + n) % kRingSize;
        if (s.writeIndex == s.ackIndex) s.windowFull = true;
        s.sendPosition = static_cast<u16>(position + n);
        return true;
      }
    }
    m_sleeper(kQueueWaitMs);
    if (attempt + 1 >= kQueueTries) return false;
  }
}

// Goes back to the oldest unacknowledged byte once kResendMs has passed without progress, and
// sends everything pending again in package-sized chunks.
void CThunderboltIF::Resend() {
  SStream& s = *m_stream;
  u16 position = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (PendingLocked() == 0) return;
    if (GetTickCount64() - s.sendTime < kResendMs) return;
    position = static_cast<u16>(s.peerAck + 1);
    s.sendPosition = position;
  }
  SDataPackage package;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.lock);
      // Acknowledgements may arrive meanwhile: never resend what is acknowledged already, and
      // label every chunk with the position of the ring bytes it carries.
      const u16 oldest = static_cast<u16>(s.peerAck + 1);
      const u32 pending = PendingLocked();
      u32 offset = static_cast<u16>(position - oldest);
      // When acknowledgements have passed position, the difference wraps to a large number:
      // position 100 with oldest 150 gives 65486, and sending goes on from 150.
      if (offset > pending) {
        offset = 0;
        position = oldest;
      }
      const u32 chunk = std::min(pending - offset, SDataPackage::kMaxPayload);
      if (chunk == 0) return;
      BuildStreamPackage(package, nullptr, 0);
      const u32 start = (s.ackIndex + offset) % kRingSize;
      const u32 first = std::min(chunk, kRingSize - start);
      std::memcpy(package.bytes + SDataPackage::kHeaderSize, s.ring + start, first);
      std::memcpy(package.bytes + SDataPackage::kHeaderSize + first, s.ring, chunk - first);
      package.Put16(2, static_cast<u16>(chunk + SDataPackage::kHeaderSize));
      package.Put32(SDataPackage::kWordCountOffset, PackageWordCount(chunk));
      StampLocked(package, position);
    }
    u32 written = 0;
    if (!Request(IOCTL_TB_WRITE, package.bytes, SDataPackage::kSize, nullptr, 0, &written) || written == 0)
      return;
    std::lock_guard<std::mutex> lock(s.lock);
    position = static_cast<u16>(position + package.PayloadLength());
    s.sendPosition = position;
  }
}

// Checks every package of one read, applies the stream's resets, acknowledgements and data to the
// shared state, and notes in deliveries which bytes are to go up. Returns the number of slots
// filled, packages with a bad checksum included, so the indices keep matching the buffer.
u32 CThunderboltIF::HandleFlowControl(const u8* buffer, u32 bytesReturned, SDelivery* deliveries) {
  // The count comes from the driver: never more slots than the buffer holds or the read filled.
  u32 count = 0;
  if (bytesReturned >= 4) {
    const u32 claimed = static_cast<u32>(buffer[0]) | static_cast<u32>(buffer[1]) << 8 |
                        static_cast<u32>(buffer[2]) << 16 | static_cast<u32>(buffer[3]) << 24;
    count =
        std::min({claimed, kTbReadSlots, (std::min(bytesReturned, kTbReadBufferSize) - 4) / kTbPackageSize});
  }
  SStream& s = *m_stream;
  bool ackDue = false;
  for (u32 i = 0; i < count; ++i) {
    const SDataPackage& p = *reinterpret_cast<const SDataPackage*>(buffer + 4 + i * kTbPackageSize);
    SDelivery& d = deliveries[i];
    // The array is reused from read to read, so the old entry must go before a package can be
    // skipped.
    d = SDelivery{};
    if (!p.HasValidChecksum()) continue;
    d.valid = true;
    if (p.Class() != SDataPackage::kClassStream) continue;

    std::lock_guard<std::mutex> lock(s.lock);
    if (p.Type() == SDataPackage::kTypeReset) {
      s.windowFull = false;
      s.ackIndex = s.writeIndex = 0;
      s.channel = p.Channel();
      s.receivePosition = p.SendPosition();
      s.sendPosition = 0;
      s.peerAck = kNoAck;
      // The bytes a reset carries start the new stream: they are delivered, counted as received
      // and acknowledged, so that the unit does not send them again.
      const u32 n = p.PayloadLength();
      if (n > 0) {
        d.length = n;
        // A reset at position 1000 with 20 bytes leaves 1020 as the next expected byte, and the
        // answer acknowledges 1019.
        s.receivePosition = static_cast<u16>(s.receivePosition + n);
        ackDue = true;
      }
      continue;
    }
    // An acknowledgement counts only when it lies within the bytes sent and not yet acknowledged.
    const u32 pending = PendingLocked();
    // With peerAck 99, an acknowledgement of 149 advances by 50. An older one, say 79, wraps to
    // 65516, more than is pending, and is ignored.
    const u32 advance = static_cast<u16>(p.Ack() + 1 - (s.peerAck + 1));
    if (advance <= pending) {
      if (advance > 0) {
        s.ackIndex = (s.ackIndex + advance) % kRingSize;
        s.sendTime = GetTickCount64();
        // A full ring stays closed to QueueForSend until all of it is acknowledged. Without
        // clearing the flag here, the emptied ring would count as full.
        if (s.ackIndex == s.writeIndex) s.windowFull = false;
      }
      s.peerAck = p.Ack();
    }
    // Only bytes in order are taken: the part received before is trimmed, a package that starts
    // beyond the next expected byte is dropped and comes again.
    const u32 n = p.PayloadLength();
    if (n == 0) continue;
    // Repeated or early data is answered too, so the unit learns which byte is expected next.
    ackDue = true;
    // With 500 expected, 50 bytes from 480 are 20 behind: 20 are skipped, 30 delivered, and 530
    // comes next. A package from 510 wraps to 65526 and is dropped.
    const u32 behind = static_cast<u16>(s.receivePosition - p.SendPosition());
    if (behind < n) {
      d.skip = behind;
      d.length = n - behind;
      s.receivePosition = static_cast<u16>(s.receivePosition + d.length);
    }
  }
  // One answer covers the whole batch. It carries no payload, so it takes no ring space and calls
  // for no acknowledgement itself.
  if (ackDue) {
    SDataPackage ack;
    BuildStreamPackage(ack, nullptr, 0);
    {
      std::lock_guard<std::mutex> lock(s.lock);
      StampLocked(ack, s.sendPosition);
    }
    Request(IOCTL_TB_WRITE, ack.bytes, SDataPackage::kSize, nullptr, 0, nullptr);
  }
  return count;
}

// Copies all fields under one lock, so the values belong to the same moment.
CThunderboltIF::SStreamState CThunderboltIF::GetStreamState() const {
  const SStream& s = *m_stream;
  std::lock_guard<std::mutex> lock(s.lock);
  SStreamState out;
  out.windowFull = s.windowFull;
  out.ackIndex = s.ackIndex;
  out.writeIndex = s.writeIndex;
  out.sendTime = s.sendTime;
  out.channel = s.channel;
  out.sendPosition = s.sendPosition;
  out.receivePosition = s.receivePosition;
  out.peerAck = s.peerAck;
  return out;
}

u8 CThunderboltIF::RingByte(u32 index) const {
  std::lock_guard<std::mutex> lock(m_stream->lock);
  return m_stream->ring[index % kRingSize];
}
