// The program's Thunderbolt devices: enumeration, arrival and removal, lookups and broadcasts.
#include "app/inventory/ThunderboltManager.h"

#include <cwctype>

#include "platform/loop/MessageWindow.h"
#include "shared/Conversions.h"

namespace {
constexpr const char* kDiscoveryRequest = "?edev\r";
constexpr unsigned kDiscoveryRequestPort = 10002;
}  // namespace

// The hidden window the driver posts its device-change notices to.
class ThunderboltManager::CNotifyWnd final : public CMessageWindow {
 public:
  explicit CNotifyWnd(ThunderboltManager& owner) : m_owner(owner) {}
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_DEVICECHANGE) return CMessageWindow::OnMessage(msg, wParam, lParam);
    const std::unique_ptr<SDevBroadcastInterface> notice = KvAdoptPayload<SDevBroadcastInterface>(lParam);
    if (notice) m_owner.OnDeviceChange(wParam, notice->name);
    return 1;
  }

 private:
  ThunderboltManager& m_owner;
};

ThunderboltManager& ThunderboltManager::Instance() {
  // Never destroyed by the runtime: the program ends it with ExitThunderbolt while its loop still
  // runs, and static destruction would come after the loop is gone.
  static ThunderboltManager* const manager = new ThunderboltManager;
  return *manager;
}

std::wstring ThunderboltPathKey(const std::string& path) {
  std::wstring key = CConversions::Utf8ToWideLenient(path);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

bool ThunderboltManager::EnumerateDevices() {
  std::vector<std::string> paths;
  const bool complete = KvThunderboltDriver().EnumerateInterfaces(kThunderboltInterfaceClass, &paths);
  for (const std::string& path : paths) {
    auto device = std::make_shared<CThunderboltIF>();
    m_devices[ThunderboltPathKey(path)] = device;
    device->Open(CConversions::Utf8ToWideLenient(path));
  }
  return complete;
}

void ThunderboltManager::OnDeviceChange(WPARAM event, const std::string& interfaceName) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  const std::wstring key = ThunderboltPathKey(interfaceName);
  if (auto it = m_devices.find(key); it != m_devices.end()) {
    it->second->Close();
    m_devices.erase(it);
  }
  if (event != DBT_DEVICEARRIVAL) return;
  auto device = std::make_shared<CThunderboltIF>();
  m_devices[key] = device;
  device->Open(CConversions::Utf8ToWideLenient(interfaceName));
  device->SendDatagram(kDiscoveryRequest, kDiscoveryRequestPort);
}

bool ThunderboltManager::Init() {
  if (!m_notifyWnd) {
    m_notifyWnd = std::make_unique<CNotifyWnd>(*this);
    m_notifyHandle = KvThunderboltDriver().RegisterDeviceNotification(m_notifyWnd->GetHandle(),
                                                                      kThunderboltInterfaceClass);
  }
  EnumerateDevices();
  return true;
}

void ThunderboltManager::Exit() {
  if (m_notifyHandle) KvThunderboltDriver().UnregisterDeviceNotification(m_notifyHandle);
  m_notifyHandle = 0;
  m_notifyWnd.reset();
  // Each device is closed as its last owner lets go; sockets and posted work hold weak references.
  m_devices.clear();
  m_discoveryCallback.reset();
}

bool InitThunderbolt() {
  return ThunderboltManager::Instance().Init();
}

void ExitThunderbolt() {
  ThunderboltManager::Instance().Exit();
}

bool ThunderboltBroadcast(const char* text, unsigned port) {
  for (const auto& [path, device] : ThunderboltManager::Instance().Devices())
    device->SendDatagram(text, port);
  return true;
}

std::shared_ptr<CThunderboltIF> FindThunderboltDevice(std::wstring serial) {
  // A device that could not be opened has no name and belongs to no unit.
  if (serial.empty()) return nullptr;
  for (const auto& [path, device] : ThunderboltManager::Instance().Devices())
    if (device->GetDeviceName() == serial) return device;
  return nullptr;
}

bool IsThunderboltDevice(std::wstring serial) {
  return FindThunderboltDevice(std::move(serial)) != nullptr;
}

std::wstring GetThunderboltDriverVersion() {
  const auto& devices = ThunderboltManager::Instance().Devices();
  return devices.empty() ? std::wstring() : devices.begin()->second->GetDriverVersion();
}
