// Start-up of korvan as the user meets it: the application object with the wx main window, the
// real GUI library and stand-ins of the EuCon and MIDI masters, on the program's GLib loop.
//   StartToWindowShown: InitInstance until the main window is shown and the event queue has
//                       drained (the program is ready for input).
//   StartToFirstUnitReady: the same with three stored units served by the unit simulator on a
//                       studio link of a private network namespace, until the first of them is
//                       "Unit ready"; the counter all_ready_ms gives the time until all three are.
// Each iteration starts from fresh settings; the shutdown is not timed. Run it under a display
// (xvfb-run) and inside `unshare -n`.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiMaster.h"
#include "app/inventory/InventoryMaster.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/frame/WxMainFrame.h"
#include "platform/loop/GLibLoop.h"
#include "platform/registry/Registry.h"
#include "support/FakeLibraryMasters.h"
#include "support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool StartWx() {
  static bool started = [] {
    if (!std::getenv("DISPLAY")) return false;
    setenv("NO_AT_BRIDGE", "1", 1);
    static int argc = 1;
    static char name[] = "bench_korvan";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    wxTheApp->CallOnInit();
    return true;
  }();
  return started;
}

// One pass over what is waiting: GLib sources, wx events, pending and idle handlers.
bool PumpOnce() {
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

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    PumpOnce();
    wxMilliSleep(5);
  }
}

// Fresh settings and a private runtime folder (the single-instance socket) for one start.
class CFreshSettings {
 public:
  CFreshSettings() {
    char pattern[] = "/tmp/kv_bench_korvan_XXXXXX";
    if (::mkdtemp(pattern)) m_folder = pattern;
    const std::string runtime = m_folder + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    KvRegReset();
  }
  ~CFreshSettings() {
    KvRegReset();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  bool Ok() const { return !m_folder.empty(); }

 private:
  std::string m_folder;
};

SAppParts MakeParts() {
  SAppParts parts;
  parts.makeWindow = [](CMainFrame& frame) { return MakeWxFrameWindow(frame); };
  parts.makeMidi = [] { return static_cast<CMidiMaster*>(new kv_fakes::FakeMidiMaster); };
  parts.makeEuCon = [] { return static_cast<CEuConMaster*>(new kv_fakes::FakeEuConMaster); };
  parts.makeGui = KvGuiMain;
  parts.watchInterfaces = false;
  return parts;
}

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Closes the window and ends the application the way the user's close does (not timed).
void ShutDown(std::unique_ptr<CKorvanApp>& app) {
  if (CMainFrame* main = app->GetMainFrame())
    if (wxFrame* frame = GetWxMainFrame(main->Window())) frame->Close();
  Pump(5);
  app.reset();
  Pump(5);
}

void StartToWindowShown(benchmark::State& state) {
  if (!StartWx()) {
    state.SkipWithError("no display");
    return;
  }
  CGLibLoop loop;
  wxGUIEventLoop events;
  wxEventLoopActivator active(&events);
  for (auto _ : state) {
    CFreshSettings settings;
    if (!settings.Ok()) {
      state.SkipWithError("no temporary folder");
      break;
    }
    const Clock::time_point start = Clock::now();
    auto app = std::make_unique<CKorvanApp>(MakeParts());
    if (!app->InitInstance({"korvan"})) {
      state.SkipWithError("InitInstance failed");
      break;
    }
    wxFrame* frame = GetWxMainFrame(app->GetMainFrame()->Window());
    while (PumpOnce()) {
    }
    const Clock::time_point shown = Clock::now();
    if (!frame || !frame->IsShown()) {
      state.SkipWithError("main window not shown");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    ShutDown(app);
  }
}
BENCHMARK(StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

struct SUnit {
  const char* type;
  const char* serial;
  const char* name;
  const char* address;
};
const SUnit kUnits[] = {{"Ralda", "SIM1001", "Converter", "198.51.100.11"},
                        {"Vesko", "SIM1004", "Router B", "198.51.100.14"},
                        {"Selva", "SIM1005", "Desk", "198.51.100.15"}};

// The studio: a namespace of this process with the veth link and the simulator serving the units,
// made once for every run.
struct SStudio {
  std::string error;
  std::unique_ptr<CNetNamespace> ns;
  unitsim::CUnitSim sim;

  SStudio() {
    ns = std::make_unique<CNetNamespace>();
    if (!ns->Ok()) {
      error = ns->Error();
      return;
    }
    if (!ns->AddVethPair(netns::kHostInterface, netns::kHostAddress, netns::kUnitInterface,
                         kUnits[0].address)) {
      error = ns->Error();
      return;
    }
    for (size_t i = 1; i < std::size(kUnits); ++i)
      if (!ns->AddAddress(netns::kUnitInterface, std::string(kUnits[i].address) + "/24")) {
        error = ns->Error();
        return;
      }
    int id = 1;
    for (const SUnit& u : kUnits) {
      unitsim::SNetUnitConfig c;
      c.type = u.type;
      c.serial = u.serial;
      c.name = u.name;
      c.unitId = id++;
      c.address = u.address;
      sim.AddNetUnit(c);
    }
    if (!sim.Start()) error = "the simulator could not bind every socket";
  }
  ~SStudio() { sim.Stop(); }
};

SStudio& Studio() {
  static SStudio studio;
  return studio;
}

int ReadyCount(CKorvanApp& app) {
  CInventoryMaster* inventory = app.GetInventory();
  if (!inventory) return 0;
  int ready = 0;
  for (const SUnit& u : kUnits) {
    int unitState = -1;
    const std::wstring w(u.serial, u.serial + std::strlen(u.serial));
    if (inventory->GetUnitState(w, &unitState) == 0 && unitState == USTATE_READY) ++ready;
  }
  return ready;
}

void StartToFirstUnitReady(benchmark::State& state) {
  if (!StartWx()) {
    state.SkipWithError("no display");
    return;
  }
  SStudio& studio = Studio();
  if (!studio.error.empty()) {
    state.SkipWithError(studio.error.c_str());
    return;
  }
  CGLibLoop loop;
  wxGUIEventLoop events;
  wxEventLoopActivator active(&events);
  double allReadyMs = 0;
  int runs = 0;
  for (auto _ : state) {
    CFreshSettings settings;
    if (!settings.Ok()) {
      state.SkipWithError("no temporary folder");
      break;
    }
    int n = 0;
    for (const SUnit& u : kUnits)
      CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER,
                                            "Settings\\Devices\\Device" + std::to_string(n++), "DevSN",
                                            REG_SZ, nullptr, u.serial);
    const Clock::time_point start = Clock::now();
    auto app = std::make_unique<CKorvanApp>(MakeParts());
    if (!app->InitInstance({"korvan"})) {
      state.SkipWithError("InitInstance failed");
      break;
    }
    const Clock::time_point deadline = start + std::chrono::seconds(40);
    Clock::time_point first{};
    while (Clock::now() < deadline) {
      PumpOnce();
      const int ready = ReadyCount(*app);
      if (ready > 0 && first == Clock::time_point{}) first = Clock::now();
      if (ready == static_cast<int>(std::size(kUnits))) break;
      g_usleep(500);
    }
    const Clock::time_point all = Clock::now();
    if (first == Clock::time_point{}) {
      state.SkipWithError("no unit reached Unit ready within 40 s");
      break;
    }
    if (ReadyCount(*app) != static_cast<int>(std::size(kUnits))) {
      state.SkipWithError("not every unit reached Unit ready within 40 s");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    allReadyMs += Millis(all - start);
    ++runs;
    ShutDown(app);
  }
  if (runs > 0) state.counters["all_ready_ms"] = allReadyMs / runs;
}
BENCHMARK(StartToFirstUnitReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
