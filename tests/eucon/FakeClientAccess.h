#pragma once

// Tests' access to the stand-in EuCon client library: a fixture copies a build of it into a fresh
// trusted folder, points the binding there, and reaches the stand-in's test functions.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/eucon/EuConApi.h"
#include "platform/eucon/EuConBinding.h"

namespace eucontest {

// The stand-in's test functions, looked up in the loaded library.
struct FakeClient {
  void (*Reset)() = nullptr;
  void (*SetStatus)(const char*, int) = nullptr;
  const char* (*Log)() = nullptr;
  void (*ClearLog)() = nullptr;
  int (*LiveObjects)() = nullptr;
  int (*ManagerUp)() = nullptr;
  const char* (*Label)(EuHandle) = nullptr;
  const char* (*Prop)(EuHandle, const char*) = nullptr;
  EuHandle (*RegisteredNode)() = nullptr;
  const char* (*Table)(const char*, int) = nullptr;
  int (*BatchCount)() = nullptr;
  const char* (*Batch)(int) = nullptr;
  void (*KeepBatches)(int) = nullptr;
  int (*InjectNodeCallback)(EuHandle, int, const void*, unsigned, const void*, unsigned, int) = nullptr;
  int (*InjectPrimitive)(EuHandle, int, int, int, int, int, EuHandle, unsigned short, int) = nullptr;
  void (*WaitIdle)() = nullptr;

  bool Bind(void* lib) {
#define FAKE_BIND(field, name)                                 \
  field = reinterpret_cast<decltype(field)>(dlsym(lib, name)); \
  if (!field) return false;
    FAKE_BIND(Reset, "FakeEuReset")
    FAKE_BIND(SetStatus, "FakeEuSetStatus")
    FAKE_BIND(Log, "FakeEuLog")
    FAKE_BIND(ClearLog, "FakeEuClearLog")
    FAKE_BIND(LiveObjects, "FakeEuLiveObjects")
    FAKE_BIND(ManagerUp, "FakeEuManagerUp")
    FAKE_BIND(Label, "FakeEuLabel")
    FAKE_BIND(Prop, "FakeEuProp")
    FAKE_BIND(RegisteredNode, "FakeEuRegisteredNode")
    FAKE_BIND(Table, "FakeEuTable")
    FAKE_BIND(BatchCount, "FakeEuBatchCount")
    FAKE_BIND(Batch, "FakeEuBatch")
    FAKE_BIND(KeepBatches, "FakeEuKeepBatches")
    FAKE_BIND(InjectNodeCallback, "FakeEuInjectNodeCallback")
    FAKE_BIND(InjectPrimitive, "FakeEuInjectPrimitive")
    FAKE_BIND(WaitIdle, "FakeEuWaitIdle")
#undef FAKE_BIND
    return true;
  }

  // The log as lines.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The logged lines that start with one of the prefixes, in order.
  std::vector<std::string> LinesStarting(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
      for (const char* p : prefixes)
        if (line.rfind(p, 0) == 0) {
          out.push_back(line);
          break;
        }
    return out;
  }
  std::string PropOr(EuHandle h, const char* key, const char* fallback = "") const {
    const char* v = Prop(h, key);
    return v ? v : fallback;
  }
};

// A 72-byte meter record as the client library reports it with node event 65.
inline std::vector<unsigned char> MeterRecord(std::uint64_t handle, std::uint32_t index,
                                              std::uint32_t channels, std::uint32_t userId) {
  std::vector<unsigned char> r(EuMeterRecordSize, 0xEE);
  const std::uint32_t format = channels << 27 | 3;
  std::memcpy(&r[EuMeterRecordHandleAt], &handle, 8);
  std::memcpy(&r[EuMeterRecordIndexAt], &index, 4);
  std::memcpy(&r[EuMeterRecordFormatAt], &format, 4);
  std::memcpy(&r[EuMeterRecordUserIdAt], &userId, 4);
  return r;
}

inline std::vector<unsigned char> Records(std::initializer_list<std::vector<unsigned char>> records) {
  std::vector<unsigned char> all;
  for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// A folder of our own, writable by nobody else, with a copy of a build of the stand-in in it. It
// lies in the build folder: the client library is loaded only from a folder none of whose parents
// others may write to, which rules out the shared temporary folder.
class TrustedFolder {
 public:
  TrustedFolder() : TrustedFolder(KV_TRUSTED_PLACES) {}
  explicit TrustedFolder(const std::string& base) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = base + "/kveucon-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made) path = made;
  }
  ~TrustedFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  // Copies the library in under the client library's file name, mode 0755.
  bool Install(const std::string& from, const std::string& name = "libEuCon2.so") {
    const std::string to = path + "/" + name;
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && chmod(to.c_str(), 0755) == 0;
  }
  std::string path;
};

// Points the binding at a trusted folder holding the chosen build of the stand-in.
class FakeClientTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBuild(KV_FAKE_EUCON_FULL); }
  void TearDown() override {
    if (fake.WaitIdle) fake.WaitIdle();
    eusdk::UsePlaceForTests(eusdk::BuiltInPlace());
  }
  // Loads that build of the stand-in afresh.
  void UseBuild(const char* build) {
    eusdk::UsePlaceForTests(eusdk::BuiltInPlace());
    fake = FakeClient{};
    ASSERT_FALSE(folder.path.empty());
    // Each build goes to a folder of its own: a library once loaded may stay mapped, and its file
    // must neither change under it nor be mistaken for the next build.
    const std::string place = folder.path + "/build" + std::to_string(++builds);
    ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
    ASSERT_TRUE(folder.Install(build, "build" + std::to_string(builds) + "/libEuCon2.so"));
    eusdk::UsePlaceForTests({place, "libEuCon2.so"});
    ASSERT_EQ(eusdk::EnsureLoaded(), EU_OK) << eusdk::LastLoadProblem();
    void* lib = dlopen((place + "/libEuCon2.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(fake.Bind(lib));
    dlclose(lib);  // the binding keeps its own reference
    fake.Reset();
  }

  TrustedFolder folder;
  FakeClient fake;
  int builds = 0;
};

}  // namespace eucontest
