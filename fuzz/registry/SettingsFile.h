#pragma once

// The settings file the registry targets put their input into: a folder of its own in memory
// (/dev/shm when there is one), so the store's atomic saves cost no disk flush per input. With
// KV_FUZZ_WRITE_SEEDS=<folder> the targets write the seed files, made by the store itself, and end.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/RegistrySettings.h"
#include "platform/registry/Registry.h"

namespace settings_fuzz {

inline const std::string& Folder() {
  static const std::string folder = [] {
    struct stat st {};
    std::string pattern = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp");
    pattern += "/kv_fuzz_settings_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    ::mkdir((pattern + "/korvan").c_str(), 0700);
    return pattern;
  }();
  return folder;
}

inline std::string FilePath() {
  return Folder() + "/korvan/settings.ini";
}

// Puts the bytes where the settings file lives and makes the store read it afresh.
inline void PutFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = FilePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ::unlink((path + ".damaged").c_str());
  KvRegReset();
}

inline void Set(const std::string& key, const std::string& name, u32 type, const std::vector<u8>& data) {
  HKEY k = nullptr;
  if (KvRegCreateKey(HKEY_CURRENT_USER, key, &k) != win32::ERROR_SUCCESS) std::abort();
  if (KvRegSetValue(k, name, type, data.data(), data.size()) != win32::ERROR_SUCCESS) std::abort();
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

inline void Save(const char* folder, const char* name) {
  std::ifstream in(FilePath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
  out << text.str();
  if (!out) std::abort();
}

// Seeds: this version's settings, the previous version's (to be migrated), and both.
inline void WriteSeeds(const char* folder) {
  const std::string current = std::string(kProgramKey) + "\\Settings";
  PutFile(nullptr, 0);
  PutStudioSettings(current);
  Save(folder, "current.ini");
  PutFile(nullptr, 0);
  PutStudioSettings(kPreviousSettingsKey);
  Save(folder, "previous.ini");
  PutStudioSettings(current);
  Save(folder, "both.ini");
  std::exit(0);
}

inline void WriteSeedsWhenAsked() {
  if (const char* folder = std::getenv("KV_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
}

}  // namespace settings_fuzz
