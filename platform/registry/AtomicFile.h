#pragma once

// Every file the program saves goes through KvWriteFileAtomic: the bytes are written to a
// temporary file in the target's folder, synced, renamed over the target, and the folder is
// synced. On any failure before the rename the temporary file is removed and the old file is left
// as it was; the result is the errno of the failing step (0 on success).
//
// The target is the file the user means: a name that is a symbolic link (relative or absolute, or
// a chain of them) stays a link, and the file it ends at is replaced, its temporary file beside
// it; a link that ends at no file yet creates that file. A file whose mode forbids the writer to
// change it is not written (KV_EREADONLY). Where a rename would change what others see of the
// file, the file is written over in place, once the space for the new contents is taken: a file
// with other hard links (they would keep the old contents), and one whose owner, group or access
// list the new file could not be given (another user's file in a shared folder).

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

enum class EAtomicWriteStep { Create, Write, Sync, Close, Rename, SyncFolder };

// Who may read a file that did not exist before: a document gets the mode every new file gets
// under the user's umask; a private file (the settings) only its owner's. A file replaced keeps
// the mode it had.
enum class EFileAccess { Document, Private };

// The refusal of a file that its mode marks read-only for the writer: no write bit at all for the
// superuser (who may write any file, but a read-only mark binds everyone), else the bit the kernel
// would look at for this user (owner, group or others). Its error code is EACCES's.
inline constexpr int KV_EREADONLY = 0x20000 | EACCES;

// Writes the whole file; 0 or an errno value (or KV_EREADONLY).
int KvWriteFileAtomic(const std::string& path, const void* data, std::size_t size,
                      EFileAccess access = EFileAccess::Document);

// Whether a save of `path` would be refused with KV_EREADONLY as things stand (through its links).
bool KvFileIsReadOnly(const std::string& path);

// The file a save of `path` writes: the end of its chain of symbolic links, or `path` itself;
// 0, or the errno of a chain that does not end (ELOOP) or cannot be read.
int KvSaveTarget(const std::string& path, std::string* target);

// For tests: called before each step; a non-zero result makes that step fail with it.
void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault);
