#include "app/inventory/PortRefusal.h"

#include <grp.h>
#include <sys/stat.h>

#include <cwchar>

#include "platform/serial/Win32Error.h"
#include "shared/Conversions.h"

namespace {

bool Is(HRESULT result, u32 code) {
  return result == static_cast<HRESULT>(HRESULT_FROM_WIN32(code));
}

// What the user can do about a port the system would not open for them. Joining the port's group
// helps only where that group may read and write it and is not root's: the group is named from
// the port's file. Where no group may (a port owned by root with mode 600), the administrator must
// give the port such a group first. A port whose file cannot be read is advised as on most systems.
std::wstring AccessAdvice(const std::wstring& devicePath) {
  const std::wstring onMostSystems = L"It must be in the port's group (dialout on most systems), then log in again.";
  struct stat st {};
  if (devicePath.empty() || ::stat(CConversions::WideToUtf8Lenient(devicePath).c_str(), &st) != 0)
    return onMostSystems;
  const struct group* entry = ::getgrgid(st.st_gid);
  const std::wstring group = entry && entry->gr_name ? CConversions::Utf8ToWideLenient(entry->gr_name)
                                                     : std::to_wstring(st.st_gid);
  const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (groupMayUse && st.st_gid != 0) return L"It must be in the port's group (" + group + L"), then log in again.";
  wchar_t mode[8];
  std::swprintf(mode, 8, L"%03o", static_cast<unsigned>(st.st_mode & 0777));
  return L"Joining a group does not help: its group (" + group + L", mode " + mode + L") " +
         (groupMayUse ? L"is the system's own" : L"may not read and write it") +
         L". Ask the administrator to give the port a group that may (a udev rule), then join that group "
         L"and log in again.";
}

}  // namespace

std::string PortRefusalText(HRESULT result) {
  if (Is(result, win32::ERROR_ACCESS_DENIED)) return "Access denied";
  if (Is(result, win32::ERROR_SHARING_VIOLATION)) return "Port in use";
  if (Is(result, win32::ERROR_FILE_NOT_FOUND) || Is(result, win32::ERROR_PATH_NOT_FOUND)) return "Port not found";
  return "Cannot open port";
}

std::wstring PortRefusalReason(HRESULT result, const std::wstring& devicePath) {
  if (Is(result, win32::ERROR_ACCESS_DENIED))
    return L"Access denied: your user may not open this port. " + AccessAdvice(devicePath);
  if (Is(result, win32::ERROR_SHARING_VIOLATION)) return L"Port in use: another program holds it.";
  if (Is(result, win32::ERROR_FILE_NOT_FOUND) || Is(result, win32::ERROR_PATH_NOT_FOUND))
    return L"Port not found: its device is gone.";
  return {};
}
