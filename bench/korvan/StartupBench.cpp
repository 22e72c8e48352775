// Start-up of korvan as the user meets it: the application object with the wx main window, the
// real GUI library and stand-ins of the EuCon and MIDI masters, on the program's GLib loop.
//   StartToWindowShown: InitInstance until the main window is shown and the event queue has
//                       drained (the program is ready for input).
//   StartToFirstUnitReady: the same with three stored units served by the unit simulator on a
//                       studio link of a private network namespace, until the first of them is
//                       "Unit ready"; the counter all_ready_ms gives the time until all three are.
//   SixteenUnits:       sixteen stored units of five types on that link: the time until all are
//                       "Unit ready"; counters window_shown_ms (InitInstance until the main window
//                       is shown and the event queue has drained), first_ready_ms, and
//                       busy_3s_after_ready_ms (the UI thread's dispatching time in the 3 s after:
//                       the editor building and painting their sections, and the meters).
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
// Sixteen units of the five types, for the studio of SixteenUnits.
const SUnit kSixteen[] = {
    {"Ralda", "SIM3001", "Unit 1", "198.51.100.31"},   {"Raldyn", "SIM3002", "Unit 2", "198.51.100.32"},
    {"Varro", "SIM3003", "Unit 3", "198.51.100.33"},   {"Vesko", "SIM3004", "Unit 4", "198.51.100.34"},
    {"Selva", "SIM3005", "Unit 5", "198.51.100.35"},   {"Ralda", "SIM3006", "Unit 6", "198.51.100.36"},
    {"Raldyn", "SIM3007", "Unit 7", "198.51.100.37"},  {"Varro", "SIM3008", "Unit 8", "198.51.100.38"},
    {"Vesko", "SIM3009", "Unit 9", "198.51.100.39"},   {"Selva", "SIM3010", "Unit 10", "198.51.100.40"},
    {"Ralda", "SIM3011", "Unit 11", "198.51.100.41"},  {"Raldyn", "SIM3012", "Unit 12", "198.51.100.42"},
    {"Varro", "SIM3013", "Unit 13", "198.51.100.43"},  {"Vesko", "SIM3014", "Unit 14", "198.51.100.44"},
    {"Selva", "SIM3015", "Unit 15", "198.51.100.45"},  {"Varro", "SIM3016", "Unit 16", "198.51.100.46"}};

// The studio: a namespace of this process with the veth link and the simulator serving the units
// (the three of StartToFirstUnitReady and the sixteen of SixteenUnits), made once for every run.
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
    for (const SUnit& u : kSixteen)
      if (!ns->AddAddress(netns::kUnitInterface, std::string(u.address) + "/24")) {
        error = ns->Error();
        return;
      }
    int id = 1;
    std::vector<SUnit> all(std::begin(kUnits), std::end(kUnits));
    all.insert(all.end(), std::begin(kSixteen), std::end(kSixteen));
    for (const SUnit& u : all) {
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

int ReadyCount(CKorvanApp& app, const SUnit* begin, const SUnit* end) {
  CInventoryMaster* inventory = app.GetInventory();
  if (!inventory) return 0;
  int ready = 0;
  for (const SUnit* unit = begin; unit != end; ++unit) {
    const SUnit& u = *unit;
    int unitState = -1;
    const std::wstring w(u.serial, u.serial + std::strlen(u.serial));
    if (inventory->GetUnitState(w, &unitState) == 0 && unitState == USTATE_READY) ++ready;
  }
  return ready;
}

int ReadyCount(CKorvanApp& app) {
  return ReadyCount(app, std::begin(kUnits), std::end(kUnits));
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

namespace {

void SixteenUnits(benchmark::State& state) {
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
  double shownMs = 0, firstMs = 0, busyMs = 0;
  int runs = 0;
  for (auto _ : state) {
    CFreshSettings settings;
    if (!settings.Ok()) {
      state.SkipWithError("no temporary folder");
      break;
    }
    int n = 0;
    for (const SUnit& u : kSixteen)
      CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER,
                                            "Settings\\Devices\\Device" + std::to_string(n++), "DevSN",
                                            REG_SZ, nullptr, u.serial);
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
    const Clock::time_point deadline = start + std::chrono::seconds(40);
    Clock::time_point first{};
    int ready = 0;
    while (Clock::now() < deadline) {
      PumpOnce();
      ready = ReadyCount(*app, std::begin(kSixteen), std::end(kSixteen));
      if (ready > 0 && first == Clock::time_point{}) first = Clock::now();
      if (ready == static_cast<int>(std::size(kSixteen))) break;
      g_usleep(500);
    }
    const Clock::time_point all = Clock::now();
    if (ready != static_cast<int>(std::size(kSixteen))) {
      state.SkipWithError("not every unit reached Unit ready within 40 s");
      break;
    }
    // The UI thread's work that follows (the editor building and painting the units' sections,
    // and the meters): the time spent dispatching in the next 3 s.
    Clock::duration busy{};
    const Clock::time_point watchEnd = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < watchEnd) {
      const Clock::time_point before = Clock::now();
      PumpOnce();
      busy += Clock::now() - before;
      g_usleep(1000);
    }
    state.SetIterationTime(std::chrono::duration<double>(all - start).count());
    shownMs += Millis(shown - start);
    firstMs += Millis(first - start);
    busyMs += Millis(busy);
    ++runs;
    ShutDown(app);
  }
  if (runs > 0) {
    state.counters["window_shown_ms"] = shownMs / runs;
    state.counters["first_ready_ms"] = firstMs / runs;
    state.counters["busy_3s_after_ready_ms"] = busyMs / runs;
  }
}
BENCHMARK(SixteenUnits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
