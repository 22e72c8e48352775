// Wrapper of a value table.

#include "platform/eucon/EuPrimitiveTable.h"

#include "platform/eucon/EuConBinding.h"

// The creation result is not kept, unlike in EuNode and EuProcessor; m_handle starts null and
// stays so unless the library stores a handle.
EuPrimitiveTable::EuPrimitiveTable() {
  eusdk::EuPrimitiveTableCreate(&m_handle);
}

// Copying is deleted, so one wrapper owns each handle and destroys it once.
EuPrimitiveTable::~EuPrimitiveTable() {
  if (m_handle) eusdk::EuPrimitiveTableDestroy(m_handle);
}

// The type is one of the EU_TYPE_ values declared in EuPrimitive.h.
int EuPrimitiveTable::Initialize(int type, int count) {
  return eusdk::EuPrimitiveTableInitializeV21(m_handle, type, count);
}
int EuPrimitiveTable::LoadValueTableInterpolatedInt(int from, int to) {
  return eusdk::EuPrimitiveTableLoadValueTableInterpolatedInt(m_handle, from, to);
}
int EuPrimitiveTable::LoadValueTableInterpolatedFloat(float from, float to, int mode) {
  return eusdk::EuPrimitiveTableLoadValueTableInterpolatedFloatV21(m_handle, from, to, mode);
}
// Sets the number at an index; LoadValueAtStringAll sets the texts.
int EuPrimitiveTable::LoadValueAtInt(int index, int value) {
  return eusdk::EuPrimitiveTableLoadValueAtInt(m_handle, index, value);
}
int EuPrimitiveTable::LoadValueAtStringAll(int index, const char* shortText, const char* mediumText,
                                           const char* longText) {
  return eusdk::EuPrimitiveTableLoadValueAtStringAll(m_handle, index, shortText, mediumText, longText);
}
