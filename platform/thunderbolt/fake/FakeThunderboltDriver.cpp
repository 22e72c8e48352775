// The fake Thunderbolt host driver: device interfaces in process, with the unit's end of each link.
#include "platform/thunderbolt/fake/FakeThunderboltDriver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/thunderbolt/KvEvent.h"

namespace {

// Plays both the driver and the unit behind it: control requests from the program come in through
// IoControl, and packages for the program wait in m_toHost until a read takes them. A written
// package is decoded, recorded and fed to a small acknowledged byte stream, which queues its
// answer and collects handler calls. One device mutex guards the queue, stream and counters, and
// its condition variable wakes readers and the waiting test helpers. Handlers run after that mutex
// is released. The driver class keeps the devices by path, installs itself for its lifetime and
// posts arrival and removal notices.
constexpr u32 kPackage = 2052;
constexpr u32 kMaxPayload = 2032;
constexpr u32 kWordCountAt = 2048;

// The steady clock keeps the resend interval independent of changes to the wall clock.
std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Writes the low byte first and drops what does not fit: 0x1234 in 2 bytes becomes 34 12.
void Put(u8* at, u32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<u8>(v >> (8 * i));
}

// Goes from the last byte down to the first, so it reads back what Put wrote on a host of either
// byte order.
u32 Get(const u8* at, int bytes) {
  u32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}

// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// ---- package ---------------------------------------------------------------------------------

std::vector<u8> SFakePackage::Encode(bool sum) const {
  // Starting from zeros keeps the space after a short payload defined, which matters because the
  // checksum also covers the padding of the last word.
  std::vector<u8> b(kPackage, 0);
  Put(&b[0], channel, 2);
  Put(&b[2], length, 2);
  Put(&b[4], control, 4);
  Put(&b[8], sendPosition, 2);
  Put(&b[10], ack, 2);
  std::memcpy(&b[16], payload.data(), std::min<std::size_t>(payload.size(), kMaxPayload));
  Put(&b[kWordCountAt], wordCount, 4);
  // Without sum the stored checksum goes out as it is, so a test can send a wrong one.
  u32 value = checksum;
  if (sum) {
    u32 total = 0;
    // At most 512 words are summed, which ends just before the word count at byte 2048. Word 3 is
    // the checksum's own place and is left out.
    for (u32 i = 0; i < std::min<u32>(wordCount, 512); ++i)
      if (i != 3) total += Get(&b[i * 4], 4);
    // The two's complement makes all counted words, checksum included, add up to 0 modulo 2^32. A
    // total of 5 gives 0xFFFFFFFB.
    value = ~total + 1;
  }
  Put(&b[12], value, 4);
  return b;
}

SFakePackage SFakePackage::Decode(const u8* b) {
  SFakePackage p;
  p.channel = static_cast<u16>(Get(b, 2));
  p.length = static_cast<u16>(Get(b + 2, 2));
  p.control = Get(b + 4, 4);
  p.sendPosition = static_cast<u16>(Get(b + 8, 2));
  p.ack = static_cast<u16>(Get(b + 10, 2));
  p.checksum = Get(b + 12, 4);
  // The length field includes the 16 header bytes: 21 means 5 payload bytes. A length below 16
  // gives an empty payload instead of wrapping, and a large one is cut to what the package can
  // hold.
  const u32 n = p.length < 16 ? 0 : std::min<u32>(p.length - 16u, kMaxPayload);
  p.payload.assign(reinterpret_cast<const char*>(b + 16), n);
  p.wordCount = Get(b + kWordCountAt, 4);
  return p;
}

SFakePackage SFakePackage::Stream(u16 channel, u16 sendPosition, u16 ack, const std::string& payload,
                                  u32 type) {
  SFakePackage p;
  p.channel = channel;
  p.payload = payload.substr(0, kMaxPayload);
  p.length = static_cast<u16>(16 + p.payload.size());
  p.control = (1u << 3) | (type & 7);
  p.sendPosition = sendPosition;
  p.ack = ack;
  // Four header words plus the payload rounded up to whole words: 5 bytes give 4 + 2 = 6. Payload
  // beyond 2032 bytes has already been cut off, so the count stays within 512.
  p.wordCount = 4 + static_cast<u32>(p.payload.size() + 3) / 4;
  return p;
}

SFakePackage SFakePackage::Datagram(u16 port, const std::string& payload) {
  // Stream fills in the payload, length and word count; only the control word has to be replaced,
  // with the port in its upper 16 bits.
  SFakePackage p = Stream(0xFFFF, 0, 0, payload);
  p.control = static_cast<u32>(port) << 16 | 7;
  return p;
}

std::vector<u8> FakeReadBuffer(const std::vector<std::vector<u8>>& packages) {
  std::vector<u8> b(4 + 5 * kPackage, 0);
  // The count field holds the full number given, even above five, while only the first five
  // packages are copied.
  Put(&b[0], static_cast<u32>(packages.size()), 4);
  for (std::size_t i = 0; i < packages.size() && i < 5; ++i)
    std::memcpy(&b[4 + i * kPackage], packages[i].data(),
                std::min<std::size_t>(packages[i].size(), kPackage));
  return b;
}

// ---- device ----------------------------------------------------------------------------------

class CFakeThunderboltDevice::CFile final : public IThunderboltFile {
 public:
  // The shared pointer keeps the device alive while a file is open, even after the driver object
  // has gone. Open constructs this with the driver's mutex held, so the lock order is driver
  // first, then device.
  explicit CFile(std::shared_ptr<CFakeThunderboltDevice> device) : m_device(std::move(device)) {
    std::lock_guard<std::mutex> lock(m_device->m_mutex);
    ++m_device->m_openFiles;
  }
  ~CFile() override {
    std::lock_guard<std::mutex> lock(m_device->m_mutex);
    --m_device->m_openFiles;
  }
  bool IoControl(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned, CKvEvent* abort,
                 int* error) override {
    return m_device->IoControl(code, in, inSize, out, outSize, returned, abort, error);
  }

 private:
  std::shared_ptr<CFakeThunderboltDevice> m_device;
};

CFakeThunderboltDevice::CFakeThunderboltDevice(std::string path, std::string name)
    : m_path(std::move(path)), m_name(std::move(name)) {}

void CFakeThunderboltDevice::SetName(std::string name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_name = std::move(name);
}

void CFakeThunderboltDevice::SetVersion(const u8 (&version)[5]) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::memcpy(m_version, version, 5);
}

void CFakeThunderboltDevice::FailRequest(u32 code, bool fail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The flag is looked at when a request enters IoControl, so a read that is already waiting is
  // not failed by it.
  m_failing[code] = fail;
  m_cv.notify_all();
}

void CFakeThunderboltDevice::SetPackagesPerRead(u32 count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The upper limit matches the five package slots of the read buffer.
  m_perRead = std::clamp<u32>(count, 1, 5);
}

void CFakeThunderboltDevice::ClaimCountOnce(u32 count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces only the count field of the next read that completes; the packages copied and the
  // returned size still follow the real number.
  m_claimOnce = count;
  m_claimPending = true;
}

void CFakeThunderboltDevice::SetResendMs(u32 ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_resendMs = ms;
}

void CFakeThunderboltDevice::SetFaults(const SFakeFaults& faults) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults = faults;
  // Reseeding makes the same sequence of packages meet the same faults again.
  m_random.seed(faults.seed);
}

void CFakeThunderboltDevice::SetStreamChunk(u32 bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The chunk must be at least 1, or the loop in QueueStreamLocked would never advance.
  m_streamChunk = std::clamp<u32>(bytes, 1, kMaxPayload);
}

void CFakeThunderboltDevice::SetChannelHandler(TChannelHandler handler) {
  // Handlers have their own mutex, which IoControl holds while it runs them. A handler must
  // therefore not replace a handler of the same device.
  std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_channelHandler = std::move(handler);
}

void CFakeThunderboltDevice::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_silent = silent;
}

void CFakeThunderboltDevice::SetDatagramHandler(TDatagramHandler handler) {
  std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_datagramHandler = std::move(handler);
}

void CFakeThunderboltDevice::SetStreamHandler(TStreamHandler handler) {
  std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_streamHandler = std::move(handler);
}

bool CFakeThunderboltDevice::Chance(double p) {
  // A probability of 0 or less draws no random number, so switched-off faults do not shift the
  // sequence for the others.
  return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < p;
}

// Needs m_mutex held. A dropped package ends here, while corruption, duplication and reordering
// can all hit the same one.
void CFakeThunderboltDevice::QueueToHostLocked(std::vector<u8> package) {
  if (Chance(m_faults.dropToHost)) {
    ++m_faultCounts.droppedToHost;
    return;
  }
  if (Chance(m_faults.corruptToHost)) {
    ++m_faultCounts.corruptedToHost;
    // A flipped bit inside the counted words: the checksum no longer adds up.
    const u32 words = std::clamp<u32>(Get(&package[kWordCountAt], 4), 4, 512);
    // Six counted words give a byte from 0 to 23. Flipping one bit changes the sum by a power of
    // two, which is never 0 modulo 2^32. The clamp keeps the flip out of the count field itself.
    const u32 at = std::uniform_int_distribution<u32>(0, words * 4 - 1)(m_random);
    package[at] ^= static_cast<u8>(1u << std::uniform_int_distribution<int>(0, 7)(m_random));
  }
  const bool twice = Chance(m_faults.duplicateToHost);
  if (!m_toHost.empty() && Chance(m_faults.reorderToHost)) {
    ++m_faultCounts.reorderedToHost;
    // Reordering puts the package just before the last one queued, so it needs a queue that is not
    // empty. A duplicate still goes to the end.
    m_toHost.insert(m_toHost.end() - 1, package);
  } else {
    m_toHost.push_back(package);
  }
  if (twice) {
    ++m_faultCounts.duplicatedToHost;
    m_toHost.push_back(package);
  }
  m_cv.notify_all();
}

void CFakeThunderboltDevice::QueueStreamLocked(u16 position, const std::string& bytes) {
  // Positions are 16-bit and wrap: from 65000 with chunks of 1000, the second chunk starts at 464.
  // The acknowledgement names the last byte received, hence the minus 1, which gives 0xFFFF while
  // nothing has arrived.
  for (std::size_t at = 0; at < bytes.size(); at += m_streamChunk) {
    const std::string chunk = bytes.substr(at, m_streamChunk);
    QueueToHostLocked(SFakePackage::Stream(m_channel, static_cast<u16>(position + at),
                                           static_cast<u16>(m_receivePosition - 1), chunk)
                          .Encode());
  }
}

void CFakeThunderboltDevice::SendDatagram(u16 port, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  QueueToHostLocked(SFakePackage::Datagram(port, bytes).Encode());
}

void CFakeThunderboltDevice::SendStream(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Taken before the new bytes are appended, so it is the position right after everything still
  // unacknowledged.
  const u16 position = static_cast<u16>(m_sendBase + m_unacked.size());
  // The resend timer starts only when nothing was outstanding; otherwise steady sending would keep
  // putting off the resend of older bytes.
  if (m_unacked.empty()) m_lastAckMs = NowMs();
  m_unacked += bytes;
  QueueStreamLocked(position, bytes);
}

void CFakeThunderboltDevice::SendReset(u16 channel, u16 sendPosition) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Both directions start afresh on the new channel: unacknowledged bytes are forgotten and the
  // next byte expected is at 0. Packages already queued stay in the queue.
  m_channel = channel;
  m_sendBase = sendPosition;
  m_unacked.clear();
  m_receivePosition = 0;
  QueueToHostLocked(SFakePackage::Stream(channel, sendPosition, 0xFFFF, std::string(), 2).Encode());
}

void CFakeThunderboltDevice::QueueRaw(const std::vector<u8>& package) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Padded or cut to one whole package, since Read copies that many bytes from each entry. This
  // way in bypasses the faults, so the bytes arrive exactly as given.
  std::vector<u8> b(kPackage, 0);
  std::memcpy(b.data(), package.data(), std::min<std::size_t>(package.size(), kPackage));
  m_toHost.push_back(std::move(b));
  m_cv.notify_all();
}

// There is no timer thread: the waiting loop of Read calls this, so resending happens only while
// the program reads. It queues all unacknowledged bytes again from m_sendBase.
void CFakeThunderboltDevice::ResendIfDueLocked() {
  if (m_silent || m_resendMs == 0 || m_unacked.empty() || !m_channelOpen) return;
  const std::uint64_t now = NowMs();
  if (now - m_lastAckMs < m_resendMs) return;
  m_lastAckMs = now;
  QueueStreamLocked(m_sendBase, m_unacked);
}

// Leaves m_received and m_toHost alone, so bytes can still be checked after the channel has
// closed.
void CFakeThunderboltDevice::ResetStreamLocked() {
  m_channel = 0;
  m_sendBase = 0;
  m_unacked.clear();
  m_receivePosition = 0;
}

void CFakeThunderboltDevice::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_present = present;
  // Removal loses the channel, the enable state and the queued packages, as the device must come
  // back in its initial state. The notify below lets a waiting read end with ENODEV.
  if (!present) {
    m_channelOpen = false;
    m_enabled = false;
    m_toHost.clear();
    ResetStreamLocked();
  }
  m_cv.notify_all();
}

// Runs with m_mutex held, so handler calls are only added to the list for IoControl to make later.
void CFakeThunderboltDevice::TakeFromHost(const SFakePackage& p, std::vector<std::function<void()>>* calls) {
  if (p.Class() == 0) {
    if (p.channel == 0xFFFF)
      calls->push_back([this, port = static_cast<u16>(p.Port()), bytes = p.payload] {
        if (m_datagramHandler) m_datagramHandler(port, bytes);
      });
    return;
  }
  if (p.Class() != 1 || !m_channelOpen) return;
  // The program's acknowledgement frees the unit's bytes it names.
  const u32 advance = static_cast<u16>(p.ack + 1 - m_sendBase);
  if (advance > 0 && advance <= m_unacked.size()) {
    m_unacked.erase(0, advance);
    m_sendBase = static_cast<u16>(m_sendBase + advance);
    m_lastAckMs = NowMs();
  }
  // A bare acknowledgement gets no answer; otherwise the two ends could acknowledge each other
  // without end.
  if (p.payload.empty()) return;
  // With 500 expected, 50 bytes sent from 480 are 20 behind, so the last 30 are new. Bytes from
  // 520 leave a gap and wrap to 65516, so they are not taken.
  const u32 behind = static_cast<u16>(m_receivePosition - p.sendPosition);
  if (behind < p.payload.size()) {
    const std::string fresh = p.payload.substr(behind);
    m_receivePosition = static_cast<u16>(m_receivePosition + fresh.size());
    m_received += fresh;
    m_cv.notify_all();
    calls->push_back([this, fresh] {
      if (m_streamHandler) m_streamHandler(fresh);
    });
  }
  // Repeated or out-of-sequence data is answered too, with the last position received in order. A
  // silent unit takes the bytes but does not acknowledge them.
  if (m_silent) return;
  QueueToHostLocked(SFakePackage::Stream(m_channel, static_cast<u16>(m_sendBase + m_unacked.size()),
                                         static_cast<u16>(m_receivePosition - 1), std::string())
                        .Encode());
}

void CFakeThunderboltDevice::Write(const u8* bytes, std::vector<std::function<void()>>* calls) {
  const SFakePackage p = SFakePackage::Decode(bytes);
  const bool lost = Chance(m_faults.dropFromHost);
  // Lost packages are recorded as well, marked as not delivered, so a test can see everything the
  // program wrote.
  m_writes.push_back({p, !lost});
  if (lost) {
    ++m_faultCounts.droppedFromHost;
    return;
  }
  TakeFromHost(p, calls);
  if (Chance(m_faults.duplicateFromHost)) {
    ++m_faultCounts.duplicatedFromHost;
    // The second pass finds no new stream bytes and only acknowledges again, whereas a datagram
    // reaches its handler twice.
    TakeFromHost(p, calls);
  }
}

bool CFakeThunderboltDevice::Read(bool wait, u8* out, u32 outSize, u32* returned, CKvEvent* abort,
                                  int* error) {
  // The waker takes m_mutex before it notifies, so an abort cannot slip in between the check of
  // IsSet and the start of the wait.
  const u64 token = abort ? abort->Subscribe([this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cv.notify_all();
  })
                          : 0;
  bool ok = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      // Absence and abort are checked before the queue, so a cancelled read takes no package and
      // leaves them for the next one.
      if (!m_present) {
        *error = ENODEV;
        break;
      }
      if (abort && abort->IsSet()) {
        *error = ECANCELED;
        break;
      }
      ResendIfDueLocked();
      // A read that does not wait completes at once even with an empty queue, and then returns 0
      // bytes.
      if (!m_toHost.empty() || !wait) {
        m_readerWaiting = false;
        // A buffer of 10264 bytes has room for (10264 - 4) / 2052 = 5 packages. What does not fit
        // stays queued for the next read.
        const u32 room = outSize < 4 ? 0 : (outSize - 4) / kPackage;
        const u32 n = std::min<u32>({static_cast<u32>(m_toHost.size()), m_perRead, room});
        if (outSize >= 4) Put(out, m_claimPending ? m_claimOnce : n, 4);
        m_claimPending = false;
        for (u32 i = 0; i < n; ++i) {
          std::memcpy(out + 4 + i * kPackage, m_toHost.front().data(), kPackage);
          m_toHost.pop_front();
        }
        *returned = n ? 4 + n * kPackage : 0;
        ok = true;
        break;
      }
      // Tells WaitReaderIdle that the program has come back for more and found nothing.
      m_readerWaiting = true;
      m_cv.notify_all();
      // The short timeout makes the loop come round without a notification, which
      // ResendIfDueLocked needs to notice that its interval has passed.
      m_cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    m_readerWaiting = false;
    m_cv.notify_all();
  }
  // Must come after m_mutex is released: Unsubscribe waits for a running waker, and that waker
  // needs m_mutex.
  if (abort) abort->Unsubscribe(token);
  return ok;
}

bool CFakeThunderboltDevice::IoControl(u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                                       u32* returned, CKvEvent* abort, int* error) {
  *returned = 0;
  // Reads are handled apart because they may block; the lock is given up before Read takes it
  // again. Both result pointers must be valid.
  if (code == IOCTL_TB_READ_WAIT || code == IOCTL_TB_READ_NEXT) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_requests[code];
      m_cv.notify_all();
      if (m_failing[code]) {
        *error = EIO;
        return false;
      }
    }
    return Read(code == IOCTL_TB_READ_WAIT, static_cast<u8*>(out), outSize, returned, abort, error);
  }
  // Filled under m_mutex and run after it is released, so a handler can call SendStream or
  // SendDatagram, which take that mutex.
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[code];
    if (!m_present) {
      *error = ENODEV;
      return false;
    }
    if (m_failing[code]) {
      *error = EIO;
      return false;
    }
    u8* o = static_cast<u8*>(out);
    bool handled = false;
    switch (code) {
      case IOCTL_TB_DEVICE_INFO:
        // A buffer that is too small leaves the switch with handled still false and ends as
        // EINVAL.
        if (outSize < 140) break;
        std::memset(o, 0, 140);
        // The name starts at 64 and is cut to 75 bytes, so byte 139, the last one, stays 0 and
        // ends the string.
        std::memcpy(o + 64, m_name.data(), std::min<std::size_t>(m_name.size(), 75));
        *returned = 140;
        return true;
      case IOCTL_TB_DRIVER_VERSION:
        if (outSize < 5) break;
        std::memcpy(o, m_version, 5);
        *returned = 5;
        return true;
      case IOCTL_TB_ENABLE:
        if (inSize < 4) break;
        m_enabled = Get(static_cast<const u8*>(in), 4) == 1;
        return true;
      case IOCTL_TB_OPEN_CHANNEL:
        if (outSize < 2) break;
        m_channelOpen = true;
        // Each opening starts a new stream, so the channel number handed out below is 0 until
        // SendReset names another.
        ResetStreamLocked();
        Put(o, m_channel, 2);
        *returned = 2;
        calls.push_back([this] {
          if (m_channelHandler) m_channelHandler(true);
        });
        handled = true;
        break;
      case IOCTL_TB_CLOSE_CHANNEL:
        m_channelOpen = false;
        ResetStreamLocked();
        calls.push_back([this] {
          if (m_channelHandler) m_channelHandler(false);
        });
        handled = true;
        break;
      case IOCTL_TB_WRITE:
        if (inSize < kPackage) break;
        Write(static_cast<const u8*>(in), &calls);
        *returned = Get(static_cast<const u8*>(in) + 2, 2);
        handled = true;
        break;
      default:
        break;
    }
    if (!handled) {
      *error = EINVAL;
      return false;
    }
  }
  // Handlers run one at a time, in the order collected. Each successful channel or write request
  // takes this lock, so a handler must not issue one on the same device.
  std::lock_guard<std::mutex> handlers(m_handlerMutex);
  for (auto& call : calls) call();
  return true;
}

std::vector<CFakeThunderboltDevice::SWrite> CFakeThunderboltDevice::Writes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

void CFakeThunderboltDevice::ClearWrites() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writes.clear();
}

u32 CFakeThunderboltDevice::RequestCount(u32 code) const {
  // Failed requests count too, since IoControl counts before it checks for failure.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_requests.find(code);
  return it == m_requests.end() ? 0 : it->second;
}

bool CFakeThunderboltDevice::ChannelOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_channelOpen;
}

bool CFakeThunderboltDevice::Enabled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_enabled;
}

std::string CFakeThunderboltDevice::StreamReceived() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_received;
}

void CFakeThunderboltDevice::ClearStreamReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_received.clear();
}

u32 CFakeThunderboltDevice::UnitUnacknowledged() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<u32>(m_unacked.size());
}

SFakeFaultCounts CFakeThunderboltDevice::FaultCounts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faultCounts;
}

u32 CFakeThunderboltDevice::OpenFiles() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_openFiles;
}

bool CFakeThunderboltDevice::WaitReaderIdle(u32 timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The waiting flag alone is not enough: it stays set for a moment after a package is queued,
  // until the reader wakes. Absence also ends the wait with true.
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return (m_readerWaiting && m_toHost.empty()) || !m_present; });
}

bool CFakeThunderboltDevice::WaitRequests(u32 code, u32 count, u32 timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    auto it = m_requests.find(code);
    // The count is a running total that ClearWrites does not reset, so a test waiting for a
    // further request must add to the earlier count.
    return it != m_requests.end() && it->second >= count;
  });
}

bool CFakeThunderboltDevice::WaitStreamReceived(std::size_t bytes, u32 timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Counts the bytes gathered since the last ClearStreamReceived; repeated data does not add to
  // them.
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_received.size() >= bytes; });
}

// ---- driver ----------------------------------------------------------------------------------

CFakeThunderboltDriver::CFakeThunderboltDriver() : m_previous(KvInstallThunderboltDriver(this)) {}

CFakeThunderboltDriver::~CFakeThunderboltDriver() {
  // The previous driver goes back first, so new lookups no longer find this one. Nested fakes must
  // be destroyed in reverse order. Files still open then fail with ENODEV.
  KvInstallThunderboltDriver(m_previous);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [path, device] : m_all) device->SetPresent(false);
}

std::shared_ptr<CFakeThunderboltDevice> CFakeThunderboltDriver::Attach(const std::string& path,
                                                                       const std::string& name,
                                                                       bool announce) {
  std::shared_ptr<CFakeThunderboltDevice> device;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A path seen before gets its old device back, with its recorded writes and settings, so
    // pointers a test kept stay useful.
    auto& slot = m_all[path];
    if (!slot) slot = std::make_shared<CFakeThunderboltDevice>(path, name);
    device = slot;
    device->SetName(name);
    if (std::find(m_present.begin(), m_present.end(), device) == m_present.end()) m_present.push_back(device);
  }
  device->SetPresent(true);
  // Announced last, when the device can already be listed and opened, and outside the lock,
  // because Announce takes it again.
  if (announce) Announce(DBT_DEVICEARRIVAL, path);
  return device;
}

void CFakeThunderboltDriver::Detach(const std::string& path, bool announce) {
  std::shared_ptr<CFakeThunderboltDevice> device;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_all.find(path);
    if (it == m_all.end()) return;
    device = it->second;
    // The device leaves the list of present ones but stays in m_all, where Device and a later
    // Attach still find it.
    m_present.erase(std::remove(m_present.begin(), m_present.end(), device), m_present.end());
  }
  device->SetPresent(false);
  if (announce) Announce(DBT_DEVICEREMOVECOMPLETE, path);
}

std::shared_ptr<CFakeThunderboltDevice> CFakeThunderboltDriver::Device(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_all.find(path);
  return it == m_all.end() ? nullptr : it->second;
}

void CFakeThunderboltDriver::FailEnumerationAt(int index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Paths before this index are still listed. A negative index, or one past the last device, makes
  // nothing fail.
  m_failEnumerationAt = index;
}

void CFakeThunderboltDriver::FailOpen(const std::string& path, int error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An error of 0 lifts the failure again. Open checks these errors first, so they apply to absent
  // paths as well.
  m_openErrors[path] = error;
}

u32 CFakeThunderboltDriver::Registrations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<u32>(m_registrations.size());
}

bool CFakeThunderboltDriver::EnumerateInterfaces(const std::string& classId,
                                                 std::vector<std::string>* paths) {
  std::lock_guard<std::mutex> lock(m_mutex);
  paths->clear();
  // An unknown class is no error: the list is just empty.
  if (classId != kThunderboltInterfaceClass) return true;
  for (std::size_t i = 0; i < m_present.size(); ++i) {
    if (static_cast<int>(i) == m_failEnumerationAt) return false;
    paths->push_back(m_present[i]->Path());
  }
  return true;
}

std::unique_ptr<IThunderboltFile> CFakeThunderboltDriver::Open(const std::string& path, int* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Device paths name the same interface whatever their letter case.
  for (const auto& [name, code] : m_openErrors)
    if (code && SameText(name, path)) {
      *error = code;
      return nullptr;
    }
  for (const auto& device : m_present)
    if (SameText(device->Path(), path)) return std::make_unique<CFakeThunderboltDevice::CFile>(device);
  *error = ENOENT;
  return nullptr;
}

u64 CFakeThunderboltDriver::RegisterDeviceNotification(HWND hwnd, const std::string& classId) {
  // 0 is the failure result.
  if (!hwnd || classId != kThunderboltInterfaceClass) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  const u64 id = m_nextRegistration++;
  m_registrations[id] = hwnd;
  return id;
}

bool CFakeThunderboltDriver::UnregisterDeviceNotification(u64 registration) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // False for an unknown registration or one already given back.
  return m_registrations.erase(registration) > 0;
}

void CFakeThunderboltDriver::Announce(WPARAM event, const std::string& path) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The windows are copied so that posting happens without the lock. A window registered twice
    // gets two messages, each with its own payload.
    for (const auto& [id, hwnd] : m_registrations) windows.push_back(hwnd);
  }
  for (HWND hwnd : windows)
    PostMessageOwned(
        hwnd, WM_DEVICECHANGE, event,
        std::make_unique<SDevBroadcastInterface>(SDevBroadcastInterface{kThunderboltInterfaceClass, path}));
}
