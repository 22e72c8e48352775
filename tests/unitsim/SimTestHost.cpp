/*
 * Drives a unit from the calling thread: the constructor makes it and registers the host for
 * status, parameters and sending, and Pump hands received bytes to the unit's OnReceive and then
 * runs its loop. RunUntil and RunFor repeat Pump against the real clock. What the unit answers is
 * gathered in events, meters, m_reports and sent. m_fd ties the paths together: Pump reads it, the
 * send function writes to it, and both a closed read and OnStatus put it back to -1 through
 * Disconnect.
 */
#include "SimTestHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"

CSimTestHost::CSimTestHost(const std::wstring& model) : m_master(KvUnitMain(true, model)) {
  if (!m_master) return;
  m_master->dataCom->SetStatusCallback(this);
  m_master->params->RegisterParCallback(this);
  // send may take only part of the data, so the loop goes on at data + done. MSG_NOSIGNAL makes a
  // write to a closed peer return an error instead of raising SIGPIPE, which would end the test
  // process.
  m_master->ipCom->SetSendFunction([this](char* data, int length) {
    if (m_fd < 0) return static_cast<int>(E_FAIL);
    sent.append(data, static_cast<std::size_t>(length));
    int done = 0;
    while (done < length) {
      const ssize_t n = send(m_fd, data + done, static_cast<std::size_t>(length - done), MSG_NOSIGNAL);
      if (n <= 0) return static_cast<int>(E_FAIL);
      done += static_cast<int>(n);
    }
    return 0;
  });
}

CSimTestHost::~CSimTestHost() {
  Disconnect();
  if (m_meterFd >= 0) close(m_meterFd);
  // Members die in reverse order of declaration, so m_reports would go before the unit. Resetting
  // here keeps it alive for an OnStatus call made during the unit's teardown.
  m_master.reset();
}

bool CSimTestHost::Connect(const std::string& address, int port) {
  Disconnect();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  m_fd = fd;
  // A partial line left from the last connection must not be joined to the first bytes of this
  // one.
  m_buffer.clear();
  return true;
}

void CSimTestHost::Disconnect() {
  if (m_fd >= 0) {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
  }
  m_fd = -1;
}

bool CSimTestHost::OpenMeters(const std::string& address) {
  m_meterFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  socklen_t len = sizeof a;
  // sin_port is still 0, so bind picks a free port and getsockname writes it back into a for the
  // SetMeterTarget call.
  if (bind(m_meterFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(m_meterFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  IPpmCntl* meters = m_master->params->GetPpmCntl();
  if (!meters) return false;
  meters->RegisterPpmCallback(this);
  return meters->SetMeterTarget(std::wstring(address.begin(), address.end()), ntohs(a.sin_port)) == 0;
}

void CSimTestHost::Pump(int waitMs) {
  pollfd fds[2];
  int n = 0;
  if (m_fd >= 0) fds[n++] = {m_fd, POLLIN, 0};
  if (m_meterFd >= 0) fds[n++] = {m_meterFd, POLLIN, 0};
  if (n == 0) {
    poll(nullptr, 0, waitMs);
  } else {
    poll(fds, static_cast<nfds_t>(n), waitMs);
  }
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (fds[i].fd == m_meterFd) {
      char d[2048];
      const ssize_t got = recv(m_meterFd, d, sizeof d, MSG_DONTWAIT);
      if (got > 0) m_master->ipCom->OnReceive(d, static_cast<int>(got), true);
      continue;
    }
    char buf[1024];
    const ssize_t got = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got <= 0) {
      // The unit ended the connection, as the link sees it.
      Disconnect();
      continue;
    }
    m_buffer.append(buf, static_cast<std::size_t>(got));
    // One read can hold several lines or only part of one. OnReceive returns the bytes it used; at
    // 0 the rest stays in m_buffer until more arrives.
    for (;;) {
      const int used = m_master->ipCom->OnReceive(m_buffer.data(), static_cast<int>(m_buffer.size()), false);
      if (used <= 0) break;
      m_buffer.erase(0, static_cast<std::size_t>(used));
    }
  }
  m_loop.RunPending();
}

bool CSimTestHost::RunUntil(const std::function<bool()>& done, int guardMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(10);
  }
  return true;
}

void CSimTestHost::RunFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) Pump(5);
}

void CSimTestHost::Tick() {
  m_master->ipCom->Tick();
  m_loop.Advance(1000);
}

bool CSimTestHost::Saw(u32 bits) const {
  // All bits must stand in one report: 0x1 in one and 0x2 in another do not satisfy Saw(0x3).
  for (u32 f : m_reports)
    if ((f & bits) == bits) return true;
  return false;
}

HRESULT CSimTestHost::OnStatus(u32 flags) {
  // As the program's link: a unit that turns busy or stops answering loses its connection.
  const bool drop = (flags & (0x1000 | 0x10000)) && flags != m_flags;
  m_flags = flags;
  m_reports.push_back(flags);
  if (drop) Disconnect();
  return 0;
}

tKvResult CSimTestHost::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  events.push_back({event, index, value, text ? *text : std::wstring()});
  return 0;
}

tKvResult CSimTestHost::OnPpmData(u32 count, SPpmValue* values) {
  for (u32 i = 0; i < count; ++i) {
    meters.push_back(values[i]);
    values[i].consumed = 1;
  }
  return 0;
}

long CSimTestHost::Row(u32 id, u32 key) {
  u32 row = 0;
  return m_master->params->FindParam(id, key, &row) == 0 ? static_cast<long>(row) : -1;
}

float CSimTestHost::Value(u32 id, u32 key) {
  const long row = Row(id, key);
  // Stays as the result when the unit has no such row.
  float v = -99999.0f;
  if (row >= 0) m_master->params->GetValue(static_cast<u32>(row), &v, nullptr);
  return v;
}

std::wstring CSimTestHost::Text(u32 id, u32 key) {
  const long row = Row(id, key);
  std::wstring t;
  if (row >= 0) m_master->params->GetValue(static_cast<u32>(row), nullptr, &t);
  return t;
}
