// The settings store (keys, typed values read back byte for byte, absent against unreadable,
// enumeration, damaged files, two instances), the atomic save under injected failures and a
// crash, and the registry settings on top: the primitives, the options table, writing options,
// the one-time migration and the tree operations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/shell/RegistrySettings.h"
#include "platform/registry/AtomicFile.h"
#include "platform/registry/Registry.h"
#include "tests/support/ChildRun.h"
#include "tests/support/Umask.h"

namespace {

namespace fs = std::filesystem;
using namespace win32;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a settings folder of its own.
class SettingsFolder : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
    file = folder + "/korvan/settings.ini";
    ASSERT_EQ(KvRegFilePath(), file);
  }
  void TearDown() override {
    KvSetAtomicWriteFault(nullptr);
    KvRegSetNotSavedNotice(nullptr);
    KvRegUseMemoryFile(nullptr);
    KvRegReset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder + "/korvan")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static u32 Dword(const std::string& subkey, const std::string& name, HRESULT* result = nullptr) {
    u32 type = 0, value = 0xDEAD;
    const HRESULT r =
        CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, subkey, name, &type, &value, nullptr);
    if (result) *result = r;
    return value;
  }
  static HRESULT SetDword(const std::string& name, u32 value) {
    return CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", name, REG_DWORD, &value, "");
  }
  static HRESULT SetString(const std::string& name, const std::string& text,
                           const std::string& sub = "Settings") {
    return CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, sub, name, REG_SZ, nullptr, text);
  }
  std::string folder, file;
};

using RegistryStore = SettingsFolder;

TEST_F(RegistryStore, ValuesReadBackByteForByte) {
  HKEY key = nullptr;
  ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, "Software\\Test\\Deep", &key), ERROR_SUCCESS);
  const std::string odd = std::string(" lead\ttab\nline\\back\xff\xfe end ");
  std::vector<u8> sz(odd.begin(), odd.end());
  sz.push_back(0);
  ASSERT_EQ(KvRegSetValue(key, "Text", REG_SZ, sz.data(), sz.size()), ERROR_SUCCESS);
  const u8 dword[4] = {0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(KvRegSetValue(key, "Number", REG_DWORD, dword, 4), ERROR_SUCCESS);
  const u8 blob[3] = {0, 1, 0xFF};
  ASSERT_EQ(KvRegSetValue(key, "Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
  ASSERT_EQ(KvRegCloseKey(key), ERROR_SUCCESS);

  KvRegReset();  // as a new process would
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\Test\\Deep", &key), ERROR_SUCCESS);
  u32 type = 0;
  std::vector<u8> data;
  ASSERT_EQ(KvRegQueryValue(key, "Text", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, sz);
  ASSERT_EQ(KvRegQueryValue(key, "Number", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, std::vector<u8>(dword, dword + 4));
  ASSERT_EQ(KvRegQueryValue(key, "Blob", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, std::vector<u8>(blob, blob + 3));
  EXPECT_EQ(KvRegQueryValue(key, "Missing", &type, &data), ERROR_FILE_NOT_FOUND);
  KvRegCloseKey(key);
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\Nothing", &key), ERROR_FILE_NOT_FOUND);
  // Parents exist as keys of their own.
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(KvRegEnumKey(key, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Deep");
  EXPECT_EQ(KvRegEnumKey(key, 1, &name), ERROR_NO_MORE_ITEMS);
  KvRegCloseKey(key);
}


// A file written by hand or by a script names only the keys that hold values; their parents
// exist through them, and stay when their last sub-key is deleted.
TEST_F(RegistryStore, AKeyWithOnlySubKeysExists) {
  WriteFile(file,
            "[HKEY_CURRENT_USER\\Software\\T\\Devices\\Device0]\nDevSN=sz:A1\n\n"
            "[HKEY_CURRENT_USER\\Software\\T\\Devices\\Device1]\nDevSN=sz:B2\n");
  HKEY key = nullptr;
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Devices", &key), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(KvRegEnumKey(key, 1, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Device1");
  SRegKeyInfo info;
  ASSERT_EQ(KvRegQueryInfoKey(key, &info), ERROR_SUCCESS);
  EXPECT_EQ(info.subKeys, 2u);
  EXPECT_EQ(KvRegQueryValue(key, "DevSN", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  KvRegCloseKey(key);
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Dev", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(KvRegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\Devices"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(KvRegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\Devices\\Device0"), ERROR_SUCCESS);
  EXPECT_EQ(KvRegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\Devices\\Device1"), ERROR_SUCCESS);
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Devices", &key), ERROR_SUCCESS);
  EXPECT_EQ(KvRegEnumKey(key, 0, &name), ERROR_NO_MORE_ITEMS);
  KvRegCloseKey(key);
  EXPECT_EQ(KvRegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\Devices"), ERROR_SUCCESS);
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Devices", &key), ERROR_FILE_NOT_FOUND);
}
TEST_F(RegistryStore, AbsentAndUnreadableStayDistinctAndBadLinesAreSetAside) {
  const std::string original =
      "[HKEY_CURRENT_USER\\Software\\T]\n"
      "Good=dword:7\n"
      "this line is no entry\n"
      "Bad=dword:seven\n"
      "Huge=dword:99999999999\n"
      "[unclosed\n"
      "Name=sz:Room A\n";
  WriteFile(file, original);
  HKEY key = nullptr;
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T", &key), ERROR_SUCCESS);
  u32 type = 0;
  std::vector<u8> data;
  EXPECT_EQ(KvRegQueryValue(key, "Good", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(KvRegQueryValue(key, "Bad", &type, &data), ERROR_INVALID_DATA);
  EXPECT_EQ(KvRegQueryValue(key, "Huge", &type, &data), ERROR_INVALID_DATA);
  EXPECT_EQ(KvRegQueryValue(key, "Absent", &type, &data), ERROR_FILE_NOT_FOUND);
  // The entry under the header that does not parse is not taken into the group before it.
  EXPECT_EQ(KvRegQueryValue(key, "Name", &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(file + ".damaged"));
  const u8 one[4] = {1, 0, 0, 0};
  ASSERT_EQ(KvRegSetValue(key, "New", REG_DWORD, one, 4), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(file + ".damaged"), original);
  EXPECT_EQ(KvRegQueryValue(key, "Good", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(KvRegQueryValue(key, "Name", &type, &data), ERROR_FILE_NOT_FOUND);
  KvRegCloseKey(key);
}

// A memory file stands in for the settings file: read and saved the same way, the damaged copy set
// aside beside it, and nothing written to the folder.
TEST_F(RegistryStore, AMemoryFileIsReadAndSavedLikeTheFile) {
  SKvRegMemoryFile memory;
  memory.contents = "[HKEY_CURRENT_USER\\Software\\T]\nGood=dword:7\nthis line is no entry\n";
  KvRegUseMemoryFile(&memory);
  HKEY key = nullptr;
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T", &key), ERROR_SUCCESS);
  u32 type = 0;
  std::vector<u8> data;
  EXPECT_EQ(KvRegQueryValue(key, "Good", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, (std::vector<u8>{7, 0, 0, 0}));
  const u8 one[4] = {1, 0, 0, 0};
  EXPECT_EQ(KvRegSetValue(key, "New", REG_DWORD, one, 4), ERROR_SUCCESS);
  KvRegCloseKey(key);
  KvRegUseMemoryFile(nullptr);
  EXPECT_EQ(memory.contents, "[HKEY_CURRENT_USER\\Software\\T]\nGood=dword:7\nNew=dword:1\n");
  EXPECT_EQ(memory.damaged, "[HKEY_CURRENT_USER\\Software\\T]\nGood=dword:7\nthis line is no entry\n");
  EXPECT_EQ(memory.reports, "1 line(s) could not be read and were left out\n");
  EXPECT_FALSE(fs::exists(folder + "/korvan"));
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\T", &key), ERROR_FILE_NOT_FOUND);
}

// Each line is kept or left out on its own merits, whatever lies around it: lines that parse only
// in some places of a file (a key "Encoding" outside the first group, an indented header, a key
// before any group) and bad lines among good ones. A write saves what was kept.
TEST_F(RegistryStore, EachLineIsJudgedAloneAmongGoodAndBadLines) {
  const std::string original =
      "Early=dword:1\n"
      "   \n"
      "[HKEY_CURRENT_USER\\Software\\T]\n"
      "Good=dword:7\n"
      "Encoding=latin1\n"
      "Encoding=UTF-8\n"
      "this line is no entry\n"
      "  [HKEY_CURRENT_USER\\Software\\U]\n"
      "Moved=dword:2\n"
      "[HKEY_CURRENT_USER\\Software\\V\n"
      "Lost=dword:3\n"
      "[HKEY_CURRENT_USER\\Software\\W]\r\n"
      "Encoding=latin1\n"
      "Key[de]=sz:x\n"
      "=no name\n"
      "Last=dword:4";
  SKvRegMemoryFile memory;
  memory.contents = original;
  KvRegUseMemoryFile(&memory);
  HKEY key = nullptr;
  ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, "Software\\X", &key), ERROR_SUCCESS);
  KvRegCloseKey(key);
  KvRegUseMemoryFile(nullptr);
  EXPECT_EQ(memory.contents,
            "[HKEY_CURRENT_USER\\Software\\T]\nGood=dword:7\nEncoding=UTF-8\n\n"
            "[HKEY_CURRENT_USER\\Software\\U]\nMoved=dword:2\n\n"
            "[HKEY_CURRENT_USER\\Software\\W]\nLast=dword:4\n\n"
            "[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\X]\n");
  EXPECT_EQ(memory.damaged, original);
}

// Lines on either side of what the store can judge without the parser: each is kept or left out
// as the parser takes it alone.
TEST_F(RegistryStore, LinesNearTheEdgesOfPlainEntriesAndHeadersAreJudgedAsTheParserJudgesThem) {
  struct SCase {
    std::string line;
    bool kept;
  };
  const std::vector<SCase> cases = {
      {"Plain=dword:1", true},
      {"Dots.dashes-and_under = sz:x", true},
      {"Tabs\t=\tsz:x", true},
      {"Bytes=sz:\xff\xfe\x01 not text", true},
      {"Empty=", true},
      {"Encoding=latin1", false},
      {"Encoding=utf-8", true},
      {"Encoding2=latin1", true},
      {"Space inside=sz:x", true},
      {" Leading=sz:x", true},
      {"Key[de]=sz:x", true},
      {"Key[x=y", false},
      {"Key]=y", false},
      {"=sz:x", false},
      {"Nul=sz:a" + std::string(1, '\0') + "b", true},
      {std::string(1, '\0') + "=sz:x", true},
      {"No entry", false},
      {"[HKEY_CURRENT_USER\\Software\\U]", true},
      {"[Spaces and !#$%&'()*+,-./:;<=>?@^_`{|}~]", true},
      {"[Caf\xc3\xa9]", true},
      {"[Caf\xe9]", true},
      {"[Tab\tinside]", false},
      {"[Delete\x7f]", false},
      {"[]", false},
      {"[a] ", true},
      {"[a]b", false},
      {"[a]]", false},
      {"[[a]", false},
      {"[Unclosed", false},
      {"[Unclosed=sz:x", false},
      {"[a]" + std::string(1, '\0') + "x", true},
      {"[a" + std::string(1, '\0') + "]", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    SKvRegMemoryFile memory;
    memory.contents = "[HKEY_CURRENT_USER\\Software\\T]\nGood=dword:7\n" + c.line + "\nLast=dword:1\n";
    KvRegUseMemoryFile(&memory);
    HKEY key = nullptr;
    ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, "Software\\X", &key), ERROR_SUCCESS);
    KvRegCloseKey(key);
    KvRegUseMemoryFile(nullptr);
    KvRegReset();
    EXPECT_EQ(memory.damaged.empty(), c.kept);
  }
}

// The lines after a group header that does not parse belong to no group read: a port's entries
// must never overwrite the port before it.
TEST_F(RegistryStore, EntriesUnderABadHeaderAreSkippedUpToTheNextGoodOne) {
  for (const char* bad : {"[HKEY_CURRENT_USER\\Software\\Ports\\Port1", "[Port[1]]", "[]x"}) {
    SCOPED_TRACE(bad);
    KvRegReset();
    WriteFile(file, std::string("[HKEY_CURRENT_USER\\Software\\Ports\\Port0]\nName=sz:COM1\n") + bad +
                        "\nName=sz:COM7\nOpen=dword:1\n[HKEY_CURRENT_USER\\Software\\Ports\\Port2]\n"
                        "Name=sz:COM3\n");
    HKEY key = nullptr;
    u32 type = 0;
    std::vector<u8> data;
    ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\Ports\\Port0", &key), ERROR_SUCCESS);
    ASSERT_EQ(KvRegQueryValue(key, "Name", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end() - 1), "COM1");
    EXPECT_EQ(KvRegQueryValue(key, "Open", &type, &data), ERROR_FILE_NOT_FOUND);
    KvRegCloseKey(key);
    ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, "Software\\Ports\\Port2", &key), ERROR_SUCCESS);
    ASSERT_EQ(KvRegQueryValue(key, "Name", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end() - 1), "COM3");
    KvRegCloseKey(key);
  }
}

// Takes every file descriptor the process may still open (as under a low `ulimit -n`) until
// Release: each open fails with EMFILE, also of a file that does not exist.
class CNoDescriptorsLeft {
 public:
  void Take() {
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &m_limit), 0);
    int highest = 0;
    for (auto& entry : fs::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit lower = m_limit;
    lower.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    m_taken = true;
    for (int fd; (fd = ::dup(0)) >= 0;) m_fds.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
  }
  void Release() {
    for (int fd : m_fds) ::close(fd);
    m_fds.clear();
    if (m_taken) ::setrlimit(RLIMIT_NOFILE, &m_limit);
    m_taken = false;
  }
  ~CNoDescriptorsLeft() { Release(); }

 private:
  rlimit m_limit{};
  bool m_taken = false;
  std::vector<int> m_fds;
};

// A settings file that exists but cannot be read is never replaced by a write: every setting in it
// would be lost. Reads see no values; writes fail with the read's error, also once the file has
// become readable again in the same run (the program started without its settings and would save
// what it made without them), alone or in a batch, until the store is reset as at a new start. So
// does one that could be read earlier in the run. The program hears of it once, at the first
// change refused, with the file and the read's error. A
// file that is missing is a fresh start, also when its open failed for want of a descriptor: it
// is written once it can be.
TEST_F(RegistryStore, UnreadableFileIsNeverRewritten) {
  const std::string kept = "[HKEY_CURRENT_USER\\Software\\Other]\nKept=dword:5\n";
  CNoDescriptorsLeft noDescriptors;
  struct SCase {
    const char* name;
    std::function<void(const std::string&)> make;
    int error = 0;  // of the read, 0: the file is missing
  };
  const std::vector<SCase> cases = {
      {"link to itself", [](const std::string& path) { fs::create_symlink(path, path); }, ELOOP},
      {"read fails", [](const std::string& path) { fs::create_symlink("/proc/self/mem", path); }, EIO},
      {"folder", [](const std::string& path) { fs::create_directories(path); }, EISDIR},
      // Read and written earlier in the run: what the store parsed then is not written over it.
      {"folder since",
       [&](const std::string& path) {
         WriteFile(path, kept);
         EXPECT_EQ(SetDword("Volume", 2), S_OK);
         fs::remove(path);
         fs::create_directories(path);
       },
       EISDIR},
      {"no descriptor left",
       [&](const std::string& path) {
         WriteFile(path, kept);
         noDescriptors.Take();
       },
       EMFILE},
      {"missing, no descriptor left", [&](const std::string&) { noDescriptors.Take(); }},
  };
  // What the program is told; the store may be used then.
  std::vector<std::string> told;
  KvRegSetNotSavedNotice([&](const std::string& path, const std::string& reason) {
    told.push_back(path + ": " + reason);
    Dword("Settings", "Missing");
  });
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvRegReset();
    told.clear();
    std::error_code ec;
    fs::remove_all(file, ec);
    fs::create_directories(fs::path(file).parent_path());
    c.make(file);
    const auto before = fs::symlink_status(file).type();
    HRESULT read = S_OK;
    Dword("Settings", "Missing", &read);
    EXPECT_NE(read, S_OK);
    EXPECT_TRUE(told.empty()) << "told before anything was refused";
    EXPECT_NE(SetDword("Volume", 3), S_OK);
    noDescriptors.Release();
    EXPECT_EQ(fs::symlink_status(file).type(), before) << "the file was replaced";
    EXPECT_FALSE(fs::exists(file + ".damaged"));
    if (!c.error) {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(SetDword("Volume", 3), S_OK);
      EXPECT_EQ(Dword("Settings", "Volume"), 3u);
      continue;
    }
    EXPECT_EQ(told, std::vector<std::string>{file + ": " + std::strerror(c.error)});
    // The file becomes readable.
    fs::remove_all(file);
    WriteFile(file, kept);
    EXPECT_NE(SetDword("Volume", 3), S_OK);
    {
      CKvRegBatch batch;
      EXPECT_NE(DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Other"), ERROR_SUCCESS);
      EXPECT_NE(SetString("DevSN", "AB12", "Settings\\Devices\\Device0"), S_OK);
      batch.Commit();
    }
    EXPECT_EQ(ReadFile(file), kept) << "the file was written";
    EXPECT_EQ(told.size(), 1u) << "told once";
    KvRegReset();
    EXPECT_EQ(SetDword("Volume", 3), S_OK);
    EXPECT_EQ(Dword("Settings", "Volume"), 3u);
    EXPECT_EQ(told.size(), 1u);
  }
  KvRegSetNotSavedNotice(nullptr);
  fs::remove_all(file);
}

// A settings file kept as a link into another folder (as dotfile managers keep it) stays a link:
// the file it ends at gets the changes, and its damaged copy is made beside it, where its user
// looks (also when the copy's name beside the link is a link of its own, which stays); nothing but
// the links and the lock is left in the settings folder.
TEST_F(RegistryStore, ASettingsFileKeptAsALinkStaysALink) {
  const std::string dotfiles = folder + "/dotfiles/korvan";
  const std::string original = "[HKEY_CURRENT_USER\\Software\\Other]\nKept=dword:5\nthis line is no entry\n";
  for (const bool damagedLink : {true, false}) {
    SCOPED_TRACE(damagedLink ? "the damaged copy's name beside the link is a link" : "a link alone");
    KvRegReset();
    fs::remove_all(folder + "/dotfiles");
    fs::remove_all(folder + "/korvan");
    WriteFile(dotfiles + "/settings.ini", original);
    fs::create_directories(folder + "/korvan");
    fs::create_symlink("../dotfiles/korvan/settings.ini", file);
    // One that ends at no file yet: the copy is made there.
    if (damagedLink) fs::create_symlink(dotfiles + "/settings.ini.damaged", file + ".damaged");
    ASSERT_EQ(SetDword("Volume", 3), S_OK);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/korvan/settings.ini");
    EXPECT_EQ(fs::is_symlink(file + ".damaged"), damagedLink);
    EXPECT_EQ(ReadFile(dotfiles + "/settings.ini.damaged"), original);
    EXPECT_NE(ReadFile(dotfiles + "/settings.ini").find("Volume=dword:3"), std::string::npos);
    EXPECT_EQ(ReadFile(file), ReadFile(dotfiles + "/settings.ini"));
    ASSERT_EQ(SetDword("Volume", 4), S_OK);
    KvRegReset();  // as the next start
    EXPECT_EQ(Dword("Settings", "Volume"), 4u);
    EXPECT_NE(ReadFile(file).find("Kept=dword:5"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(file));
    if (damagedLink)
      EXPECT_THAT(FolderEntries(),
                  testing::ElementsAre("settings.ini", "settings.ini.damaged", "settings.ini.lock"));
    else
      EXPECT_THAT(FolderEntries(), testing::ElementsAre("settings.ini", "settings.ini.lock"));
    std::vector<std::string> kept;
    for (auto& e : fs::directory_iterator(dotfiles)) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_THAT(kept, testing::ElementsAre("settings.ini", "settings.ini.damaged"));
  }
}

// A settings file marked read-only (itself, or the file its link ends at) is read but never
// replaced, alone or in a batch; the program learns of it once, to say at its end.
TEST_F(RegistryStore, AReadOnlySettingsFileIsReadButNotReplaced) {
  const std::string kept =
      "[HKEY_CURRENT_USER\\" + std::string(kProgramKey) + "\\Settings]\nVolume=dword:5\n";
  for (bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "through a link" : "the file");
    KvRegReset();
    std::error_code ec;
    fs::remove_all(folder + "/korvan", ec);
    fs::remove_all(folder + "/dotfiles", ec);
    const std::string real = throughLink ? folder + "/dotfiles/settings.ini" : file;
    WriteFile(real, kept);
    fs::create_directories(folder + "/korvan");
    if (throughLink) fs::create_symlink(real, file);
    ::chmod(real.c_str(), 0444);
    struct stat before {};
    ::stat(real.c_str(), &before);
    EXPECT_FALSE(KvRegTakeReadOnlyRefusal());
    EXPECT_EQ(Dword("Settings", "Volume"), 5u);
    EXPECT_NE(SetDword("Volume", 6), S_OK);
    {
      CKvRegBatch batch;
      SetDword("Volume", 7);
      SetString("LastFile", "/tmp/x.kvs");
      EXPECT_NE(batch.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadFile(real), kept);
    struct stat after {};
    ::stat(real.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(throughLink, fs::is_symlink(file));
    EXPECT_EQ(Dword("Settings", "Volume"), 5u);
    EXPECT_TRUE(KvRegTakeReadOnlyRefusal());
    EXPECT_FALSE(KvRegTakeReadOnlyRefusal()) << "told twice";
    ::chmod(real.c_str(), 0644);
    EXPECT_EQ(SetDword("Volume", 8), S_OK);
    EXPECT_EQ(Dword("Settings", "Volume"), 8u);
    EXPECT_FALSE(KvRegTakeReadOnlyRefusal());
  }
}

// A save of the file that fails for another cause than its mode (a full disk, a file system gone
// read-only, a folder that cannot be made), alone or at a batch's end, is kept for the program's
// end: the first one since it was last taken, until it is taken or KvRegReset, also when a later
// save succeeds. A read-only file's refusal is not kept, nor that of a file that could not be read
// (each is told on its own).
TEST_F(RegistryStore, ASaveThatFailsIsKeptUntilTaken) {
  ASSERT_EQ(SetDword("Volume", 5), S_OK);
  EXPECT_EQ(KvRegTakeSaveFailure(), 0);
  const std::string kept = ReadFile(file);
  const struct {
    const char* name;
    EAtomicWriteStep step;
    int err;
  } causes[] = {{"a full disk", EAtomicWriteStep::Write, ENOSPC},
                {"a file system gone read-only", EAtomicWriteStep::Create, EROFS}};
  for (const auto& cause : causes) {
    for (bool inABatch : {false, true}) {
      SCOPED_TRACE(std::string(cause.name) + (inABatch ? ", in a batch" : ""));
      KvSetAtomicWriteFault([&](EAtomicWriteStep step) { return step == cause.step ? cause.err : 0; });
      if (inABatch) {
        CKvRegBatch batch;
        SetDword("Volume", 6);
        SetString("LastFile", "/tmp/x.kvs");
        EXPECT_NE(batch.Commit(), ERROR_SUCCESS);
      } else {
        EXPECT_NE(SetDword("Volume", 6), S_OK);
      }
      // A later failure of another cause does not take its place.
      KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Sync ? EIO : 0; });
      EXPECT_NE(SetDword("Volume", 7), S_OK);
      KvSetAtomicWriteFault(nullptr);
      EXPECT_EQ(ReadFile(file), kept);
      EXPECT_EQ(SetDword("Volume", 5), S_OK);
      EXPECT_EQ(KvRegTakeSaveFailure(), cause.err);
      EXPECT_EQ(KvRegTakeSaveFailure(), 0) << "told twice";
      EXPECT_FALSE(KvRegTakeReadOnlyRefusal());
    }
  }

  // Forgotten by KvRegReset.
  KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Write ? ENOSPC : 0; });
  EXPECT_NE(SetDword("Volume", 6), S_OK);
  KvSetAtomicWriteFault(nullptr);
  KvRegReset();
  EXPECT_EQ(KvRegTakeSaveFailure(), 0);

  // A read-only file's refusal is the read-only one alone.
  ::chmod(file.c_str(), 0444);
  EXPECT_NE(SetDword("Volume", 6), S_OK);
  ::chmod(file.c_str(), 0644);
  EXPECT_TRUE(KvRegTakeReadOnlyRefusal());
  EXPECT_EQ(KvRegTakeSaveFailure(), 0);

  // A file that could not be read: its notice tells of it.
  fs::remove(file);
  fs::create_directories(file);
  KvRegReset();
  EXPECT_NE(SetDword("Volume", 6), S_OK);
  EXPECT_EQ(KvRegTakeSaveFailure(), 0);
  fs::remove_all(file);

  // A folder that cannot be made: no folder can be made under /proc, where the file reads as
  // missing.
  const std::string noFolder = "/proc/kv-no-such-folder";
  ASSERT_NE(::mkdir(noFolder.c_str(), 0700), 0);
  const int madeErr = errno;
  ::setenv("XDG_CONFIG_HOME", noFolder.c_str(), 1);
  KvRegReset();
  HRESULT read = S_OK;
  Dword("Settings", "Volume", &read);
  EXPECT_NE(read, S_OK);
  EXPECT_NE(SetDword("Volume", 6), S_OK);
  {
    CKvRegBatch batch;
    EXPECT_EQ(batch.Errno(), madeErr);
    EXPECT_NE(SetDword("Volume", 7), S_OK);
  }
  EXPECT_EQ(KvRegTakeSaveFailure(), madeErr);
  EXPECT_EQ(KvRegTakeSaveFailure(), 0);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  KvRegReset();
}

TEST_F(RegistryStore, TwoInstancesLoseNothingButACommonValue) {
  ASSERT_EQ(SetDword("Mine", 1), S_OK);
  // The other instance: a process of its own with the store read afresh.
  const std::string said = kvtest::RunInChild([] {
    KvRegReset();
    const u32 v = 2;
    const bool ok = CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "Theirs", REG_DWORD,
                                                          &v, "") == S_OK &&
                    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "Both", REG_DWORD,
                                                          &v, "") == S_OK;
    return std::string(ok ? "written" : "a write failed");
  });
  ASSERT_EQ(said, "written");
  ASSERT_EQ(SetDword("Both", 3), S_OK);
  EXPECT_EQ(Dword("Settings", "Mine"), 1u);
  EXPECT_EQ(Dword("Settings", "Theirs"), 2u);
  EXPECT_EQ(Dword("Settings", "Both"), 3u);
}

class AtomicSave : public SettingsFolder, public testing::WithParamInterface<EAtomicWriteStep> {};

TEST_P(AtomicSave, FailureAtEachStepKeepsTheOldFile) {
  ASSERT_EQ(SetDword("Kept", 5), S_OK);
  const std::string before = ReadFile(file);
  const EAtomicWriteStep failing = GetParam();
  KvSetAtomicWriteFault([failing](EAtomicWriteStep step) { return step == failing ? ENOSPC : 0; });
  EXPECT_EQ(SetDword("Lost", 6), E_FAIL);
  KvSetAtomicWriteFault(nullptr);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_THAT(FolderEntries(), testing::ElementsAre("settings.ini", "settings.ini.lock"));
  EXPECT_EQ(KvWriteFileAtomic(folder + "/korvan/x", "abc", 3), 0);
  KvSetAtomicWriteFault([failing](EAtomicWriteStep step) { return step == failing ? EIO : 0; });
  EXPECT_EQ(KvWriteFileAtomic(folder + "/korvan/x", "defg", 4), EIO);
  EXPECT_EQ(ReadFile(folder + "/korvan/x"), "abc");
}

INSTANTIATE_TEST_SUITE_P(Steps, AtomicSave,
                         testing::Values(EAtomicWriteStep::Create, EAtomicWriteStep::Write,
                                         EAtomicWriteStep::Sync, EAtomicWriteStep::Close,
                                         EAtomicWriteStep::Rename));

// A saved document gets the mode any program's new file gets under the umask; the settings stay
// private; a file replaced keeps its mode.
TEST_F(SettingsFolder, NewDocumentsFollowTheUmaskAndSettingsStayPrivate) {
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };
  const kvtest::CUmask umask(022);
  const std::string document = folder + "/Studio.kvs";
  EXPECT_EQ(KvWriteFileAtomic(document, "abc", 3), 0);
  EXPECT_EQ(mode(document), 0644u);
  umask.Set(027);
  EXPECT_EQ(KvWriteFileAtomic(folder + "/Other.kvprof", "abc", 3), 0);
  EXPECT_EQ(mode(folder + "/Other.kvprof"), 0640u);
  ::chmod(document.c_str(), 0604);
  EXPECT_EQ(KvWriteFileAtomic(document, "defg", 4), 0);
  EXPECT_EQ(mode(document), 0604u);
  umask.Set(022);
  ASSERT_EQ(SetDword("Kept", 5), S_OK);
  EXPECT_EQ(mode(file), 0600u);
}

TEST_F(SettingsFolder, CrashBetweenWriteAndRenameKeepsTheOldFile) {
  ASSERT_EQ(SetDword("Kept", 5), S_OK);
  const std::string before = ReadFile(file);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KvSetAtomicWriteFault([](EAtomicWriteStep step) {
      if (step == EAtomicWriteStep::Rename) ::raise(SIGKILL);
      return 0;
    });
    SetDword("Lost", 6);
    ::_exit(3);
  }
  // Killed at the rename, as the fault does, and not ended by anything else (a sanitizer's exit,
  // another signal, a save that never reached the rename).
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child ended with " << kvtest::ChildEnding(status);
  EXPECT_EQ(ReadFile(file), before);
  KvRegReset();
  HRESULT r = S_OK;
  Dword("Settings", "Lost", &r);
  EXPECT_EQ(r, E_FAIL);
}

// ---- the registry settings ----

using RegistrySettings = SettingsFolder;

TEST_F(RegistrySettings, PrimitivesTypesAndLimits) {
  ASSERT_EQ(SetString("WorkDir", std::string(259, 'p')), S_OK);
  ASSERT_EQ(SetString("LastFile", std::string(260, 'q')), S_OK);
  u32 type = 0;
  std::string text;
  EXPECT_EQ(
      CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings", "WorkDir", &type, nullptr, &text),
      S_OK);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(text.size(), 259u);
  EXPECT_EQ(
      CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings", "LastFile", &type, nullptr, &text),
      E_FAIL);
  EXPECT_EQ(SetString("DevSN", "AB12", "Settings\\Devices\\Device0"), S_OK);
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device0", "DevSN",
                                                 &type, nullptr, &text),
            S_OK);
  EXPECT_EQ(text, "AB12");
  ASSERT_EQ(SetString("Empty", ""), S_OK);
  text = "x";
  EXPECT_EQ(
      CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings", "Empty", &type, nullptr, &text),
      S_OK);
  EXPECT_EQ(text, "");
  // A string where a number is expected is read and stored nowhere; ReadSetting takes it as absent.
  u32 value = 77;
  EXPECT_EQ(
      CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings", "Empty", &type, &value, nullptr),
      S_OK);
  EXPECT_EQ(value, 77u);
  EXPECT_FALSE(CRegistrySettings::ReadSetting("Empty", &value));
}

TEST_F(RegistrySettings, OtherRootsGiveEHandleAndWriteNothing) {
  const u32 v = 1;
  EXPECT_EQ(CRegistrySettings::WriteRegistryValue(HKEY_CLASSES_ROOT, "Settings", "X", REG_DWORD, &v, ""),
            E_HANDLE);
  EXPECT_EQ(CRegistrySettings::WriteRegistryValue(reinterpret_cast<HKEY>(0x1234), "Settings", "X", REG_DWORD,
                                                  &v, ""),
            E_HANDLE);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(CRegistrySettings::WriteRegistryValue(HKEY_LOCAL_MACHINE, "Settings", "X", REG_DWORD, &v, ""),
            S_OK);
  HRESULT r = S_OK;
  Dword("Settings", "X", &r);
  EXPECT_EQ(r, E_FAIL);  // the machine's key is another key
}

struct SOptionsCase {
  const char* name;
  std::vector<std::pair<std::string, u32>> values;
  SGuiSettings expected;
};

SGuiSettings Options(bool openLast, int save, bool openProfile, int saveProfile, int scheme, int matrix,
                     int tray) {
  SGuiSettings s;
  s.openLastFile = openLast;
  s.saveSettings = save;
  s.openLastProfile = openProfile;
  s.saveProfile = saveProfile;
  s.theme = scheme;
  s.maxMatrixSize = matrix;
  s.trayMode = tray;
  return s;
}

class ReadOptionsTable : public SettingsFolder, public testing::WithParamInterface<SOptionsCase> {};

TEST_P(ReadOptionsTable, Case) {
  for (auto& [name, value] : GetParam().values) ASSERT_EQ(SetDword(name, value), S_OK);
  const SGuiSettings got = CRegistrySettings::ReadOptions();
  const SGuiSettings& e = GetParam().expected;
  EXPECT_EQ(got.openLastFile, e.openLastFile);
  EXPECT_EQ(got.saveSettings, e.saveSettings);
  EXPECT_EQ(got.openLastProfile, e.openLastProfile);
  EXPECT_EQ(got.saveProfile, e.saveProfile);
  EXPECT_EQ(got.theme, e.theme);
  EXPECT_EQ(got.maxMatrixSize, e.maxMatrixSize);
  EXPECT_EQ(got.trayMode, e.trayMode);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ReadOptionsTable,
    testing::Values(
        SOptionsCase{"Defaults", {}, Options(false, 0, false, 0, 1, 32, 0)},
        SOptionsCase{"AllSet",
                     {{"OpenLast", 1},
                      {"SaveSettings", 2},
                      {"OpenProfile", 1},
                      {"SaveProfile", 1},
                      {"GuiLayout", 0},
                      {"MaximumMatrixSize", 128},
                      {"SystemTrayIcon", 1}},
                     Options(true, 2, true, 1, 0, 128, 1)},
        SOptionsCase{"TrayOutOfRangeDoesNotConsultOld",
                     {{"SystemTrayIcon", 5}, {"MinimizeToTray", 1}},
                     Options(false, 0, false, 0, 1, 32, 0)},
        SOptionsCase{"OldMinimizeToTray", {{"MinimizeToTray", 1}}, Options(false, 0, false, 0, 1, 32, 2)},
        SOptionsCase{"OldMinimizeToTrayOff", {{"MinimizeToTray", 0}}, Options(false, 0, false, 0, 1, 32, 0)},
        SOptionsCase{"LayoutAndMatrixOutOfRange",
                     {{"GuiLayout", 3}, {"MaximumMatrixSize", 100}},
                     Options(false, 0, false, 0, 1, 32, 0)},
        SOptionsCase{"OpenLastAnyNonZero",
                     {{"OpenLast", 7}, {"OpenProfile", 0}},
                     Options(true, 0, false, 0, 1, 32, 0)},
        SOptionsCase{"SaveChoicesOutOfRange",
                     {{"SaveSettings", 3}, {"SaveProfile", 0xFFFFFFFF}},
                     Options(false, 0, false, 0, 1, 32, 0)}),
    [](const testing::TestParamInfo<SOptionsCase>& info) { return std::string(info.param.name); });

TEST_F(RegistrySettings, WrongTypedTrayValueCountsAsAbsent) {
  ASSERT_EQ(SetString("SystemTrayIcon", "1"), S_OK);
  ASSERT_EQ(SetDword("MinimizeToTray", 1), S_OK);
  EXPECT_EQ(CRegistrySettings::ReadOptions().trayMode, 2);
}

TEST_F(RegistrySettings, WriteOptionsStoresChangesAndAppliesTheirEffects) {
  std::vector<std::string> effects;
  CRegistrySettings::SEffects hooks{[&](int mode) { effects.push_back("tray " + std::to_string(mode)); },
                                    [&] { effects.push_back("reconnect"); }};
  CRegistrySettings::WriteOptions(CRegistrySettings::ReadOptions(), hooks);
  EXPECT_TRUE(effects.empty());
  EXPECT_FALSE(fs::exists(file));  // nothing differed, nothing written

  SGuiSettings options = CRegistrySettings::ReadOptions();
  options.trayMode = 2;
  CRegistrySettings::WriteOptions(options, hooks);
  EXPECT_THAT(effects, testing::ElementsAre("tray 2"));
  options.maxMatrixSize = 64;
  options.openLastFile = true;
  CRegistrySettings::WriteOptions(options, hooks);
  EXPECT_THAT(effects, testing::ElementsAre("tray 2", "reconnect"));
  const SGuiSettings stored = CRegistrySettings::ReadOptions();
  EXPECT_EQ(stored.trayMode, 2);
  EXPECT_EQ(stored.maxMatrixSize, 64);
  EXPECT_TRUE(stored.openLastFile);
  HRESULT r = S_OK;
  Dword("Settings", "GuiLayout", &r);
  EXPECT_EQ(r, E_FAIL);  // unchanged fields are not written
  EXPECT_EQ(Dword("Settings", "OpenLast"), 1u);
}

// Options whose save fails are one failed save: none of them is stored, neither effect is applied,
// and the result names the store's error and the system's behind it. A batch tells that error
// number for its save, and for a folder it could not make.
TEST_F(RegistrySettings, WriteOptionsThatCannotBeSavedStoreAndApplyNothing) {
  ASSERT_EQ(SetDword("OpenLast", 0), S_OK);
  std::vector<std::string> effects;
  CRegistrySettings::SEffects hooks{[&](int mode) { effects.push_back("tray " + std::to_string(mode)); },
                                    [&] { effects.push_back("reconnect"); }};
  // The disk fills after the first save: with one save per option the first would be kept.
  KvSetAtomicWriteFault([saves = 0](EAtomicWriteStep step) mutable {
    return step == EAtomicWriteStep::Write && saves++ > 0 ? ENOSPC : 0;
  });
  {
    CKvRegBatch spent;
    ASSERT_EQ(SetDword("Spent", 1), S_OK);
    EXPECT_EQ(spent.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(spent.Errno(), 0);
  }
  SGuiSettings options = CRegistrySettings::ReadOptions();
  options.trayMode = 2;
  options.openLastFile = true;
  options.maxMatrixSize = 64;
  int err = -1;
  EXPECT_EQ(CRegistrySettings::WriteOptions(options, hooks, &err), ERROR_DISK_FULL);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_TRUE(effects.empty());
  const SGuiSettings stored = CRegistrySettings::ReadOptions();
  EXPECT_EQ(stored.trayMode, 0);
  EXPECT_FALSE(stored.openLastFile);
  EXPECT_EQ(stored.maxMatrixSize, 32);

  KvSetAtomicWriteFault(nullptr);
  // The settings folder's place taken by a file: the folder cannot be made.
  fs::remove_all(folder + "/korvan");
  std::ofstream(folder + "/korvan") << "a file";
  {
    CKvRegBatch batch;
    EXPECT_NE(SetDword("OpenLast", 1), S_OK);
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS) << "nothing changed, nothing saved";
    EXPECT_EQ(batch.Errno(), ENOTDIR);
  }
  fs::remove(folder + "/korvan");
  err = -1;
  EXPECT_EQ(CRegistrySettings::WriteOptions(options, hooks, &err), ERROR_SUCCESS);
  EXPECT_EQ(err, 0);
  EXPECT_THAT(effects, testing::ElementsAre("tray 2", "reconnect"));
  EXPECT_TRUE(CRegistrySettings::ReadOptions().openLastFile);
}

TEST_F(RegistrySettings, MigrationCopiesThePreviousTreeOnce) {
  HKEY old = nullptr;
  ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, std::string(kPreviousSettingsKey) + "\\Devices\\Device0", &old),
            ERROR_SUCCESS);
  const std::string sn = "AB12";
  std::vector<u8> data(sn.begin(), sn.end());
  data.push_back(0);
  KvRegSetValue(old, "DevSN", REG_SZ, data.data(), data.size());
  KvRegCloseKey(old);
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, kPreviousSettingsKey, &old), ERROR_SUCCESS);
  const u8 two[4] = {2, 0, 0, 0};
  KvRegSetValue(old, "GuiLayout", REG_DWORD, two, 4);

  MigrateRegistrySettings();
  EXPECT_EQ(Dword("Settings", "GuiLayout"), 2u);
  std::string text;
  u32 type = 0;
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device0", "DevSN",
                                                 &type, nullptr, &text),
            S_OK);
  EXPECT_EQ(text, "AB12");

  const u8 zero[4] = {0, 0, 0, 0};
  KvRegSetValue(old, "GuiLayout", REG_DWORD, zero, 4);
  KvRegCloseKey(old);
  MigrateRegistrySettings();
  EXPECT_EQ(Dword("Settings", "GuiLayout"), 2u);
}

// A settings file may name keys of any depth; the copy goes down a bounded number of levels, so
// a hostile file cannot run the start-up's migration out of stack.
TEST_F(RegistrySettings, MigrationStopsAtTheDepthBound) {
  // Every key made is a save of the file: in memory, where there is room for it, so that the
  // many saves of the deep copy cost no disk flushes.
  if (fs::is_directory("/dev/shm")) {
    char pattern[] = "/dev/shm/kv_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::remove_all(folder);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
  }
  const u8 one[4] = {1, 0, 0, 0};
  std::string path = kPreviousSettingsKey;
  for (int level = 1; level <= kMaxRegistryTreeDepth + 1; ++level) {
    path += "\\d";
    if (level < kMaxRegistryTreeDepth) continue;
    HKEY key = nullptr;
    ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    KvRegSetValue(key, level == kMaxRegistryTreeDepth ? "Edge" : "Beyond", REG_DWORD, one, 4);
    KvRegCloseKey(key);
  }
  HKEY previous = nullptr;
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, kPreviousSettingsKey, &previous), ERROR_SUCCESS);
  KvRegSetValue(previous, "GuiLayout", REG_DWORD, one, 4);

  MigrateRegistrySettings();
  EXPECT_EQ(Dword("Settings", "GuiLayout"), 1u);
  std::string edge = "Settings";
  for (int level = 1; level <= kMaxRegistryTreeDepth; ++level) edge += "\\d";
  EXPECT_EQ(Dword(edge, "Edge"), 1u);
  HKEY beyond = nullptr;
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\" + edge + "\\d", &beyond),
            ERROR_FILE_NOT_FOUND);

  HKEY copy = nullptr;
  ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, "Software\\Copy", &copy), ERROR_SUCCESS);
  EXPECT_FALSE(CopyRegistryTree(previous, copy));
  KvRegCloseKey(copy);
  KvRegCloseKey(previous);
}

TEST_F(RegistrySettings, DeleteTreeStopsAtTheDepthBound) {
  // Under Ports: a chain of keys to the bound (deleted), one a level deeper (left with the keys on
  // its way, the result an error), and ports beside them (deleted).
  const std::string ports = std::string(kProgramKey) + "\\Settings\\Ports";
  const u8 one[4] = {1, 0, 0, 0};
  for (const char* chain : {"Edge", "Deep"}) {
    std::string path = ports + "\\" + chain;
    const int levels = chain[0] == 'E' ? kMaxRegistryTreeDepth : kMaxRegistryTreeDepth + 1;
    for (int level = 2; level <= levels; ++level) path += "\\d";
    HKEY key = nullptr;
    ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    KvRegSetValue(key, "Leaf", REG_DWORD, one, 4);
    KvRegCloseKey(key);
  }
  ASSERT_EQ(SetString("PortName", "ttyUSB0", "Settings\\Ports\\Port0"), S_OK);

  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, ports), ERROR_ACCESS_DENIED);
  HKEY key = nullptr;
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, ports + "\\Edge", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, ports + "\\Port0", &key), ERROR_FILE_NOT_FOUND);
  std::string deep = "Settings\\Ports\\Deep";
  for (int level = 2; level <= kMaxRegistryTreeDepth + 1; ++level) deep += "\\d";
  EXPECT_EQ(Dword(deep, "Leaf"), 1u);
}

// The copy as it was made before, one change of the store per value and key, stopping at the
// first failure: what a whole copy must still write, byte for byte.
bool CopyValueByValue(HKEY source, HKEY destination) {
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
    HKEY from = nullptr, to = nullptr;
    if (KvRegEnumKey(source, i, &name) != ERROR_SUCCESS) return false;
    if (KvRegOpenKey(source, name, &from) != ERROR_SUCCESS) return false;
    const bool ok = KvRegCreateKey(destination, name, &to) == ERROR_SUCCESS && CopyValueByValue(from, to);
    KvRegCloseKey(from);
    if (to) KvRegCloseKey(to);
    if (!ok) return false;
  }
  return true;
}

// The keys and values under `path`, depth first in the store's order: "name{values}[sub-keys]".
std::string TreeOf(const std::string& path) {
  HKEY key = nullptr;
  if (KvRegOpenKey(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return "?";
  std::string out = "{";
  std::string name;
  for (u32 i = 0; KvRegEnumValue(key, i, &name, nullptr, nullptr) != ERROR_NO_MORE_ITEMS; ++i) out += name + ",";
  out += "}[";
  for (u32 i = 0; KvRegEnumKey(key, i, &name) == ERROR_SUCCESS; ++i) out += name + TreeOf(path + "\\" + name);
  KvRegCloseKey(key);
  return out + "]";
}

// A migration is one save of the settings file (not one per value copied), and that file is the
// one the copy value by value wrote: for a whole tree, and for one whose copy stops midway at a
// value that cannot be read (what lies before it is copied, nothing after it).
TEST_F(RegistrySettings, MigrationSavesOnceWhatACopyValueByValueWrote) {
  const std::string previous = std::string("[HKEY_CURRENT_USER\\") + kPreviousSettingsKey;
  const std::string whole = previous +
                            "]\nGuiLayout=dword:2\nWorkDir=sz:/home/studio\nLatin1=szhex:436166e9\n"
                            "Blob=hex(3):0001feff\n\n" +
                            previous + "\\Devices\\Device0]\nDevSN=sz:AB12\n\n" + previous +
                            "\\Devices\\Device1]\nDevSN=sz:R1\n\n" + previous +
                            "\\Ports\\Port0]\nPortName=sz:ttyUSB0\nPortDesc=sz:Conv\n\n";
  const std::string stopsMidway = previous + "]\nGuiLayout=dword:2\nOpenLast=bogus\nWorkDir=sz:/home\n\n" +
                                  previous + "\\Devices\\Device0]\nDevSN=sz:AB12\n";
  for (const std::string& before : {whole, stopsMidway}) {
    SCOPED_TRACE(before);
    WriteFile(file, before);
    HKEY source = nullptr, settings = nullptr;
    ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, kPreviousSettingsKey, &source), ERROR_SUCCESS);
    ASSERT_EQ(KvRegCreateKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\Settings", &settings),
              ERROR_SUCCESS);
    EXPECT_EQ(CopyValueByValue(source, settings), before == whole);
    KvRegCloseKey(settings);
    KvRegCloseKey(source);
    const std::string expected = ReadFile(file);

    WriteFile(file, before);
    int saves = 0;
    KvSetAtomicWriteFault([&saves](EAtomicWriteStep step) {
      saves += step == EAtomicWriteStep::Create;
      return 0;
    });
    MigrateRegistrySettings();
    KvSetAtomicWriteFault(nullptr);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(Dword("Settings", "GuiLayout"), 2u);
    // The store's index of the keys followed the copy: it lists what a fresh read of the file does.
    const std::string copied = TreeOf(std::string(kProgramKey) + "\\Settings");
    WriteFile(file, expected + "\n");
    EXPECT_EQ(TreeOf(std::string(kProgramKey) + "\\Settings"), copied);
    EXPECT_THAT(copied, testing::HasSubstr(before == whole ? "Device0{DevSN,}[]" : "{GuiLayout,}[]"));
  }
}

// When the one save of a migration fails, the file stays as it was and nothing of the copy is
// kept in the store either: the next start migrates again.
TEST_F(RegistrySettings, AMigrationWhoseSaveFailsLeavesTheFileForTheNextStart) {
  const std::string before = std::string("[HKEY_CURRENT_USER\\") + kPreviousSettingsKey +
                             "]\nGuiLayout=dword:2\n\n[HKEY_CURRENT_USER\\" + kPreviousSettingsKey +
                             "\\Devices\\Device0]\nDevSN=sz:AB12\n";
  WriteFile(file, before);
  KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Write ? ENOSPC : 0; });
  MigrateRegistrySettings();
  KvSetAtomicWriteFault(nullptr);
  EXPECT_EQ(ReadFile(file), before);
  HKEY key = nullptr;
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\Settings", &key),
            ERROR_FILE_NOT_FOUND);

  MigrateRegistrySettings();
  EXPECT_EQ(Dword("Settings", "GuiLayout"), 2u);
  std::string text;
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device0", "DevSN",
                                                 nullptr, nullptr, &text),
            S_OK);
  EXPECT_EQ(text, "AB12");
}

TEST_F(RegistrySettings, MigrationWithoutPreviousKeyMakesAnEmptySettingsKey) {
  MigrateRegistrySettings();
  HKEY key = nullptr;
  ASSERT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\Settings", &key), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(KvRegEnumValue(key, 0, &name, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  KvRegCloseKey(key);
}

TEST_F(RegistrySettings, DeleteTreeRemovesEverythingUnderTheKey) {
  ASSERT_EQ(SetString("PortName", "ttyUSB0", "Settings\\Ports\\Port0"), S_OK);
  ASSERT_EQ(SetString("PortName", "ttyUSB1", "Settings\\Ports\\Port1"), S_OK);
  ASSERT_EQ(SetString("DevSN", "AB12", "Settings\\Devices\\Device0"), S_OK);
  const std::string ports = std::string(kProgramKey) + "\\Settings\\Ports";
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, ports), 0u);
  HKEY key = nullptr;
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, ports, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(KvRegOpenKey(HKEY_CURRENT_USER, ports + "\\Port1", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, ports), ERROR_FILE_NOT_FOUND);
  u32 type = 0;
  std::string text;
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device0", "DevSN",
                                                 &type, nullptr, &text),
            S_OK);
}

}  // namespace
