// Puts arbitrary bytes where the settings file lives, then reads every key and value there is
// (enumerating from the root), reads the options, writes a value and reads it back. The store must
// neither crash nor lose the value it just wrote.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsFile.h"

namespace {

void Walk(HKEY key, int depth) {
  if (depth > 8) return;
  std::string name;
  u32 type = 0;
  std::vector<u8> data;
  for (u32 i = 0; KvRegEnumValue(key, i, &name, &type, &data) != win32::ERROR_NO_MORE_ITEMS && i < 256; ++i) {
  }
  SRegKeyInfo info;
  KvRegQueryInfoKey(key, &info);
  for (u32 i = 0; i < 64 && KvRegEnumKey(key, i, &name) == win32::ERROR_SUCCESS; ++i) {
    HKEY child = nullptr;
    if (KvRegOpenKey(key, name, &child) == win32::ERROR_SUCCESS) {
      Walk(child, depth + 1);
      KvRegCloseKey(child);
    }
  }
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
  Walk(HKEY_CURRENT_USER, 0);
  Walk(HKEY_LOCAL_MACHINE, 0);
  CRegistrySettings::ReadOptions();
  std::string text;
  CRegistrySettings::ReadSetting("WorkDir", &text);
  const u32 value = 0x12345678;
  if (CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "FuzzValue", REG_DWORD, &value,
                                            "") != S_OK)
    std::abort();
  u32 back = 0;
  if (!CRegistrySettings::ReadSetting("FuzzValue", &back) || back != value) std::abort();
  return 0;
}
