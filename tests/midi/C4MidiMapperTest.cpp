// The encoder controller's mapper and its cells, driven through the in-memory MIDI back end.
// Expected bytes are written from the controller's message table, not produced by the mapper.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "MapperTestSupport.h"
#include "midi/C4MidiMapper.h"

namespace {

using namespace miditest;

// Feeds controller bytes to the mapper that CMidiMain runs in mode 1 and checks the writes that
// reach the unit doubles, the cells' state and the bytes sent back. A test adds its units, calls
// Start(1) and, where it looks at output, goes online first, because an offline mapper still acts
// on buttons and turns but sends nothing except its query. Turns and pushes go through a cell to a
// row of the unit; a report from the unit comes back as cell text and ring. Sent empties the
// record it returns, so a call shows what came since the last.
constexpr u32 kInput = 0x10008, kGain = 0x10010, kDelay = 0x10018, kPhase = 0x10028, kHpf = 0x10030,
              kMute = 0x10038, kLineLevel = 0x10048, kClip = 0x10058;
const Bytes kQuery = {0xF0, 0x00, 0x00, 0x66, 0x17, 0x00, 0xF7};
const Bytes kReply = {0xF0, 0x00, 0x00, 0x66, 0x17, 0x21, 0x00, 0xF7};
const Bytes kAnswer = {0xF0, 0x00, 0x00, 0x66, 0x17, 0xF7};

// Cells of the channel view at function 0, page 0: row r shows function r of channels 0..7.
constexpr int kGainCell = 8, kDelayCell = 16, kPhaseCell = 24;

// A line is 7 bytes of head, 55 characters and the closing F7, 63 in all. The length is tested
// first, which keeps the indices after it in range.
bool IsLine(const Bytes& m) {
  return m.size() == 63 && m[0] == 0xF0 && m[4] == 0x17 && m[62] == 0xF7;
}

class C4MapperTest : public MapperFixture {
 protected:
  // Adds a unit whose line level is a single row with key 0, while the other AD functions have a
  // row per channel. The ranges matter to the expected numbers: gain 0 to 60 starting at 30, delay
  // 0 to 127 starting at 50, switches 0 to 1.
  UnitParams& Converter(std::wstring name, unsigned ad, unsigned da = 0) {
    UnitParams& u = Unit(std::move(name), L"Ferro", ad, da);
    for (u32 k = 0; k < ad; ++k) {
      UnitParams::Row& input = u.Add(kInput, k, 0, VT_LIST, 0, 5);
      input.texts = {L"Mic", L"Line", L"Inst", L"-", L"-", L"Dig"};
    }
    u.AddPerChannel(kGain, ad, 30, VT_FLOAT, 0, 60, 1);
    u.AddPerChannel(kDelay, ad, 50, VT_INT, 0, 127, 1);
    for (u32 id : {kPhase, kHpf, kMute, kClip}) u.AddPerChannel(id, ad, 0, VT_SWITCH, 0, 1, 1);
    u.Add(kLineLevel, 0, 1, VT_INT, 0, 3, 1, 1);
    u.AddPerChannel(0x20010, da, 0, VT_SWITCH, 0, 1, 1);
    u.AddPerChannel(0x20008, da, 10, VT_INT, 0, 20, 1);
    if (da) u.Add(0x20000, 0, 0, VT_INT, 0, 3, 1, 1);
    return u;
  }
  // The cast result is dereferenced, so mode 1 must be active when this is called.
  CC4MidiMapper& Mapper() { return *dynamic_cast<CC4MidiMapper*>(main->ActiveMapper()); }
  // Taking the reply, rings and lines out of the record leaves it empty for what the test does
  // next.
  void GoOnline() {
    Receive(kAnswer);
    Sent();
  }
  void Button(u8 note) { Feed({0x90, note, 0x7F}); }
  std::vector<Bytes> Lines(const std::vector<Bytes>& sent) {
    std::vector<Bytes> out;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(out), IsLine);
    return out;
  }
  std::string Text(int row, bool upper) { return Mapper().Line(row, upper); }
};

}  // namespace

TEST_F(C4MapperTest, TheHandshakeBringsTheControllerOnline) {
  Converter(L"A", 8);
  Start(1);
  // SetMode(1) activated the mapper: offline, only the query goes out.
  main->SetMode(0);
  Sent();
  main->SetMode(1);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{kQuery}));

  Receive({0xF0, 0x00, 0x00, 0x66, 0xF7});
  EXPECT_FALSE(Mapper().Online());
  EXPECT_TRUE(Sent().empty());

  Receive(kAnswer);
  EXPECT_TRUE(Mapper().Online());
  const std::vector<Bytes> sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), kReply);
  std::vector<int> rings;
  for (const Bytes& m : sent)
    if (m.size() == 3 && m[0] == 0xB0) rings.push_back(m[1]);
  EXPECT_EQ(rings.size(), 32u) << "every cell's ring";
  EXPECT_EQ(rings.front(), 0x20);
  EXPECT_EQ(rings.back(), 0x3F);
  const std::vector<Bytes> lines = Lines(sent);
  ASSERT_GE(lines.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // The last eight lines are one full display, two halves to a row: i = 5 is the lower half of
    // row 2, so 32 and 38 in hex.
    const Bytes& line = lines[lines.size() - 8 + static_cast<std::size_t>(i)];
    EXPECT_EQ(line[5], 0x30 + i / 2);
    EXPECT_EQ(line[6], i % 2 ? 0x38 : 0x00);
  }
  EXPECT_EQ(
      std::count_if(sent.begin(), sent.end(), [](const Bytes& m) { return !IsLine(m) && m.size() != 3; }), 1)
      << "nothing but the reply, rings and lines";

  Receive({0xF0, 0x00, 0x00, 0x66, 0x17, 0x01, 0x02, 0xF7});
  EXPECT_TRUE(Mapper().Online()) << "a longer answer does too";

  ASSERT_EQ(main->OpenInput(0, false), S_OK);  // a reopened port
  EXPECT_FALSE(Mapper().Online());
  EXPECT_EQ(Sent().back(), kQuery);
  Feed({0xB0, 0x10, 0x01});
  EXPECT_TRUE(Sent().empty()) << "offline nothing but the query goes out";
}

TEST_F(C4MapperTest, OnlyNoteOnsOfChannelOneAboveVelocity64PressButtons) {
  Converter(L"A", 8);
  Start(1);
  GoOnline();
  // Rejected in turn: a note on of channel two, a note off, and a velocity of exactly 64.
  Feed({0x91, 0x07, 0x7F});
  Feed({0x80, 0x07, 0x7F});
  Feed({0x90, 0x07, 0x40});
  EXPECT_EQ(Mapper().View(), 0);
  EXPECT_TRUE(Sent().empty());
  Feed({0x90, 0x07, 0x41});
  EXPECT_EQ(Mapper().View(), 1);
  // A layout gives every cell its ring again, then the view LED and the eight lines.
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 32u + 1 + 8);
  EXPECT_EQ(sent[32], (Bytes{0x90, 0x07, 0x00}));
  Button(7);
  EXPECT_EQ(Sent().at(32), (Bytes{0x90, 0x07, 0x7F}));
  EXPECT_EQ(Mapper().View(), 0);
}

TEST_F(C4MapperTest, PagesStepThroughTheChannels) {
  struct Case {
    int view;
    unsigned a, b;
    u8 button;
    std::vector<int> pages;
  };
  // Twenty channels in steps of 8 give the pages 0, 8 and 16; the next would be 24, past the end,
  // so forward wraps to 0 and backward from 0 goes to 16. Forty channels in steps of 32 leave 0
  // and 32, where both directions do the same.
  const Case cases[] = {
      {0, 8, 12, 20, {8, 16, 0, 8}},                                 // channel view, 20 channels
      {0, 8, 12, 19, {16, 8, 0, 16}}, {1, 16, 24, 20, {32, 0, 32}},  // function view, 40 channels
      {1, 16, 24, 19, {32, 0, 32}},   {1, 16, 16, 20, {0, 0}},       // 32 or fewer: always 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << " button " << int(c.button));
    inv.units.clear();
    units.clear();
    Converter(L"A", c.a);
    Converter(L"B", c.b);
    Start(1);
    if (c.view == 1) Button(7);
    std::vector<int> pages;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      Button(c.button);
      pages.push_back(Mapper().Page(0));
    }
    EXPECT_EQ(pages, c.pages);
    main.reset();
  }
}

TEST_F(C4MapperTest, TheFunctionViewShowsTheFirst32ChannelsWhenThereAreNoMore) {
  Converter(L"A", 20);
  Start(1);
  Button(7);
  // In this view a cell's number is its channel on page 0, so the 20 channels end at cell 19.
  for (int c : {0, 19}) {
    SC4CellConfig config;
    ASSERT_EQ(Mapper().Cell(c)->GetConfig(&config), S_OK);
    EXPECT_TRUE(config.valid);
    EXPECT_EQ(config.main.row, units.front().RowOf(kInput, static_cast<u32>(c)));
  }
  EXPECT_FALSE(Mapper().Cell(20)->Config().valid) << "no channel 20";
}

TEST_F(C4MapperTest, AStoredPageBeyondFewerChannelsFallsBackToZero) {
  Converter(L"A", 8);
  Converter(L"B", 12);
  Start(1);
  Button(20);
  Button(20);
  ASSERT_EQ(Mapper().Page(0), 16);
  // Taking out B leaves 8 channels, so page 16 has nothing to show any more.
  inv.units.pop_back();
  inv.ListChanged();
  EXPECT_EQ(Mapper().ChannelTotal(), 8);
  EXPECT_EQ(Mapper().Page(0), 0);
}

TEST_F(C4MapperTest, TheChannelViewShowsFourFunctionsFromTheChosenOne) {
  Converter(L"A", 8, 4);
  Start(1);
  // The AD side has six functions, so the step back from 0 lands on 5, and the four rows wrap on
  // from there: 5, 0, 1, 2.
  for (int i = 0; i < 1; ++i) Button(17);  // previous function from 0: 5
  ASSERT_EQ(Mapper().Function(0), 5);
  const char* labels[] = {"LineLev", "Input", "Gain", "Delay"};
  for (int row = 0; row < 4; ++row)
    EXPECT_NE(Text(row, true).find(labels[row]), std::string::npos) << Text(row, true);

  Button(10);  // the DA side
  EXPECT_EQ(Mapper().Side(), 1);
  EXPECT_NE(Text(0, true).find("DA Mute"), std::string::npos);
  EXPECT_NE(Text(2, true).find("DA Src"), std::string::npos);
  EXPECT_EQ(Text(3, true), std::string(55, ' ')) << "the DA side has three functions";
  EXPECT_EQ(Text(3, false), std::string(55, ' '));
}

TEST_F(C4MapperTest, NumbersAndLabelsSitInTheirColumns) {
  Converter(L"A", 8);
  Start(1);
  Button(18);  // function 1: row 0 shows "Gain"
  GoOnline();
  const std::string upper = Text(0, true);
  ASSERT_EQ(upper.size(), 55u);
  // A cell is 7 columns wide, so a pair of channels takes 14 and shares one label between its two
  // numbers. Eight cells would need 56 columns but a line has 55, which costs the last cell one.
  EXPECT_EQ(upper.substr(0, 12), " 1  Gain   2");
  EXPECT_EQ(upper.substr(14, 12), " 3  Gain   4");
  EXPECT_EQ(upper.substr(42, 13), " 7  Gain   8 ") << "the last cell has six columns";
  Button(18);
  const std::vector<Bytes> lines = Lines(Sent());
  ASSERT_EQ(lines.size(), 8u);
  const Bytes& first = lines[0];
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 7), (Bytes{0xF0, 0x00, 0x00, 0x66, 0x17, 0x30, 0x00}));
  EXPECT_EQ(std::string(first.begin() + 7, first.end() - 1), Text(0, true));
}

TEST_F(C4MapperTest, ThreeDigitOddChannelsAreCutAtTheLineEnd) {
  Converter(L"A", 64);
  Converter(L"B", 64);
  Start(1);
  for (int i = 0; i < 12; ++i) Button(20);  // page 96: channels 97..104
  ASSERT_EQ(Mapper().Page(0), 96);
  const std::string upper = Text(0, true);
  EXPECT_EQ(upper.substr(42, 13), "103 Input  10") << "channel 104's last digit has no column";
}

TEST_F(C4MapperTest, StateBytesTakeEffectAtTheNextLayout) {
  Converter(L"A", 8);
  Start(1);
  // The first byte is the view, the second the side and the third the AD function. They are stored
  // as given and read back so; a relayout then puts an impossible function back to 0.
  const u8 state[] = {0, 0, 9, 2};
  EXPECT_EQ(main->SetMapperState(4, state), S_OK);
  unsigned length = 0;
  const u8* data = nullptr;
  ASSERT_EQ(main->GetMapperState(&length, &data), S_OK);
  EXPECT_EQ(Bytes(data, data + length), (Bytes{0, 0, 9, 2}));
  main->Relayout();
  ASSERT_EQ(main->GetMapperState(&length, &data), S_OK);
  EXPECT_EQ(Bytes(data, data + length), (Bytes{0, 0, 0, 2})) << "9 is no AD function";
  const u8 other[] = {3, 1, 1, 1};
  EXPECT_EQ(main->SetMapperState(4, other), S_OK);
  EXPECT_EQ(Mapper().View(), 0) << "a view of 3 is skipped";
  EXPECT_EQ(Mapper().Side(), 1);
  EXPECT_EQ(main->SetMapperState(3, other), E_KV_INVALID);
  EXPECT_EQ(Mapper().SetState(4, nullptr), E_POINTER);
}

TEST_F(C4MapperTest, DeactivationSwitchesTheControllerOff) {
  Converter(L"A", 8);
  Start(1);
  GoOnline();
  main->SetMode(0);
  // Compared as one sequence, so the order counts: 32 rings, the LEDs of notes 0 to 8, then the
  // blank upper and lower half of each row.
  std::vector<Bytes> expected;
  for (u8 c = 0; c < 32; ++c) expected.push_back({0xB0, static_cast<u8>(0x20 + c), 0x00});
  for (u8 n = 0; n <= 8; ++n) expected.push_back({0x90, n, 0x00});
  for (u8 row = 0; row < 4; ++row)
    for (u8 half : {0x00, 0x38}) {
      Bytes line = {0xF0, 0x00, 0x00, 0x66, 0x17, static_cast<u8>(0x30 + row), half};
      line.insert(line.end(), 55, ' ');
      line.push_back(0xF7);
      expected.push_back(line);
    }
  EXPECT_EQ(Sent(), expected);
  main.reset();
  EXPECT_TRUE(Sent().empty()) << "an inactive mapper sends nothing when it goes";
}

// ---- cells ----------------------------------------------------------------------------------

TEST_F(C4MapperTest, TurnsMoveByStepsAndStayInTheSoftRange) {
  UnitParams& a = Converter(L"A", 8);
  Start(1);
  struct Case {
    u8 cc;
    float from, to;
  };
  // Up to 64 the byte is the number of steps up; above it, the byte less 64 is the steps down. So
  // 127 is 63 down, taking 70 to 7, while 50 - 63 stops at 0 and 100 + 64 at 127.
  const Case cases[] = {{1, 50, 51}, {64, 50, 114}, {65, 50, 49}, {127, 70, 7}, {127, 50, 0}, {64, 100, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cc));
    a.Report(kDelay, 0, c.from);
    Feed({0xB0, kDelayCell, c.cc});
    EXPECT_EQ(a.ValueOf(kDelay, 0), c.to);
  }
  a.writes.clear();
  Feed({0xB0, kDelayCell, 0});
  EXPECT_TRUE(a.writes.empty()) << "0 is no turn";

  a.Report(kGain, 0, 60);
  Feed({0xB0, kGainCell, 1});
  EXPECT_EQ(a.ValueOf(kGain, 0), 60) << "a float at its soft maximum stays";
}

TEST_F(C4MapperTest, ListTurnsMoveThroughTheAvailableValues) {
  UnitParams& a = Converter(L"A", 8);
  a.rows[a.RowOf(kInput, 0)].accepted = {0, 2, 5};
  Start(1);
  EXPECT_EQ(Mapper().Cell(0)->Available(), (std::vector<unsigned>{0, 2, 5}));
  // Steps count entries of {0, 2, 5}, not values, starting at 2: one up is 5, five up stop at 5,
  // and 67 means three down, which stop at 0.
  for (auto [cc, to] : {std::pair<u8, float>{1, 5}, {5, 5}, {67, 0}}) {
    a.Report(kInput, 0, 2);
    Feed({0xB0, 0, cc});
    EXPECT_EQ(a.ValueOf(kInput, 0), to) << int(cc);
  }
  // A value that is no entry (below the list) turns from the first one.
  a.Report(kInput, 0, -64);
  Feed({0xB0, 0, 1});
  EXPECT_EQ(a.ValueOf(kInput, 0), 2);
  a.rows[a.RowOf(kInput, 0)].accepted = {9};  // nothing the list holds is available
  // The relayout reads the accepted values anew; 9 is outside the list's 0 to 5, so no entry is
  // left to turn to.
  main->Relayout();
  a.writes.clear();
  Feed({0xB0, 0, 1});
  EXPECT_TRUE(a.writes.empty());
}

TEST_F(C4MapperTest, AShortPushTogglesASwitchOrResetsToTheDefault) {
  UnitParams& a = Converter(L"A", 8);
  a.rows[a.RowOf(kDelay, 0)].desc.defaultValue = 5;
  Start(1);
  a.Report(kPhase, 0, 1);
  // The push of a cell is note 32 plus its number, and its release comes as a note on with
  // velocity 0.
  Feed({0x90, 32 + kPhaseCell, 0x7F});
  Feed({0x90, 32 + kPhaseCell, 0x00});
  EXPECT_EQ(a.ValueOf(kPhase, 0), 0);
  Feed({0x90, 32 + kPhaseCell, 0x7F, 0x90, 32 + kPhaseCell, 0x00});
  EXPECT_EQ(a.ValueOf(kPhase, 0), 1);
  Feed({0x90, 32 + kDelayCell, 0x7F, 0x90, 32 + kDelayCell, 0x00});
  EXPECT_EQ(a.ValueOf(kDelay, 0), 5);
  Feed({0xB0, kDelayCell, 0x01});
  EXPECT_EQ(a.ValueOf(kDelay, 0), 6);
}

TEST_F(C4MapperTest, AHeldPushSwitchesTheHoldRow) {
  UnitParams& a = Converter(L"A", 8);
  a.rows[a.RowOf(kGain, 0)].desc.defaultValue = 20;
  Start(1);
  GoOnline();
  // Timer messages stand in for the time held, so the length of a push is exact. No ticks make the
  // shortest push.
  auto press = [&](int ticks) {
    Feed({0x90, 32 + kGainCell, 0x7F});
    for (int i = 0; i < ticks; ++i) main->OnMessage(WM_TIMER, 0, 0);
    Feed({0x90, 32 + kGainCell, 0x00});
  };
  press(3);
  EXPECT_EQ(a.ValueOf(kGain, 0), 20) << "three ticks are a short push";
  a.writes.clear();
  Feed({0x90, 32 + kGainCell, 0x7F});
  // The fourth tick turns the push into a hold and toggles the mute at once, before the release.
  for (int i = 0; i < 4; ++i) main->OnMessage(WM_TIMER, 0, 0);
  EXPECT_EQ(a.ValueOf(kMute, 0), 1);
  EXPECT_EQ(Text(1, false).substr(0, 7), " Mute  ");
  EXPECT_EQ(Mapper().Cell(kGainCell)->LastLed(), 11 + 32) << "full ring in the hold's style";
  Feed({0x90, 32 + kGainCell, 0x00});
  EXPECT_EQ(a.writes, (std::vector<UnitParams::Write>{{a.RowOf(kMute, 0), 1, false}}))
      << "the release writes nothing";
  Feed({0xB0, kGainCell, 0x01});
  EXPECT_EQ(a.ValueOf(kGain, 0), 20) << "no turns while held";
  // A short push while the hold row is shown switches it off and brings the gain back, where it
  // would otherwise have reset the gain to its default.
  press(0);
  EXPECT_EQ(a.ValueOf(kMute, 0), 0);
  EXPECT_EQ(a.ValueOf(kGain, 0), 20);
  EXPECT_EQ(Text(1, false).substr(0, 7), "  20.0 ");
}

TEST_F(C4MapperTest, ValueTextsAndRings) {
  UnitParams& a = Converter(L"A", 8);
  Start(1);
  GoOnline();
  EXPECT_EQ(Text(1, false).substr(0, 7), "  30.0 ") << "float, five characters, centred";
  EXPECT_EQ(Mapper().Cell(kGainCell)->LastLed(), 6) << "30 of 0..60: 30 x 11 / 60 + 1";
  EXPECT_EQ(Text(2, false).substr(0, 7), "  50   ");
  EXPECT_EQ(Text(3, false).substr(0, 7), "  Off  ");
  EXPECT_EQ(Text(0, false).substr(0, 7), "  Mic  ");

  // 31 x 11 / 60 + 1 = 6.7 is still 6 after cutting, so the ring message is saved.
  a.Report(kGain, 0, 31);  // same ring position: only the text goes out
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][5], 0x31);
  EXPECT_EQ(sent[0][6], 0x38);
  a.Report(kGain, 0, 60);
  sent = Sent();
  ASSERT_FALSE(sent.empty());
  // 60 x 11 / 60 + 1 would be 12; the ring ends at 11.
  EXPECT_EQ(sent[0], (Bytes{0xB0, 0x20 + kGainCell, 11}));
  a.Report(kPhase, 0, 1);
  EXPECT_EQ(Sent().at(0), (Bytes{0xB0, 0x20 + kPhaseCell, 11 + 32})) << "style 2 adds 32";
  a.Report(kClip, 0, 1);
  // The clip row has no cell of its own here: it marks the gain cell, whose ring stays at 11 from
  // the gain of 60.
  EXPECT_EQ(Sent().at(0), (Bytes{0xB0, 0x20 + kGainCell, 11 + 64})) << "the indicator adds 64";
}

// A unit may report any value, also outside what the row allows: the cell shows it without an
// overflow, a list value that is no entry as the first one, and the ring at its nearest end.
TEST_F(C4MapperTest, ValuesOutsideTheRowShowWithinTheRing) {
  UnitParams& a = Converter(L"A", 8);
  Start(1);
  GoOnline();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct SCase {
    u32 id;
    int cell;
    float value;
    int led;
    const char* text;  // the cell's seven characters; nullptr: not looked at
  };
  // Below the range the ring is dark and above it full at 11. A value that is not a number gives
  // 1, as does a list value without an entry, which counts as entry 0: 0 x 11 / 5 + 1 = 1.
  const SCase cases[] = {
      {kGain, kGainCell, -30, 0, nullptr},      {kGain, kGainCell, 1e30f, 11, nullptr},
      {kGain, kGainCell, nan, 1, nullptr},      {kDelay, kDelayCell, -3, 0, "  -3   "},
      {kDelay, kDelayCell, 1e20f, 11, nullptr}, {kDelay, kDelayCell, -1e20f, 0, nullptr},
      {kInput, 0, -57, 1, "       "},           {kInput, 0, 4e9f, 1, "       "},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.value);
    a.Report(c.id, 0, c.value);
    EXPECT_EQ(Mapper().Cell(c.cell)->LastLed(), c.led);
    for (const Bytes& m : Sent()) {
      // Data bytes of a MIDI message have the top bit clear; a ring value of 80 hex or more would
      // be read as a status byte.
      for (std::size_t i = 1; i < m.size() && m[0] == 0xB0; ++i) {
        EXPECT_LT(m[i], 0x80) << "a data byte";
      }
    }
    if (c.text) {
      EXPECT_EQ(Text(c.cell / 8, false).substr(0, 7), c.text);
    }
  }
}

TEST_F(C4MapperTest, AnUnusableRowShowsADashAndADarkRing) {
  UnitParams& a = Converter(L"A", 8);
  a.rows[a.RowOf(kDelay, 1)].check = KV_INACTIVE;
  Start(1);
  GoOnline();
  EXPECT_EQ(Text(2, false).substr(7, 7), "   -   ");
  EXPECT_EQ(Mapper().Cell(kDelayCell + 1)->LastLed(), 0);
  a.writes.clear();
  Feed({0xB0, kDelayCell + 1, 0x01});
  EXPECT_TRUE(a.writes.empty());
}

TEST_F(C4MapperTest, OperationsOutOfRangeAreRefused) {
  // This mapper is never activated, so it has neither cells nor a receive buffer; the calls must
  // refuse instead of reaching for them. The indices tried are the first past the end, cell 32 and
  // display row 4.
  CC4MidiMapper mapper;
  EXPECT_EQ(mapper.Activate(nullptr), E_POINTER);
  EXPECT_EQ(mapper.BuildLayout(0, 0, 0, 0), E_ACCESSDENIED);
  EXPECT_EQ(mapper.AssignCell(32, 0, 0, 0), E_KV_INVALID);
  EXPECT_EQ(mapper.WriteCellText(32, false), E_KV_INVALID);
  EXPECT_EQ(mapper.WriteLcd(4, true), E_KV_INVALID);
  const u8 bytes[] = {0xB0, 0, 1};
  EXPECT_EQ(mapper.OnShortMessage(3, bytes), E_ACCESSDENIED) << "no cells";
  EXPECT_EQ(mapper.OnShortMessage(2, bytes), E_KV_INVALID);
  EXPECT_EQ(mapper.OnMidiIn(3, bytes), E_POINTER) << "no receive buffer";
  EXPECT_EQ(mapper.OnParamChanged(nullptr, 0, 0, 0, nullptr), KV_BAD_ARG);
  unsigned length = 0;
  EXPECT_EQ(mapper.GetState(&length, nullptr), S_OK);
  EXPECT_EQ(length, 4u);
  CC4KnobCell cell(nullptr, 0);
  EXPECT_EQ(cell.SetConfig(nullptr), E_POINTER);
  EXPECT_EQ(cell.OnEncoder(2, 0), E_KV_INVALID);
}
