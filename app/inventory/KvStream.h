#pragma once

// A fixed-capacity byte stream in memory, through which setting files are written and read, every
// stored unit record is kept and a unit's parameter dump is carried to another unit. One position
// serves reading and writing; there is no separate end of data: reads and writes run up to the
// capacity. The buffer's bytes are zero when the stream is made, so a record that a file cuts
// short reads as zeros where bytes are missing.

#include "KvTypes.h"

class CKvStream {
 public:
  explicit CKvStream(unsigned capacity);
  virtual ~CKvStream();
  CKvStream(const CKvStream&) = delete;
  CKvStream& operator=(const CKvStream&) = delete;

  // Releases the buffer; capacity and position become 0.
  void Free();
  // Copies min(n, capacity - position) bytes; 0 also when fewer than n were there.
  tKvResult Read(u8* dst, unsigned n, unsigned* read);
  // Copies min(n, capacity - position) bytes; E_ACCESSDENIED when not all n fitted.
  tKvResult Write(const u8* src, unsigned n, unsigned* written);
  // Origin 0: from the start (no upper limit; negative gives E_KV_INVALID); 1: from the current
  // position, 2: from the end (capacity); both clamped to 0..capacity. Any other origin gives
  // E_KV_INVALID and leaves the position.
  tKvResult Seek(int offset, int origin, unsigned* newPosition);
  // Takes min(n, capacity - position) bytes and puts as many of them into dst as fit there; the
  // bytes that do not fit are lost.
  tKvResult CopyTo(CKvStream* dst, unsigned n, unsigned* read, unsigned* written);

  unsigned GetCapacity() const { return m_capacity; }
  unsigned GetPosition() const { return m_position; }
  const u8* Data() const { return m_buffer; }

 private:
  unsigned Available() const { return m_position < m_capacity ? m_capacity - m_position : 0; }

  u8* m_buffer = nullptr;
  u32 m_capacity = 0;
  u32 m_position = 0;
};
