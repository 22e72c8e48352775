#include "KvTypes.h"

#include <gtest/gtest.h>

// The codes cross library boundaries and land in message boxes as "Error code: 0x%08X",
// so their bit patterns matter.
TEST(KvTypes, HresultBitPatterns) {
  EXPECT_EQ(static_cast<u32>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<u32>(E_KV_INVALID), 0x80000003u);
  EXPECT_EQ(static_cast<u32>(HRESULT_FROM_WIN32(1460)), 0x800705B4u);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), 0);
  EXPECT_TRUE(FAILED(E_ACCESSDENIED));
  EXPECT_TRUE(SUCCEEDED(S_OK));
}

TEST(KvTypes, WarningsCountAsStored) {
  for (tKvResult r : {KV_OK, KV_CONFLICT, KV_NOT_APPLICABLE, KV_SOFT_LIMIT}) EXPECT_TRUE(KvStored(r)) << r;
  for (tKvResult r : {KV_UNCHANGED, KV_LIST_UNAVAILABLE, KV_OUT_OF_RANGE, KV_READ_ONLY, KV_HIDDEN, KV_BAD_ARG})
    EXPECT_FALSE(KvStored(r)) << r;
}
