#pragma once

// The transport of one serial unit: the port with its reader thread, a receive queue and a send
// queue (512 bytes each, each under its own lock) and a writer thread. The reader queues what
// arrives and posts WM_SERIAL_DATA to the host's window; the host then calls ProcessReceived on
// its UI thread, which hands the bytes to the session. The reader reads no more from the port
// than the receive queue has room for: while the UI thread has not taken what is queued, what a
// unit sends on waits in the terminal's buffer, so a burst larger than the queue (a unit's
// answers to two handshakes under way at once) reaches the session whole however late the UI
// thread comes to it. What the session sends is queued whole and written by the writer thread.
//
// Closing stops and joins the writer first, then closes the port (which joins the reader), then
// frees the queues: no thread ever touches a closed port or a freed queue.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "IComControl.h"
#include "KvTypes.h"
#include "shared/DataQueue.h"
#include "unit/model/SerialCom.h"

class CComCont : public IComControl, public CSerialCom::ISink {
 public:
  // The session that owns the link: it parses the received bytes and keeps the tick counter and
  // the status flags. Called on the UI thread only.
  class IOwner {
   public:
    virtual HRESULT OnBytes(u32 count, const u8* bytes) = 0;
    virtual u32 GetTickCounter() const = 0;
    virtual void SetTickCounter(u32 ticks) = 0;
    virtual HRESULT SetState(int kind, u32 flag) = 0;
    // Received bytes were lost to a full receive queue; the bytes handed over next are the first
    // ones after the gap.
    virtual void OnReceiveLost() = 0;

   protected:
    ~IOwner() = default;
  };

  // Ticks without an identity message after which the unit counts as not responding, and the
  // count at which the tick counter stops.
  static constexpr u32 kSilentTicks = 6;
  static constexpr u32 kSilentTicksAgain = 30;
  static constexpr u32 kMaxTicks = 31;
  // The longest a write may wait for the port (a 512-byte queue takes about 270 ms at 19200 baud).
  static constexpr u32 kWriteTimeoutMs = 2000;

  explicit CComCont(IOwner* owner);
  CComCont(const CComCont&) = delete;
  CComCont& operator=(const CComCont&) = delete;

  // IComControl
  HRESULT Open(const SComPortRecord* port, HWND target) override;
  HRESULT Close() override;
  HRESULT ProcessReceived() override;
  void Tick() override;

  // Queues a framed message for sending, all of it or nothing: E_FAIL when it does not fit
  // (nothing queued), E_ACCESSDENIED before the first Open, E_POINTER for null bytes.
  HRESULT QueueSend(u32 count, const u8* bytes);

  // CSerialCom::ISink: a chunk from the reader thread. A chunk that does not fit empties the
  // queue and drops the rest of the chunk; the next ProcessReceived tells the owner of the gap
  // before it hands over what came after it.
  HRESULT OnSerialBytes(std::int32_t count, const u8* bytes) override;
  // CSerialCom::ISink: the free room of the receive queue, waiting until ProcessReceived made
  // some; 0 once Close has begun.
  std::int32_t WaitForRoom() override;

  virtual ~CComCont();

 private:
  u32 WriterThread();
  void StopWriter();

  IOwner* const m_owner;
  std::unique_ptr<CSerialCom> m_port;
  const SComPortRecord* m_record = nullptr;
  std::unique_ptr<CDataQueue> m_receive;
  std::unique_ptr<CDataQueue> m_send;
  bool m_receiveLost = false;     // under m_receiveLock: bytes were dropped since the last take
  bool m_receiveClosing = false;  // under m_receiveLock: Close has begun, the reader waits no more
  std::mutex m_receiveLock;
  std::condition_variable m_receiveRoom;  // ProcessReceived emptied the receive queue
  std::mutex m_sendLock;
  std::thread m_writer;
  // The writer's two events: stop, and bytes queued.
  std::mutex m_signalLock;
  std::condition_variable m_signal;
  bool m_stopWriter = false;
  bool m_sendPending = false;
  HWND m_target = nullptr;
};
