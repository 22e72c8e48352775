#pragma once

// Every file the program saves goes through KvWriteFileAtomic: the bytes are written to a
// temporary file in the target's folder, synced, renamed over the target, and the folder is
// synced. On any failure before the rename the temporary file is removed and the old file is left
// as it was; the result is the errno of the failing step (0 on success). The temporary file of a
// file that exists, and of a private one, is readable by its owner alone from its creation until
// it is given the old file's access list and mode (the list first: it gives no more than the old
// file does); a new document's is made with the mode the new file gets.
//
// The target is the file the user means: a name that is a symbolic link (relative or absolute, or
// a chain of them) stays a link, and the file it ends at is replaced, its temporary file beside
// it; a link that ends at no file yet creates that file. A file that the writer may not change is
// not written (KV_EREADONLY).
//
// Where a rename would change what others see of the file, or cannot be done, the file is written
// over in place: a file with other hard links (they would keep the old contents), one whose owner,
// group or access list the new file could not be given (another user's file in a shared folder),
// and one that the writer may write in a folder that refuses the temporary file (EACCES or EPERM:
// another user's folder, or one marked immutable). The space for the new contents is taken first
// (or, where the file system takes no reservation, its free space is checked), so a full disk
// fails before the first byte is written over, and a failure before the first byte leaves the old
// file as it was. Once the writing has begun it is not atomic: a failure or a crash midway leaves
// the file with part of the new contents and part of the old (a crash may leave it longer or
// shorter than either).
#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

// Attributes: the temporary file made, before it is given the old file's owner, access list and
// mode. AccessList: the temporary file of a file replaced has the old file's owner and group, before
// it is given its access list (where it has one) and mode; a failure there stands for a list the
// new file cannot be given (the file is then written in place). Reserve: before the space of an
// in-place write is taken (EOPNOTSUPP stands for a file system that takes no reservation, EINTR for
// an interrupted reservation, which is asked again).
enum class EAtomicWriteStep {
  Create,
  Write,
  Sync,
  Close,
  Rename,
  SyncFolder,
  Attributes,
  Reserve,
  AccessList
};

// Who may read a file that did not exist before: a document gets the mode every new file gets
// under the user's umask; a private file (the settings) only its owner's. A file replaced keeps
// the mode it had.
enum class EFileAccess { Document, Private };

// The refusal of a file marked read-only for the writer: for the superuser (who may write any
// file, but a read-only mark binds everyone) a file with no write bit at all; for another user a
// file the kernel would not let it write (its mode, and its access list where it has one).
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
