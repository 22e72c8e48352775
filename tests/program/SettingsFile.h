#pragma once

// The program's settings file (settings.ini of a settings folder) read as a key file, as the
// program tests check what the program or scripts/demo-settings left there. Values as stored:
// "sz:" and the text, "dword:" and the number.

#include <glib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\Zelvane\\Korvan 5.8\\Settings";

struct SSettings {
  explicit SSettings(const std::filesystem::path& file) {
    loaded = g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr);
  }
  ~SSettings() { g_key_file_free(keys); }
  SSettings(const SSettings&) = delete;
  SSettings& operator=(const SSettings&) = delete;

  std::string Value(const std::string& group, const char* name) const {
    gchar* value = g_key_file_get_value(keys, group.c_str(), name, nullptr);
    std::string text = value ? value : "<absent>";
    g_free(value);
    return text;
  }
  // DevSN -> DevIP of the stored wanted units.
  std::map<std::string, std::string> Units() const {
    std::map<std::string, std::string> units;
    const std::string prefix = std::string(kSettingsKey) + "\\Devices\\";
    gchar** groups = g_key_file_get_groups(keys, nullptr);
    for (gchar** g = groups; *g; ++g)
      if (std::strncmp(*g, prefix.c_str(), prefix.size()) == 0 &&
          g_key_file_has_key(keys, *g, "DevSN", nullptr))
        units[Value(*g, "DevSN")] = Value(*g, "DevIP");
    g_strfreev(groups);
    return units;
  }
  // The stored ports as the program reads them, from Port0 on until one is missing: name and
  // description.
  std::vector<std::pair<std::string, std::string>> Ports() const {
    std::vector<std::pair<std::string, std::string>> ports;
    for (int n = 0;; ++n) {
      const std::string group = std::string(kSettingsKey) + "\\Ports\\Port" + std::to_string(n);
      if (!g_key_file_has_group(keys, group.c_str())) break;
      ports.emplace_back(Value(group, "PortName"), Value(group, "PortDesc"));
    }
    return ports;
  }

  GKeyFile* keys = g_key_file_new();
  bool loaded = false;
};
