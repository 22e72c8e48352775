/*
 * Translates errno values into the Win32 codes that the serial layer returns, through a single
 * switch without state.
 */
#include "platform/serial/Win32Error.h"

#include <cerrno>

namespace win32 {

u32 ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    // CSerialPort's Read and Write wait on EAGAIN themselves, so it does not reach this case from
    // their transfers. Where EWOULDBLOCK has the same value, a second label would not compile,
    // hence the condition.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return ERROR_SHARING_VIOLATION;
    case ENOTTY:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return ERROR_INVALID_FUNCTION;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ECANCELED:
    case EINTR:
      return ERROR_OPERATION_ABORTED;
    case EIO:
      return ERROR_IO_DEVICE;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    // EISDIR ends here too, which is why CSerialPort::Open turns it into ERROR_ACCESS_DENIED
    // before calling this function.
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace win32
