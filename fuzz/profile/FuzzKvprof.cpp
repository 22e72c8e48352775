// Loads arbitrary text as a monitor profile into a profile manager with a discovered, ready profile
// unit (without waiting for units), writes it again, and reads the same text for import. Nothing
// may crash, hang, or allocate beyond what the input holds.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "InventoryTestDoubles.h"
#include "ProfileManager.h"

using namespace profiletest;

namespace {

// The loader and the writer take file paths: the files live in memory (/dev/shm when there is
// one), so that no input waits on a disk.
std::string TempPath(const char* what) {
  static const std::string folder = [] {
    struct stat st {};
    return std::string(::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp");
  }();
  return folder + "/fuzz_kvprof_" + std::to_string(::getpid()) + "_" + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = TempPath("in.kvprof");
  const std::string out = TempPath("out.kvprof");
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  FakeInventory inventory;
  FakeUnit unit(L"AB12", L"Varro");
  SDevInfo* dev = inventory.Discover(L"AB12", L"Varro", 3);
  inventory.Connect(dev, &unit);
  {
    SProfileParts parts;
    parts.unitRecordOf = [&](SDevInfo* d) { return inventory.RecordOf(d); };
    parts.connectDevice = [](SDevInfo*) {};
    CProfileManager pm(&inventory, nullptr, nullptr, std::move(parts));
    pm.SetProfileUnit(L"AB12", false, 0);
    LoadingStatusDialog dialog;
    pm.LoadProfile(in, dialog, true);
    pm.SaveProfile(out);
    pm.ReadProfileForImport(in.c_str());
    pm.CloseProfile(false);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
