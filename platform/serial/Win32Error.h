#pragma once

// Win32 error codes that the serial layer reports. The unit library and its host exchange these
// codes (and HRESULT_FROM_WIN32 of them), so a failure reads the same on every platform.

#include "KvTypes.h"

namespace win32 {

constexpr u32 ERROR_SUCCESS = 0;
constexpr u32 ERROR_INVALID_FUNCTION = 1;
constexpr u32 ERROR_FILE_NOT_FOUND = 2;
constexpr u32 ERROR_PATH_NOT_FOUND = 3;
constexpr u32 ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr u32 ERROR_ACCESS_DENIED = 5;
constexpr u32 ERROR_INVALID_HANDLE = 6;
constexpr u32 ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr u32 ERROR_GEN_FAILURE = 31;
constexpr u32 ERROR_SHARING_VIOLATION = 32;
constexpr u32 ERROR_NOT_SUPPORTED = 50;
constexpr u32 ERROR_INVALID_PARAMETER = 87;
constexpr u32 ERROR_BROKEN_PIPE = 109;
constexpr u32 ERROR_DISK_FULL = 112;
constexpr u32 ERROR_INVALID_NAME = 123;
constexpr u32 ERROR_BUSY = 170;
constexpr u32 ERROR_FILENAME_EXCED_RANGE = 206;
constexpr u32 ERROR_OPERATION_ABORTED = 995;
constexpr u32 ERROR_IO_PENDING = 997;
constexpr u32 ERROR_IO_DEVICE = 1117;
constexpr u32 ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr u32 ERROR_ALREADY_INITIALIZED = 1247;
constexpr u32 ERROR_TIMEOUT = 1460;
constexpr u32 ERROR_CANT_RESOLVE_FILENAME = 1921;

// A wait without a time limit.
constexpr u32 INFINITE = 0xFFFFFFFFu;

// The Win32 code that matches a system error number (errno). The map:
//   0                           -> 0 ERROR_SUCCESS
//   ENOENT, ENXIO, ENODEV       -> 2 ERROR_FILE_NOT_FOUND (no such port, or no device behind it)
//   ENOTDIR                     -> 3 ERROR_PATH_NOT_FOUND
//   EMFILE, ENFILE              -> 4 ERROR_TOO_MANY_OPEN_FILES
//   EACCES, EPERM, EROFS        -> 5 ERROR_ACCESS_DENIED
//   EBADF                       -> 6 ERROR_INVALID_HANDLE
//   ENOMEM                      -> 8 ERROR_NOT_ENOUGH_MEMORY
//   EBUSY, EWOULDBLOCK/EAGAIN   -> 32 ERROR_SHARING_VIOLATION (the port is held by someone else)
//   ENOTTY, ENOTSUP             -> 1 ERROR_INVALID_FUNCTION (not a serial device / not supported)
//   EINVAL                      -> 87 ERROR_INVALID_PARAMETER
//   EPIPE                       -> 109 ERROR_BROKEN_PIPE
//   ENOSPC                      -> 112 ERROR_DISK_FULL
//   ENAMETOOLONG                -> 206 ERROR_FILENAME_EXCED_RANGE
//   ECANCELED, EINTR            -> 995 ERROR_OPERATION_ABORTED
//   EIO                         -> 1117 ERROR_IO_DEVICE
//   ETIMEDOUT                   -> 1460 ERROR_TIMEOUT
//   ELOOP                       -> 1921 ERROR_CANT_RESOLVE_FILENAME
//   anything else               -> 31 ERROR_GEN_FAILURE
u32 ErrorFromErrno(int err);

}  // namespace win32
