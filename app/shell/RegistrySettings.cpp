/*
 * Stores the program's options as values under its registry key, and copies or deletes whole key
 * trees. Reads go through ReadRegistryValue, and the ReadSetting overloads narrow it to one type
 * under "Settings"; ReadOptions builds a full option set from them, keeping the default for
 * whatever is missing or out of range. WriteOptions compares the wanted options with that set,
 * writes the differences in one batch and runs the live effects after a successful save.
 * MigrateRegistrySettings fills a missing "Settings" key from the previous one by way of
 * CopyRegistryTree.
 */
#include "app/shell/RegistrySettings.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace win32;

namespace {

// An empty subkey gives the program's own key, without a trailing backslash.
std::string ProgramPath(const std::string& subkey) {
  std::string path;
  path.reserve(std::strlen(kProgramKey) + 1 + subkey.size());
  path = kProgramKey;
  if (!subkey.empty()) {
    path += '\\';
    path += subkey;
  }
  return path;
}

// Closes an open key when it goes out of scope.
class CKey {
 public:
  CKey() = default;
  ~CKey() {
    if (m_key) KvRegCloseKey(m_key);
  }
  // Two copies would close the same handle twice.
  CKey(const CKey&) = delete;
  CKey& operator=(const CKey&) = delete;
  // Lets a CKey stand where an open or create call wants an HKEY* to fill. Use it on an empty
  // CKey: a handle already held would be overwritten without being closed.
  HKEY* operator&() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The comparison is made on the unsigned value before the callers cast it to int, so a stored
// 0xFFFFFFFF is refused instead of becoming -1.
template <class T>
bool Allowed(u32 value, std::initializer_list<T> set) {
  for (T v : set)
    if (static_cast<u32>(v) == value) return true;
  return false;
}

}  // namespace

// The out pointers may each be null. S_OK means that the value exists and fits the size limit, not
// that it has the wanted type: for a type other than REG_SZ and REG_DWORD only *type is set, so
// callers must check it.
HRESULT CRegistrySettings::ReadRegistryValue(HKEY root, const std::string& subkey, const std::string& name,
                                             u32* type, u32* value, std::string* text) {
  CKey key;
  if (KvRegOpenKey(root, ProgramPath(subkey), &key) != ERROR_SUCCESS) return E_FAIL;
  u32 stored = REG_NONE;
  std::vector<u8> data;
  if (KvRegQueryValue(key, name, &stored, &data) != ERROR_SUCCESS || data.size() > kValueBuffer)
    return E_FAIL;
  if (type) *type = stored;
  if (stored == REG_SZ) {
    if (text) {
      // Up to the terminator; a string stored without one ends at the data's end.
      const auto end = std::find(data.begin(), data.end(), u8{0});
      text->assign(data.begin(), end);
    }
  } else if (stored == REG_DWORD) {
    if (data.size() != 4) return E_FAIL;
    // The bytes are stored lowest first: 01 02 00 00 gives 0x0201, or 513. The top byte is cast
    // before its shift because a promoted int would overflow from 0x80 up.
    if (value) *value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<u32>(data[3]) << 24);
  }
  return S_OK;
}

HRESULT CRegistrySettings::WriteRegistryValue(HKEY root, const std::string& subkey, const std::string& name,
                                              u32 type, const u32* value, const std::string& text) {
  // Roots other than these two are refused before any key is created.
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) return E_HANDLE;
  CKey key;
  if (KvRegCreateKey(root, ProgramPath(subkey), &key) != ERROR_SUCCESS) return E_FAIL;
  std::vector<u8> data;
  if (type == REG_SZ) {
    data.assign(text.begin(), text.end());
    // The terminator is part of the stored data, so an empty text is stored as one zero byte.
    data.push_back(0);
  } else if (type == REG_DWORD) {
    // A null value pointer stores 0.
    const u32 v = value ? *value : 0;
    data = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
  }
  return KvRegSetValue(key, name, type, data.data(), data.size()) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// False covers a missing value, a failed read and a wrong type alike, and *value is then
// untouched, so a caller's default survives.
bool CRegistrySettings::ReadSetting(const std::string& name, u32* value) {
  u32 type = REG_NONE, v = 0;
  if (ReadRegistryValue(HKEY_CURRENT_USER, "Settings", name, &type, &v, nullptr) != S_OK || type != REG_DWORD)
    return false;
  *value = v;
  return true;
}

bool CRegistrySettings::ReadSetting(const std::string& name, std::string* text) {
  u32 type = REG_NONE;
  std::string t;
  if (ReadRegistryValue(HKEY_CURRENT_USER, "Settings", name, &type, nullptr, &t) != S_OK || type != REG_SZ)
    return false;
  *text = t;
  return true;
}

SGuiSettings CRegistrySettings::ReadOptions(SGuiSettings* out) {
  SGuiSettings options;
  u32 v = 0;
  // "MinimizeToTray" counts only when "SystemTrayIcon" cannot be read. If "SystemTrayIcon" holds
  // 7, the default tray mode stays and the other value is not looked at.
  if (ReadSetting("SystemTrayIcon", &v)) {
    if (Allowed(v, {0, 1, 2})) options.trayMode = static_cast<int>(v);
  } else if (ReadSetting("MinimizeToTray", &v) && v != 0) {
    options.trayMode = 2;
  }
  if (ReadSetting("GuiLayout", &v) && Allowed(v, {0, 1, 2})) options.theme = static_cast<int>(v);
  // A size outside the set, such as 100, is ignored, not rounded to a neighbour.
  if (ReadSetting("MaximumMatrixSize", &v) && Allowed(v, {32, 64, 128, 256}))
    options.maxMatrixSize = static_cast<int>(v);
  if (ReadSetting("OpenLast", &v)) options.openLastFile = v != 0;
  if (ReadSetting("SaveSettings", &v) && Allowed(v, {0, 1, 2})) options.saveSettings = static_cast<int>(v);
  if (ReadSetting("OpenProfile", &v)) options.openLastProfile = v != 0;
  if (ReadSetting("SaveProfile", &v) && Allowed(v, {0, 1, 2})) options.saveProfile = static_cast<int>(v);
  if (out) *out = options;
  return options;
}

u32 CRegistrySettings::WriteOptions(const SGuiSettings& options, const SEffects& effects, int* err) {
  if (err) *err = 0;
  SGuiSettings now;
  u32 failure = ERROR_SUCCESS;
  {
    // One save of the settings file: every changed option is stored, or none.
    CKvRegBatch batch;
    // Read before the first write, because this snapshot decides both what is written and, after
    // the save, which effects run. An option with no stored value compares as its default, so
    // choosing the default writes nothing.
    now = ReadOptions();
    auto write = [&failure](const char* name, u32 value) {
      // The first failure makes the remaining writes do nothing, and its code is the one returned.
      if (failure != ERROR_SUCCESS) return;
      CKey key;
      failure = KvRegCreateKey(HKEY_CURRENT_USER, ProgramPath("Settings"), &key);
      if (failure != ERROR_SUCCESS) return;
      const u8 data[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                          static_cast<u8>(value >> 24)};
      failure = KvRegSetValue(key, name, REG_DWORD, data, sizeof data);
    };
    if (options.trayMode != now.trayMode) write("SystemTrayIcon", static_cast<u32>(options.trayMode));
    if (options.theme != now.theme) write("GuiLayout", static_cast<u32>(options.theme));
    if (options.maxMatrixSize != now.maxMatrixSize)
      write("MaximumMatrixSize", static_cast<u32>(options.maxMatrixSize));
    if (options.openLastFile != now.openLastFile) write("OpenLast", options.openLastFile ? 1 : 0);
    if (options.saveSettings != now.saveSettings) write("SaveSettings", static_cast<u32>(options.saveSettings));
    if (options.openLastProfile != now.openLastProfile) write("OpenProfile", options.openLastProfile ? 1 : 0);
    if (options.saveProfile != now.saveProfile) write("SaveProfile", static_cast<u32>(options.saveProfile));
    const u32 saved = batch.Commit();
    // An earlier write error takes precedence over the result of the commit.
    if (failure == ERROR_SUCCESS) failure = saved;
    if (err) *err = batch.Errno();
  }
  // What was not stored does not take effect either: the program reads its options from the store.
  if (failure != ERROR_SUCCESS) return failure;
  if (options.trayMode != now.trayMode && effects.setTrayMode) effects.setTrayMode(options.trayMode);
  // Theme and matrix size share one reconnect, so changing both triggers it once.
  if ((options.theme != now.theme || options.maxMatrixSize != now.maxMatrixSize) && effects.reconnectGui)
    effects.reconnectGui();
  return ERROR_SUCCESS;
}

// The presence of the "Settings" key marks the migration as done. It is created even when there is
// no previous key to copy, so the next call returns at the first test.
void MigrateRegistrySettings() {
  const std::string settings = ProgramPath("Settings");
  {
    CKey existing;
    if (KvRegOpenKey(HKEY_CURRENT_USER, settings, &existing) == ERROR_SUCCESS) return;
  }
  // The key made and the tree copied into it are one save of the settings file.
  CKvRegBatch batch;
  CKey created;
  if (KvRegCreateKey(HKEY_CURRENT_USER, settings, &created) != ERROR_SUCCESS) return;
  CKey previous;
  if (KvRegOpenKey(HKEY_CURRENT_USER, kPreviousSettingsKey, &previous) == ERROR_SUCCESS)
    CopyRegistryTree(previous, created);
}

namespace {

// `depth`: how many levels `source` lies below the key the copy started at.
bool CopyTree(HKEY source, HKEY destination, int depth) {
  SRegKeyInfo info;
  if (KvRegQueryInfoKey(source, &info) != ERROR_SUCCESS) return false;
  for (u32 i = 0; i < info.values; ++i) {
    std::string name;
    u32 type = REG_NONE;
    std::vector<u8> data;
    if (KvRegEnumValue(source, i, &name, &type, &data) != ERROR_SUCCESS) return false;
    if (KvRegSetValue(destination, name, type, data.data(), data.size()) != ERROR_SUCCESS) return false;
  }
  for (u32 i = 0; i < info.subKeys; ++i) {
    std::string name;
    // Only a sub-key found at the depth limit fails the copy; a key at that depth without sub-keys
    // is still copied with its values.
    if (KvRegEnumKey(source, i, &name) != ERROR_SUCCESS || depth >= kMaxRegistryTreeDepth) return false;
    CKey from, to;
    if (KvRegOpenKey(source, name, &from) != ERROR_SUCCESS) return false;
    if (KvRegCreateKey(destination, name, &to) != ERROR_SUCCESS) return false;
    if (!CopyTree(from, to, depth + 1)) return false;
  }
  return true;
}

// `depth` as for CopyTree. A sub-key that cannot be deleted (too deep, or failing) stays where it
// is and the others are still deleted; the first error is the result.
u32 DeleteTree(HKEY root, const std::string& path, int depth) {
  CKey key;
  // A missing key is reported as the error of the open call.
  if (u32 r = KvRegOpenKey(root, path, &key); r != ERROR_SUCCESS) return r;
  u32 result = ERROR_SUCCESS;
  std::string name;
  // A deleted sub-key's place is taken by the next one; one left in place is stepped over.
  for (u32 i = 0; KvRegEnumKey(key, i, &name) == ERROR_SUCCESS;) {
    const u32 r = depth >= kMaxRegistryTreeDepth ? ERROR_ACCESS_DENIED
                                                 : DeleteTree(root, path + "\\" + name, depth + 1);
    if (r != ERROR_SUCCESS) {
      if (result == ERROR_SUCCESS) result = r;
      ++i;
    }
  }
  // The key itself goes last, and only if all its sub-keys went; otherwise it stays as the parent
  // of what is left.
  return result != ERROR_SUCCESS ? result : KvRegDeleteKey(root, path);
}

}  // namespace

bool CopyRegistryTree(HKEY source, HKEY destination) {
  // One save of the file for the whole tree; what was copied before a failure is kept.
  CKvRegBatch batch;
  const bool copied = CopyTree(source, destination, 0);
  // Commit stands on the left so that it runs after a failed copy too; the other way round, &&
  // would skip it.
  return batch.Commit() == ERROR_SUCCESS && copied;
}

u32 DeleteRegistryTree(HKEY root, const std::string& path) {
  return DeleteTree(root, path, 0);
}
