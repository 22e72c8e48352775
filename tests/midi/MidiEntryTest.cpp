// The MIDI library reached only through its exported entry pair, as the program does.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "MidiMaster.h"

TEST(KvMidiEntry, TheEntryPairGivesAnUninitialisedMaster) {
  EXPECT_STREQ(KvMidiVersion(), "5.8.1.6");
  std::unique_ptr<CMidiMaster> master(KvMidiMain());
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetMode(), -1);
  EXPECT_EQ(master->OpenInput(0, false), E_ACCESSDENIED);
  EXPECT_FALSE(master->Init(nullptr, nullptr));
  EXPECT_TRUE(master->Exit());
}
