#pragma once

// Wrapper of a value table of the client library (owned): a list of values with their texts that
// primitives attach by name once the table manager holds it.

#include "platform/eucon/EuConApi.h"
#include "platform/eucon/EuPrimitive.h"

class EuPrimitiveTable {
 public:
  EuPrimitiveTable();
  ~EuPrimitiveTable();
  EuPrimitiveTable(const EuPrimitiveTable&) = delete;
  EuPrimitiveTable& operator=(const EuPrimitiveTable&) = delete;

  EuHandle Handle() const { return m_handle; }
  int Initialize(int type, int count);
  int LoadValueTableInterpolatedInt(int from, int to);
  int LoadValueTableInterpolatedFloat(float from, float to, int mode);
  int LoadValueAtInt(int index, int value);
  int LoadValueAtStringAll(int index, const char* shortText, const char* mediumText, const char* longText);

 private:
  EuHandle m_handle = nullptr;
};
