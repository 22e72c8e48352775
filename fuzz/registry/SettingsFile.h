#pragma once

// The settings file the registry targets put their input into: held in memory by the store, so
// that an input costs no file system work. With KV_FUZZ_WRITE_SEEDS=<folder> the targets write the
// seed files, made by the store itself, and end.

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/RegistrySettings.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/registry/Registry.h"

namespace settings_fuzz {

// The file the store reads and saves, set up on first use.
inline SKvRegMemoryFile& MemoryFile() {
  static SKvRegMemoryFile* file = [] {
    auto* f = new SKvRegMemoryFile;
    KvRegUseMemoryFile(f);
    return f;
  }();
  return *file;
}

// Puts the bytes where the settings file lives and makes the store read it afresh.
inline void PutFile(const std::uint8_t* data, std::size_t size) {
  SKvRegMemoryFile& file = MemoryFile();
  file.contents.clear();
  if (size) file.contents.assign(reinterpret_cast<const char*>(data), size);
  file.damaged.clear();
  file.reports.clear();
  KvRegReset();
}

inline void Set(const std::string& key, const std::string& name, u32 type, const std::vector<u8>& data) {
  HKEY k = nullptr;
  fuzz::Require(KvRegCreateKey(HKEY_CURRENT_USER, key, &k) == win32::ERROR_SUCCESS);
  fuzz::Require(KvRegSetValue(k, name, type, data.data(), data.size()) == win32::ERROR_SUCCESS);
  KvRegCloseKey(k);
}

inline std::vector<u8> Dword(u32 v) {
  return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

inline std::vector<u8> Sz(const std::string& text) {
  std::vector<u8> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

// The settings a studio machine holds under `settings`: options, window, files, wanted devices,
// open ports, values of every stored type.
inline void PutStudioSettings(const std::string& settings) {
  Set(settings, "SystemTrayIcon", REG_DWORD, Dword(1));
  Set(settings, "GuiLayout", REG_DWORD, Dword(2));
  Set(settings, "MaximumMatrixSize", REG_DWORD, Dword(128));
  Set(settings, "OpenLast", REG_DWORD, Dword(1));
  Set(settings, "SaveSettings", REG_DWORD, Dword(2));
  Set(settings, "WindowLeft", REG_DWORD, Dword(10));
  Set(settings, "WindowRight", REG_DWORD, Dword(1210));
  Set(settings, "WindowTop", REG_DWORD, Dword(20));
  Set(settings, "WindowBottom", REG_DWORD, Dword(820));
  Set(settings, "AdViewState", REG_DWORD, Dword(3));
  Set(settings, "WorkDir", REG_SZ, Sz("/home/studio/sessions"));
  Set(settings, "LastFile", REG_SZ, Sz("/home/studio/sessions/Booth \xc3\xa4.kvs"));
  Set(settings, "Latin1", REG_SZ, Sz("Caf\xe9"));
  Set(settings, "Blob", REG_BINARY, {0, 1, 2, 0xfe, 0xff});
  Set(settings + "\\Devices\\Device0", "DevSN", REG_SZ, Sz("AB12"));
  Set(settings + "\\Devices\\Device1", "DevSN", REG_SZ, Sz("R1"));
  Set(settings + "\\Ports\\Port0", "PortName", REG_SZ, Sz("ttyUSB0"));
  Set(settings + "\\Ports\\Port0", "PortDesc", REG_SZ, Sz("Conv"));
}

// Seeds: this version's settings, the previous version's (to be migrated), and both.
inline void WriteSeeds(const char* folder) {
  const std::string current = std::string(kProgramKey) + "\\Settings";
  PutFile(nullptr, 0);
  PutStudioSettings(current);
  fuzz::WriteSeed(folder, "current.ini", MemoryFile().contents);
  PutFile(nullptr, 0);
  PutStudioSettings(kPreviousSettingsKey);
  fuzz::WriteSeed(folder, "previous.ini", MemoryFile().contents);
  PutStudioSettings(current);
  fuzz::WriteSeed(folder, "both.ini", MemoryFile().contents);
}

inline void WriteSeedsWhenAsked() {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
}

}  // namespace settings_fuzz
