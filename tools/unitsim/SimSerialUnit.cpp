/*
 * Simulates a converter that speaks MIDI: OnBytes turns incoming bytes into messages, Handle
 * changes the stored settings or queues an answer, and TakeOutput hands over what is queued. SysEx
 * messages read and write the settings block whole, while a control change reaches a single byte
 * through AddressOfController. Poll adds periodic identity messages and TurnControl adds changes
 * made on the unit; both use the same queue, so output keeps the order of events. Methods called
 * from outside take m_mutex once; Queue, SendBlock, SendName and Handle take no lock and rely on
 * their caller holding it.
 */
#include "tools/unitsim/SimSerialUnit.h"

#include <algorithm>
#include <utility>

namespace unitsim {

namespace {

// Command bytes of the converter's SysEx messages.
constexpr std::uint8_t kIdentity = 0x01;
constexpr std::uint8_t kRequest = 0x02;
constexpr std::uint8_t kConfiguration = 0x03;
constexpr std::uint8_t kBlock = 0x04;
constexpr std::uint8_t kWriteBlock = 0x05;
constexpr std::uint8_t kAcknowledge = 0x06;
constexpr std::uint8_t kText = 0x07;
constexpr std::uint8_t kWriteText = 0x08;
constexpr std::uint8_t kRecords = 0x09;
constexpr std::uint8_t kWriteRecords = 0x0A;

// What the host asks for with a request message.
constexpr std::uint8_t kAskConfiguration = 0x00;
constexpr std::uint8_t kAskBlock = 0x01;
constexpr std::uint8_t kAskName = 0x02;
constexpr std::uint8_t kAskStatus = 0x03;
constexpr std::uint8_t kAskDefaults = 0x04;
constexpr std::uint8_t kAskRecords = 0x05;

// The status values take addresses 213 to 248, one for each controller from 64 to 99 of table 1;
// the range in AddressOfController and the loop that answers kAskStatus must change with these
// two.
constexpr int kStatusBase = 213;
constexpr int kStatusLength = 36;

}  // namespace

// Maps a controller to its setting's address, or -1 when it has none. Paired settings interleave:
// controllers 4 and 5 give 42 and 44, while 36 and 37 give 43 and 45.
int CSerialUnit::AddressOfController(int table, int c) {
  if (table == 1) return c >= 64 && c <= 99 ? kStatusBase + (c - 64) : -1;
  if (table != 0) return -1;
  if (c >= 4 && c <= 11) return 42 + 2 * (c - 4);
  if (c >= 12 && c <= 19) return 82 + 2 * (c - 12);
  if (c >= 36 && c <= 43) return 43 + 2 * (c - 36);
  if (c >= 44 && c <= 51) return 83 + 2 * (c - 44);
  if (c >= 64 && c <= 87) return 58 + (c - 64);
  if (c >= 88 && c <= 95) return 106 + (c - 88);
  if (c >= 96 && c <= 99) return 25 + (c - 96);
  static constexpr int k100[] = {209, 187, 212};
  static constexpr int k115[] = {5, 3, 4};
  static constexpr int k118[] = {29, 30, 39, 2};
  if (c >= 100 && c <= 102) return k100[c - 100];
  if (c >= 103 && c <= 106) return 18 + (c - 103);
  if (c >= 107 && c <= 110) return 98 + (c - 107);
  if (c >= 111 && c <= 114) return 188 + (c - 111);
  if (c >= 115 && c <= 117) return k115[c - 115];
  if (c >= 118 && c <= 121) return k118[c - 118];
  if (c >= 122 && c <= 125) return 192 + (c - 122);
  if (c == 126) return 114;
  return -1;
}

CSerialUnit::CSerialUnit(SSerialUnitConfig config)
    : m_config(std::move(config)), m_block(kBlockLength, 0), m_status(kStatusLength, 0) {
  // A unit as delivered: 48 kHz, mic gains at 0 dB.
  m_block[26 - kBlockBase] = 1;
  // Controllers 4 to 11 reach these same even addresses, 42 to 56. The answer to kAskDefaults
  // writes the same start values again, so both places must agree.
  for (int ch = 0; ch < 8; ++ch) m_block[static_cast<std::size_t>(42 + 2 * ch - kBlockBase)] = 18;
}

void CSerialUnit::Queue(const std::vector<std::uint8_t>& bytes) {
  m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

// While the unit is silent the due time stands still, so the first call after the silence sends at
// once if that time has passed.
void CSerialUnit::Poll(std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_silent || now < m_nextIdentity) return;
  m_nextIdentity = now + std::chrono::milliseconds(std::max(50, m_config.identityIntervalMs));
  const auto id = static_cast<std::uint8_t>(std::clamp(m_config.unitId, 0, 99));
  // SysEx data bytes carry seven bits, so the serial number goes as two of them, high part first:
  // 1000 becomes 7 and 104. Bits above the fourteenth are dropped.
  Queue(FrameSysEx(kIdentity, {m_config.model[0], m_config.model[1],
                               static_cast<std::uint8_t>((m_config.serial >> 7) & 0x7F),
                               static_cast<std::uint8_t>(m_config.serial & 0x7F), id}));
  ++m_identities;
}

std::vector<std::uint8_t> CSerialUnit::TakeOutput() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The exchange leaves the queue empty, so each byte is handed out once.
  return std::exchange(m_out, {});
}

void CSerialUnit::OnBytes(const std::uint8_t* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<SMidiMessage> messages;
  m_reader.Feed(data, length, &messages);
  for (const SMidiMessage& m : messages) Handle(m);
}

void CSerialUnit::SendBlock() {
  Queue(FrameSysEx(kBlock, m_block));
}

void CSerialUnit::SendName() {
  // The name field is always 12 bytes: a shorter name is padded with zeros, a longer one cut, and
  // one of exactly 12 characters has no closing zero.
  std::vector<std::uint8_t> text(12, 0);
  for (std::size_t i = 0; i < m_config.name.size() && i < 12; ++i)
    text[i] = static_cast<std::uint8_t>(m_config.name[i]);
  Queue(FrameSysEx(kText, text));
}

void CSerialUnit::Handle(const SMidiMessage& m) {
  if (m.kind == SMidiMessage::Control) {
    m_controls.push_back(m.bytes);
    const int address = AddressOfController(m.bytes[0] & 0x0F, m.bytes[1]);
    // The low four bits of the status byte, the MIDI channel, chose the table. A mapped address
    // that fits neither the block nor the unit number changes nothing here and does not count as
    // unknown; the message is still kept in m_controls.
    if (address >= kBlockBase && address < kBlockBase + kBlockLength)
      m_block[static_cast<std::size_t>(address - kBlockBase)] = m.bytes[2];
    else if (address == 5)
      m_config.unitId = m.bytes[2];
    else if (address < 0)
      ++m_unknown;
    return;
  }
  if (m.bytes.size() < 2) {
    ++m_unknown;
    return;
  }
  const std::uint8_t command = m.bytes[1];
  const std::vector<std::uint8_t> data(m.bytes.begin() + 2, m.bytes.end());
  // In this switch a return means the message was understood; a break out of it reaches the count
  // of unknown messages at the end.
  switch (command) {
    case kAcknowledge:
      ++m_acks;
      return;
    case kRequest: {
      if (data.size() != 1) break;
      // Recorded before the code is examined, so a request code without a case appears in the list
      // and also counts as unknown.
      m_requests.push_back(data[0]);
      switch (data[0]) {
        case kAskConfiguration: {
          std::vector<std::uint8_t> body(m_config.version, m_config.version + 4);
          body.push_back(0);
          for (const auto& card : m_config.cards) body.insert(body.end(), card.begin(), card.end());
          Queue(FrameSysEx(kConfiguration, body));
          return;
        }
        case kAskBlock:
          SendBlock();
          return;
        case kAskName:
          SendName();
          return;
        // Answers with 36 separate three-byte control changes, 108 bytes in all, on the channel of
        // table 1.
        case kAskStatus:
          // The states that travel only as control changes.
          for (int i = 0; i < kStatusLength; ++i)
            Queue({0xB1, static_cast<std::uint8_t>(64 + i),
                   static_cast<std::uint8_t>(m_status[static_cast<std::size_t>(i)] & 0x7F)});
          return;
        // Only the block goes back to its start values; name, records and status stay. The fresh
        // block is the answer.
        case kAskDefaults:
          m_block.assign(kBlockLength, 0);
          m_block[26 - kBlockBase] = 1;
          for (int ch = 0; ch < 8; ++ch) m_block[static_cast<std::size_t>(42 + 2 * ch - kBlockBase)] = 18;
          SendBlock();
          return;
        case kAskRecords: {
          std::vector<std::uint8_t> body;
          for (const auto& r : m_records) body.insert(body.end(), r.begin(), r.end());
          Queue(FrameSysEx(kRecords, body));
          return;
        }
        default:
          break;
      }
      break;
    }
    case kWriteBlock:
      // A block of another length is rejected whole, since the address arithmetic elsewhere relies
      // on the full length.
      if (data.size() != static_cast<std::size_t>(kBlockLength)) break;
      m_block = data;
      return;
    case kWriteText: {
      if (data.size() != 12) break;
      std::string name;
      for (std::uint8_t b : data) {
        // Leaves only the loop: the name ends at the first zero, and one that starts with zero
        // becomes empty.
        if (!b) break;
        name += static_cast<char>(b);
      }
      m_config.name = name;
      return;
    }
    case kWriteRecords:
      // The length is checked before the old records go, so 12 bytes leave them untouched, 10
      // replace them with two records, and an empty message clears the list.
      if (data.size() % 5 != 0) break;
      m_records.clear();
      for (std::size_t i = 0; i < data.size(); i += 5)
        m_records.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(i),
                               data.begin() + static_cast<std::ptrdiff_t>(i + 5));
      return;
    default:
      break;
  }
  ++m_unknown;
}

// Counts identities when they are queued, whether or not TakeOutput has collected them.
int CSerialUnit::IdentitiesSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_identities;
}
int CSerialUnit::Acknowledgements() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_acks;
}
std::vector<int> CSerialUnit::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}
std::vector<std::vector<std::uint8_t>> CSerialUnit::ControlChanges() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_controls;
}
std::vector<std::uint8_t> CSerialUnit::Block() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_block;
}
std::string CSerialUnit::Name() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_config.name;
}
int CSerialUnit::Unknown() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unknown;
}

// A change made on the unit itself: it is stored where its address falls, then reported to the
// host. Such changes do not enter m_controls, which holds only what the host sent.
void CSerialUnit::TurnControl(int table, int controller, std::uint8_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int address = AddressOfController(table, controller);
  if (address >= kBlockBase && address < kBlockBase + kBlockLength)
    m_block[static_cast<std::size_t>(address - kBlockBase)] = value & 0x7F;
  else if (address >= kStatusBase && address < kStatusBase + kStatusLength)
    m_status[static_cast<std::size_t>(address - kStatusBase)] = value & 0x7F;
  // Sent even for a controller without an address; the masks keep the channel to four bits and
  // both data bytes to seven.
  Queue({static_cast<std::uint8_t>(0xB0 | (table & 0x0F)), static_cast<std::uint8_t>(controller & 0x7F),
         static_cast<std::uint8_t>(value & 0x7F)});
}

void CSerialUnit::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_silent = silent;
}

// The bytes go out unframed, behind whatever is already queued.
void CSerialUnit::InjectBytes(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Queue(bytes);
}

}  // namespace unitsim
