// The serial-port enumeration through libserialport and the udev hot-plug monitor.
#include "platform/serial/SerialPortList.h"

#include <libserialport.h>
#include <libudev.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/loop/KvLoop.h"

namespace {

// libserialport returns null for details a port lacks, and building a std::string from null is
// undefined, so null becomes empty text.
std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

// The node's name below /dev ("ttyUSB0", "pts/3"); the path itself when it lies elsewhere.
std::string NameOfPath(const std::string& path) {
  static const std::string kDev = "/dev/";
  return path.compare(0, kDev.size(), kDev) == 0 ? path.substr(kDev.size()) : path;
}

// The ports KORVAN_SERIAL_PORTS names, in its order, after the system's; a path that is no
// character device now, or that is listed already, is left out.
void AddNamedPorts(std::vector<SSerInfo>& ports) {
  const char* named = std::getenv("KORVAN_SERIAL_PORTS");
  if (!named) return;
  const std::string text(named);
  std::size_t start = 0;
  // The bound includes text.size(), so an empty variable or a trailing colon gives one last empty
  // piece, which is skipped below. For "/dev/pts/3:" (11 characters) start goes 0, 11, 12 and the
  // loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    const std::string path = text.substr(start, end - start);
    // Moved on before any continue, so a skipped path cannot stall the loop.
    start = end + 1;
    struct stat st {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&](const SSerInfo& p) { return p.devicePath == path; });
    if (listed) continue;
    SSerInfo info;
    info.devicePath = path;
    info.portName = NameOfPath(path);
    // rfind with position 0 tests the prefix only: "/dev/pts/3" has the port name "pts/3" and is
    // shown as "Pseudo-terminal (pts/3)".
    info.description = info.portName.rfind("pts/", 0) == 0 ? "Pseudo-terminal" : "Serial port";
    info.friendlyName = info.description + " (" + info.portName + ")";
    info.available = true;
    ports.push_back(std::move(info));
  }
}

}  // namespace

bool KvEnumerateSerialPorts(std::vector<SSerInfo>& ports) {
  ports.clear();
  sp_port** list = nullptr;
  // A failure here also leaves out the ports of KORVAN_SERIAL_PORTS, so false comes with an empty
  // list.
  if (sp_list_ports(&list) != SP_OK || !list) return false;
  for (sp_port** p = list; *p; ++p) {
    SSerInfo info;
    info.devicePath = Text(sp_get_port_name(*p));
    if (info.devicePath.empty()) continue;
    info.portName = NameOfPath(info.devicePath);
    info.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
    info.description = Text(sp_get_port_description(*p));
    if (info.description.empty() && info.usb) info.description = Text(sp_get_port_usb_product(*p));
    if (info.description.empty()) info.description = info.portName;
    info.friendlyName = info.description + " (" + info.portName + ")";
    info.available = true;
    ports.push_back(std::move(info));
  }
  // Every text was copied into a std::string above, so no entry points into the freed list.
  sp_free_port_list(list);
  // The system lists ports in directory order; a stable order keeps the port list from reshuffling.
  std::stable_sort(ports.begin(), ports.end(),
                   [](const SSerInfo& a, const SSerInfo& b) { return a.devicePath < b.devicePath; });
  // Added after the sort, which would otherwise mix these ports in and lose the order the variable
  // gives them.
  AddNamedPorts(ports);
  return true;
}

CSerialPortMonitor::~CSerialPortMonitor() {
  Stop();
}

int CSerialPortMonitor::KindOfAction(const char* action) {
  if (!action || !*action) return 0;
  if (std::strcmp(action, "add") == 0) return SERIAL_CHANGE_ARRIVAL;
  if (std::strcmp(action, "remove") == 0) return SERIAL_CHANGE_REMOVAL;
  return SERIAL_CHANGE_NODES;
}

bool CSerialPortMonitor::Start(ChangeCallback onChange) {
  Stop();
  m_udev = udev_new();
  if (!m_udev) return false;
  // The "udev" source delivers an event after the udev daemon has processed its rules, so a new
  // node has its final permissions when it is reported.
  m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
  // The filter is set before receiving is enabled, so other subsystems' events are not queued. It
  // takes every tty device, not only serial ports.
  if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
      udev_monitor_enable_receiving(m_monitor) < 0) {
    Stop();
    return false;
  }
  const int fd = udev_monitor_get_fd(m_monitor);
  m_onChange = std::move(onChange);
  // Registered last, when the monitor and the callback that OnReady uses are in place.
  m_watch = KvWatchFd(fd, KV_FD_READ, [this](int, unsigned) { OnReady(); });
  if (m_watch == 0) {
    Stop();
    return false;
  }
  return true;
}

// Also cleans up after a Start that failed halfway: each member is tested and reset, so repeated
// calls do nothing more. The watch goes first because releasing the monitor closes the descriptor
// being watched.
void CSerialPortMonitor::Stop() {
  if (m_watch) {
    KvUnwatchFd(m_watch);
    m_watch = 0;
  }
  if (m_monitor) {
    udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
  }
  if (m_udev) {
    udev_unref(m_udev);
    m_udev = nullptr;
  }
  m_onChange = nullptr;
}

void CSerialPortMonitor::OnReady() {
  if (!m_monitor) return;
  udev_device* device = udev_monitor_receive_device(m_monitor);
  if (!device) return;
  // The action text belongs to the device, so it is turned into a kind before the device is
  // released.
  const int kind = KindOfAction(udev_device_get_action(device));
  udev_device_unref(device);
  if (kind != 0 && m_onChange) {
    ChangeCallback onChange = m_onChange;  // the callback may stop this monitor
    onChange(kind);
  }
}
