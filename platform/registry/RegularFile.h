#pragma once

// Every file the user names for reading (setting files, profiles, firmware files) is opened
// through KvOpenRegularFile: only a regular file of at most the size its kind can have is opened.
// A pipe would block the open until some writer comes, and a device (/dev/zero) reads without
// end, both on the UI thread; a folder cannot be read. Such paths are refused by their type before
// they are opened (opening a device can have effects of its own), and the file that was opened
// is checked again, since the path may have changed in between. The open never waits: a pipe put
// in place in between is opened without blocking and then refused.
//
// Results are errno values: the system's, or
//   EISDIR             the path names a folder;
//   KV_ENOT_REGULAR    the path names another file that is not a regular file (a pipe, a socket,
//                      a device);
//   EFBIG              the regular file is larger than maxBytes.

#include <cerrno>
#include <cstdint>
#include <string>

// The refusal of a file that is not a regular file. The system has no errno value of its own for
// it, and EINVAL is the system's "Invalid argument" (a name the file system refuses), so this one
// lies above every errno value; its error code is still EINVAL's (KvFileErrorCode).
inline constexpr int KV_ENOT_REGULAR = 0x10000 | EINVAL;

// The descriptor of the open file (blocking reads, closed on exec), or -1 with errno set.
int KvOpenRegularFile(const std::string& path, std::uint64_t maxBytes);

// Reads a whole regular file of at most maxBytes into *bytes: 0, or an errno value as above.
int KvReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* bytes);
// Reads the rest of a file opened as above into *bytes, at most maxBytes however far the file has
// grown since it was checked: 0, EFBIG past the bound, or the system's errno value of a failed
// read. The descriptor stays open.
int KvReadOpenFile(int fd, std::uint64_t maxBytes, std::string* bytes);

// The text of such a result, or of any errno value: "Not a regular file" for KV_ENOT_REGULAR,
// "Read-only file" for a save's KV_EREADONLY, else the system's text.
std::string KvFileErrorText(int err);
// The number shown for such a result: EINVAL for KV_ENOT_REGULAR, EACCES for KV_EREADONLY, else
// err.
int KvFileErrorCode(int err);
