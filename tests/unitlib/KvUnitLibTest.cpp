/*
 * Checks the unit library from outside: the symbols it exports, then the units KvUnitMain builds.
 * The flag picks the link: true gives a unit with ipCom and no comControl, false the reverse. The
 * caller owns the returned unit and deletes it.
 */
#include "IIpCom.h"
#include "IKvParams.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"
#include "shared/UnitTables.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

TEST(KvUnitLib, ExportsTheEntryPairByName) {
  EXPECT_NE(dlsym(RTLD_DEFAULT, "KvUnitMain"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "KvUnitVersion"), nullptr);
  EXPECT_STREQ(KvUnitVersion(), "5.8.1.6");
}

// The splitting routine is exported under its plain name, callable as a C function.
TEST(KvUnitLib, ExportsTheSplittingRoutineByName) {
  using Split = char* (*)(char*, const char*, char**);
  auto split = reinterpret_cast<Split>(dlsym(RTLD_DEFAULT, "strtok_s"));
  ASSERT_NE(split, nullptr);
  // Must be a writable array, since the split ends each token by writing a NUL over its delimiter.
  char text[] = "a,,bc";
  char* next = nullptr;
  EXPECT_STREQ(split(text, ",", &next), "a");
  EXPECT_STREQ(next, ",bc");
  // A null first argument resumes at next; the leading comma of ",bc" is skipped, so no empty
  // token appears.
  EXPECT_STREQ(split(nullptr, ",", &next), "bc");
  EXPECT_EQ(split(nullptr, ",", &next), nullptr);
}

TEST(KvUnitLib, NetworkUnitOfEveryType) {
  for (const std::wstring& name : UnitTypeNames) {
    CUnitMaster* master = KvUnitMain(true, name);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->comControl, nullptr);
    ASSERT_NE(master->ipCom, nullptr);
    ASSERT_NE(master->params, nullptr);
    EXPECT_NE(master->guiParams, nullptr);
    EXPECT_NE(master->dataCom, nullptr);
    EXPECT_EQ(master->params->GetParamCount(), 174441u);
    // FindParam fills in the row that GetValue then reads.
    u32 row = 0;
    EXPECT_EQ(master->params->FindParam(0x100010, 3, &row), KV_OK);
    std::wstring text;
    EXPECT_EQ(master->params->GetValue(row, nullptr, &text), KV_OK);
    EXPECT_EQ(text, L"< AD >");
    delete master;
  }
}

TEST(KvUnitLib, UnknownNameAndSerialUnits) {
  // A name outside the type table still yields a unit with the full parameter count.
  CUnitMaster* unknown = KvUnitMain(true, L"Nonesuch");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->params->GetParamCount(), 174441u);
  delete unknown;
  CUnitMaster* serial = KvUnitMain(false, L"Ferro");
  ASSERT_NE(serial, nullptr);
  EXPECT_NE(serial->comControl, nullptr);
  EXPECT_EQ(serial->ipCom, nullptr);
  EXPECT_NE(serial->params, nullptr);
  EXPECT_NE(serial->dataCom, nullptr);
  delete serial;
}
