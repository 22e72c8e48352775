#include "app/inventory/PortRefusal.h"

#include <grp.h>
#include <sys/stat.h>

#include "platform/serial/Win32Error.h"
#include "shared/Conversions.h"

namespace {

bool Is(HRESULT result, u32 code) {
  return result == static_cast<HRESULT>(HRESULT_FROM_WIN32(code));
}

// The group that may read and write the port's file, when it is not root's; empty otherwise.
std::string PortGroup(const std::wstring& devicePath) {
  if (devicePath.empty()) return {};
  struct stat st {};
  if (::stat(CConversions::WideToUtf8Lenient(devicePath).c_str(), &st) != 0) return {};
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || st.st_gid == 0) return {};
  const struct group* entry = ::getgrgid(st.st_gid);
  return entry && entry->gr_name ? entry->gr_name : "";
}

}  // namespace

std::string PortRefusalText(HRESULT result) {
  if (Is(result, win32::ERROR_ACCESS_DENIED)) return "Access denied";
  if (Is(result, win32::ERROR_SHARING_VIOLATION)) return "Port in use";
  if (Is(result, win32::ERROR_FILE_NOT_FOUND) || Is(result, win32::ERROR_PATH_NOT_FOUND)) return "Port not found";
  return "Cannot open port";
}

std::wstring PortRefusalReason(HRESULT result, const std::wstring& devicePath) {
  if (Is(result, win32::ERROR_ACCESS_DENIED)) {
    const std::string group = PortGroup(devicePath);
    return L"Access denied: your user may not open this port. It must be in the port's group (" +
           (group.empty() ? std::wstring(L"dialout on most systems") : CConversions::Utf8ToWideLenient(group)) +
           L"), then log in again.";
  }
  if (Is(result, win32::ERROR_SHARING_VIOLATION)) return L"Port in use: another program holds it.";
  if (Is(result, win32::ERROR_FILE_NOT_FOUND) || Is(result, win32::ERROR_PATH_NOT_FOUND))
    return L"Port not found: its device is gone.";
  return {};
}
