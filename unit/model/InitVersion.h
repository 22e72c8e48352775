#pragma once

#include "CardRecord.h"
#include "UnitCom.h"

#include <memory>

// The serial adapter factory. The session keeps the adapter it makes (CUnitCom::Adapter) and
// calls the factory when the first configuration message of a unit arrives.
class CInitVersion {
 public:
  // Makes the adapter of the older converter model whatever the card record says: it is the only
  // serial model. Null when memory runs out (the session then reports a configuration error).
  static std::unique_ptr<CUnitCom::IAdapter> CreateAdapter(const SCardRecord* mainCard);
};
