#include "InitVersion.h"

#include "FerroAdapt.h"

CInitVersion::~CInitVersion() { DeleteAdapter(); }

CUnitAdapt* CInitVersion::CreateAdapter(const SCardRecord* /*mainCard*/) {
  DeleteAdapter();
  try {
    adapter = std::make_unique<CFerroAdapt>();
  } catch (...) {
    // Out of memory: the session reports a configuration error.
    return nullptr;
  }
  return adapter.get();
}

void CInitVersion::DeleteAdapter() {
  if (!adapter) return;
  adapter->Reset();
  adapter.reset();
}
