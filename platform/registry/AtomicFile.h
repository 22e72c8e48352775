#pragma once

// Every file the program saves goes through KvWriteFileAtomic: the bytes are written to a
// temporary file in the target's folder, synced, renamed over the target, and the folder is
// synced. On any failure before the rename the temporary file is removed and the old file is left
// as it was; the result is the errno of the failing step (0 on success).

#include <cstddef>
#include <functional>
#include <string>

enum class EAtomicWriteStep { Create, Write, Sync, Close, Rename, SyncFolder };

// Writes the whole file; 0 or an errno value.
int KvWriteFileAtomic(const std::string& path, const void* data, std::size_t size);

// For tests: called before each step; a non-zero result makes that step fail with it.
void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault);
