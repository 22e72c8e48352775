#pragma once

// The MIDI library's two ports. The input port takes short messages and SysEx pieces on the MIDI
// back end's thread, appends their bytes to a 2048-byte queue under its lock and posts
// WM_SINK_EVENT (or WM_SINK_OVERFLOW when the queue ran full and was emptied) to the
// message-support window, whose sink takes the bytes on the UI thread. The output port sends a
// 3-byte short message or one SysEx block of at most 256 bytes.
//
// Opening, closing and sending run on the UI thread. Closing a port waits until no callback of
// it runs or starts.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "IKvMessages.h"
#include "KvTypes.h"
#include "platform/loop/KvLoop.h"
#include "platform/midi/MidiDevices.h"
#include "shared/DataQueue.h"

class CMidiInput {
 public:
  // window: where to post (null: nothing is posted); owner: the lParam of every post.
  CMidiInput(HWND window, LPARAM owner);
  virtual ~CMidiInput();
  CMidiInput(const CMidiInput&) = delete;
  CMidiInput& operator=(const CMidiInput&) = delete;

  // Closes first. -1 with option false: stays closed, 0. Otherwise opens port deviceId of the
  // back end's input list: 0, or E_FAIL with the port closed and id -1.
  HRESULT Open(int deviceId, bool option);
  // Always 0; id -1, option false.
  HRESULT Close();
  // The open port's id (-1 none); the option through a non-null pointer.
  int GetDevice(bool* option) const;

  // Appends bytes to the queue and posts (back end's thread). E_POINTER for null bytes, 0 for
  // none; E_FAIL when the queue ran full: it is emptied, the rest of the bytes dropped, and
  // WM_SINK_OVERFLOW posted instead of WM_SINK_EVENT.
  HRESULT QueueBytes(u32 count, const u8* bytes);
  // A SysEx piece from the back end: queued as QueueBytes does; nothing for an empty piece.
  HRESULT OnLongData(const std::vector<u8>& piece);
  // What the back end delivers: a lone active-sensing message is dropped, a short message is
  // queued as its three bytes (zeros after a 1- or 2-byte message), a SysEx piece as it is.
  void MidiInProc(const SMidiInEvent& event);

  // The UI thread's take: every queued byte in order, the queue emptied. A failing read of the
  // queue empties it and yields nothing.
  std::vector<u8> TakeQueued();

 private:
  HRESULT Append(const u8* bytes, u32 count);

  const HWND m_window;
  const LPARAM m_owner;
  std::unique_ptr<CDataQueue> m_queue = CDataQueue::Create(CDataQueue::kMidiCapacity);
  std::mutex m_lock;  // guards the queue
  std::unique_ptr<IMidiInPort> m_port;
  std::atomic<int> m_id{-1};
  bool m_option = false;
};

class CMidiOutput {
 public:
  // SysEx blocks waiting while one is with the back end; a send beyond them fails.
  static constexpr std::size_t kMaxPendingBlocks = 16;
  static constexpr u32 kMaxSysEx = 256;

  CMidiOutput() = default;
  virtual ~CMidiOutput();
  CMidiOutput(const CMidiOutput&) = delete;
  CMidiOutput& operator=(const CMidiOutput&) = delete;

  // Closes first. -1 with option false: stays closed, 0. Otherwise opens port deviceId of the
  // back end's output list: 0, or E_FAIL with id -1.
  HRESULT Open(int deviceId, bool option);
  // Always 0; id -1, option false. A block still waiting is dropped.
  HRESULT Close();
  int GetDevice(bool* option) const;

  // Length 3: a short message (first byte lowest), 0 or E_FAIL (also when closed). Otherwise:
  // E_ACCESSDENIED when closed, E_FAIL for more than 256 bytes or none; else the block is sent,
  // or queued in order behind the block the back end still holds; 0, or E_FAIL when refused or
  // too many wait.
  HRESULT Send(u32 length, const u8* bytes);
  // Set while a SysEx block is with the back end.
  bool Busy() const { return m_busy.load() != 0; }

 private:
  // The back end's report that the block is done (any thread): the next waiting block goes out.
  void MidiOutProc();

  mutable std::recursive_mutex m_mutex;  // the port, the waiting blocks; held while sending
  std::unique_ptr<IMidiOutPort> m_port;
  std::deque<std::vector<u8>> m_pending;
  std::atomic<int> m_busy{0};
  int m_id = -1;
  bool m_option = false;
};
