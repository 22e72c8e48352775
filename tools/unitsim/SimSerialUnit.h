#pragma once

// A simulated serial converter of the older model: it announces itself once a second, answers
// the host's requests for its configuration, its parameter block, its name and its option
// records, keeps what the host writes (control changes, parameter blocks, name, records) and
// reports changes made on its front panel as control changes. It knows nothing of ports: the
// studio (UnitSim.h) carries its bytes over a pseudo-terminal. All operations are thread-safe.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/unitsim/SimSysEx.h"

namespace unitsim {

struct SSerialUnitConfig {
  std::uint8_t model[2] = {0x01, 0x02};    // model id bytes
  std::uint16_t serial = 0x0123;           // carried in the identity
  int unitId = 1;                          // 0 .. 99
  std::string name = "Converter";          // at most 12 characters
  std::uint8_t version[4] = {1, 2, 1, 1};  // unit variant, then the version bytes
  // Card records of 5 bytes: kind, then four bytes (variant, -, major, minor for the processor).
  std::vector<std::vector<std::uint8_t>> cards = {
      {0, 0, 0, 2, 20}, {1, 0, 0, 1, 0}, {3, 1, 0, 1, 0}, {12, 0, 0, 3, 32}, {5, 0, 0, 1, 0}};
  int identityIntervalMs = 1000;
};

class CSerialUnit {
 public:
  // Addresses 18 .. 212 travel in the parameter block.
  static constexpr int kBlockBase = 18;
  static constexpr int kBlockLength = 195;

  explicit CSerialUnit(SSerialUnitConfig config);

  // ---- The wire (called by the studio's thread) ----
  void OnBytes(const std::uint8_t* data, std::size_t length);
  void Poll(std::chrono::steady_clock::time_point now);
  std::vector<std::uint8_t> TakeOutput();

  // ---- What tests see and do ----
  int IdentitiesSent() const;
  int Acknowledgements() const;
  // Requests (the byte after the request command) in the order received.
  std::vector<int> Requests() const;
  // Control changes the host sent, three bytes each.
  std::vector<std::vector<std::uint8_t>> ControlChanges() const;
  std::vector<std::uint8_t> Block() const;
  std::string Name() const;
  // Messages it did not understand.
  int Unknown() const;
  // A control on the front panel: stores the byte at the controller's address and reports it.
  void TurnControl(int table, int controller, std::uint8_t value);
  // Stops announcing itself (as a unit that was switched off).
  void SetSilent(bool silent);
  // Sends these bytes to the host as they are.
  void InjectBytes(const std::vector<std::uint8_t>& bytes);

  // The device address a controller of a table carries; -1 when none.
  static int AddressOfController(int table, int controller);

 private:
  void Handle(const SMidiMessage& m);
  void Queue(const std::vector<std::uint8_t>& bytes);
  void SendBlock();
  void SendName();

  mutable std::mutex m_mutex;
  SSerialUnitConfig m_config;
  CSysExReader m_reader;
  std::vector<std::uint8_t> m_out;
  std::vector<std::uint8_t> m_block;
  std::vector<std::uint8_t> m_status;  // addresses 213 .. 248, reported only as control changes
  std::vector<std::vector<std::uint8_t>> m_records;
  std::vector<std::vector<std::uint8_t>> m_controls;
  std::vector<int> m_requests;
  std::chrono::steady_clock::time_point m_nextIdentity{};
  int m_identities = 0;
  int m_acks = 0;
  int m_unknown = 0;
  bool m_silent = false;
};

}  // namespace unitsim
