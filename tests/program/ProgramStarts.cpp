// How many starts of the demo draw the complete editor: a tool run by hand, not part of the test
// suite (twenty starts take a few minutes). It serves the demo's studio (the five network units of
// `unitsim --demo` on a veth link of a network namespace of its own, and its serial converter on
// a pseudo-terminal in the program's port list), and starts the built `korvan` (beside it in bin/)
// KV_STARTS times (20 unless told), each time with a fresh settings folder that restores the
// demo's three units, as scripts/run writes it (scripts/demo-settings, the converter through the
// link in the folder), and a window large enough for the whole editor of the three units
// (3800 x 2350). A start counts once its window is up, the two network units are through their
// handshake, the converter was asked for its parameters and the window's picture has stayed the
// same for three seconds: the editor has settled (the simulated levels hold still here). The
// settled pictures are then compared pixel by pixel (a colour within 4 of the other counts as the
// same: the meters' edges blend a little differently when a meter is drawn at once rather than
// with its strip); the picture most starts share is the reference (look at it:
// screens/program-starts/reference.png), every other start is reported with the number and the
// box of its differing pixels and kept as
// screens/program-starts/start-N.png. The count of starts that match goes to the output.
//
// Run it inside a private network namespace and on a virtual display, from the build folder, with
// nothing of a Wayland desktop's terminal (the toolkit would take its compositor before the display):
//
//   cmake --build build --target program_starts korvan -j2
//   unshare -n env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET GDK_BACKEND=x11 bash -c 'ip link set lo up;
//     xvfb-run -a -s "-screen 0 3840x2400x24" build/bin/program_starts'
//
// KV_STARTS=N sets the number of starts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/ScreensDir.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\Zelvane\\Korvan 5.8\\Settings";

struct SUnit {
  const char* type;
  const char* name;
  bool restored;
};
// The demo's network units (SIM1001 .. SIM1005 at .11 .. .15) and the two its settings restore
// besides the serial converter.
const SUnit kUnits[] = {
    {"Ralda", "Converter", false}, {"Raldyn", "Remote", false}, {"Varro", "Router A", false},
    {"Vesko", "Router B", true},   {"Selva", "Desk", true},
};

struct SPicture {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  bool operator==(const SPicture& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};

// Differing pixels of two pictures of one size, and their bounding box.
struct SDiff {
  std::size_t count = 0;
  int left = 0, top = 0, right = -1, bottom = -1;
};
SDiff Compare(const SPicture& a, const SPicture& b) {
  SDiff d;
  if (a.width != b.width || a.height != b.height) {
    d.count = SIZE_MAX;
    return d;
  }
  d.left = a.width;
  d.top = a.height;
  auto near = [](std::uint32_t p, std::uint32_t q) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 4) return false;
    return true;
  };
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x);
      if (near(a.pixels[i], b.pixels[i])) continue;
      ++d.count;
      d.left = std::min(d.left, x);
      d.top = std::min(d.top, y);
      d.right = std::max(d.right, x);
      d.bottom = std::max(d.bottom, y);
    }
  return d;
}

class ProgramStarts : public NetNamespaceTest {};

TEST_F(ProgramStarts, EveryStartOfTheDemoDrawsTheSameEditor) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const char* count = std::getenv("KV_STARTS");
  const int starts = count ? std::max(1, std::atoi(count)) : 20;
  std::error_code ec;
  const fs::path exe = ProgramBesideTheTest();
  ASSERT_TRUE(fs::exists(exe)) << exe;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());

  unitsim::CUnitSim sim;
  std::vector<std::string> addresses;
  std::vector<unitsim::CNetUnit*> units;
  for (int k = 0; k < 5; ++k) {
    unitsim::SNetUnitConfig c;
    c.type = kUnits[k].type;
    c.serial = "SIM" + std::to_string(1001 + k);
    c.name = kUnits[k].name;
    c.unitId = k + 1;
    c.address = "198.51.100." + std::to_string(11 + k);
    addresses.push_back(c.address);
    units.push_back(&sim.AddNetUnit(c));
  }
  unitsim::CSerialUnit& converter = sim.AddSerialUnit({});
  ASSERT_TRUE(AddStudioLink(addresses));
  ASSERT_TRUE(sim.Start());

  const fs::path out = kvtest::ScreensDir() / "program-starts";
  fs::remove_all(out, ec);
  fs::create_directories(out);
  std::vector<SPicture> pictures;
  for (int run = 1; run <= starts; ++run) {
    const fs::path folder = NewProgramFolder("kv_starts");
    ASSERT_FALSE(folder.empty());
    const std::string link = RunDemoSettings(folder);
    ASSERT_EQ(link.rfind('/', 0), 0u) << link;
    fs::create_symlink(sim.SerialPath(converter), link, ec);
    ASSERT_FALSE(ec) << ec.message();
    ::setenv("KORVAN_SERIAL_PORTS", link.c_str(), 1);
    {
      // The window's place goes into the group of the settings, which the file opens with.
      const fs::path file = folder / "config" / "korvan" / "settings.ini";
      std::string text = ReadFile(file);
      const std::string group = std::string("[") + kSettingsKey + "]\n";
      ASSERT_EQ(text.rfind(group, 0), 0u) << text;
      text.insert(group.size(),
                  "WindowLeft=dword:0\nWindowTop=dword:0\nWindowRight=dword:3800\nWindowBottom=dword:2350\n");
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    std::vector<std::size_t> before;
    for (unitsim::CNetUnit* u : units) before.push_back(u->ReceivedLines().size());
    // The converter is asked for its parameter block once it is found.
    auto blocksAsked = [&] {
      const std::vector<int> asked = converter.Requests();
      return std::count(asked.begin(), asked.end(), 1);
    };
    const auto blocksBefore = blocksAsked();

    CProgram program(exe, folder, run);
    ASSERT_TRUE(program.Started());
    unsigned long window = 0;
    const bool up = WaitFor(
        [&] {
          if (!window) window = display.MainWindow(program.Pid());
          for (int k = 0; k < 5; ++k)
            if (kUnits[k].restored && !HandshakeThrough(units[k]->ReceivedLines(), before[k])) return false;
          return window != 0 && blocksAsked() > blocksBefore;
        },
        kvtest::kHangGuardSeconds);
    ASSERT_TRUE(up) << "start " << run << ": " << program.Status() << "\n" << program.Stderr();
    // Settled: the same picture for three seconds.
    SPicture last, now;
    int same = 0;
    const bool settled = WaitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          if (!display.Grab(window, &now.pixels, &now.width, &now.height)) return false;
          same = now == last ? same + 1 : 0;
          last = now;
          return same >= 12;
        },
        kvtest::kHangGuardSeconds);
    EXPECT_TRUE(settled) << "start " << run << " never settled";
    pictures.push_back(last);
    CProgramDisplay::WritePng(last.pixels, last.width, last.height, out / ("start-" + std::to_string(run) + ".png"));
    display.Close(window);
    EXPECT_TRUE(program.WaitEnd(kvtest::kHangGuardSeconds)) << "start " << run << ": " << program.Status();
    EXPECT_TRUE(program.ExitedWith(0)) << "start " << run << ": " << program.Status();
    if (!HasFailure()) fs::remove_all(folder, ec);
    std::printf("start %d settled\n", run);
    std::fflush(stdout);
  }
  sim.Stop();

  // The pictures in groups of the same picture (each held against its group's first); the first
  // picture of the largest group is the reference.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    auto same = std::find_if(groups.begin(), groups.end(),
                             [&](const auto& g) { return Compare(pictures[i], pictures[g[0]]).count == 0; });
    if (same == groups.end())
      groups.push_back({i});
    else
      same->push_back(i);
  }
  std::size_t reference = 0, best = 0;
  for (const auto& g : groups)
    if (g.size() > best) best = g.size(), reference = g[0];
  CProgramDisplay::WritePng(pictures[reference].pixels, pictures[reference].width, pictures[reference].height,
                            out / "reference.png");
  int matching = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const SDiff d = Compare(pictures[i], pictures[reference]);
    if (d.count == 0) {
      ++matching;
      fs::remove(out / ("start-" + std::to_string(i + 1) + ".png"), ec);
      continue;
    }
    std::printf("start %zu differs from the reference (start %zu): %zu pixels in (%d, %d) - (%d, %d)\n", i + 1,
                reference + 1, d.count, d.left, d.top, d.right, d.bottom);
  }
  std::printf("%d of %d starts drew the reference editor\n", matching, starts);
  RecordProperty("matching", matching);
  EXPECT_EQ(matching, starts);
}

}  // namespace
