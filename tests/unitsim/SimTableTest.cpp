// The simulator stands apart from the code it is played against: its sources include no header
// of the protocol code, and its own command table, written from the units' command reference,
// is compared with the unit library's, so that a difference shows up on one side or the other.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "IpCommandTable.h"
#include "tools/unitsim/SimCommands.h"

namespace fs = std::filesystem;

namespace {

// Headers of the unit library that hold data only and may be shared.
const std::set<std::string> kDataOnly = {"CardKinds.h"};

std::set<std::string> ProtocolHeaders() {
  std::set<std::string> headers;
  for (const char* dir : {"unit/ip", "unit/model"})
    for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / dir))
      if (e.path().extension() == ".h" && !kDataOnly.count(e.path().filename().string()))
        headers.insert(e.path().filename().string());
  return headers;
}

}  // namespace

TEST(SimIndependence, NoSimulatorSourceIncludesProtocolCode) {
  const std::set<std::string> forbidden = ProtocolHeaders();
  ASSERT_FALSE(forbidden.empty());
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
  int files = 0;
  std::vector<std::string> offences;
  for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "tools/unitsim")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string path = m[1];
      const std::string name = fs::path(path).filename().string();
      const bool libraryPath = path.rfind("unit/", 0) == 0 || path.find("tests/unit") != std::string::npos;
      if (forbidden.count(name) || (libraryPath && !kDataOnly.count(name)))
        offences.push_back(e.path().filename().string() + ": " + path);
    }
  }
  EXPECT_GT(files, 4);
  EXPECT_EQ(offences, std::vector<std::string>{});
}

// Every command name of the library's table is one the simulator answers, with the same field
// layout and the same fields in its requests and replies.
TEST(SimCommandTable, AgreesWithTheLibrarysTable) {
  std::vector<std::string> differences;
  std::set<std::string> libraryNames;
  for (int code = 0; code < kCommandCount; ++code) {
    if (IsPlaceholderCode(code)) continue;
    const std::string name = IpCommandTable[code];
    libraryNames.insert(name);
    if (code >= kFirstListCode) {
      if (!unitsim::FindListCommand(name) && name != "lppmid")
        differences.push_back(name + ": list not answered");
      continue;
    }
    const unitsim::SCommand* sim = unitsim::FindCommand(name);
    if (!sim) {
      differences.push_back(name + ": not answered");
      continue;
    }
    const SCommandFormat& lib = CommandFormat(code);
    if (lib.fieldCount != sim->layout.size()) {
      differences.push_back(name + ": field count");
      continue;
    }
    for (std::size_t f = 0; f < sim->layout.size(); ++f) {
      const char simType = "nuftr."[sim->layout[f].type];
      const bool widthMatters = simType == 't' || simType == 'r';
      if (lib.fields[f].type != simType || (widthMatters && lib.fields[f].width != sim->layout[f].width))
        differences.push_back(name + ": field " + std::to_string(f + 1));
    }
    const std::vector<int> request(lib.request, lib.request + lib.requestCount);
    const std::vector<int> reply(lib.reply, lib.reply + lib.replyCount);
    if (request != sim->request) differences.push_back(name + ": request fields");
    if (reply != sim->reply) differences.push_back(name + ": reply fields");
  }
  for (const unitsim::SCommand& c : unitsim::Commands())
    if (!libraryNames.count(c.name)) differences.push_back(std::string(c.name) + ": unknown to the library");
  EXPECT_EQ(differences, std::vector<std::string>{});
}
