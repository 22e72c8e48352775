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

// The input as a file open for reading, in memory, buffered in a buffer of the harness (the
// stream's own would be allocated anew for every file).
std::unique_ptr<std::FILE, FileCloser> OpenInput(const uint8_t* data, size_t size) {
  static char buffer[BUFSIZ];
  std::unique_ptr<std::FILE, FileCloser> file(
      ::fmemopen(const_cast<uint8_t*>(size ? data : reinterpret_cast<const uint8_t*>("")), size, "rb"));
  if (file) std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  return file;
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
  tKvResult loaded = E_FAIL;
  if (auto file = OpenInput(data, size)) loaded = pm.LoadProfileFrom(file.get(), dialog, true);
  // A file refused as a whole changes nothing: the text saved would be the closed profile's.
  if (loaded != CProfileManager::kDamagedFile && loaded != E_FAIL) (void)pm.BuildProfileText();
  if (auto file = OpenInput(data, size)) pm.ReadProfileForImportFrom(file.get());
  pm.CloseProfile(false);
  return 0;
}
