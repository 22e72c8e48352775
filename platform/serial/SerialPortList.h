#pragma once

// The machine's serial ports: the enumeration (libserialport) and the hot-plug watch (a udev
// monitor on the loop), behind small seams so that tests list pseudo-terminals instead.

#include <functional>
#include <string>
#include <vector>

#include "KvTypes.h"

struct udev;
struct udev_monitor;

// One serial port as the enumeration reports it. The texts are narrow (UTF-8 as the system gives
// them; callers decode them leniently).
struct SSerInfo {
  std::string devicePath;    // the device node, e.g. "/dev/ttyUSB0"
  std::string portName;      // the node's name below /dev, e.g. "ttyUSB0"
  std::string friendlyName;  // description and port name, e.g. "FT232R USB UART (ttyUSB0)"
  std::string description;   // the driver's or the USB product's description
  bool usb = false;
  bool available = false;  // set for every port listed
};

// Fills `ports` with every serial port of the machine, busy ones included, in a stable order.
// False (ports left empty) when the list cannot be read.
using TSerialEnumerator = std::function<bool(std::vector<SSerInfo>& ports)>;

// The machine's enumeration, through libserialport, followed by the further ports that
// KORVAN_SERIAL_PORTS names (device paths separated by colons; each a character device, e.g. a
// pseudo-terminal of a simulated or forwarded converter, which the system's list never shows).
bool KvEnumerateSerialPorts(std::vector<SSerInfo>& ports);

// Kinds of port-list change the monitor reports.
enum : int {
  SERIAL_CHANGE_NODES = 1,    // device nodes changed
  SERIAL_CHANGE_ARRIVAL = 2,  // a port arrived
  SERIAL_CHANGE_REMOVAL = 3,  // a port was removed
};

// Watches the kernel's tty devices coming and going (udev) on the loop thread and reports each
// change as one of the kinds above. Loop thread only.
class CSerialPortMonitor {
 public:
  using ChangeCallback = std::function<void(int kind)>;

  CSerialPortMonitor() = default;
  ~CSerialPortMonitor();
  CSerialPortMonitor(const CSerialPortMonitor&) = delete;
  CSerialPortMonitor& operator=(const CSerialPortMonitor&) = delete;

  // False when udev cannot be watched (no udev, no loop); the program then runs without hot-plug.
  bool Start(ChangeCallback onChange);
  void Stop();
  bool IsRunning() const { return m_watch != 0; }

  // The kind of a udev action text: "add" 2, "remove" 3, any other action 1; 0 for none.
  static int KindOfAction(const char* action);

 private:
  void OnReady();

  udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
  u64 m_watch = 0;
  ChangeCallback m_onChange;
};
