#pragma once

// The program's settings store, in the shape of a registry: keys under two roots (the current
// user's and the machine's), sub-keys, and named values of the types DWORD, string and binary.
//
// It lives in one GLib key file, $XDG_CONFIG_HOME/korvan/settings.ini (~/.config without the
// variable): one group per key, named by its full path ("HKEY_CURRENT_USER\Software\..."), one
// entry per value, typed by a prefix ("dword:42", "sz:text", "szhex:<bytes>" for strings that are
// not UTF-8, "hex(<type>):<bytes>" for the rest). Both roots are kept in that file; nothing of the
// program needs settings shared between users. Strings are narrow bytes and read back byte for
// byte.
//
// Every change re-reads the file under an advisory lock, applies itself and saves the file
// atomically, so several instances lose nothing but a value both wrote (the last writer wins).
// Lines that do not parse are left out (the rest is read), reported once, and the file is copied
// aside (settings.ini.damaged, beside the file a link ends at) before it is first rewritten. The
// entries under a group header that does not parse are left out with it, up to the next good
// header. A file that exists but cannot be read counts as empty for reading and is not written
// again until KvRegReset, also once it has become readable (what the program made without its
// settings would replace them): changes then fail with the first read's error (reported once on
// standard error, and to the program at the first change refused; see KvRegSetNotSavedNotice). A
// missing file is no such failure.
//
// Results are Win32 error codes (0 on success). Any thread may call; calls are serialised.

#include <functional>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "platform/serial/Win32Error.h"

namespace win32 {
constexpr u32 ERROR_INVALID_DATA = 13;
constexpr u32 ERROR_MORE_DATA = 234;
constexpr u32 ERROR_NO_MORE_ITEMS = 259;
}  // namespace win32

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(0x80000000u);
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(0x80000001u);
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(0x80000002u);

enum : u32 {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

// Opens an existing key (ERROR_FILE_NOT_FOUND when it does not exist). `under` is a root or an
// open key; the path's parts are joined with backslashes; an empty path opens `under` again.
u32 KvRegOpenKey(HKEY under, const std::string& path, HKEY* key);
// Opens a key, creating it and its missing parents.
u32 KvRegCreateKey(HKEY under, const std::string& path, HKEY* key);
u32 KvRegCloseKey(HKEY key);
// ERROR_FILE_NOT_FOUND for an absent value; ERROR_INVALID_DATA for one present whose entry cannot
// be read (bad prefix, bad number, bad hex).
u32 KvRegQueryValue(HKEY key, const std::string& name, u32* type, std::vector<u8>* data);
u32 KvRegSetValue(HKEY key, const std::string& name, u32 type, const u8* data, std::size_t size);
// The value at `index` in the key's order; ERROR_NO_MORE_ITEMS past the last.
u32 KvRegEnumValue(HKEY key, u32 index, std::string* name, u32* type, std::vector<u8>* data);
// The name of the sub-key at `index`; ERROR_NO_MORE_ITEMS past the last.
u32 KvRegEnumKey(HKEY key, u32 index, std::string* name);
// Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED when it has).
u32 KvRegDeleteKey(HKEY under, const std::string& path);
// Counts and longest lengths of a key's sub-key names, value names and value data.
struct SRegKeyInfo {
  u32 subKeys = 0, longestSubKey = 0, values = 0, longestValueName = 0, longestValueData = 0;
};
u32 KvRegQueryInfoKey(HKEY key, SRegKeyInfo* info);

// Several changes as one change of the file: while a batch is open, the store holds the file's
// lock and the parse it read at the batch's start, makes every change (of any thread) on that
// parse, and saves the file once when the last batch open ends. Reads in the batch see its changes.
// A change that fails is left out and the others stay; when the save fails, none of them is kept
// (the file stays as it was). Other instances wait for the lock until the batch ends.
class CKvRegBatch {
 public:
  CKvRegBatch();
  ~CKvRegBatch();  // ends the batch, as Commit does, unless Commit did
  CKvRegBatch(const CKvRegBatch&) = delete;
  CKvRegBatch& operator=(const CKvRegBatch&) = delete;
  // Ends the batch: the save's Win32 error, or 0 (also when an outer batch is still open and
  // saves later).
  u32 Commit();
  // The system's error number (errno) behind the batch's failure: of its file's folder, or of the
  // read that found the file unreadable, when it began (its changes then fail), or of the save at
  // its end; 0 when there was none, and in a batch inside another.
  int Errno() const { return m_errno; }

 private:
  bool m_done = false;
  u32 m_result = 0;
  int m_errno = 0;
};

// What the program does when a change is first refused because the file could not be read
// (nothing is saved to it in this run): it is called once, with the file's path and the text of
// the read's error, after the store has let go of its lock, on the thread that made the change.
// Until KvRegReset, later refusals do not call it. nullptr: nothing is called.
void KvRegSetNotSavedNotice(std::function<void(const std::string& path, const std::string& reason)> notice);

// Whether a save of the file was refused because its mode marks it read-only (KV_EREADONLY: the
// file is left as it is) since the last call or KvRegReset; the program says so at its end.
bool KvRegTakeReadOnlyRefusal();

// The system's error number (errno) of the first save of the file that failed for another cause
// since the last call or KvRegReset (a full disk, a file system gone read-only, a folder that
// could not be made, the damaged file's copy that could not be written), or 0; the program says so
// at its end. Neither the refusal of a read-only file (KvRegTakeReadOnlyRefusal) nor that of a file
// that could not be read (KvRegSetNotSavedNotice) counts: each is told on its own.
int KvRegTakeSaveFailure();

// The file the store uses now (from the environment at the first call after KvRegReset).
std::string KvRegFilePath();
// Forgets the file path, the damage report and what was parsed, so the next call reads the
// environment and the file again (tests point XDG_CONFIG_HOME at a folder of their own).
void KvRegReset();

// A settings file held in memory, for harnesses that give the store thousands of files a second:
// while one is set, the store reads `contents` where it would read the file and saves into it (the
// copy of a damaged file into `damaged`, its report of lines left out into `reports` instead of
// standard error), with no file system work and no lock. nullptr goes back to the file. The caller
// keeps the object alive while it is set, and changes `contents` only before it sets it or before a
// KvRegReset: the store reads them again only then.
struct SKvRegMemoryFile {
  std::string contents;
  std::string damaged;
  std::string reports;
};
void KvRegUseMemoryFile(SKvRegMemoryFile* file);
