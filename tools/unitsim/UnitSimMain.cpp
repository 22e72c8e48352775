// unitsim: serves simulated units until SIGTERM or SIGINT. Run it only inside a private network
// namespace (for example `unshare -n`), on addresses of interfaces made there.
//
//   unitsim --unit type=Varro,serial=VR0001,name=Room A,address=198.51.100.10[,id=3][,recovery]
//                  [,runs-on][,boards=MainBoard@2+AdMicCard@9+DaCard@10]
//           --serial name=Converter[,id=2]
//           --demo PREFIX     five network units at PREFIX.11 .. PREFIX.15 and one converter,
//                             their meter levels moving
//           --help            the usage
//
// Prints one line per unit: "network SERIAL ADDRESS TYPE" or "serial NAME PTY", then "ready";
// later, what goes wrong and the address settings a unit refused, on stderr.

#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "shared/UnitTables.h"
#include "tools/unitsim/UnitSim.h"
#include "unit/ip/CardKinds.h"

namespace {

const char kUsage[] =
    "usage: unitsim [--unit type=T,serial=S,name=N,address=A[,id=I][,recovery][,runs-on][,boards=K@P+...]]...\n"
    "               [--serial name=N[,id=I]]... [--demo PREFIX]\n"
    "       unitsim --help\n";

// Writes to stderr, which leaves stdout to the unit lines a script reads. The result, 2, is the
// exit code for bad arguments.
int Usage(const char* why) {
  std::fprintf(stderr, "unitsim: %s\n%s", why, kUsage);
  return 2;
}

int Help() {
  std::printf(
      "%s\n"
      "Serves simulated units until SIGTERM or SIGINT. Run it only inside a private network namespace,\n"
      "on addresses of interfaces made there: the units answer broadcasts.\n"
      "\n"
      "  --unit ...      a network unit of type T (Varro, Vesko, Selva, Ralda, ...) with serial S\n"
      "                  (1 to 16 characters) and name N (at most 16) at address A; id: its unit\n"
      "                  id; recovery: it runs its recovery firmware; runs-on: it answers a\n"
      "                  restart command but keeps running; boards: the boards it\n"
      "                  carries, as kind@position joined by '+' (MainBoard@2+AdMicCard@9)\n"
      "  --serial ...    a serial converter named N on a pseudo-terminal\n"
      "  --demo PREFIX   five network units at PREFIX.11 .. PREFIX.15 and one serial converter,\n"
      "                  their meter levels moving\n"
      "  --help          this text\n"
      "\n"
      "Prints one line per unit, \"network SERIAL ADDRESS TYPE\" or \"serial NAME PTY\", then \"ready\";\n"
      "later, what goes wrong and the address settings a unit refused, on stderr. A unit given an\n"
      "address that no interface holds gets it added to its interface, only in a network namespace\n"
      "of its own (never the machine's first one) that nothing leaves (every interface that is up is\n"
      "the loopback or a veth with both ends in it); elsewhere it keeps its own settings.\n",
      kUsage);
  return 0;
}

// Splits at commas, then each item at its first equals sign. "type=Varro,id=3,recovery" gives type
// to Varro, id to 3 and recovery to an empty text, so flags are tested by presence, not by value.
// A value cannot contain a comma, empty items are skipped, and of a repeated key the last one
// counts.
std::map<std::string, std::string> Options(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  // The index may equal the size after a trailing comma; substr then gives an empty item and the
  // loop ends.
  while (i <= text.size()) {
    const std::size_t comma = text.find(',', i);
    const std::string item = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    const std::size_t eq = item.find('=');
    if (!item.empty()) out[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (comma == std::string::npos) break;
    i = comma + 1;
  }
  return out;
}

// The board names accepted by the boards option. A kind missing from this table is refused there,
// and the spelling must match exactly.
const std::map<std::string, tCardKind>& KindNames() {
  static const std::map<std::string, tCardKind> names = {
      {"MainBoard", tCardKind::MainBoard},
      {"MainBoardDigiLink", tCardKind::MainBoardDigiLink},
      {"FrontPanel", tCardKind::FrontPanel},
      {"SfpModule", tCardKind::SfpModule},
      {"AdMicCard", tCardKind::AdMicCard},
      {"Ad2ChMicCard", tCardKind::Ad2ChMicCard},
      {"DaCard", tCardKind::DaCard},
      {"DaStandardCard", tCardKind::DaStandardCard},
      {"SdiCard", tCardKind::SdiCard},
      {"AesEbuCard", tCardKind::AesEbuCard},
      {"MadiCard", tCardKind::MadiCard},
      {"MadiDualSrcCard", tCardKind::MadiDualSrcCard},
      {"ZorpaCard", tCardKind::ZorpaCard},
      {"DanteCard", tCardKind::DanteCard},
      {"DigiLinkCard", tCardKind::DigiLinkCard},
      {"ThunderboltModule", tCardKind::ThunderboltModule},
      {"AnalogBaseBoard", tCardKind::AnalogBaseBoard},
      {"AesHpBaseBoard", tCardKind::AesHpBaseBoard},
  };
  return names;
}

// Reads "MainBoard@2+AdMicCard@9" as two boards, at positions 2 and 9. It takes the type, serial
// and processor version from c, so those must be filled in first. On false, out may already hold
// the boards before the bad one; the caller gives up in that case.
bool ParseBoards(const std::string& text, const unitsim::SNetUnitConfig& c,
                 std::vector<unitsim::SBoard>* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t plus = text.find('+', i);
    if (plus == std::string::npos) plus = text.size();
    const std::string item = text.substr(i, plus - i);
    const std::size_t at = item.find('@');
    if (at == std::string::npos) return false;
    const auto kind = KindNames().find(item.substr(0, at));
    // Text that is not a number gives 0, which the range of 2 to 23 refuses.
    const int position = std::atoi(item.c_str() + at + 1);
    if (kind == KindNames().end() || position < 2 || position > 23) return false;
    unitsim::SBoard b;
    b.position = position;
    b.type = unitsim::BoardTypeText(kind->second, unitsim::BoardFamilyOf(c.type));
    // Unit VR0001 with a board at 9 gives "VR0001-9"; longer texts are cut to 13 characters.
    b.serial = (c.serial + "-" + std::to_string(position)).substr(0, 13);
    // The board at position 2 carries the unit's processor version and a recovery version; boards
    // elsewhere report a single fpga version.
    b.firmware = position == 2 ? std::vector<std::pair<std::string, std::string>>{{"cpufw", c.cpuVersion},
                                                                                  {"recovery", "1.2.0.0"}}
                               : std::vector<std::pair<std::string, std::string>>{{"fpga", "1.4.0.0"}};
    out->push_back(b);
    i = plus + 1;
  }
  return true;
}

// Lets a mistyped address end in the usage text instead of a failed bind later.
bool ValidAddress(const std::string& a) {
  in_addr x{};
  return inet_pton(AF_INET, a.c_str(), &x) == 1;
}

}  // namespace

// Units are created while the arguments are read, so a bad argument returns 2 before anything is
// served. After that the program runs until a stop signal and returns 0, even if some sockets
// could not be had.
int main(int argc, char** argv) {
  // Block the stop signals before any thread starts, so that only sigwait below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  unitsim::CUnitSim sim;
  // Held back until Start has run, so that a reader who sees a unit's line can already reach it if
  // its sockets were had.
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Help();
    if (arg != "--unit" && arg != "--serial" && arg != "--demo")
      return Usage(("unknown option " + arg).c_str());
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--unit") {
      // Looking up a missing key yields an empty text, so a unit without a serial or an address
      // fails the checks below like one with a bad value.
      auto o = Options(value);
      unitsim::SNetUnitConfig c;
      c.type = o["type"];
      c.serial = o["serial"];
      c.name = o["name"];
      c.address = o["address"];
      // The type table is searched with wide text; widening character by character is enough for
      // plain ASCII names. A negative index means the type is unknown.
      if (FindUnitType(std::wstring(c.type.begin(), c.type.end())) < 0)
        return Usage(("unknown unit type " + c.type).c_str());
      if (c.serial.empty() || c.serial.size() > 16)
        return Usage("a unit needs a serial of 1 to 16 characters");
      if (c.name.size() > 16) return Usage("a unit name has at most 16 characters");
      if (!ValidAddress(c.address)) return Usage(("bad address " + c.address).c_str());
      if (o.count("id")) c.unitId = std::atoi(o["id"].c_str());
      c.recovery = o.count("recovery") > 0;
      // Comes after the type and serial are set, because ParseBoards reads both from c.
      if (o.count("boards") && !ParseBoards(o["boards"], c, &c.boards)) return Usage("bad boards");
      unitsim::CNetUnit& unit = sim.AddNetUnit(c);
      // This is a fault setting of the running unit, not part of its configuration, so it is
      // applied to the unit that AddNetUnit returned.
      if (o.count("runs-on")) {
        unitsim::SFaults faults;
        faults.ignoreRestart = true;
        unit.SetFaults(faults);
      }
      lines.push_back("network " + c.serial + " " + c.address + " " + c.type);
    } else if (arg == "--serial") {
      auto o = Options(value);
      unitsim::SSerialUnitConfig c;
      // A converter's name is cut to 12 characters, while a network unit's name that is too long
      // is refused.
      if (o.count("name")) c.name = o["name"].substr(0, 12);
      if (o.count("id")) c.unitId = std::atoi(o["id"].c_str());
      unitsim::CSerialUnit& u = sim.AddSerialUnit(c);
      lines.push_back("serial " + c.name + " " + sim.SerialPath(u));
    } else if (arg == "--demo") {
      const char* types[] = {"Ralda", "Raldyn", "Varro", "Vesko", "Selva"};
      const char* names[] = {"Converter", "Remote", "Router A", "Router B", "Desk"};
      for (int k = 0; k < 5; ++k) {
        unitsim::SNetUnitConfig c;
        c.type = types[k];
        // The five units get serials SIM1001 to SIM1005, ids 1 to 5 and last address bytes 11 to
        // 15.
        c.serial = std::string("SIM") + std::to_string(1001 + k);
        c.name = names[k];
        c.unitId = k + 1;
        c.address = value + "." + std::to_string(11 + k);
        c.movingLevels = true;
        // A bad prefix already fails on the first round, before any of the demo units is added.
        if (!ValidAddress(c.address)) return Usage(("bad prefix " + value).c_str());
        sim.AddNetUnit(c);
        lines.push_back("network " + c.serial + " " + c.address + " " + c.type);
      }
      unitsim::CSerialUnit& u = sim.AddSerialUnit({});
      lines.push_back("serial Converter " + sim.SerialPath(u));
    }
  }
  if (lines.empty()) return Usage("no units");
  const bool complete = sim.Start();
  // The errors of the start, and, once "ready" is out, what goes wrong later (a unit that cannot be
  // served at an address it was given, settings a unit refused) as it happens: the count is of
  // what was printed, since a unit can refuse settings sent the moment "ready" is read.
  const std::vector<std::string> atStart = sim.Errors();
  for (const std::string& e : atStart) std::fprintf(stderr, "unitsim: %s\n", e.c_str());
  // Index of the next error to print. It works as a bookmark because errors are only ever
  // appended: with 2 told and 3 in the list, the third alone is printed.
  std::size_t told = atStart.size();
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  // A script that waits for readiness should accept both forms, since the units whose sockets
  // could be had are served either way.
  std::printf("%s\n", complete ? "ready" : "ready (with errors)");
  // Output to a pipe is buffered in blocks, so without the flush a waiting reader would not see
  // "ready".
  std::fflush(stdout);
  auto tell = [&] {
    const std::vector<std::string> errors = sim.Errors();
    for (; told < errors.size(); ++told) std::fprintf(stderr, "unitsim: %s\n", errors[told].c_str());
    std::fflush(stderr);
  };
  // The wait returns a signal number when told to stop and -1 after a second without one, so new
  // errors are printed about once a second.
  const timespec second{1, 0};
  while (sigtimedwait(&stop, nullptr, &second) < 0) tell();
  // Stop joins the simulator's thread, so the last call to tell also prints what its final turn
  // reported.
  sim.Stop();
  tell();
  return 0;
}
