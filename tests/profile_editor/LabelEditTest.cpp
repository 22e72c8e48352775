/*
 * Pins the label edit's character filter at its limit: 127 passes, 128 does not.
 */
#include <gtest/gtest.h>

#include "app/profile_editor/MonCtrlPage.h"

TEST(LabelEdit, TakesSevenBitCharactersOnly) {
  for (unsigned c : {0u, 8u, 65u, 122u, 32u, 127u}) EXPECT_TRUE(LabelEditAccepts(c)) << c;
  for (unsigned c : {128u, 0xE9u, 0x20ACu}) EXPECT_FALSE(LabelEditAccepts(c)) << c;
}
