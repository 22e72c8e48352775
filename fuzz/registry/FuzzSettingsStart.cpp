// Puts arbitrary bytes where the settings file lives and does what start-up does with it: the
// one-time migration of the previous version's settings (a copy of a key tree the file shapes),
// then the reads of the options, window placement, view states, folders and last file, the wanted
// devices and the open ports, their texts taken as UTF-8 the way the program takes them. Nothing
// may crash, recurse without bound or leak.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsFile.h"
#include "shared/Conversions.h"

namespace {

using Reg = CRegistrySettings;

// Whether the value is a string (then taken as UTF-8).
bool ReadText(const std::string& subkey, const char* name) {
  u32 type = REG_NONE;
  std::string text;
  if (Reg::ReadRegistryValue(HKEY_CURRENT_USER, subkey, name, &type, nullptr, &text) != S_OK || type != REG_SZ)
    return false;
  (void)CConversions::Utf8ToWideLenient(text);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  settings_fuzz::WriteSeedsWhenAsked();
  // The store keeps what it parsed of the file until the next input brings another.
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  settings_fuzz::PutFile(data, size);
  MigrateRegistrySettings();
  Reg::ReadOptions();
  u32 value = 0;
  for (const char* name : {"AdViewState", "DaViewState", "MonViewState", "GenViewState", "MatViewState",
                           "RoutPreViewState", "WindowMax", "WindowLeft", "WindowRight", "WindowTop",
                           "WindowBottom"})
    Reg::ReadSetting(name, &value);
  std::string text;
  Reg::ReadSetting("WorkDir", &text);
  ReadText("Settings", "LastFile");
  HKEY devices = nullptr;
  if (KvRegOpenKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\Settings\\Devices", &devices) == 0) {
    std::string name;
    for (u32 i = 0; KvRegEnumKey(devices, i, &name) == 0; ++i)
      if (name.size() < 260) ReadText("Settings\\Devices\\" + name, "DevSN");
    KvRegCloseKey(devices);
  }
  // The open ports up to the first one missing a text, as start-up reads them.
  for (unsigned n = 0; n < 16; ++n) {
    const std::string port = "Settings\\Ports\\Port" + std::to_string(n);
    if (!ReadText(port, "PortDesc") || !ReadText(port, "PortName")) break;
  }
  return 0;
}
