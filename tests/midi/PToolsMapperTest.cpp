// The preamp remote's mapper: control changes echoed and written to the addressed input channel.
// Expected bytes and values are written from the remote's controller table, not from the mapper.

#include <gtest/gtest.h>

#include "MapperTestSupport.h"
#include "midi/PToolsMapper.h"

namespace {

using namespace miditest;

// Parameter ids of the rows that the tests address. The companion row is not part of the usual
// converter; only the test about it adds one.
constexpr u32 kSelect = 0x10008, kGain = 0x10010, kCompanion = 0x10011, kPhantom = 0x10020;

// Feeds control changes to the mapper in mode 0 and compares what is echoed with what is written
// to the units' rows.
class PToolsMapperTest : public MapperFixture {
 protected:
  // A converter with the remote's input rows on 8 channels.
  UnitParams& Converter(std::wstring name, std::wstring model = L"Ferro") {
    UnitParams& u = Unit(std::move(name), std::move(model), 8);
    // Later expectations build on these numbers: input select starts at 1 within 0 to 14, gain
    // starts at 30 within -18 to 78.
    u.AddPerChannel(kSelect, 8, 1, VT_INT, 0, 14);
    u.AddPerChannel(kGain, 8, 30, VT_INT, -18, 78);
    for (u32 id : {kPhantom, 0x10028u, 0x10030u, 0x10038u}) u.AddPerChannel(id, 8, 0, VT_SWITCH, 0, 1);
    return u;
  }
  // Hands over the recorded writes and clears them, so each check sees only what happened since
  // the last one.
  std::vector<UnitParams::Write> Writes(UnitParams& u) {
    auto w = u.writes;
    u.writes.clear();
    return w;
  }
};

}  // namespace

TEST_F(PToolsMapperTest, GainIsThreeStepsAValueAndEveryMessageIsEchoedFirst) {
  UnitParams& a = Converter(L"A");
  Start(0);
  // Controller 9 is the gain of block 0. The value 0x14 is 20, and 20 * 3 = 60.
  Receive({0xB0, 0x09, 0x14});
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB0, 0x09, 0x14}}));
  EXPECT_EQ(Writes(a), (std::vector<UnitParams::Write>{{a.RowOf(kGain, 0), 60, false}}));

  // Sets the channel's range flag directly, without going through controller 2, which would also
  // move the gain.
  main->Records()[0].unit->rangeFlags[0] = 1;
  Feed({0xB0, 0x09, 0x14});
  EXPECT_EQ(a.ValueOf(kGain, 0), 42) << "the range switch takes 18 off";
  // 127 * 3 = 381, less 18 is 363, far above the row's maximum of 78.
  Feed({0xB0, 0x09, 0x7F});
  EXPECT_EQ(a.ValueOf(kGain, 0), 78) << "clamped to the soft maximum";
}

TEST_F(PToolsMapperTest, MidiChannelsAddressEightInputChannelsEach) {
  UnitParams& a = Converter(L"A");
  UnitParams& b = Converter(L"B");
  Start(0);
  Feed({0xB1, 0x19, 0x14});  // MIDI channel 2, block 1: global channel 9
  EXPECT_TRUE(a.writes.empty());
  // Unit A holds global channels 0 to 7, so channel 9 is channel 1 of unit B.
  EXPECT_EQ(Writes(b), (std::vector<UnitParams::Write>{{b.RowOf(kGain, 1), 60, false}}));
  // The eighth MIDI channel starts at 7 * 8 = 56, while the two units end at channel 15.
  Feed({0xB7, 0x09, 0x14});  // global channel 56: no unit, still echoed
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB1, 0x19, 0x14}, {0xB7, 0x09, 0x14}}));
  EXPECT_TRUE(b.writes.empty());
}

TEST_F(PToolsMapperTest, ControllerTenIsEchoedFullAndWritesNothing) {
  UnitParams& a = Converter(L"A");
  Start(0);
  Feed({0xB0, 0x0A, 0x05});
  // The value sent was 5; the echo carries 0x7F whatever came in.
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB0, 0x0A, 0x7F}}));
  EXPECT_TRUE(a.writes.empty());
}

TEST_F(PToolsMapperTest, InputSelectValuesDependOnTheUnit) {
  struct Case {
    const wchar_t* model;
    u8 value;
    float written;
  };
  // The same value can mean different inputs: 1 writes 0 on a Ferro but 1 on a Selva, and 2 writes
  // 1 or 2.
  const Case cases[] = {{L"Ferro", 0, 1}, {L"Ferro", 1, 0}, {L"Ferro", 2, 1}, {L"Ferro", 5, 14},
                        {L"Selva", 0, 1}, {L"Selva", 1, 1}, {L"Selva", 2, 2}, {L"Selva", 5, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model, c.model + wcslen(c.model)) + " " + std::to_string(c.value));
    // Each round starts with a single unit, so that its first channel is global channel 0.
    inv.units.clear();
    units.clear();
    UnitParams& u = Converter(L"U", c.model);
    Start(0);
    // 7 is a value that no case writes, so every expected write is a real change.
    u.Report(kSelect, 0, 7);
    Feed({0xB0, 0x00, c.value});
    EXPECT_EQ(Writes(u), (std::vector<UnitParams::Write>{{u.RowOf(kSelect, 0), c.written, false}}));
    // The main goes before the next round clears the units it was started on.
    main.reset();
  }
}

TEST_F(PToolsMapperTest, TheRangeSwitchMovesTheGainBy18AndRemembersItself) {
  UnitParams& a = Converter(L"A");
  Start(0);
  Feed({0xB0, 0x02, 0x7F});
  // 30 - 18 = 12. The flag is remembered for the channel, so the same message again does not take
  // off another 18.
  EXPECT_EQ(a.ValueOf(kGain, 0), 12);
  EXPECT_EQ(main->Records()[0].unit->rangeFlags[0], 1);
  Feed({0xB0, 0x02, 0x7F});
  EXPECT_EQ(a.ValueOf(kGain, 0), 12) << "already on";
  Feed({0xB0, 0x02, 0x00});
  // Switching off gives the 18 back: 12 + 18 = 30.
  EXPECT_EQ(a.ValueOf(kGain, 0), 30);
  EXPECT_EQ(main->Records()[0].unit->rangeFlags[0], 0);
  a.Report(kGain, 0, 70);
  // The flag is off again and the gain is 70, so switching on gives 70 - 18 = 52.
  Feed({0xB0, 0x02, 0x40});
  EXPECT_EQ(a.ValueOf(kGain, 0), 52) << "above 61 the switch always takes 18 off";
}

TEST_F(PToolsMapperTest, SwitchesAreOnFrom64) {
  UnitParams& a = Converter(L"A");
  Start(0);
  // 0x40 is 64, the lowest value that means on, and 0x3F the highest that means off.
  Feed({0xB0, 0x04, 0x40});
  EXPECT_EQ(a.ValueOf(kPhantom, 0), 1);
  Feed({0xB0, 0x04, 0x3F});
  EXPECT_EQ(a.ValueOf(kPhantom, 0), 0);
  // 0x17 is 16 * 1 + 7: block 1 picks the channel and 7 the mute row.
  Feed({0xB0, 0x17, 0x7F});  // block 1, mute
  EXPECT_EQ(a.ValueOf(0x10038, 1), 1);
}

TEST_F(PToolsMapperTest, NoRunningStatusAndOnlyControlChanges) {
  UnitParams& a = Converter(L"A");
  Start(0);
  // A status byte in the middle spoils the message, and the two data bytes after it do not make a
  // new one without their own status.
  Feed({0xB0, 0x09, 0xB0, 0x09, 0x14});
  // 0x90 is not a control change, so neither its data nor the pair that follows is used or echoed.
  Feed({0x90, 0x09, 0x14, 0x09, 0x14});
  EXPECT_TRUE(a.writes.empty());
  EXPECT_TRUE(Sent().empty());
  // The unfinished message is kept until the next delivery completes it.
  Feed({0xB0, 0x09});
  Feed({0x14});  // a message split across two deliveries
  EXPECT_EQ(a.ValueOf(kGain, 0), 60);
}

TEST_F(PToolsMapperTest, TheCompanionRowAndTheSendAlwaysFlagsFollowTheInputSelect) {
  UnitParams& a = Converter(L"A");
  a.AddPerChannel(kCompanion, 8, 30, VT_INT, -18, 78);
  Start(0);
  const u32 gain = a.RowOf(kGain, 0), companion = a.RowOf(kCompanion, 0);
  struct Case {
    float select;
    std::vector<UnitParams::Write> writes;
  };
  // The last field of a write is its send-always flag. Gain and companion both get 60 in every
  // case; the flag is on the companion for input select 1, on the gain for 2 and on neither for 0.
  const Case cases[] = {{0, {{gain, 60, false}, {companion, 60, false}}},
                        {1, {{gain, 60, false}, {companion, 60, true}}},
                        {2, {{gain, 60, true}, {companion, 60, false}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    a.Report(kSelect, 0, c.select);
    // Both rows go back to 0 so that 60 is a change in each round; the record is cleared
    // afterwards, just before the message.
    a.Report(kGain, 0, 0);
    a.Report(kCompanion, 0, 0);
    a.writes.clear();
    Feed({0xB0, 0x09, 0x14});
    EXPECT_EQ(a.writes, c.writes);
  }
  a.rows[companion].check = KV_INACTIVE;  // a companion the unit has no part for is left alone
  a.writes.clear();
  Feed({0xB0, 0x09, 0x15});
  // 0x15 is 21, and 21 * 3 = 63. The gain keeps its flag because the last case left the input
  // select at 2.
  EXPECT_EQ(a.writes, (std::vector<UnitParams::Write>{{gain, 63, true}})) << "input select 2";
}

TEST_F(PToolsMapperTest, PairKeyedRowsAreAddressedByHalfTheChannel) {
  UnitParams& u = Unit(L"P", L"Ferro", 8);
  // Four rows serve eight channels: row k belongs to channels 2k and 2k + 1.
  for (u32 k = 0; k < 4; ++k) u.Add(kPhantom, k, 0, VT_SWITCH, 0, 1, 1, 3);
  Start(0);
  // 0x34 is 16 * 3 + 4, and channel 3 halved and rounded down is pair 1.
  Feed({0xB0, 0x34, 0x7F});  // block 3: channel 3, pair 1
  EXPECT_EQ(u.ValueOf(kPhantom, 1), 1);
  EXPECT_EQ(u.ValueOf(kPhantom, 0), 0);
}

TEST_F(PToolsMapperTest, StateTicksAndChangesAreIgnored) {
  CPToolsMapper mapper;
  // Starts at 9 so that the 0 checked below must have been written.
  unsigned length = 9;
  EXPECT_EQ(mapper.GetState(&length, nullptr), S_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(mapper.GetState(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(mapper.Activate(nullptr), E_POINTER);
  const u8 bytes[] = {0xB0, 9, 20};
  EXPECT_EQ(mapper.OnMidiIn(3, bytes), E_POINTER) << "not active: no receive buffer";
  // With no bytes there is nothing to receive, so neither the null pointer nor the missing
  // activation matters.
  EXPECT_EQ(mapper.OnMidiIn(0, nullptr), S_OK);
  EXPECT_EQ(mapper.OnControlChange(2, bytes), E_KV_INVALID);
  const auto table = CPToolsMapper::ControllerTable();
  // The table is indexed by controller number, 16 to a block, so 16 * 5 + 9 is the gain of channel
  // 5.
  EXPECT_EQ(table[16 * 5 + 9].paramId, kGain);
  EXPECT_EQ(table[16 * 5 + 9].channel, 5u);
  EXPECT_EQ(table[16 * 5 + 9].kind, 2);
  // A parameter id of 0 marks a controller with no row behind it.
  EXPECT_EQ(table[16 * 5 + 8].paramId, 0u);
}
