// The serial-port list with the further ports the environment names: a pseudo-terminal (where a
// simulated or forwarded converter sits) is listed after the machine's ports, once; what is no
// character device is left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/inventory/LinkFactory.h"
#include "platform/serial/SerialPortList.h"

namespace {

class NamedSerialPorts : public testing::Test {
 protected:
  void SetUp() override {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    pty = ::ptsname(master);
    char pattern[] = "/tmp/kv_ports_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    std::ofstream(folder + "/plain") << "no device";
  }
  void TearDown() override {
    ::unsetenv("KORVAN_SERIAL_PORTS");
    if (master >= 0) ::close(master);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  int master = -1;
  std::string pty, folder;
};

TEST_F(NamedSerialPorts, APseudoTerminalIsListedAfterTheMachinesPortsAndTheRestIsLeftOut) {
  std::vector<SSerInfo> machine;
  ASSERT_TRUE(KvEnumerateSerialPorts(machine));

  const std::string named =
      ":" + folder + "/plain:" + pty + ":" + folder + "/missing:relative/path:" + pty + ":" + folder + ":";
  ::setenv("KORVAN_SERIAL_PORTS", named.c_str(), 1);
  std::vector<SSerInfo> ports;
  ASSERT_TRUE(KvEnumerateSerialPorts(ports));
  ASSERT_EQ(ports.size(), machine.size() + 1);
  const SSerInfo& added = ports.back();
  const std::string name = pty.substr(std::string("/dev/").size());
  EXPECT_EQ(added.devicePath, pty);
  EXPECT_EQ(added.portName, name);
  EXPECT_EQ(added.friendlyName, "Pseudo-terminal (" + name + ")");
  EXPECT_TRUE(added.available);

  // The inventory's list (what the device list shows) has it too.
  CLinkFactory factory;
  std::vector<SSerialInfo> entries;
  ASSERT_TRUE(factory.EnumerateSerialPorts(entries));
  const std::wstring wide(pty.begin(), pty.end());
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [&](const SSerialInfo& e) { return e.devicePath == wide; }),
            1);
}

}  // namespace
