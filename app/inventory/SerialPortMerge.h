#pragma once

// The rules that bring the inventory's port list up to date with the machine's enumeration:
// entries are matched by port name (exact, case-sensitive); a reused entry keeps its link and its
// availability and takes the new texts; the list takes the enumeration's order.

#include <functional>
#include <memory>
#include <vector>

#include "SerialInfo.h"
#include "platform/serial/SerialPortList.h"

using TSerialPortList = std::vector<std::unique_ptr<SSerialInfo>>;

// Port entries of the enumerated ports (texts decoded leniently, no link).
TSerialPortList PortEntriesOf(const std::vector<SSerInfo>& ports);

// Merges the enumerated entries into `list` for a change of `kind`:
//   0  the list becomes the enumeration;
//   1, 3  entries whose port is gone have their unit closed (removeUnit) and are deleted, then merge;
//   2  merge only: an entry whose port is missing keeps its place after the enumerated ports while
//      a unit is open on it (only a removal closes units); one without a unit is dropped.
// False for any other kind (nothing changes).
bool MergeSerialPorts(int kind, TSerialPortList& list, TSerialPortList enumerated,
                      const std::function<void(SSerialInfo*)>& removeUnit);
