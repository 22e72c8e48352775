#pragma once

// The EuCon client library's process-wide services: its manager, the registry of nodes and the
// table manager that holds named value tables.

#include "platform/eucon/EuConApi.h"

class EuNode;
class EuPrimitiveTable;

namespace EuConManager {
int Initialize(int major, int minor);
int Destroy();
int RegisterNode(EuNode& node, const char* text);
int UnregisterNode(EuNode& node);
}  // namespace EuConManager

namespace EuTableManager {
int AddTable(const char* name, EuPrimitiveTable& table);
int RemoveTable(const char* name);
// The table added under that name, or null.
EuHandle GetTableByName(const char* name);
}  // namespace EuTableManager
