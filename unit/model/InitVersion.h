#pragma once

#include "CardRecord.h"

#include <memory>

class CUnitAdapt;

// The first base of the serial session: it makes the unit's adapter when the first
// configuration message arrives, and holds it.
class CInitVersion {
 public:
  CInitVersion() = default;
  CInitVersion(const CInitVersion&) = delete;
  CInitVersion& operator=(const CInitVersion&) = delete;
  virtual ~CInitVersion();

  // Makes the adapter of the older converter model, whatever the card record says (there is only
  // this model), keeps it and returns it. An adapter made before is deleted first.
  CUnitAdapt* CreateAdapter(const SCardRecord* mainCard);
  // Resets and deletes the adapter (a unit swap, or the end of the session).
  void DeleteAdapter();

  // Null until CreateAdapter has run.
  std::unique_ptr<CUnitAdapt> adapter;
};
