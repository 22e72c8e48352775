#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "PtyPair.h"
#include "platform/serial/Win32Error.h"
#include "tests/support/HangGuard.h"
#include "unit/model/SerialCom.h"

namespace {

constexpr u32 kInvalidArg = static_cast<u32>(E_INVALIDARG);
constexpr auto kGuard = std::chrono::milliseconds(kvtest::kHangGuardMs);  // turns a hang into a failure only

// Records every chunk the reader thread hands over.
class RecordingSink : public CSerialCom::ISink {
 public:
  HRESULT OnSerialBytes(std::int32_t count, const u8* bytes) override {
    std::lock_guard lock(m_mutex);
    m_chunks.emplace_back(bytes, bytes + std::max(count, 0));
    m_cv.notify_all();
    return S_OK;
  }
  bool WaitForChunks(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, kGuard, [&] { return m_chunks.size() >= n; });
  }
  bool WaitForBytes(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, kGuard, [&] { return TotalLocked() >= n; });
  }
  std::vector<std::size_t> ChunkSizes() {
    std::lock_guard lock(m_mutex);
    std::vector<std::size_t> sizes;
    for (const auto& c : m_chunks) sizes.push_back(c.size());
    return sizes;
  }
  std::vector<u8> Bytes() {
    std::lock_guard lock(m_mutex);
    std::vector<u8> all;
    for (const auto& c : m_chunks) all.insert(all.end(), c.begin(), c.end());
    return all;
  }

 private:
  std::size_t TotalLocked() const {
    std::size_t n = 0;
    for (const auto& c : m_chunks) n += c.size();
    return n;
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::vector<u8>> m_chunks;
};

// A port whose reader thread ends at once, so the test drives reads and waits itself.
class QuietSerialCom : public CSerialCom {
 public:
  ~QuietSerialCom() override { Close(); }
  u32 ReaderLoop() override { return 0; }
};

// A port whose reader thread waits for the test's go before it starts: bytes sent after the open
// and before the go are all waiting at the reader's first port event.
class GatedSerialCom : public CSerialCom {
 public:
  ~GatedSerialCom() override {
    Go();
    Close();
  }
  u32 ReaderLoop() override {
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [this] { return m_go; });
    }
    return CSerialCom::ReaderLoop();
  }
  void Go() {
    std::lock_guard lock(m_mutex);
    m_go = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_go = false;
};

std::vector<u8> Pattern(std::size_t n) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 7 + 3);
  return v;
}

class SerialComPty : public ::testing::Test {
 protected:
  u32 OpenPort(CSerialCom& com) { return com.Open(pty.SlavePath().c_str(), 1024, 1024, &sink); }

  PtyPair pty;
  RecordingSink sink;
};

}  // namespace

TEST_F(SerialComPty, OpenWithoutSinkIsInvalidHandle) {
  CSerialCom com;
  EXPECT_EQ(com.Open(pty.SlavePath().c_str(), 1024, 1024, nullptr), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.GetLastError(), win32::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(com.IsOpen());
}

TEST_F(SerialComPty, OpenTwiceIsAlreadyInitializedAndStaysOpen) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  RecordingSink other;
  EXPECT_EQ(com.Open(pty.SlavePath().c_str(), 1024, 1024, &other), win32::ERROR_ALREADY_INITIALIZED);
  EXPECT_EQ(com.GetLastError(), win32::ERROR_ALREADY_INITIALIZED);
  EXPECT_TRUE(com.IsOpen());

  pty.Send({0xF0, 0x7D, 0x06, 0xF7});
  ASSERT_TRUE(sink.WaitForBytes(4)) << "bytes still reach the first sink";
  EXPECT_EQ(sink.Bytes(), (std::vector<u8>{0xF0, 0x7D, 0x06, 0xF7}));
  EXPECT_TRUE(other.Bytes().empty());
}

TEST_F(SerialComPty, OpenFailuresLeaveTheObjectClosed) {
  struct {
    const char* name;
    u32 code;
  } cases[] = {
      {"/dev/korvan-no-such-port", win32::ERROR_FILE_NOT_FOUND},
      {"/dev/korvan-no-such-dir/ttyS0", win32::ERROR_FILE_NOT_FOUND},
      {"/dev/null", win32::ERROR_INVALID_FUNCTION},  // not a serial device
      {"", win32::ERROR_INVALID_PARAMETER},
      {nullptr, win32::ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    CSerialCom com;
    EXPECT_EQ(com.Open(c.name, 1024, 1024, &sink), c.code) << (c.name ? c.name : "null");
    EXPECT_EQ(com.GetLastError(), c.code);
    EXPECT_FALSE(com.IsOpen());
    u32 written = 99;
    EXPECT_EQ(com.Write("x", 1, &written, 100), win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(com.Close(), 0u);
  }
}

TEST_F(SerialComPty, PortInUseIsRefusedUntilReleased) {
  auto first = std::make_unique<CSerialCom>();
  ASSERT_EQ(OpenPort(*first), 0u);
  CSerialCom second;
  EXPECT_EQ(OpenPort(second), win32::ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(second.IsOpen());

  first.reset();  // the destructor closes the port
  ASSERT_EQ(OpenPort(second), 0u);
  pty.Send({1, 2, 3});
  EXPECT_TRUE(sink.WaitForBytes(3));
}

TEST_F(SerialComPty, OpenConfiguresTheLine) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  termios t = pty.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(SerialComPty, HandshakeModes) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  // A pseudo-terminal has no modem lines; the settings that are stored there are checked.
  struct {
    int handshake;
    tcflag_t cflagOn;
    tcflag_t iflagOn;
  } accepted[] = {{2, 0, IXON | IXOFF}, {1, CRTSCTS, 0}, {0, 0, 0}};
  for (const auto& c : accepted) {
    ASSERT_EQ(com.SetLineSettings(19200, 8, 0, 0, c.handshake), 0u) << c.handshake;
    termios t = pty.SlaveSettings();
    EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflagOn) << c.handshake;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflagOn) << c.handshake;
  }

  // A pseudo-terminal always keeps 8 bits without parity; two stop bits are stored.
  ASSERT_EQ(com.SetLineSettings(19200, 8, 2, 2, 2), 0u);
  termios before = pty.SlaveSettings();
  EXPECT_NE(before.c_cflag & CSTOPB, 0u);
  for (int bad : {3, -1, 100}) {
    EXPECT_EQ(com.SetLineSettings(9600, 7, 0, 0, bad), kInvalidArg) << bad;
    EXPECT_EQ(com.GetLastError(), kInvalidArg);
    termios after = pty.SlaveSettings();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "nothing written for " << bad;
  }
  // Values termios cannot express are refused the same way, with the system's code.
  EXPECT_EQ(com.SetLineSettings(12345, 8, 0, 0, 0), win32::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(com.SetLineSettings(19200, 9, 0, 0, 0), win32::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(com.SetLineSettings(19200, 8, 0, 1, 0), win32::ERROR_INVALID_PARAMETER);
  termios after = pty.SlaveSettings();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(SerialComPty, OperationsOnAClosedPortAreInvalidHandle) {
  CSerialCom com;
  u8 buf[4];
  u32 n = 7;
  EXPECT_EQ(com.SetTimeouts(0), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.SetMask(1), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.SetLineSettings(19200, 8, 0, 0, 0), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.WaitEvent(0), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.Read(buf, 4, &n, 0), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(com.WriteString("abc", nullptr, 0), win32::ERROR_INVALID_HANDLE);
  EXPECT_EQ(com.Close(), 0u) << "never opened";
  EXPECT_EQ(com.Close(), 0u);
}

TEST_F(SerialComPty, TimeoutModesAndWaits) {
  QuietSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  u8 buf[8] = {};
  u32 n = 99;

  EXPECT_EQ(com.SetTimeouts(2), kInvalidArg);
  EXPECT_EQ(com.GetLastError(), kInvalidArg);
  EXPECT_EQ(com.Read(buf, 8, &n, 0), 0u) << "mode 0 is still in force";
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(com.WaitEvent(0), win32::ERROR_TIMEOUT);
  EXPECT_EQ(com.GetLastError(), win32::ERROR_TIMEOUT);

  pty.Send({1, 2, 3});
  ASSERT_EQ(com.WaitEvent(win32::INFINITE), 0u);
  ASSERT_EQ(com.SetTimeouts(1), 0u);
  // Mode 1 waits for the full count; on a timeout the bytes already taken are kept.
  EXPECT_EQ(com.Read(buf, 8, &n, 0), win32::ERROR_TIMEOUT);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(buf[2], 3);

  std::thread feeder([&] { pty.Send({4, 5, 6, 7, 8}); });
  EXPECT_EQ(com.Read(buf, 5, &n, win32::INFINITE), 0u);
  feeder.join();
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::vector<u8>(buf, buf + 5), (std::vector<u8>{4, 5, 6, 7, 8}));
}

TEST_F(SerialComPty, BufferedBurstIsHandedOverInFullChunks) {
  struct {
    std::size_t burst;
    std::vector<std::size_t> chunks;
  } cases[] = {
      {600, {256, 256, 88}},
      {256, {256, 0}},  // a full chunk is always followed by another read
      {1, {1}},
  };
  for (const auto& c : cases) {
    PtyPair pair;
    RecordingSink rec;
    const auto data = Pattern(c.burst);
    // The test's own look at the port's input is opened first: the open port is exclusive.
    ASSERT_TRUE(pair.WaitSlaveQueued(0));
    GatedSerialCom com;
    ASSERT_EQ(com.Open(pair.SlavePath().c_str(), 1024, 1024, &rec), 0u);
    pair.Send(data);
    // The bytes wait in the port before the reader starts, so its first port event sees all of
    // them.
    ASSERT_TRUE(pair.WaitSlaveQueued(static_cast<int>(c.burst)));
    com.Go();
    ASSERT_TRUE(rec.WaitForChunks(c.chunks.size()));
    EXPECT_EQ(com.Close(), 0u);
    EXPECT_EQ(rec.ChunkSizes(), c.chunks) << c.burst;
    EXPECT_EQ(rec.Bytes(), data);
  }
}

TEST_F(SerialComPty, BytesSentBeforeTheOpenAreDropped) {
  // A unit that talked while the port was closed: its backlog is not handed over.
  pty.Send(Pattern(700));
  ASSERT_TRUE(pty.WaitSlaveQueued(700));
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  const std::vector<u8> live = {0xF0, 0x7D, 0x01, 0xF7};
  pty.Send(live);
  ASSERT_TRUE(sink.WaitForBytes(live.size()));
  EXPECT_EQ(com.Close(), 0u);
  EXPECT_EQ(sink.Bytes(), live);
}

TEST_F(SerialComPty, LiveBurstArrivesWholeAndInOrder) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  const auto data = Pattern(3000);
  pty.Send(data);
  ASSERT_TRUE(sink.WaitForBytes(data.size()));
  EXPECT_EQ(sink.Bytes(), data);
  for (std::size_t s : sink.ChunkSizes()) EXPECT_LE(s, CSerialCom::kChunkSize);
}

TEST_F(SerialComPty, WritesArriveOnTheFarSide) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  const std::vector<u8> frame = {0xF0, 0x7D, 0x02, 0x00, 0xF7};
  u32 written = 0;
  EXPECT_EQ(com.Write(frame.data(), static_cast<u32>(frame.size()), &written, kvtest::kHangGuardMs), 0u);
  EXPECT_EQ(written, frame.size());
  EXPECT_EQ(com.WriteString("hello", &written, kvtest::kHangGuardMs), 0u);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(com.WriteString(nullptr, &written, 1000), win32::ERROR_INVALID_PARAMETER);

  auto got = pty.Receive(frame.size() + 5);
  std::vector<u8> want = frame;
  want.insert(want.end(), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(got, want);
}

TEST_F(SerialComPty, WriteTimesOutWhenTheFarSideDoesNotRead) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  const auto data = Pattern(1 << 20);  // far more than a terminal buffers
  u32 written = 0;
  EXPECT_EQ(com.Write(data.data(), static_cast<u32>(data.size()), &written, 50), win32::ERROR_TIMEOUT);
  EXPECT_EQ(com.GetLastError(), win32::ERROR_TIMEOUT);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  // What was reported written is what the far side gets, in order.
  auto got = pty.Receive(written);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  EXPECT_EQ(got.size(), written);
}

TEST_F(SerialComPty, CloseWithTheReaderBlocked) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  EXPECT_EQ(com.Close(), 0u);
  EXPECT_FALSE(com.IsOpen());
  EXPECT_EQ(com.Close(), 0u) << "a second close";

  // Bytes sent after the close stay in the port, untaken by the stopped reader; its next user
  // starts with an empty port and gets what comes after its open.
  pty.Send({9, 8, 7});
  ASSERT_TRUE(pty.WaitSlaveQueued(3));
  RecordingSink next;
  CSerialCom again;
  ASSERT_EQ(again.Open(pty.SlavePath().c_str(), 1024, 1024, &next), 0u);
  pty.Send({6, 5});
  ASSERT_TRUE(next.WaitForBytes(2));
  EXPECT_EQ(next.Bytes(), (std::vector<u8>{6, 5}));
  EXPECT_TRUE(sink.Bytes().empty());
}

TEST_F(SerialComPty, CloseEndsAWriteInProgress) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  const auto data = Pattern(1 << 20);
  u32 rc = 0, written = 0;
  std::thread writer(
      [&] { rc = com.Write(data.data(), static_cast<u32>(data.size()), &written, win32::INFINITE); });
  // Wait until the write has started filling the far side's buffer (the writer is joined below
  // whatever the wait's result).
  int queued = 0;
  EXPECT_TRUE(PollUntil([&] { return ioctl(pty.Master(), FIONREAD, &queued) == 0 && queued > 0; }))
      << "waited for the write to reach the far side; it holds " << queued << " bytes after the hang guard";
  EXPECT_EQ(com.Close(), 0u);
  writer.join();
  EXPECT_EQ(rc, win32::ERROR_OPERATION_ABORTED);
  EXPECT_LT(written, data.size());
}

TEST_F(SerialComPty, FarSideHangingUpEndsTheReader) {
  CSerialCom com;
  ASSERT_EQ(OpenPort(com), 0u);
  pty.Send({0xF0, 0xF7});
  ASSERT_TRUE(sink.WaitForBytes(2));
  pty.CloseMaster();
  EXPECT_EQ(com.Close(), 0u);
  EXPECT_EQ(sink.Bytes(), (std::vector<u8>{0xF0, 0xF7}));
}

TEST_F(SerialComPty, DestructorClosesAnOpenPort) {
  {
    CSerialCom com;
    ASSERT_EQ(OpenPort(com), 0u);
  }
  CSerialCom next;
  EXPECT_EQ(OpenPort(next), 0u) << "the port was released";
}
