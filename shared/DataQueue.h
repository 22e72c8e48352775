#pragma once

// A fixed-capacity byte buffer that carries bytes between threads. It is not a ring: bytes are
// appended, read by position from 0 to count - 1, and then the whole queue is emptied with Clear.
// It has no lock of its own; its users lock around every access.

#include <cstdint>
#include <memory>

#include "KvTypes.h"

class CDataQueue {
 public:
  // Capacity of the queues of the unit library's serial links.
  static constexpr std::int32_t kUnitCapacity = 512;
  // Capacity of the MIDI library's input queue.
  static constexpr std::int32_t kMidiCapacity = 2048;

  // A new, empty queue of the given capacity; null when the capacity is not positive.
  static std::unique_ptr<CDataQueue> Create(std::int32_t capacity);

  explicit CDataQueue(std::int32_t capacity);
  CDataQueue(const CDataQueue&) = delete;
  CDataQueue& operator=(const CDataQueue&) = delete;

  // Appends one byte: E_FAIL when the queue is full (the byte is not stored), E_POINTER for null.
  HRESULT Push(const u8* byte);
  // Appends count bytes, all of them or none: E_FAIL when they do not all fit (nothing is stored),
  // E_POINTER for null bytes, 0x80000003 for a negative count. Keeps a framed message whole.
  HRESULT PushBlock(const u8* bytes, std::int32_t count);
  // The byte at position: E_POINTER for null out, 0x80000003 outside 0..count - 1.
  HRESULT GetAt(std::int32_t position, u8* out) const;
  // The number of bytes held: E_POINTER for null out.
  HRESULT GetCount(std::int32_t* out) const;
  HRESULT Clear();

  std::int32_t GetCapacity() const { return m_capacity; }

  virtual ~CDataQueue();

 private:
  std::int32_t m_capacity;
  std::unique_ptr<u8[]> m_bytes;
  std::int32_t m_count = 0;
};
