// Port-list merge rules.
#include "app/inventory/SerialPortMerge.h"

#include <algorithm>

#include "shared/Conversions.h"

TSerialPortList PortEntriesOf(const std::vector<SSerInfo>& ports) {
  TSerialPortList entries;
  entries.reserve(ports.size());
  for (const SSerInfo& p : ports) {
    auto e = std::make_unique<SSerialInfo>();
    e->devicePath = CConversions::Utf8ToWideLenient(p.devicePath);
    e->portName = CConversions::Utf8ToWideLenient(p.portName);
    e->friendlyName = CConversions::Utf8ToWideLenient(p.friendlyName);
    e->description = CConversions::Utf8ToWideLenient(p.description);
    e->dataCom = nullptr;
    e->available = p.available;
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

bool Listed(const TSerialPortList& ports, const std::wstring& name) {
  return std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p->portName == name; });
}

}  // namespace

bool MergeSerialPorts(int kind, TSerialPortList& list, TSerialPortList enumerated,
                      const std::function<void(SSerialInfo*)>& removeUnit) {
  if (kind < 0 || kind > 3) return false;
  if (kind == 0) {
    list = std::move(enumerated);
    return true;
  }

  if (kind == 1 || kind == 3) {
    // Close the units of ports that are gone. The entry stays listed while its unit closes.
    for (const auto& entry : list) {
      if (!Listed(enumerated, entry->portName) && removeUnit) removeUnit(entry.get());
    }
    std::erase_if(list, [&](const auto& entry) { return !Listed(enumerated, entry->portName); });
  }

  TSerialPortList merged;
  merged.reserve(enumerated.size() + list.size());
  for (auto& fresh : enumerated) {
    auto match = std::find_if(list.begin(), list.end(),
                              [&](const auto& entry) { return entry && entry->portName == fresh->portName; });
    if (match == list.end()) {
      merged.push_back(std::move(fresh));
      continue;
    }
    SSerialInfo& kept = **match;
    kept.devicePath = fresh->devicePath;
    kept.friendlyName = fresh->friendlyName;
    kept.description = fresh->description;
    kept.portName = fresh->portName;
    merged.push_back(std::move(*match));
  }
  // Left over: entries whose port the enumeration no longer lists (an arrival only). One with an
  // open unit stays with its unit; dropping it would strand the unit without its port entry.
  for (auto& entry : list) {
    if (entry && entry->dataCom) merged.push_back(std::move(entry));
  }
  list = std::move(merged);
  return true;
}
