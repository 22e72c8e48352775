#include "unit/model/ComCont.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/loop/KvLoop.h"
#include "platform/serial/Win32Error.h"
#include "shared/Conversions.h"

namespace {

constexpr u32 kQueueSize = 1024;

// The port's device name. A name that does not convert cleanly, or holds a NUL, would name a
// different path than the host meant, so it is refused rather than cut to bytes.
bool PortPath(const std::wstring& name, std::string* out) {
  if (name.find(L'\0') != std::wstring::npos) return false;
  return CConversions::TryWideToUtf8(name, *out);
}

// Takes everything queued and empties the queue; the caller holds the queue's lock. A failing
// read of the queue empties it too and returns that failure.
HRESULT TakeAllLocked(CDataQueue& queue, std::vector<u8>* out) {
  std::int32_t count = 0;
  queue.GetCount(&count);
  out->clear();
  if (count <= 0) return S_OK;
  out->resize(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    HRESULT hr = queue.GetAt(i, &(*out)[static_cast<size_t>(i)]);
    if (FAILED(hr)) {
      out->clear();
      queue.Clear();
      return hr;
    }
  }
  queue.Clear();
  return S_OK;
}

}  // namespace

CComCont::CComCont(IOwner* owner) : m_owner(owner) {}

CComCont::~CComCont() {
  Close();
}

HRESULT CComCont::Open(const SComPortRecord* port, HWND target) {
  if (!port) return E_POINTER;
  // Opening over an open link would replace the queues under the running threads.
  if (m_port || m_writer.joinable()) return HRESULT_FROM_WIN32(win32::ERROR_ALREADY_INITIALIZED);
  m_record = port;
  if (!target) return E_POINTER;
  m_target = target;

  m_receive = CDataQueue::Create(CDataQueue::kUnitCapacity);
  m_send = CDataQueue::Create(CDataQueue::kUnitCapacity);
  {
    std::lock_guard guard(m_receiveLock);
    m_receiveLost = false;
    m_receiveClosing = false;
  }

  std::string path;
  if (!PortPath(port->portName, &path)) return HRESULT_FROM_WIN32(win32::ERROR_INVALID_NAME);
  m_port = std::make_unique<CSerialCom>();
  u32 rc = m_port->Open(path.c_str(), kQueueSize, kQueueSize, this);
  if (rc) {
    m_port.reset();
    return HRESULT_FROM_WIN32(rc);
  }

  {
    std::lock_guard guard(m_signalLock);
    m_stopWriter = false;
    m_sendPending = false;
  }
  try {
    m_writer = std::thread([this] { WriterThread(); });
  } catch (const std::system_error&) {
    Close();
    return HRESULT_FROM_WIN32(win32::ERROR_NOT_ENOUGH_MEMORY);
  }
  return S_OK;
}

void CComCont::StopWriter() {
  {
    std::lock_guard guard(m_signalLock);
    m_stopWriter = true;
  }
  m_signal.notify_all();
  if (m_writer.joinable()) m_writer.join();
}

HRESULT CComCont::Close() {
  // The writer first: it may be inside a write on the port, which the cancel ends at once (its
  // writes have a time limit besides). Only then is the port closed, which joins the reader.
  if (m_port) m_port->Cancel();
  // A reader waiting for room in the receive queue stops waiting; the cancelled port then ends it.
  {
    std::lock_guard guard(m_receiveLock);
    m_receiveClosing = true;
  }
  m_receiveRoom.notify_all();
  StopWriter();
  if (m_port) {
    m_port->Close();  // stops and joins the reader thread
    m_port.reset();
  }
  m_send.reset();
  m_receive.reset();
  return S_OK;
}

HRESULT CComCont::OnSerialBytes(std::int32_t count, const u8* bytes) {
  if (!bytes) return E_POINTER;
  if (count <= 0) return S_OK;
  if (!m_receive) return E_ACCESSDENIED;

  HRESULT hr = S_OK;
  {
    std::lock_guard guard(m_receiveLock);
    for (std::int32_t i = 0; i < count; ++i) {
      hr = m_receive->Push(&bytes[i]);
      if (FAILED(hr)) {
        // The half-received message is lost either way; the owner learns of the gap with the
        // next bytes it is handed, so it never glues two messages together.
        m_receive->Clear();
        m_receiveLost = true;
        break;
      }
    }
  }
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  if (FAILED(hr)) {
    PostMessage(m_target, WM_SERIAL_RX_ERROR, static_cast<WPARAM>(static_cast<std::intptr_t>(hr)), self);
  } else {
    PostMessage(m_target, WM_SERIAL_DATA, 0, self);
  }
  return hr;
}

std::int32_t CComCont::WaitForRoom() {
  std::unique_lock guard(m_receiveLock);
  std::int32_t room = 0;
  m_receiveRoom.wait(guard, [&] {
    if (m_receiveClosing || !m_receive) return true;
    std::int32_t count = 0;
    m_receive->GetCount(&count);
    room = m_receive->GetCapacity() - count;
    return room > 0;
  });
  return m_receiveClosing || !m_receive ? 0 : room;
}

HRESULT CComCont::ProcessReceived() {
  if (!m_receive) return E_ACCESSDENIED;
  std::vector<u8> bytes;
  bool lost = false;
  HRESULT hr;
  {
    // The gap and the bytes after it are taken together.
    std::lock_guard guard(m_receiveLock);
    lost = std::exchange(m_receiveLost, false);
    hr = TakeAllLocked(*m_receive, &bytes);
  }
  m_receiveRoom.notify_all();
  if (lost) m_owner->OnReceiveLost();
  if (FAILED(hr)) return hr;
  if (bytes.empty()) return S_OK;
  return m_owner->OnBytes(static_cast<u32>(bytes.size()), bytes.data());
}

HRESULT CComCont::QueueSend(u32 count, const u8* bytes) {
  if (!m_send) return E_ACCESSDENIED;
  if (!bytes) return E_POINTER;
  if (count == 0) return S_OK;
  HRESULT hr;
  {
    std::lock_guard guard(m_sendLock);
    hr = count > static_cast<u32>(m_send->GetCapacity())
             ? E_FAIL
             : m_send->PushBlock(bytes, static_cast<std::int32_t>(count));
  }
  {
    std::lock_guard guard(m_signalLock);
    m_sendPending = true;
  }
  m_signal.notify_all();
  return hr;
}

u32 CComCont::WriterThread() {
  std::vector<u8> bytes;
  for (;;) {
    {
      std::unique_lock guard(m_signalLock);
      m_signal.wait(guard, [this] { return m_stopWriter || m_sendPending; });
      if (m_stopWriter) return 0;
      m_sendPending = false;
    }
    // While the port is away the bytes stay queued for a later signal.
    if (!m_port || !m_record || !m_record->available.load() || !m_send) continue;
    HRESULT taken;
    {
      std::lock_guard guard(m_sendLock);
      taken = TakeAllLocked(*m_send, &bytes);
    }
    if (FAILED(taken) || bytes.empty()) continue;
    // A write that runs out of time drops the rest; the unit's parser resynchronises on the
    // next start byte.
    m_port->Write(bytes.data(), static_cast<u32>(bytes.size()), nullptr, kWriteTimeoutMs);
  }
}

void CComCont::Tick() {
  if (!m_owner) return;
  u32 ticks = m_owner->GetTickCounter();
  if (ticks <= kSilentTicksAgain) m_owner->SetTickCounter(++ticks);
  if (ticks == kSilentTicksAgain) m_owner->SetState(3, 0);
  if (ticks == kSilentTicks) m_owner->SetState(4, 0);
}
