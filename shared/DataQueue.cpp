/*
 * Bytes go into a heap array that the constructor allocates once, and m_count marks both the fill
 * level and the next write position. Reading consumes nothing, so space comes back only through
 * Clear.
 */
#include "shared/DataQueue.h"

#include <cstring>

std::unique_ptr<CDataQueue> CDataQueue::Create(std::int32_t capacity) {
  if (capacity <= 0) return nullptr;
  return std::make_unique<CDataQueue>(capacity);
}

// m_bytes is sized from m_capacity, so m_capacity must stay declared first.
CDataQueue::CDataQueue(std::int32_t capacity)
    : m_capacity(capacity > 0 ? capacity : 0), m_bytes(new u8[m_capacity > 0 ? m_capacity : 1]) {}

CDataQueue::~CDataQueue() = default;

HRESULT CDataQueue::Push(const u8* byte) {
  if (!byte) return E_POINTER;
  if (m_count >= m_capacity) return E_FAIL;
  m_bytes[m_count++] = *byte;
  return S_OK;
}

HRESULT CDataQueue::PushBlock(const u8* bytes, std::int32_t count) {
  if (count < 0) return E_KV_INVALID;
  if (count == 0) return S_OK;
  if (!bytes) return E_POINTER;
  // Subtracting cannot overflow because m_count never exceeds m_capacity, whereas m_count + count
  // could.
  if (count > m_capacity - m_count) return E_FAIL;
  std::memcpy(m_bytes.get() + m_count, bytes, static_cast<size_t>(count));
  m_count += count;
  return S_OK;
}

HRESULT CDataQueue::GetAt(std::int32_t position, u8* out) const {
  if (!out) return E_POINTER;
  if (position < 0 || position >= m_count) return E_KV_INVALID;
  *out = m_bytes[position];
  return S_OK;
}

HRESULT CDataQueue::GetCount(std::int32_t* out) const {
  if (!out) return E_POINTER;
  *out = m_count;
  return S_OK;
}

HRESULT CDataQueue::Clear() {
  m_count = 0;
  return S_OK;
}
