// Start-up of korvan as the user meets it: the application object with the wx main window, the
// real GUI library and stand-ins of the EuCon and MIDI masters, on the program's GLib loop.
//   StartToWindowShown: InitInstance until the main window's first picture (the first paint of
//                       the frame or of a window in it).
//   StartToFirstUnitReady: the same with three stored units served by the unit simulator on a
//                       studio link of a private network namespace, until the first of them is
//                       "Unit ready"; the counter all_ready_ms gives the time until all three are.
//   WantedUnits/<n>:    n stored units (1, 4, 16) of five types on that link: the time until all
//                       are "Unit ready"; counters window_shown_ms (InitInstance until the main
//                       window's first picture), first_ready_ms, and
//                       busy_3s_after_ready_ms (the UI thread's dispatching time in the 3 s after:
//                       the editor building and painting their sections, and the meters).
// Each iteration starts from fresh settings; the shutdown is not timed. Run it under a display
// (xvfb-run) and inside `unshare -n`.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/frame/WxMainFrame.h"
#include "bench/Need.h"
#include "platform/loop/GLibLoop.h"
#include "support/KorvanStart.h"
#include "support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

using Clock = std::chrono::steady_clock;

namespace {

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    kvstart::PumpOnce();
    wxMilliSleep(5);
  }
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

using SUnit = kvstart::SStudioUnit;
// The three units of StartToFirstUnitReady.
const auto& kUnits = kvstart::kDemoUnits;
// Sixteen units of the five types; WantedUnits/<n> wants the first n.
const SUnit kSixteen[] = {
    {"Ralda", "SIM3001", "Unit 1", "198.51.100.31"},  {"Raldyn", "SIM3002", "Unit 2", "198.51.100.32"},
    {"Varro", "SIM3003", "Unit 3", "198.51.100.33"},  {"Vesko", "SIM3004", "Unit 4", "198.51.100.34"},
    {"Selva", "SIM3005", "Unit 5", "198.51.100.35"},  {"Ralda", "SIM3006", "Unit 6", "198.51.100.36"},
    {"Raldyn", "SIM3007", "Unit 7", "198.51.100.37"}, {"Varro", "SIM3008", "Unit 8", "198.51.100.38"},
    {"Vesko", "SIM3009", "Unit 9", "198.51.100.39"},  {"Selva", "SIM3010", "Unit 10", "198.51.100.40"},
    {"Ralda", "SIM3011", "Unit 11", "198.51.100.41"}, {"Raldyn", "SIM3012", "Unit 12", "198.51.100.42"},
    {"Varro", "SIM3013", "Unit 13", "198.51.100.43"}, {"Vesko", "SIM3014", "Unit 14", "198.51.100.44"},
    {"Selva", "SIM3015", "Unit 15", "198.51.100.45"}, {"Varro", "SIM3016", "Unit 16", "198.51.100.46"}};

std::vector<std::string> Serials(const SUnit* begin, const SUnit* end) {
  std::vector<std::string> out;
  for (const SUnit* u = begin; u != end; ++u) out.push_back(u->serial);
  return out;
}

// The studio: a namespace of this process with the veth link and the simulator serving every
// unit above, made once for every run.
struct SStudio {
  std::string error;
  std::unique_ptr<CNetNamespace> ns;
  unitsim::CUnitSim sim;

  SStudio() {
    std::vector<SUnit> all(std::begin(kUnits), std::end(kUnits));
    all.insert(all.end(), std::begin(kSixteen), std::end(kSixteen));
    ns = std::make_unique<CNetNamespace>();
    if (!ns->Ok()) {
      error = ns->Error();
      return;
    }
    if (!ns->AddVethPair(netns::kHostInterface, netns::kHostAddress, netns::kUnitInterface, all[0].address)) {
      error = ns->Error();
      return;
    }
    for (size_t i = 1; i < all.size(); ++i)
      if (!ns->AddAddress(netns::kUnitInterface, std::string(all[i].address) + "/24")) {
        error = ns->Error();
        return;
      }
    kvstart::AddToSimulator(sim, all);
    if (!sim.Start()) error = "the simulator could not bind every socket";
  }
  ~SStudio() { sim.Stop(); }
};

SStudio& Studio() {
  static SStudio studio;
  return studio;
}

// The times of one start with wanted units, from InitInstance on.
struct SStart {
  double shownMs = 0;  // the main window's first picture
  double firstMs = 0;  // the first wanted unit ready
  double allMs = 0;    // every wanted unit ready
  double busyMs = 0;   // with watchBusy: the UI thread's dispatching time in the 3 s after
};

// Starts the program with the units wanted and runs it until all are ready; the error, or empty.
std::string StartWithUnits(const std::vector<std::string>& serials, bool watchBusy, SStart* out) {
  kvstart::CFreshSettings settings("kv_bench_korvan");
  if (!settings.Ok()) return "no temporary folder";
  kvstart::WantUnits(serials);
  const Clock::time_point start = Clock::now();
  auto app = std::make_unique<CKorvanApp>(kvstart::MakeParts());
  if (!app->InitInstance({"korvan"})) return "InitInstance failed";
  wxFrame* frame = GetWxMainFrame(app->GetMainFrame()->Window());
  if (!frame || !frame->IsShown()) return "main window not shown";
  // The first picture of the window: the first paint of the frame or of any window in it.
  Clock::time_point shown{};
  std::function<void(wxWindow*)> watch = [&shown, &watch](wxWindow* window) {
    window->Bind(wxEVT_PAINT, [&shown](wxPaintEvent& event) {
      event.Skip();
      if (shown == Clock::time_point{}) shown = Clock::now();
    });
    for (wxWindow* child : window->GetChildren()) watch(child);
  };
  watch(frame);
  const Clock::time_point deadline = start + std::chrono::seconds(40);
  Clock::time_point first{};
  int ready = 0;
  const int wanted = static_cast<int>(serials.size());
  while (Clock::now() < deadline) {
    const bool busy = kvstart::PumpOnce();
    if (wanted > 0) {
      ready = kvstart::ReadyCount(*app, serials);
      if (ready > 0 && first == Clock::time_point{}) first = Clock::now();
    }
    if (shown != Clock::time_point{} && ready == wanted && (wanted > 0 || !busy)) break;
    if (!busy) g_usleep(500);
  }
  const Clock::time_point all = Clock::now();
  if (shown == Clock::time_point{}) return "main window not drawn within 40 s";
  if (ready != wanted) return "not every unit reached Unit ready within 40 s";
  if (watchBusy) {
    // The UI thread's work that follows (the editor building and painting the units' sections,
    // and the meters): the time spent dispatching in the next 3 s.
    Clock::duration busy{};
    const Clock::time_point watchEnd = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < watchEnd) {
      const Clock::time_point before = Clock::now();
      kvstart::PumpOnce();
      busy += Clock::now() - before;
      g_usleep(1000);
    }
    out->busyMs = Millis(busy);
  }
  out->shownMs = Millis(shown - start);
  out->firstMs = serials.empty() ? 0 : Millis(first - start);
  out->allMs = Millis(all - start);
  ShutDown(app);
  return {};
}

// The wanted units' start, iterated: the iteration time is the one `pick` takes from each start,
// the counters are the means of the rest.
void RunStarts(benchmark::State& state, const std::vector<std::string>& serials, bool watchBusy,
               double SStart::*pick) {
  if (!kvbench::Need(state, kvstart::StartWx("bench_korvan"), "no display")) return;
  if (!serials.empty() && !kvbench::Need(state, Studio().error.empty(), Studio().error.c_str())) return;
  CGLibLoop loop;
  wxGUIEventLoop events;
  wxEventLoopActivator active(&events);
  SStart sum;
  int runs = 0;
  for (auto _ : state) {
    SStart one;
    const std::string error = StartWithUnits(serials, watchBusy, &one);
    if (!kvbench::Need(state, error.empty(), error.c_str())) break;
    state.SetIterationTime(one.*pick / 1000.0);
    sum.shownMs += one.shownMs;
    sum.firstMs += one.firstMs;
    sum.allMs += one.allMs;
    sum.busyMs += one.busyMs;
    ++runs;
  }
  if (runs == 0) return;
  if (serials.empty()) return;
  if (pick != &SStart::shownMs) state.counters["window_shown_ms"] = sum.shownMs / runs;
  if (pick != &SStart::firstMs) state.counters["first_ready_ms"] = sum.firstMs / runs;
  if (pick != &SStart::allMs) state.counters["all_ready_ms"] = sum.allMs / runs;
  if (watchBusy) state.counters["busy_3s_after_ready_ms"] = sum.busyMs / runs;
}

void StartToWindowShown(benchmark::State& state) {
  RunStarts(state, {}, false, &SStart::shownMs);
}
BENCHMARK(StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void StartToFirstUnitReady(benchmark::State& state) {
  RunStarts(state, Serials(std::begin(kUnits), std::end(kUnits)), false, &SStart::firstMs);
}
BENCHMARK(StartToFirstUnitReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void WantedUnits(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  RunStarts(state, Serials(std::begin(kSixteen), std::begin(kSixteen) + std::min(n, std::size(kSixteen))),
            true, &SStart::allMs);
}
BENCHMARK(WantedUnits)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
