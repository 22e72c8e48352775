// The simulator's readers face whatever a host sends, faults included: arbitrary bytes go to a
// network unit's line reader and command handling (in two pieces, as a stream may cut them), and
// to a serial converter's SysEx framer and message handling.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/unitsim/SimNetUnit.h"
#include "tools/unitsim/SimSerialUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % (size + 1);
  const char* bytes = reinterpret_cast<const char*>(data);

  unitsim::SNetUnitConfig config;
  config.type = "Vesko";
  config.serial = "FZ0001";
  config.name = "Fuzz";
  unitsim::CNetUnit unit(config);
  const auto now = unitsim::Clock::now();
  const int session = unit.OpenSession(now);
  unit.OnStream(session, bytes, cut, now);
  unit.OnStream(session, bytes + cut, size - cut, now);
  unit.Poll(now + std::chrono::seconds(2));
  bool close = false;
  unit.TakeOutput(session, now + std::chrono::seconds(2), &close);
  unit.TakeDatagrams();
  unit.OnAddressLine(std::string(bytes, size));

  unitsim::CSerialUnit converter({});
  converter.OnBytes(data, cut);
  converter.OnBytes(data + cut, size - cut);
  converter.TakeOutput();
  return 0;
}
