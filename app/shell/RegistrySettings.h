#pragma once

// The program's persistent preferences and the state of its last run, kept under the current
// user's key "Software\Zelvane\Korvan 5.8" of the settings store (platform/registry): the two
// primitives every reader and writer uses, the options record, the one-time migration from the
// previous version's key, and copying and deleting key trees.

#include <functional>
#include <string>

#include "GuiSettings.h"
#include "KvTypes.h"
#include "platform/registry/Registry.h"

inline constexpr const char* kProgramKey = "Software\\Zelvane\\Korvan 5.8";
inline constexpr const char* kPreviousSettingsKey = "Software\\Zelvane\\Korvan 5.7\\Settings";

class CRegistrySettings {
 public:
  // The longest value a reader takes, terminator included; a longer value reads as absent.
  static constexpr std::size_t kValueBuffer = 260;

  // Reads a value of the program's key joined with `subkey`: the stored type into *type, a string
  // into *text (up to its terminator), a DWORD into *value. 0, or E_FAIL when the key or the value
  // cannot be read (absent, unreadable, or longer than 260 bytes). A value of another type than
  // the caller's outputs take is read and stored nowhere.
  static HRESULT ReadRegistryValue(HKEY root, const std::string& subkey, const std::string& name, u32* type,
                                   u32* value, std::string* text);
  // Writes a value, creating the key when needed: 0; E_HANDLE for a root other than the current
  // user's or the machine's; E_FAIL when the key or the value cannot be written.
  static HRESULT WriteRegistryValue(HKEY root, const std::string& subkey, const std::string& name, u32 type,
                                    const u32* value, const std::string& text);
  // A DWORD (or string) value under "Settings", or nothing when absent or of another type.
  static bool ReadSetting(const std::string& name, u32* value);
  static bool ReadSetting(const std::string& name, std::string* text);

  // The options: defaults overwritten by every present and allowed value.
  static SGuiSettings ReadOptions(SGuiSettings* out = nullptr);

  // What takes effect at once when the options change; the shell installs them.
  struct SEffects {
    std::function<void(int trayMode)> setTrayMode;  // 1 or 2: a new tray icon; 0: none
    std::function<void()> reconnectGui;             // close and reopen the GUI library
  };
  // Stores the fields that differ from what is stored now, as one save of the settings file, and
  // then applies the two that act at once: 0, or the Win32 error of the store, which then holds
  // none of them (nothing is applied), with the system's error number behind it in *err (0 where
  // there is none).
  static u32 WriteOptions(const SGuiSettings& options, const SEffects& effects, int* err = nullptr);
};

// The one-time copy of the previous version's settings (first action of start-up).
void MigrateRegistrySettings();
// How many levels of sub-keys a copy or a delete goes down. The program's own trees are a few
// levels deep; a settings file can name keys of any depth, and neither may recurse without end.
inline constexpr int kMaxRegistryTreeDepth = 16;
// Copies every value and sub-key of `source` into `destination`, as one save of the settings file;
// false at the first failure, which includes a sub-key more than kMaxRegistryTreeDepth levels
// below `source` (not copied): what was copied before it is kept. False too when the save fails
// (nothing is then copied).
bool CopyRegistryTree(HKEY source, HKEY destination);
// Deletes a key with everything under it; 0 or the Win32 error of the first failing step. What
// lies more than kMaxRegistryTreeDepth levels below the key is not deleted (ERROR_ACCESS_DENIED):
// the sub-keys on its way stay, everything else goes.
u32 DeleteRegistryTree(HKEY root, const std::string& path);
