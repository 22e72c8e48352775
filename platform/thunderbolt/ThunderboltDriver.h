#pragma once

// The units' Thunderbolt host driver as the program reaches it. The driver exposes each attached
// unit as a device interface of one interface class; the program opens an interface and talks to
// it only through control requests that carry fixed-size buffers, and hears about interfaces that
// arrive or go away through WM_DEVICECHANGE messages posted to a window it registers.
//
// One driver serves the process. Linux has no driver for these units, so the built-in back end
// lists no interface, opens none and never posts a notice; tests install a fake driver in its
// place (KvInstallThunderboltDriver).

#include <memory>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "platform/loop/KvLoop.h"

class CKvEvent;

// The interface class of the units' devices.
inline constexpr const char* kThunderboltInterfaceClass = "{18249C9D-F45E-48BA-A97A-A85707913FF8}";

// Control requests of the driver (device type 0x22, read and write access).
enum : u32 {
  IOCTL_TB_DEVICE_INFO = 0x22E032,     // out: 140 bytes, the device name at 64 (NUL-terminated UTF-8)
  IOCTL_TB_DRIVER_VERSION = 0x22E066,  // out: 5 bytes, four version numbers and an internal flag
  IOCTL_TB_ENABLE = 0x22E081,          // in: uint32 1
  IOCTL_TB_OPEN_CHANNEL = 0x22E04E,    // out: 2 bytes
  IOCTL_TB_CLOSE_CHANNEL = 0x22E053,   // no buffers
  IOCTL_TB_WRITE = 0x22E059,           // in: one 2052-byte package
  IOCTL_TB_READ_WAIT = 0x22E05E,       // out: 10264 bytes; first read, and after a read of 0 bytes
  IOCTL_TB_READ_NEXT = 0x22E056,       // out: 10264 bytes; after a read that returned bytes
};

inline constexpr u32 kTbDeviceInfoSize = 140;
inline constexpr u32 kTbDeviceNameOffset = 64;
inline constexpr u32 kTbDriverVersionSize = 5;
inline constexpr u32 kTbPackageSize = 2052;
inline constexpr u32 kTbReadSlots = 5;
inline constexpr u32 kTbReadBufferSize = 4 + kTbReadSlots * kTbPackageSize;  // 10264

// Device-change notices, as Windows numbers them.
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The payload of a WM_DEVICECHANGE notice (in lParam, posted owned: the window adopts it with
// KvAdoptPayload<SDevBroadcastInterface>).
struct SDevBroadcastInterface {
  std::string classId;
  std::string name;  // the device interface's path
};

// An opened device interface. IoControl may be called from several threads at once; each call is
// one whole request.
class IThunderboltFile {
 public:
  virtual ~IThunderboltFile() = default;

  // Issues a control request and waits for it to complete, or for `abort` (when given) to be set,
  // which cancels the request and fails the call. On success *returned holds the bytes the driver
  // wrote into `out` (or reports for the request). On failure *error holds an errno value.
  virtual bool IoControl(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned,
                         CKvEvent* abort, int* error) = 0;
};

class IThunderboltDriver {
 public:
  virtual ~IThunderboltDriver() = default;

  // Paths of the present device interfaces of the class, in index order. False when a path could
  // not be read (the list then holds those before it).
  virtual bool EnumerateInterfaces(const std::string& classId, std::vector<std::string>* paths) = 0;

  // Opens a device interface for reading and writing. Null, with an errno value in *error, when
  // that fails.
  virtual std::unique_ptr<IThunderboltFile> Open(const std::string& path, int* error) = 0;

  // Posts WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, with an owned
  // SDevBroadcastInterface) to `hwnd` whenever an interface of the class arrives or is removed.
  // Returns the registration (0 on failure); hand it back to UnregisterDeviceNotification.
  virtual u64 RegisterDeviceNotification(HWND hwnd, const std::string& classId) = 0;
  virtual bool UnregisterDeviceNotification(u64 registration) = 0;
};

// The driver of the process: the installed one, else the built-in back end that finds nothing.
IThunderboltDriver& KvThunderboltDriver();

// Installs a driver in place of the built-in one (null: back to the built-in one). Returns the
// previously installed driver. The caller keeps ownership and uninstalls before destroying it.
IThunderboltDriver* KvInstallThunderboltDriver(IThunderboltDriver* driver);
