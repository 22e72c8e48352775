// The process's Thunderbolt driver and the built-in back end. No host driver for the units exists
// on Linux: the back end answers like a system on which the driver's interface class has no
// present device, so the program finds no Thunderbolt unit and runs as before.
#include "platform/thunderbolt/ThunderboltDriver.h"

#include <atomic>
#include <cerrno>

namespace {

class CNoThunderboltDriver final : public IThunderboltDriver {
 public:
  bool EnumerateInterfaces(const std::string&, std::vector<std::string>* paths) override {
    if (paths) paths->clear();
    return true;
  }
  std::unique_ptr<IThunderboltFile> Open(const std::string&, int* error) override {
    if (error) *error = ENODEV;
    return nullptr;
  }
  // Nothing ever arrives; the registration is still a valid one.
  u64 RegisterDeviceNotification(HWND hwnd, const std::string&) override {
    return hwnd ? m_next.fetch_add(1) : 0;
  }
  bool UnregisterDeviceNotification(u64 registration) override { return registration != 0; }

 private:
  std::atomic<u64> m_next{1};
};

CNoThunderboltDriver g_none;
std::atomic<IThunderboltDriver*> g_installed{nullptr};

}  // namespace

IThunderboltDriver& KvThunderboltDriver() {
  IThunderboltDriver* d = g_installed.load();
  return d ? *d : g_none;
}

IThunderboltDriver* KvInstallThunderboltDriver(IThunderboltDriver* driver) {
  return g_installed.exchange(driver);
}
