#pragma once

// Every file the program saves goes through KvWriteFileAtomic: the bytes are written to a
// temporary file in the target's folder, synced, renamed over the target, and the folder is
// synced. On any failure before the rename the temporary file is removed and the old file is left
// as it was; the result is the errno of the failing step (0 on success).

#include <cstddef>
#include <functional>
#include <string>

enum class EAtomicWriteStep { Create, Write, Sync, Close, Rename, SyncFolder };

// Who may read a file that did not exist before: a document gets the mode every new file gets
// under the user's umask; a private file (the settings) only its owner's. A file replaced keeps
// the mode it had.
enum class EFileAccess { Document, Private };

// Writes the whole file; 0 or an errno value.
int KvWriteFileAtomic(const std::string& path, const void* data, std::size_t size,
                      EFileAccess access = EFileAccess::Document);

// For tests: called before each step; a non-zero result makes that step fail with it.
void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault);
