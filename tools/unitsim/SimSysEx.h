#pragma once

// The simulated serial converter's framing: System Exclusive messages (F0, 7-bit body, F7) and
// 3-byte control changes (Bn, controller, value), read from what a host sends and written for
// the converter's own messages.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unitsim {

struct SMidiMessage {
  enum Kind : unsigned char { SysEx, Control };
  Kind kind = SysEx;
  // SysEx: the body between F0 and F7 (manufacturer, command, data); control change: the three
  // bytes with the status byte first.
  std::vector<std::uint8_t> bytes;
};

class CSysExReader {
 public:
  // Longest body kept; a longer message is dropped.
  static constexpr std::size_t kMaxBody = 511;

  // Reads bytes; every complete message is appended to `out`.
  void Feed(const std::uint8_t* data, std::size_t length, std::vector<SMidiMessage>* out);
  // Bytes that belonged to no complete message (stray data, interrupted or over-long messages).
  std::size_t Dropped() const { return m_dropped; }

 private:
  enum State : unsigned char { Idle, InSysEx, InControl };
  State m_state = Idle;
  std::vector<std::uint8_t> m_body;
  std::size_t m_dropped = 0;
};

// F0, manufacturer 0x7D, command, data, F7.
std::vector<std::uint8_t> FrameSysEx(std::uint8_t command, const std::vector<std::uint8_t>& data);

}  // namespace unitsim
