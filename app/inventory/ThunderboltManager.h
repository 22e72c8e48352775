#pragma once

// All units attached by Thunderbolt: the device map keyed by the lower-cased device-interface
// path, arrival and removal as the driver announces them to the hidden "NotifyWnd" window, and the
// lookups by a unit's serial. One object for the program; everything here runs on the UI thread.
//
// The program calls InitThunderbolt once its main window exists and ExitThunderbolt at its end.

#include <map>
#include <memory>
#include <string>

#include "app/inventory/ThunderboltIF.h"

class ThunderboltManager {
 public:
  using TDeviceMap = std::map<std::wstring, std::shared_ptr<CThunderboltIF>>;

  static ThunderboltManager& Instance();

  // Lists the present devices and puts a newly opened CThunderboltIF under each path (replacing
  // one that is there). False when the driver could not read a path.
  bool EnumerateDevices();
  // A WM_DEVICECHANGE notice: arrival replaces and opens the device and asks it for discovery;
  // removal closes and forgets it. Other events are ignored.
  void OnDeviceChange(WPARAM event, const std::string& interfaceName);

  // Receiver of datagrams to port 10004 (discovery replies), installed by the inventory.
  void SetDiscoveryCallback(TThunderboltCallbackPtr callback) { m_discoveryCallback = std::move(callback); }
  const TThunderboltCallbackPtr& GetDiscoveryCallback() const { return m_discoveryCallback; }

  const TDeviceMap& Devices() const { return m_devices; }

  bool Init();
  void Exit();

 private:
  ThunderboltManager() = default;
  class CNotifyWnd;

  TThunderboltCallbackPtr m_discoveryCallback;
  TDeviceMap m_devices;
  std::unique_ptr<CNotifyWnd> m_notifyWnd;
  u64 m_notifyHandle = 0;
};

// The device path as the map keys it: every character lower-cased.
std::wstring ThunderboltPathKey(const std::string& path);

// Creates the notification window, registers it with the driver and enumerates the devices.
// Always true.
bool InitThunderbolt();
// Unregisters the notifications, destroys the window and closes every device; the discovery
// callback is released.
void ExitThunderbolt();
// Sends a datagram of the text to `port` through every device, in map order. Always true.
bool ThunderboltBroadcast(const char* text, unsigned port);
// The first device, in map order, whose name equals the serial exactly; empty when none.
std::shared_ptr<CThunderboltIF> FindThunderboltDevice(std::wstring serial);
bool IsThunderboltDevice(std::wstring serial);
// The driver version the first device reported; empty without a device.
std::wstring GetThunderboltDriverVersion();
