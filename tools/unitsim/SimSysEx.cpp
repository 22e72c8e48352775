/*
 * Turns a host's byte stream into whole messages and builds frames the other way. The reader keeps
 * its state and partial body between calls, so a message may arrive split over several Feed calls.
 * Each status byte ends whatever was in progress.
 */
#include "tools/unitsim/SimSysEx.h"

namespace unitsim {

void CSysExReader::Feed(const std::uint8_t* data, std::size_t length, std::vector<SMidiMessage>* out) {
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0xF0) {
      m_dropped += m_body.size();
      m_body.clear();
      m_state = InSysEx;
      continue;
    }
    if (b == 0xF7) {
      if (m_state == InSysEx) {
        out->push_back({SMidiMessage::SysEx, m_body});
      } else {
        m_dropped += m_body.size() + 1;
      }
      m_body.clear();
      m_state = Idle;
      continue;
    }
    if ((b & 0xF0) == 0xB0) {
      m_dropped += m_body.size();
      m_body.assign(1, b);
      m_state = InControl;
      continue;
    }
    // An over-long message lands here too: once its body passes 511 bytes the state is Idle, so
    // the rest counts as stray.
    if (b >= 0x80 || m_state == Idle) {
      // Any other status byte ends the message in progress; data outside a message is stray.
      m_dropped += m_body.size() + 1;
      m_body.clear();
      m_state = Idle;
      continue;
    }
    m_body.push_back(b);
    if (m_state == InControl && m_body.size() == 3) {
      out->push_back({SMidiMessage::Control, m_body});
      m_body.clear();
      m_state = Idle;
    } else if (m_state == InSysEx && m_body.size() > kMaxBody) {
      m_dropped += m_body.size();
      m_body.clear();
      m_state = Idle;
    }
  }
}

// Data bytes are masked to 7 bits so that none can pass for a status byte; the command goes in as
// given.
std::vector<std::uint8_t> FrameSysEx(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> frame{0xF0, 0x7D, command};
  for (std::uint8_t b : data) frame.push_back(b & 0x7F);
  frame.push_back(0xF7);
  return frame;
}

}  // namespace unitsim
