/*
 * Turns any exception thrown while building the serial adapter into null.
 */
#include "InitVersion.h"

#include "FerroAdapt.h"

std::unique_ptr<CUnitCom::IAdapter> CInitVersion::CreateAdapter(const SCardRecord* /*mainCard*/) {
  try {
    return std::make_unique<CFerroAdapt>();
  } catch (...) {
    return nullptr;
  }
}
