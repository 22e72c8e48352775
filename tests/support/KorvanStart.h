#pragma once

// Starting korvan inside a test or benchmark process as the user meets it: wx started once on the
// display, the application's parts (the wx main window, the real GUI library, recording stand-ins
// of the EuCon and MIDI masters), fresh settings in a private folder, the units the settings ask
// to connect, the simulated units that answer, and how many of them the inventory has brought to
// "Unit ready". Link with kv_shell_frame, KvGui5, kv_unitsim and kv_test_support.

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiMaster.h"
#include "app/dialogs/wx/VisibleScrollBars.h"
#include "app/inventory/InventoryMaster.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/frame/WxMainFrame.h"
#include "platform/registry/Registry.h"
#include "support/FakeLibraryMasters.h"
#include "tools/unitsim/UnitSim.h"

namespace kvstart {

// Starts wx on the display once per process, under the program name given first; false without
// a display.
inline bool StartWx(const char* programName) {
  static bool started = [programName] {
    if (!std::getenv("DISPLAY")) return false;
    ::setenv("NO_AT_BRIDGE", "1", 1);
    UseVisibleScrollBars();  // as the program does
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    wxTheApp->CallOnInit();
    return true;
  }();
  return started;
}

// One pass over what is waiting: GLib sources, wx events, pending and idle handlers. True when
// anything but the idle handlers ran.
inline bool PumpOnce() {
  bool any = false;
  while (g_main_context_iteration(nullptr, FALSE)) any = true;
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
    while (loop->Pending()) {
      loop->Dispatch();
      any = true;
    }
  if (wxTheApp->HasPendingEvents()) {
    wxTheApp->ProcessPendingEvents();
    any = true;
  }
  wxTheApp->ProcessIdle();
  return any;
}

// The program's parts with the wx main window and the real GUI library; the EuCon and MIDI
// masters are recording stand-ins, and the network interfaces are not watched.
inline SAppParts MakeParts() {
  SAppParts parts;
  parts.makeWindow = [](CMainFrame& frame) { return MakeWxFrameWindow(frame); };
  parts.makeMidi = [] { return static_cast<CMidiMaster*>(new kv_fakes::FakeMidiMaster); };
  parts.makeEuCon = [] { return static_cast<CEuConMaster*>(new kv_fakes::FakeEuConMaster); };
  parts.makeGui = KvGuiMain;
  parts.watchInterfaces = false;
  return parts;
}

// Fresh settings for one start: a private folder as the configuration home and a runtime folder
// in it (the single-instance socket), removed again at the end, when the folders the process
// had before are back.
class CFreshSettings {
 public:
  explicit CFreshSettings(const char* prefix = "kv_korvan") {
    for (SVariable& v : m_saved)
      if (const char* value = std::getenv(v.name)) {
        v.had = true;
        v.value = value;
      }
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (::mkdtemp(pattern.data())) m_folder = pattern;
    if (m_folder.empty()) return;
    const std::string runtime = m_folder + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    KvRegReset();
  }
  ~CFreshSettings() {
    if (m_folder.empty()) return;
    for (const SVariable& v : m_saved) {
      if (v.had)
        ::setenv(v.name, v.value.c_str(), 1);
      else
        ::unsetenv(v.name);
    }
    KvRegReset();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  CFreshSettings(const CFreshSettings&) = delete;
  CFreshSettings& operator=(const CFreshSettings&) = delete;

  bool Ok() const { return !m_folder.empty(); }
  const std::string& Folder() const { return m_folder; }

 private:
  struct SVariable {
    const char* name;
    bool had = false;
    std::string value;
  };
  SVariable m_saved[2] = {{"XDG_CONFIG_HOME", false, {}}, {"XDG_RUNTIME_DIR", false, {}}};
  std::string m_folder;
};

// The settings' stored devices: the units the program connects at start, by serial.
inline void WantUnits(const std::vector<std::string>& serials) {
  int n = 0;
  for (const std::string& serial : serials)
    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER,
                                          "Settings\\Devices\\Device" + std::to_string(n++), "DevSN", REG_SZ,
                                          nullptr, serial);
}

// A simulated network unit of a studio.
struct SStudioUnit {
  const char* type;
  const char* serial;
  const char* name;
  const char* address;
};
// The demo's three units: the converter, the second router and the desk controller.
inline constexpr SStudioUnit kDemoUnits[] = {{"Ralda", "SIM1001", "Converter", "198.51.100.11"},
                                             {"Vesko", "SIM1004", "Router B", "198.51.100.14"},
                                             {"Selva", "SIM1005", "Desk", "198.51.100.15"}};

// Has the simulator serve the units, numbered from unit id 1 on.
template <class Units>
void AddToSimulator(unitsim::CUnitSim& sim, const Units& units) {
  int id = 1;
  for (const SStudioUnit& u : units) {
    unitsim::SNetUnitConfig c;
    c.type = u.type;
    c.serial = u.serial;
    c.name = u.name;
    c.unitId = id++;
    c.address = u.address;
    sim.AddNetUnit(c);
  }
}

// How many of the units (by serial) the program's inventory holds in "Unit ready".
inline int ReadyCount(CKorvanApp& app, const std::vector<std::string>& serials) {
  CInventoryMaster* inventory = app.GetInventory();
  if (!inventory) return 0;
  int ready = 0;
  for (const std::string& serial : serials) {
    int state = -1;
    if (inventory->GetUnitState(std::wstring(serial.begin(), serial.end()), &state) == 0 &&
        state == USTATE_READY)
      ++ready;
  }
  return ready;
}

}  // namespace kvstart
