/*
 * Moves bytes through one position that reading, writing, seeking and copying share, so reading
 * back what was just written first needs a Seek back. Each transfer is cut to the room left before
 * the capacity and advances the position by what it moved. Without a buffer, Read, Write and Seek
 * refuse, while CopyTo succeeds and takes nothing.
 */
#include "app/inventory/KvStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

CKvStream::CKvStream(unsigned capacity) {
  if (capacity == 0) return;
  // A failed allocation throws nothing: the capacity stays 0, which callers can test.
  m_buffer = new (std::nothrow) u8[capacity]();
  if (m_buffer) m_capacity = capacity;
}

CKvStream::~CKvStream() {
  Free();
}

void CKvStream::Free() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_capacity = 0;
  m_position = 0;
}

tKvResult CKvStream::Read(u8* dst, unsigned n, unsigned* read) {
  if (!dst) return E_POINTER;
  if (!m_buffer || m_capacity == 0) return E_ACCESSDENIED;
  const unsigned count = std::min(n, Available());
  if (count) std::memcpy(dst, m_buffer + m_position, count);
  m_position += count;
  if (read) *read = count;
  return S_OK;
}

tKvResult CKvStream::Write(const u8* src, unsigned n, unsigned* written) {
  if (!src) return E_POINTER;
  if (!m_buffer || m_capacity == 0) return E_ACCESSDENIED;
  const unsigned count = std::min(n, Available());
  if (count) std::memcpy(m_buffer + m_position, src, count);
  m_position += count;
  if (written) *written = count;
  return count < n ? E_ACCESSDENIED : S_OK;
}

tKvResult CKvStream::Seek(int offset, int origin, unsigned* newPosition) {
  if (!m_buffer || m_capacity == 0) return E_ACCESSDENIED;
  long long target = 0;
  switch (origin) {
    case 0:
      if (offset < 0) return E_KV_INVALID;
      // May land past the end: with capacity 10, Seek(12, 0) gives position 12, Available() is
      // then 0 and a Read returns S_OK with 0 bytes.
      m_position = static_cast<u32>(offset);
      break;
    case 1:
    case 2:
      target =
          (origin == 1 ? static_cast<long long>(m_position) : static_cast<long long>(m_capacity)) + offset;
      m_position = static_cast<u32>(std::clamp<long long>(target, 0, m_capacity));
      break;
    default:
      return E_KV_INVALID;
  }
  if (newPosition) *newPosition = m_position;
  return S_OK;
}

tKvResult CKvStream::CopyTo(CKvStream* dst, unsigned n, unsigned* read, unsigned* written) {
  if (!dst) return E_POINTER;
  const unsigned taken = m_buffer ? std::min(n, Available()) : 0;
  const u8* from = m_buffer ? m_buffer + m_position : nullptr;
  m_position += taken;
  if (read) *read = taken;
  // The source has already moved on: with 8 bytes taken and room for 5, 3 are skipped. Without a
  // destination buffer *written is left untouched.
  if (dst->m_buffer && dst->m_capacity) {
    const unsigned put = std::min(taken, dst->Available());
    if (put) std::memmove(dst->m_buffer + dst->m_position, from, put);
    dst->m_position += put;
    if (written) *written = put;
  }
  return S_OK;
}
