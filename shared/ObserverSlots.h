#pragma once

// The observer table behind the registration faces of the system: a fixed number of slots, a
// registration handle of slot + 1, and callers that notify in slot order.

#include <array>

template <class T, unsigned N = 16>
class CObserverSlots {
 public:
  // Slot + 1 of the first free slot; 0 for a null observer or a full table. One observer may take
  // several slots.
  unsigned Add(T* observer) {
    if (!observer) return 0;
    for (unsigned i = 0; i < N; ++i) {
      if (!m_slots[i]) {
        m_slots[i] = observer;
        return i + 1;
      }
    }
    return 0;
  }
  // Clears slot handle - 1, also a free one; false for a handle outside 1..N.
  bool Remove(unsigned handle) {
    if (handle < 1 || handle > N) return false;
    m_slots[handle - 1] = nullptr;
    return true;
  }
  // The observer in a slot, or null.
  T* operator[](unsigned slot) const { return m_slots[slot]; }
  static constexpr unsigned size() { return N; }

 private:
  std::array<T*, N> m_slots{};
};
