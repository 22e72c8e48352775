// The EuCon client library's manager, node registry and table manager.

#include "platform/eucon/EuConManager.h"

#include "platform/eucon/EuConBinding.h"
#include "platform/eucon/EuNode.h"
#include "platform/eucon/EuPrimitiveTable.h"

namespace EuConManager {
// Goes through the binding like the other wrappers here, so this call may be the one that loads
// the client library. A failed load comes back as 46 and a missing entry as 47, in the same int as
// the library's own statuses.
int Initialize(int major, int minor) {
  return eusdk::EuConManagerInitializeV21(major, minor);
}
int Destroy() {
  return eusdk::EuConManagerDestroy();
}
int RegisterNode(EuNode& node, const char* text) {
  return eusdk::EuConRegisterNode(node.Handle(), text);
}
int UnregisterNode(EuNode& node) {
  return eusdk::EuConUnregisterNode(node.Handle());
}
}  // namespace EuConManager

namespace EuTableManager {
int AddTable(const char* name, EuPrimitiveTable& table) {
  return eusdk::EuTableManagerAddTable(name, table.Handle());
}
int RemoveTable(const char* name) {
  return eusdk::EuTableManagerRemoveTable(name);
}
// Null is also the answer when the library or this entry cannot be bound, so it does not prove
// that the name is free.
EuHandle GetTableByName(const char* name) {
  return eusdk::EuTableManagerGetTableByName(name);
}
}  // namespace EuTableManager
