// Loads arbitrary text as a monitor profile into a profile manager with a discovered, ready profile
// unit (without waiting for units), makes the text it would save, and reads the same text for
// import. The text is a file in memory: no input waits on a file system. Nothing may crash, hang,
// or allocate beyond what the input holds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "InventoryTestDoubles.h"
#include "ProfileManager.h"
#include "app/shell/LoadingStatusDialog.h"
#include "fuzz/support/FuzzSupport.h"

using namespace profiletest;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The input as a file open for reading, in memory.
std::unique_ptr<std::FILE, FileCloser> OpenInput(const uint8_t* data, size_t size) {
  return std::unique_ptr<std::FILE, FileCloser>(
      ::fmemopen(const_cast<uint8_t*>(size ? data : reinterpret_cast<const uint8_t*>("")), size, "rb"));
}

// The profile unit and the manager, built once: the monitor processing's ten thousand rows cost
// more than any input. Each input starts from a closed profile (the rows keep the values the inputs
// before left, as in the program when one profile follows another).
struct SFixture {
  FakeInventory inventory;
  FakeUnit unit{L"AB12", L"Varro"};
  std::unique_ptr<CProfileManager> manager;

  SFixture() {
    inventory.Connect(inventory.Discover(L"AB12", L"Varro", 3), &unit);
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* d) { return inventory.RecordOf(d); };
    parts.connectDevice = [](SDevInfo*) {};
    manager = std::make_unique<CProfileManager>(&inventory, nullptr, nullptr, std::move(parts));
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SFixture* fixture = new SFixture();
  CProfileManager& pm = *fixture->manager;
  pm.SetProfileUnit(L"AB12", false, 0);
  LoadingStatusDialog dialog;
  if (auto file = OpenInput(data, size)) pm.LoadProfileFrom(file.get(), dialog, true);
  (void)pm.BuildProfileText();
  if (auto file = OpenInput(data, size)) pm.ReadProfileForImportFrom(file.get());
  pm.CloseProfile(false);
  return 0;
}
