// The model configuration a network unit gets until the model rules of its family are in place:
// the unit-wide rows every network unit has (clock, system delay, the main network interface and
// the unit's identity) exist; no board, channel, routing or processing row does. No board kind is
// recognised.
#include "VarroAdapt.h"

#include "shared/ParseInstalledVersion.h"

namespace {

struct SDefaultRow {
  u32 paramId;
  u32 key;
};

constexpr SDefaultRow kDefaultRows[] = {
    {0x80000, 0},    // Sample Rate
    {0x800a8, 0},    // DHCP Enable
    {0x800b0, 0},    // IP Address
    {0x800b8, 0},    // Subnet Mask
    {0x800c0, 0},    // Gateway Address
    {0x800c9, 0},    // MAC Address
    {0x800d8, 0},    // System Delay
    {0x1000000, 0},  // Device Type
    {0x1000008, 0},  // Model Number
    {0x1000020, 0},  // Serial Number
    {0x1000028, 0},  // Unit ID
    {0x1000038, 0},  // Unit Name
};

}  // namespace

void CVarroAdapt::BuildModelTables() {
  u32 row = 0;
  const std::wstring* sw = FindParam(0x1000068, 0, &row) == KV_OK ? StoredText(row) : nullptr;
  SetFirmwareVersion(ParseInstalledVersion(sw, L"cpufw"));
  // No other rule activates rows, so only these can be active.
  for (const SDefaultRow& d : kDefaultRows) {
    const u32 r = LocateRow(d.paramId, d.key);
    if (r < RowCount()) SetActive(r, true);
  }
}

tKvResult CVarroAdapt::UpdateDerivedValues(u32 row, float, const std::wstring*) {
  return row < RowCount() ? KV_OK : KV_BAD_ARG;
}

bool CVarroAdapt::IsFirstGenDigiLinkMainBoard(std::wstring_view) const {
  return false;
}

bool CVarroAdapt::IsAnalogBaseBoard(std::wstring_view) const {
  return false;
}
