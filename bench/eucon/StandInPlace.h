#pragma once

// The stand-in client library copied into a folder of our own and loaded by the binding, with its
// meter batches not kept; and the node callback record that puts a meter on display.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/eucon/EuConApi.h"
#include "platform/eucon/EuConBinding.h"

struct SStandInPlace {
  SStandInPlace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kveuconbench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    std::filesystem::copy_file(KV_FAKE_EUCON_FULL, folder + "/libEuCon2.so");
    chmod((folder + "/libEuCon2.so").c_str(), 0755);
    eusdk::UsePlaceForTests({folder, "libEuCon2.so"});
    eusdk::EnsureLoaded();
    lib = dlopen((folder + "/libEuCon2.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    Sym<void (*)(int)>("FakeEuKeepBatches")(0);
  }
  ~SStandInPlace() {
    eusdk::UsePlaceForTests(eusdk::BuiltInPlace());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  template <class Fn>
  Fn Sym(const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
  }
  // Node event 65: the meters described by `records` are on display.
  void Show(EuHandle node, const std::vector<unsigned char>& records) {
    Sym<int (*)(EuHandle, int, const void*, unsigned, const void*, unsigned, int)>(
        "FakeEuInjectNodeCallback")(node, 65, nullptr, 0, records.data(),
                                    static_cast<unsigned>(records.size() / EuMeterRecordSize), 1);
  }

  std::string folder;
  void* lib = nullptr;
};

// One displayed meter as the client library reports it.
inline void AppendMeterRecord(std::vector<unsigned char>& all, std::uint64_t handle, std::uint32_t index,
                              std::uint32_t channels, std::uint32_t id) {
  std::vector<unsigned char> r(EuMeterRecordSize, 0);
  const std::uint32_t format = channels << 27;
  std::memcpy(&r[EuMeterRecordHandleAt], &handle, 8);
  std::memcpy(&r[EuMeterRecordIndexAt], &index, 4);
  std::memcpy(&r[EuMeterRecordFormatAt], &format, 4);
  std::memcpy(&r[EuMeterRecordUserIdAt], &id, 4);
  all.insert(all.end(), r.begin(), r.end());
}
