#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>

#include "platform/serial/Win32Error.h"

namespace {

// Time left of a call's time limit, in the form poll() takes (-1: no limit).
class Deadline {
 public:
  explicit Deadline(u32 timeoutMs)
      : m_infinite(timeoutMs == win32::INFINITE),
        m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  int RemainingMs() const {
    if (m_infinite) return -1;
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }

 private:
  bool m_infinite;
  std::chrono::steady_clock::time_point m_end;
};

bool SpeedOf(u32 baud, speed_t* out) {
  static const struct {
    u32 baud;
    speed_t speed;
  } kSpeeds[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},    {2400, B2400},
                 {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},  {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& s : kSpeeds) {
    if (s.baud == baud) {
      *out = s.speed;
      return true;
    }
  }
  return false;
}

// Raises or drops the modem lines. Devices without them (a pseudo-terminal) refuse the request;
// that is not an error for the caller.
void SetModemLines(int fd, bool assert) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, assert ? TIOCMBIS : TIOCMBIC, &bits);
}

}  // namespace

CSerialPort::~CSerialPort() {
  Close();
}

bool CSerialPort::IsOpen() const {
  std::shared_lock lock(m_lock);
  return m_fd >= 0;
}

u32 CSerialPort::Open(const char* path) {
  std::unique_lock lock(m_lock);
  if (m_fd >= 0) return win32::ERROR_ALREADY_INITIALIZED;
  if (!path || !*path) return win32::ERROR_INVALID_PARAMETER;

  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EISDIR ? win32::ERROR_ACCESS_DENIED : win32::ErrorFromErrno(errno);
  auto fail = [fd](int err) {
    ::close(fd);
    return win32::ErrorFromErrno(err);
  };
  if (!isatty(fd)) return fail(ENOTTY);
  // The port is ours alone while open: an advisory lock that every opener through this class
  // honours (root included), plus the terminal's own exclusive mode for other programs.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  (void)ioctl(fd, TIOCEXCL);

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail(errno);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_iflag |= IGNBRK;  // a line break is an event, not a byte of data
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno);
  // A port starts empty when it is opened: what a unit sent while nobody had the port open (a
  // converter powered before the program started) belongs to no session, and a backlog of it
  // would only overflow the first reads.
  (void)tcflush(fd, TCIFLUSH);

  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail(errno);
  m_fd = fd;
  m_wakeFd = wake;
  return win32::ERROR_SUCCESS;
}

void CSerialPort::Close() {
  Wake();
  std::unique_lock lock(m_lock);
  if (m_fd >= 0) {
    (void)ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);  // also releases the advisory lock
    m_fd = -1;
  }
  if (m_wakeFd >= 0) {
    ::close(m_wakeFd);
    m_wakeFd = -1;
  }
}

void CSerialPort::Wake() {
  std::shared_lock lock(m_lock);
  if (m_wakeFd < 0) return;
  u64 one = 1;
  // The counter stays non-zero until Close, so every later wait ends at once too.
  (void)!::write(m_wakeFd, &one, sizeof one);
}

u32 CSerialPort::SetLine(u32 baud, u8 byteSize, u8 parity, u8 stopBits, int handshake) {
  std::shared_lock lock(m_lock);
  if (m_fd < 0) return win32::ERROR_INVALID_HANDLE;

  speed_t speed;
  if (!SpeedOf(baud, &speed)) return win32::ERROR_INVALID_PARAMETER;
  if (byteSize < 5 || byteSize > 8) return win32::ERROR_INVALID_PARAMETER;
  if (parity > PARITY_SPACE) return win32::ERROR_INVALID_PARAMETER;
  if (stopBits != STOPBITS_ONE && stopBits != STOPBITS_TWO) return win32::ERROR_INVALID_PARAMETER;
  if (handshake < HANDSHAKE_NONE || handshake > HANDSHAKE_XONXOFF) return win32::ERROR_INVALID_PARAMETER;

  termios tio{};
  if (tcgetattr(m_fd, &tio) != 0) return win32::ErrorFromErrno(errno);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);

  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[byteSize - 5];

  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (parity) {
    case PARITY_ODD:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case PARITY_EVEN:
      tio.c_cflag |= PARENB;
      break;
    case PARITY_MARK:
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case PARITY_SPACE:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // Check received parity only when the line carries it.
  if (parity != PARITY_NONE) {
    tio.c_iflag |= INPCK;
  } else {
    tio.c_iflag &= ~INPCK;
  }

  if (stopBits == STOPBITS_TWO) {
    tio.c_cflag |= CSTOPB;
  } else {
    tio.c_cflag &= ~CSTOPB;
  }

  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (handshake == HANDSHAKE_HARDWARE) tio.c_cflag |= CRTSCTS;
  if (handshake == HANDSHAKE_XONXOFF) tio.c_iflag |= IXON | IXOFF;

  if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return win32::ErrorFromErrno(errno);
  SetModemLines(m_fd, handshake != HANDSHAKE_XONXOFF);
  return win32::ERROR_SUCCESS;
}

// Waits for events on the port or the wake signal. Called with the shared lock held.
u32 CSerialPort::PollFor(short events, int timeoutMs, short* revents) {
  pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
  int n;
  do {
    n = ::poll(fds, 2, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return win32::ErrorFromErrno(errno);
  if (fds[1].revents) return win32::ERROR_OPERATION_ABORTED;
  if (n == 0) return win32::ERROR_TIMEOUT;
  *revents = fds[0].revents;
  return win32::ERROR_SUCCESS;
}

u32 CSerialPort::WaitReadable(bool wantReadable, u32 timeoutMs, u32* events) {
  if (events) *events = 0;
  std::shared_lock lock(m_lock);
  if (m_fd < 0) return win32::ERROR_INVALID_HANDLE;
  Deadline deadline(timeoutMs);
  short rev = 0;
  u32 rc = PollFor(wantReadable ? POLLIN : 0, deadline.RemainingMs(), &rev);
  if (rc) return rc;
  if (rev & POLLNVAL) return win32::ERROR_INVALID_HANDLE;
  if (rev & (POLLHUP | POLLERR)) {
    // Hand over what is still buffered before reporting the device gone.
    int avail = 0;
    if (!wantReadable || ioctl(m_fd, FIONREAD, &avail) != 0 || avail <= 0)
      return win32::ERROR_DEVICE_NOT_CONNECTED;
  }
  if (events) *events = EVENT_READABLE;
  return win32::ERROR_SUCCESS;
}

u32 CSerialPort::Read(void* buffer, u32 size, u32* got, bool waitAll, u32 timeoutMs) {
  u32 done = 0;
  if (got) *got = 0;
  std::shared_lock lock(m_lock);
  if (m_fd < 0) return win32::ERROR_INVALID_HANDLE;
  if (!buffer && size) return win32::ERROR_INVALID_PARAMETER;
  Deadline deadline(timeoutMs);
  auto* bytes = static_cast<u8*>(buffer);
  u32 rc = win32::ERROR_SUCCESS;
  while (done < size) {
    ssize_t n = ::read(m_fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<u32>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      rc = win32::ErrorFromErrno(errno);
      break;
    }
    if (!waitAll) break;
    short rev = 0;
    rc = PollFor(POLLIN, deadline.RemainingMs(), &rev);
    if (rc) break;
    if ((rev & (POLLHUP | POLLERR | POLLNVAL)) && !(rev & POLLIN)) {
      rc = win32::ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
    if (n == 0 && (rev & POLLHUP)) {  // end of file after a hang-up: nothing more will come
      rc = win32::ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
  }
  if (got) *got = done;
  return rc;
}

u32 CSerialPort::Write(const void* data, u32 length, u32* written, u32 timeoutMs) {
  u32 done = 0;
  if (written) *written = 0;
  std::shared_lock lock(m_lock);
  if (m_fd < 0) return win32::ERROR_INVALID_HANDLE;
  if (!data && length) return win32::ERROR_INVALID_PARAMETER;
  Deadline deadline(timeoutMs);
  const auto* bytes = static_cast<const u8*>(data);
  u32 rc = win32::ERROR_SUCCESS;
  while (done < length) {
    ssize_t n = ::write(m_fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<u32>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      rc = win32::ErrorFromErrno(errno);
      break;
    }
    short rev = 0;
    rc = PollFor(POLLOUT, deadline.RemainingMs(), &rev);
    if (rc) break;
    if ((rev & (POLLHUP | POLLERR | POLLNVAL)) && !(rev & POLLOUT)) {
      rc = win32::ERROR_DEVICE_NOT_CONNECTED;
      break;
    }
  }
  if (written) *written = done;
  return rc;
}
