// The EuCon library's deliverable: its entry pair and nothing else leaves it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "EuConMaster.h"

TEST(KvEuConLib, ExportsTheEntryPairByName) {
  EXPECT_NE(dlsym(RTLD_DEFAULT, "KvEuConMain"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "KvEuConVersion"), nullptr);
  EXPECT_STREQ(KvEuConVersion(), "5.8.1.6");
}

// The dynamic symbols the library defines are exactly its entry pair.
TEST(KvEuConLib, DefinesNoOtherDynamicSymbol) {
  std::string command = "nm -D --defined-only '";
  command += KV_EUCON_LIBRARY_FILE;
  command += "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string address, type, name;
    in >> address >> type >> name;
    if (name.empty()) continue;
    // Sections the linker always defines are not exports of ours.
    if (name == "_init" || name == "_fini" || name == "__bss_start" || name == "_edata" || name == "_end")
      continue;
    // Nor the type information of a function type ("_ZTIF...", "_ZTSF..."), which clang's
    // undefined-behaviour sanitizer emits for its indirect-call checks.
    if (name.rfind("_ZTIF", 0) == 0 || name.rfind("_ZTSF", 0) == 0) continue;
    symbols.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(symbols, (std::set<std::string>{"KvEuConMain", "KvEuConVersion"}));
}

TEST(KvEuConLib, TheFactoryGivesAnUninitialisedMaster) {
  std::unique_ptr<CEuConMaster> master(KvEuConMain());
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->FreezeNode(true));
  EXPECT_FALSE(master->FreezeMonitor(true));
  EXPECT_FALSE(master->EnableMonitor(true));
  EXPECT_FALSE(master->Init(nullptr, nullptr, nullptr));
  EXPECT_TRUE(master->Exit());
}
