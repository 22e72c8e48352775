// Memory per unit of the running program against its floor, the unit library's own per-unit size.
//   Program/<type>/<n>:     korvan as the user meets it (the application object with the wx main
//                           window and the real GUI library, the editor open) with n wanted units
//                           of one type served by the unit simulator on a studio link of a private
//                           network namespace. Once every unit is "Unit ready" and the editor has
//                           been built and painted for a while, the resident size is read; the same
//                           start without units gives the base. Counter: MiB_per_unit =
//                           (resident(n) - resident(0)) / n; with more than one unit also
//                           MiB_per_further_unit = (resident(n) - resident(1)) / (n - 1) and
//                           MiB_once, what the first unit cost beyond a further one.
//   UnitLibrary/<type>/<n>: n unit models of that type built by the unit library alone (the type's
//                           shared catalogue built before): resident growth per unit in MiB.
// Every measurement runs in a fresh child process (the simulator in a process of its own), so
// neither freed memory of an earlier run nor the simulator's own memory is counted. Run it under a
// display (xvfb-run) and as root or inside `unshare -r -n` (the studio link needs CAP_NET_ADMIN).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UnitMaster.h"
#include "app/shell/core/KorvanApp.h"
#include "bench/Need.h"
#include "platform/loop/GLibLoop.h"
#include "support/KorvanStart.h"
#include "support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// How long the program runs on after the last unit is ready: the editor's sections are built and
// painted, the first meter blocks drawn.
constexpr auto kSettle = std::chrono::milliseconds(2500);
constexpr auto kReadyLimit = std::chrono::seconds(60);

double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Runs measure in a child process and returns what it wrote (a negative value when it failed).
double InChild(const std::function<double()>& measure) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    const double value = measure();
    const ssize_t written = write(fds[1], &value, sizeof value);
    std::fflush(nullptr);
    _exit(written == sizeof value ? 0 : 1);
  }
  close(fds[1]);
  double value = -1;
  if (read(fds[0], &value, sizeof value) != sizeof value) value = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return value;
}

std::string Serial(int i) {
  char s[16];
  std::snprintf(s, sizeof s, "SIM%04d", 2001 + i);
  return s;
}

std::string Address(int i) {
  return "198.51.100." + std::to_string(11 + i);
}

// The child's studio: the veth link in a fresh namespace and the simulator in a grandchild that
// serves n units of the type until it is killed. False when the studio cannot be made.
bool StartStudio(const std::string& type, int n, pid_t* simulator) {
  static std::unique_ptr<CNetNamespace> ns;
  ns = std::make_unique<CNetNamespace>();
  if (!ns->Ok()) return false;
  if (!ns->AddVethPair(netns::kHostInterface, netns::kHostAddress, netns::kUnitInterface, Address(0)))
    return false;
  for (int i = 1; i < n; ++i)
    if (!ns->AddAddress(netns::kUnitInterface, Address(i) + "/24")) return false;
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    unitsim::CUnitSim sim;
    for (int i = 0; i < n; ++i) {
      unitsim::SNetUnitConfig c;
      c.type = type;
      c.serial = Serial(i);
      c.name = "Unit " + std::to_string(i + 1);
      c.unitId = i + 1;
      c.address = Address(i);
      sim.AddNetUnit(c);
    }
    const char ok = sim.Start() ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  const bool started = read(ready[0], &ok, 1) == 1 && ok == 1;
  close(ready[0]);
  *simulator = pid;
  return started;
}

void PumpFor(Clock::duration d) {
  const Clock::time_point end = Clock::now() + d;
  while (Clock::now() < end) {
    kvstart::PumpOnce();
    g_usleep(2000);
  }
}

// The program with n wanted units of the type: its resident bytes once they are ready and the
// editor has settled; -1 when something failed. Runs in a child of its own.
double ProgramResident(const std::string& type, int n) {
  pid_t simulator = -1;
  if (!StartStudio(type, n, &simulator)) return -1;

  std::vector<std::string> serials;
  for (int i = 0; i < n; ++i) serials.push_back(Serial(i));
  double result = -1;
  {
    kvstart::CFreshSettings settings("kv_bench_memory");
    kvstart::WantUnits(serials);
    if (settings.Ok() && kvstart::StartWx("bench_korvan_memory")) {
      CGLibLoop loop;
      wxGUIEventLoop events;
      wxEventLoopActivator active(&events);
      auto app = std::make_unique<CKorvanApp>(kvstart::MakeParts());
      if (app->InitInstance({"korvan"})) {
        const Clock::time_point deadline = Clock::now() + kReadyLimit;
        int ready = 0;
        while (Clock::now() < deadline) {
          kvstart::PumpOnce();
          ready = kvstart::ReadyCount(*app, serials);
          if (ready == n) break;
          g_usleep(2000);
        }
        if (ready == n) {
          PumpFor(kSettle);
          result = ResidentBytes();
        }
      }
      // Measured: the process ends without tearing the program down.
      (void)app.release();
    }
  }
  kill(simulator, SIGKILL);
  waitpid(simulator, nullptr, 0);
  return result;
}

// The resident bytes of the program without units, measured once per run.
double BaseResident() {
  static const double base = InChild([] { return ProgramResident("Ralda", 0); });
  return base;
}

// The resident bytes with one unit of each type measured so far in this run.
std::map<std::string, double>& OneUnitResident() {
  static std::map<std::string, double> resident;
  return resident;
}

void Program(benchmark::State& state, std::string type) {
  const int n = static_cast<int>(state.range(0));
  const double base = BaseResident();
  double resident = -1;
  for (auto _ : state) resident = InChild([&] { return ProgramResident(type, n); });
  if (!kvbench::Need(state, base >= 0 && resident >= 0,
                     "the program did not get every unit ready (display, namespace, simulator?)"))
    return;
  state.counters["MiB_per_unit"] = (resident - base) / n / kMiB;
  state.counters["MiB_total"] = resident / kMiB;
  state.counters["MiB_base"] = base / kMiB;
  if (n == 1) OneUnitResident()[type] = resident;
  // With one unit measured before: what each further unit adds, and what the first unit cost
  // beyond that once (the window's buffers growing to the editor, fonts and text caches, the
  // code first run, the layers of the strips in view).
  const auto one = OneUnitResident().find(type);
  if (n > 1 && one != OneUnitResident().end()) {
    const double further = (resident - one->second) / (n - 1);
    state.counters["MiB_per_further_unit"] = further / kMiB;
    state.counters["MiB_once"] = (one->second - base - further) / kMiB;
  }
}

void UnitLibrary(benchmark::State& state, std::string type) {
  const int n = static_cast<int>(state.range(0));
  double growth = -1;
  for (auto _ : state) {
    growth = InChild([&] {
      const std::wstring model(type.begin(), type.end());
      CUnitMaster warmUp(true, model);
      malloc_trim(0);
      const double before = ResidentBytes();
      std::vector<std::unique_ptr<CUnitMaster>> units;
      for (int i = 0; i < n; ++i) units.push_back(std::make_unique<CUnitMaster>(true, model));
      return ResidentBytes() - before;
    });
  }
  if (!kvbench::Need(state, growth >= 0, "the measuring process failed")) return;
  state.counters["MiB_per_unit"] = growth / n / kMiB;
}

const int kRegistered = [] {
  for (const char* type : {"Ralda", "Varro", "Selva"}) {
    benchmark::RegisterBenchmark((std::string("Program/") + type).c_str(), Program, std::string(type))
        ->Arg(1)
        ->Arg(4)
        ->Arg(16)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("UnitLibrary/") + type).c_str(), UnitLibrary, std::string(type))
        ->Arg(1)
        ->Arg(4)
        ->Arg(16)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
