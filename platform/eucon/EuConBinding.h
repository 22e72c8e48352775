#pragma once

// Binding of the EuCon client library: the library is loaded on the first call of any entry, only
// from its trusted place (an absolute folder fixed when the program is built), never through a
// search path. Each entry point is looked up by name on its first use and kept. A call whose
// library cannot be loaded returns EU_LIBRARY_MISSING (46), one whose entry point the library lacks
// EU_ENTRY_MISSING (47); value entries then return 0, false or null.

#include <sys/types.h>

#include <string>

#include "platform/eucon/EuConApi.h"

namespace eusdk {

#define EU_STATUS(name, params, args) int name params;
#define EU_VALUE(name, type, params, args) type name params;
EU_ENTRIES
#undef EU_STATUS
#undef EU_VALUE

// Where the client library is looked for: an absolute folder and a file name.
struct SClientPlace {
  std::string folder;
  std::string file;
};

// The place fixed at build time.
SClientPlace BuiltInPlace();
// The place in use (the built-in one unless a test changed it).
SClientPlace CurrentPlace();
// Tests only: use another place from now on; forgets a library already loaded (the caller makes
// sure no object of it is alive).
void UsePlaceForTests(const SClientPlace& place);

// Whether a file's owner, as this process sees it, is a user outside its user namespace, whom
// nobody inside can act as: the owner shows as the overflow uid (/proc/sys/kernel/overflowuid),
// and that uid is not mapped into the namespace (uidMap: the text of /proc/self/uid_map). Such an
// owner is trusted like root; this holds for root's files in a sandbox or under `unshare -r`. In
// the initial namespace every uid is mapped, so a file of the real overflow user stays untrusted.
// Inside a namespace, host root cannot be told from another unmapped host user: both count.
bool OwnerOutsideNamespace(uid_t owner, const std::string& uidMap, uid_t overflowUid);

// Loads the library when it is not loaded yet: EU_OK or EU_LIBRARY_MISSING.
int EnsureLoaded();
// Why the last load failed (empty after a successful one).
std::string LastLoadProblem();

}  // namespace eusdk
