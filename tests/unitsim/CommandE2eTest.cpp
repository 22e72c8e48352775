// The command `unitsim` as a user runs it: its usage, and the meter levels of its units, which
// move in the demo's studio and hold where units are named one by one.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tests/unitsim/SimCommand.h"

namespace {

TEST(SimCommandUsage, HelpPrintsTheUsageAndSucceeds) {
  CSimCommand command({"--help"});
  ASSERT_TRUE(command.Started());
  EXPECT_EQ(command.Wait(false), 0) << command.Err();
  EXPECT_EQ(command.Out().rfind("usage: unitsim ", 0), 0u) << command.Out();
  EXPECT_NE(command.Out().find("--demo PREFIX"), std::string::npos) << command.Out();
  EXPECT_EQ(command.Err(), "");
}

// A mistake on the command line, and what the command says about it before its usage.
struct SMistakeCase {
  std::vector<std::string> args;
  const char* said;
};
void PrintTo(const SMistakeCase& c, std::ostream* out) {
  for (const std::string& a : c.args) *out << a << ' ';
}

class SimCommandMistake : public ::testing::TestWithParam<SMistakeCase> {};

TEST_P(SimCommandMistake, FailsSayingWhatIsWrongWithTheUsage) {
  CSimCommand command(GetParam().args);
  ASSERT_TRUE(command.Started());
  EXPECT_EQ(command.Wait(false), 2);
  EXPECT_EQ(command.Err().rfind(std::string("unitsim: ") + GetParam().said + "\nusage: unitsim ", 0), 0u)
      << command.Err();
  EXPECT_EQ(command.Out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimCommandMistake,
    ::testing::Values(SMistakeCase{{"--unit"}, "missing value after --unit"},
                      SMistakeCase{{"--bogus"}, "unknown option --bogus"},
                      SMistakeCase{{"--demo", "198.51.100", "--bogus"}, "unknown option --bogus"},
                      SMistakeCase{{"--bogus", "198.51.100"}, "unknown option --bogus"},
                      SMistakeCase{{"--unit", "type=Nothing,serial=S1,address=198.51.100.14"},
                                   "unknown unit type Nothing"}));

struct SLevelCase {
  const char* name;
  std::vector<std::string> args;  // each serves a unit at 198.51.100.14
  bool moving;
};
void PrintTo(const SLevelCase& c, std::ostream* out) {
  *out << c.name;
}

class SimCommandLevels : public NetNamespaceTest, public ::testing::WithParamInterface<SLevelCase> {};

// A host sets up a meter stream of two channels on the unit at .14, as the program does, and
// reads a dozen of its datagrams (one each 100 ms): their level words.
TEST_P(SimCommandLevels, MoveInTheDemoAndHoldOtherwise) {
  ASSERT_TRUE(
      AddStudioLink({"198.51.100.11", "198.51.100.12", "198.51.100.13", "198.51.100.14", "198.51.100.15"}));
  CSimCommand command(GetParam().args);
  ASSERT_TRUE(command.Started());
  ASSERT_NE(command.ReadUntil("ready\n").find("ready\n"), std::string::npos) << command.Err();

  const int meters = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_port = htons(40000);
  inet_pton(AF_INET, netns::kHostAddress, &here.sin_addr);
  ASSERT_EQ(bind(meters, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
  const int link = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in unit{};
  unit.sin_family = AF_INET;
  unit.sin_port = htons(10003);
  inet_pton(AF_INET, "198.51.100.14", &unit.sin_addr);
  ASSERT_EQ(connect(link, reinterpret_cast<sockaddr*>(&unit), sizeof unit), 0);
  const std::string setup =
      "?gppmid\r&sppmcreate,'198.51.100.1',40000,1,64,33,0\r%sppmchn,1,1,3\r%sppmchn,1,2,4\r&sppmenable,1,"
      "1\r";
  ASSERT_EQ(write(link, setup.data(), setup.size()), static_cast<ssize_t>(setup.size()));

  std::vector<std::vector<unsigned char>> levels;
  while (levels.size() < 12) {
    pollfd p{meters, POLLIN, 0};
    if (poll(&p, 1, kvtest::kHangGuardMs) <= 0) break;
    unsigned char buf[512];
    const ssize_t n = recv(meters, buf, sizeof buf, 0);
    ASSERT_GE(n, 12);
    levels.emplace_back(buf + 8, buf + 12);  // the level word of the one pair of slots
  }
  close(link);
  close(meters);
  ASSERT_EQ(levels.size(), 12u);
  const std::set<std::vector<unsigned char>> distinct(levels.begin(), levels.end());
  if (GetParam().moving)
    EXPECT_GT(distinct.size(), 1u) << "the meters move";
  else
    EXPECT_EQ(distinct.size(), 1u) << "the levels hold";
  EXPECT_EQ(command.Wait(true), 0) << command.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Command, SimCommandLevels,
    ::testing::Values(SLevelCase{"Demo", {"--demo", "198.51.100"}, true},
                      SLevelCase{"NamedUnit",
                                 {"--unit", "type=Vesko,serial=VK0004,name=Stage,address=198.51.100.14"},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });


// What a unit's command link says after a restart command, up to `until` or its close; empty when
// it cannot be reached.
std::string AfterRestart(const std::string& address, const std::string& until, bool* closed) {
  const int link = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in unit{};
  unit.sin_family = AF_INET;
  unit.sin_port = htons(10003);
  inet_pton(AF_INET, address.c_str(), &unit.sin_addr);
  std::string got;
  *closed = false;
  const std::string ask = "&srestart,1\r?gip\r";
  if (connect(link, reinterpret_cast<sockaddr*>(&unit), sizeof unit) == 0 &&
      write(link, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
    while (got.find(until) == std::string::npos) {
      pollfd p{link, POLLIN, 0};
      if (poll(&p, 1, kvtest::kHangGuardMs) <= 0) break;
      char buf[512];
      const ssize_t n = recv(link, buf, sizeof buf, 0);
      if (n <= 0) {
        *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(link);
  return got;
}

class SimCommandRunsOn : public NetNamespaceTest {};

// A unit named with runs-on answers a restart command and keeps running: its link stays and answers
// the next command. Another unit answers it too, and closes its link as it restarts.
TEST_F(SimCommandRunsOn, AUnitThatRunsOnAnswersTheRestartAndKeepsItsLink) {
  ASSERT_TRUE(AddStudioLink({"198.51.100.13", "198.51.100.14"}));
  CSimCommand command({"--unit", "type=Varro,serial=VR0013,name=Restarts,address=198.51.100.13", "--unit",
                       "type=Varro,serial=VR0014,name=Runs on,address=198.51.100.14,runs-on"});
  ASSERT_TRUE(command.Started());
  ASSERT_NE(command.ReadUntil("ready\n").find("ready\n"), std::string::npos) << command.Err();
  bool closed = false;
  std::string said = AfterRestart("198.51.100.14", ":gip,", &closed);
  EXPECT_EQ(said.rfind(":srestart,0\r:gip,", 0), 0u) << said;
  EXPECT_FALSE(closed);
  said = AfterRestart("198.51.100.13", ":gip,", &closed);
  EXPECT_EQ(said, ":srestart,0\r");
  EXPECT_TRUE(closed);
  EXPECT_EQ(command.Wait(true), 0) << command.Err();
}

}  // namespace
