#pragma once

#include "KvTypes.h"

class IDataCallback;

// Where the host registers for a unit's status changes.
class IDataCom {
 public:
  // E_POINTER for null; otherwise replaces any earlier sink and returns 0.
  virtual HRESULT SetStatusCallback(IDataCallback* cb) = 0;

 protected:
  ~IDataCom() = default;
};
