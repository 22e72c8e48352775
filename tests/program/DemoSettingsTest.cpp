// The demo's settings as scripts/demo-settings writes them for scripts/run: what a new demo folder
// and a folder of an older demo get, and the program started on them as the demo starts it (the
// serial converter's port named through the link in the demo folder, KORVAN_SERIAL_PORTS naming
// the link): the stored converter is reached at every start, though its pseudo-terminal changes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/ProgramDisplay.h"
#include "tests/program/ProgramProcess.h"
#include "tests/program/SettingsFile.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

namespace {

// A demo folder of its own, removed when the test passed.
struct SDemoFolder {
  SDemoFolder() {
    char pattern[] = "/tmp/kv_demo_XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
  }
  ~SDemoFolder() {
    std::error_code ec;
    if (!path.empty() && !::testing::Test::HasFailure()) fs::remove_all(path, ec);
  }
  fs::path Settings() const { return path / "config" / "korvan" / "settings.ini"; }
  fs::path path;
};

TEST(DemoSettings, ANewFolderConnectsTheSerialConverterAndTwoNetworkUnits) {
  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  const std::string converter = RunDemoSettings(demo.path);
  EXPECT_EQ(converter, (demo.path / "serial-converter").string());
  SSettings s(demo.Settings());
  ASSERT_TRUE(s.loaded);
  EXPECT_EQ(s.Units(), (std::map<std::string, std::string>{{"sz:SIM1004", "sz:"}, {"sz:SIM1005", "sz:"}}));
  EXPECT_EQ(s.Ports(),
            (std::vector<std::pair<std::string, std::string>>{{"sz:" + converter, "sz:Serial port"}}));
  EXPECT_EQ(s.Value(kSettingsKey, "DeviceListShowSerialDevices"), "dword:1");
}

// A folder that an older demo and the program left: the network converter SIM1001 and the
// pseudo-terminal's number of that start stored, next to what the user chose.
TEST(DemoSettings, AnOlderDemoFolderGetsTheLinkAndKeepsWhatStillWorks) {
  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  fs::create_directories(demo.Settings().parent_path());
  const std::string key = kSettingsKey;
  {
    std::ofstream out(demo.Settings(), std::ios::binary);
    out << "[" << key << "]\nWindowRight=dword:1600\nDeviceListShowSerialDevices=dword:0\n\n"
        << "[" << key << "\\Devices]\n\n"
        << "[" << key << "\\Devices\\Device0]\nDevIP=sz:198.51.100.11\nDevSN=sz:SIM1001\n\n"
        << "[" << key << "\\Devices\\Device1]\nDevIP=sz:198.51.100.13\nDevSN=sz:SIM1003\n\n"
        << "[" << key << "\\Devices\\Device2]\nDevIP=sz:198.51.100.15\nDevSN=sz:SIM1005\n\n"
        << "[" << key << "\\Ports]\n\n"
        << "[" << key << "\\Ports\\Port0]\nPortName=sz:pts/1\nPortDesc=sz:Pseudo-terminal\n\n"
        << "[" << key << "\\Ports\\Port1]\nPortName=sz:ttyUSB0\nPortDesc=sz:FT232R USB UART\n";
  }
  const std::string converter = RunDemoSettings(demo.path);
  EXPECT_EQ(converter, (demo.path / "serial-converter").string());
  {
    SSettings s(demo.Settings());
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.Units(), (std::map<std::string, std::string>{{"sz:SIM1003", "sz:198.51.100.13"},
                                                             {"sz:SIM1005", "sz:198.51.100.15"}}));
    EXPECT_EQ(s.Ports(), (std::vector<std::pair<std::string, std::string>>{
                             {"sz:" + converter, "sz:Serial port"}, {"sz:ttyUSB0", "sz:FT232R USB UART"}}));
    EXPECT_EQ(s.Value(kSettingsKey, "WindowRight"), "dword:1600");
    EXPECT_EQ(s.Value(kSettingsKey, "DeviceListShowSerialDevices"), "dword:0") << "the user's choice";
  }

  // From now on the file is the program's: the user unticked the converter, and a further start
  // leaves that as it is.
  {
    std::ofstream out(demo.Settings(), std::ios::binary | std::ios::trunc);
    out << "[" << key << "\\Devices\\Device0]\nDevIP=sz:198.51.100.15\nDevSN=sz:SIM1005\n";
  }
  const std::string before = ReadFile(demo.Settings());
  EXPECT_EQ(RunDemoSettings(demo.path), converter);
  EXPECT_EQ(ReadFile(demo.Settings()), before);
}

class DemoStart : public NetNamespaceTest {};

// Two starts on one demo folder, the converter on another pseudo-terminal at the second (as when
// other programs hold the first ones): each start reaches the stored converter through the link.
TEST_F(DemoStart, TheStoredConverterIsReachedAtEveryStart) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::error_code ec;
  const fs::path exe = ProgramBesideTheTest();
  ASSERT_TRUE(fs::exists(exe)) << exe;
  CProgramDisplay display;
  ASSERT_TRUE(display.Open());
  unitsim::CUnitSim sim;
  unitsim::CSerialUnit* converters[] = {&sim.AddSerialUnit({}), &sim.AddSerialUnit({})};
  ASSERT_TRUE(sim.Start());
  ASSERT_NE(sim.SerialPath(*converters[0]), sim.SerialPath(*converters[1]));

  SDemoFolder demo;
  ASSERT_FALSE(demo.path.empty());
  const std::string link = RunDemoSettings(demo.path);
  MakeProgramFolders(demo.path);
  ::setenv("KORVAN_SERIAL_PORTS", link.c_str(), 1);
  for (int run = 1; run <= 2; ++run) {
    unitsim::CSerialUnit& converter = *converters[run - 1];
    fs::remove(link, ec);
    fs::create_symlink(sim.SerialPath(converter), link, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The program asks a converter it found for its parameter block.
    auto reached = [&] {
      for (int r : converter.Requests())
        if (r == 1) return true;
      return false;
    };
    CProgram program(exe, demo.path, run);
    ASSERT_TRUE(program.Started());
    unsigned long window = 0;
    const bool up = WaitFor(
        [&] {
          if (!window) window = display.MainWindow(program.Pid());
          return window != 0 && reached();
        },
        90);
    EXPECT_TRUE(up) << "run " << run << ": window " << window << ", requests " << converter.Requests().size()
                    << ", " << program.Status() << ", stderr:\n"
                    << program.Stderr();
    if (window) display.Close(window);
    ASSERT_TRUE(program.WaitEnd(30)) << program.Status();
    EXPECT_TRUE(program.ExitedWith(0)) << program.Status();
    SSettings kept(demo.Settings());
    EXPECT_EQ(kept.Ports(),
              (std::vector<std::pair<std::string, std::string>>{{"sz:" + link, "sz:Serial port"}}))
        << "run " << run;
    // scripts/run asks again at every start.
    EXPECT_EQ(RunDemoSettings(demo.path), link);
  }
  ::unsetenv("KORVAN_SERIAL_PORTS");
  sim.Stop();
}

}  // namespace
