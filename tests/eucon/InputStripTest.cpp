// Input strips and their unit managers on the stand-in client library: what a strip publishes,
// surface moves written to the unit, unit changes and meters shown on the surface, strips that come
// and go with the unit's channels, and numbering across units. On a unit of each type of the studio
// simulator, each strip names and meters the channel the unit's routing table gives its input.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <ostream>
#include <sstream>

#include "BridgeFixture.h"
#include "StripTestDoubles.h"
#include "eucon/InputStrip.h"
#include "eucon/MonitorProcessor.h"
#include "guiunits/GuiUnits.h"
#include "tools/unitsim/SimNetUnit.h"

using namespace eucontest;

namespace {

// Runs the bridge with its real parts. A test adds channels to a unit, adds the unit to the
// inventory and then calls Build; later changes have to be announced through the unit or the
// inventory.
class InputStripTest : public FakeClientTest {
 protected:
  void TearDown() override {
    if (fake.WaitIdle) fake.WaitIdle();
    bridge.reset();
    FakeClientTest::TearDown();
  }
  void Build() {
    // Starts at -1 so that a constructor which never reports a status fails the assertion below.
    int status = -1;
    bridge =
        std::make_unique<CEuConMain>(&invent, &profiles, window.GetHandle(), &status, DefaultEuConParts());
    ASSERT_EQ(status, 0);
  }
  // Takes the position in the bridge's records, which shifts when a unit ahead of it leaves. A
  // position past the end throws; a manager of another type gives null.
  CUnitEuMan* Manager(size_t record) {
    return dynamic_cast<CUnitEuMan*>(bridge->GetRecords().at(record).manager.get());
  }
  // Channels count from 0. The result is null for a channel without a strip.
  CInputStripProc* Strip(size_t record, int channel) { return Manager(record)->Strip(channel); }
  // A surface move of one strip, reported on the stand-in's thread and delivered on the UI thread.
  void Move(CInputStripProc* strip, int controlId, int memberId, int primitiveIndex,
            unsigned short valueIndex) {
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(fake.InjectPrimitive(strip->Handle(), 43, 0, controlId, memberId, primitiveIndex, nullptr,
                                   valueIndex, 1),
              0);
    // The move only reaches the strip when the loop runs its queue, so writes to the unit can be
    // checked after this call and not before.
    loop.RunPending();
  }
  // The dash marks a property that was never set, which keeps it apart from one set to an empty
  // text.
  std::string Prop(EuHandle h, const char* key) { return fake.PropOr(h, key, "-"); }
  void SetSystemSwitch(int on) {
    auto* system = dynamic_cast<ExProcessorSystem*>(bridge->GetSystemProcessor());
    ASSERT_NE(system, nullptr);
    system->Switch().GetPrimitive(0).SetCurrentValueInt32(on);
  }
  // Shows every strip's meter on the surface (node event 65 with its user id).
  void ShowMeters(const std::vector<CInputStripProc*>& strips) {
    // The records lie end to end in one buffer, one per strip, each with its own index and one
    // channel. The user id is what ties a record to its strip.
    std::vector<unsigned char> all;
    unsigned n = 0;
    for (CInputStripProc* s : strips) {
      auto r = MeterRecord(reinterpret_cast<std::uintptr_t>(s->Handle()), n++, 1,
                           static_cast<u32>(s->MeterUserId()));
      all.insert(all.end(), r.begin(), r.end());
    }
    ASSERT_EQ(fake.InjectNodeCallback(bridge->GetNode()->Handle(), 65, nullptr, 0, all.data(), n, 1), 0);
  }
  std::vector<std::pair<u32, float>> WritesTo(const FakeStripUnit& unit) { return unit.writes; }

  // A deque keeps references to its earlier elements valid when one is appended, so a test can
  // hold several units at once.
  FakeStripUnit& NewUnit(std::wstring model = L"Varro") { return units.emplace_back(std::move(model)); }

  CManualLoop loop;
  // Units outlive the bridge, as the inventory's models outlive its announcements.
  std::deque<FakeStripUnit> units;
  FakeInvent invent;
  FakeProfiles profiles;
  SinkWindow window{invent};
  // Declared last so that it would also be destroyed first: it holds pointers to the inventory,
  // the profiles and the window above.
  std::unique_ptr<CEuConMain> bridge;
};

}  // namespace

// The input channel counts from 0 and the expected meter channel from 1.
struct SMeterCase {
  const wchar_t* model;
  bool hasModel;
  int channel;
  int meterChannel;
};

class MeterChannelTest : public FakeClientTest, public ::testing::WithParamInterface<SMeterCase> {};

TEST_P(MeterChannelTest, FollowsTheUnitsMeterNumbering) {
  FakeStripUnit unit(GetParam().model);
  // Hides the row that hasModel stands for, so the strip has to number its meters without a model.
  if (!GetParam().hasModel) unit.rows[0].used = false;
  CInputStripProc strip(&unit, 0, nullptr, nullptr);
  // With eight inputs to a card slot, channel 9 is the second input of slot 1: 1 * 64 + 1 + 1 =
  // 66. Channel 17 gives 2 * 64 + 1 + 1 = 130, and channel 3 stays in slot 0 and gives 4.
  EXPECT_EQ(strip.GetMeterChannel(GetParam().channel), GetParam().meterChannel);
}

// The Ralda and Raldyn carry no strips; like a model the tables do not know, they count in card
// slots of 64.
INSTANTIATE_TEST_SUITE_P(Models, MeterChannelTest,
                         ::testing::Values(SMeterCase{L"Varro", true, 9, 66},
                                           SMeterCase{L"Mesko", true, 9, 66},
                                           SMeterCase{L"Raldyn", true, 17, 130},
                                           SMeterCase{L"Zeta", true, 9, 66}, SMeterCase{L"", false, 9, 66},
                                           SMeterCase{L"Zeta", true, 3, 4}));

// ---- the strips of real units --------------------------------------------------------------------

namespace {

// An input the row names: the unit's n-th AD input ("AD, ch. n", as the profile sheet's channel
// menu calls it) and the routing channel the unit's routing table gives it.
struct SAdSpot {
  // Counts from 1, while the routing channel beside it counts from 0.
  unsigned number;
  u32 key;
};

// The spots are fixed numbers for a few chosen inputs; the remaining inputs are compared with the
// table read from the unit.
struct SRoutedCase {
  const char* type;
  std::vector<SAdSpot> spots;
};

// GoogleTest prints a parameter with this operator when a case fails; without it the output would
// be the bytes of the struct.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const SRoutedCase& c) {
  return os << c.type;
}

// The unit's AD inputs in the order of its routing channels: the channels whose source side is the
// interface that the unit's interface list calls "AD". "AD, ch. n" is the n-th of them.
std::vector<u32> AdRoutingChannels(IKvParams* unit) {
  std::vector<u32> channels;
  u32 listRow = 0;
  SParamDesc list;
  // A unit without the interface list, or with a list that has no texts, yields no channels, which
  // the caller treats as a failure.
  if (unit->FindParam(0x180000, 0, &listRow) != KV_OK || unit->GetParamDesc(listRow, &list) != KV_OK ||
      !list.optionTexts)
    return channels;
  // Stays -1 when no entry is called AD; the loop over the routing channels then does not run at
  // all.
  long ad = -1;
  // Both ends of the range belong to the list, and the texts are indexed by the value itself, not
  // by its distance from the minimum.
  for (long v = std::lround(list.min); v <= std::lround(list.max) && ad < 0; ++v)
    if (list.optionTexts[v] == L"AD") ad = v;
  for (u32 k = 0; ad >= 0 && k < 2048; ++k) {
    u32 row = 0;
    float v = 0.0f;
    // A missing key is skipped and does not end the search, because the numbering has gaps: a unit
    // may use 0 to 7 and go on at 128.
    if (unit->FindParam(0x180018, k, &row) != KV_OK) continue;
    const tKvResult check = unit->CheckValue(row, 0.0f, 0);
    // The range test depends on the order of the result codes. Rows refused with a code outside it
    // still count as channels of the unit.
    if (check == KV_NOT_APPLICABLE || (check >= KV_INACTIVE && check <= KV_NOT_FOUND)) continue;
    if (unit->GetValue(row, &v, nullptr) == KV_OK && std::lround(v) == ad) channels.push_back(k);
  }
  return channels;
}

// The level the unit sends for the meter of its n-th AD input: apart from each other and from the
// levels the simulated unit gives every other channel (-20 to -59 dB).
float AdLevel(unsigned n) {
  // Input 1 gets -61.5 dB and input 18 gets -78.5 dB. The steps of 1 dB are far wider than the
  // tolerance of the comparison, so a meter showing its neighbour's level is noticed.
  return -60.5f - static_cast<float>(n);
}

class StripRoutingTest : public InputStripTest, public ::testing::WithParamInterface<SRoutedCase> {
 protected:
  void TearDown() override {
    InputStripTest::TearDown();  // the bridge lets go of the unit first
    unit.reset();
  }
  // A member of the derived fixture is destroyed before the members of its base, the bridge among
  // them, so the order of release has to be set in TearDown.
  std::unique_ptr<guiunits::CSimNetUnit> unit;
};

}  // namespace

TEST_P(StripRoutingTest, EachStripNamesAndMetersTheChannelTheRoutingTableGivesItsInput) {
  const SRoutedCase& c = GetParam();
  // The same serial goes to the unit and to its cards. For Varro it is EUVarr.
  const std::string serial = "EU" + std::string(c.type).substr(0, 4);
  unit = std::make_unique<guiunits::CSimNetUnit>(
      c.type, serial, "Unit", 5, [&](unitsim::SNetUnitConfig& config) {
        // Where the type has router cards, they replace all boards at positions 9 to 16; a type
        // without them keeps its configuration unchanged.
        const std::vector<unitsim::SBoard> cards = guiunits::RouterCards(c.type, serial);
        if (cards.empty()) return;
        std::erase_if(config.boards,
                      [](const unitsim::SBoard& b) { return b.position >= 9 && b.position <= 16; });
        config.boards.insert(config.boards.end(), cards.begin(), cards.end());
      });
  unit->Connect();
  ASSERT_TRUE(unit->PumpUntilReady()) << std::hex << unit->Status();
  IKvParams* params = unit->Params();
  ASSERT_NE(params->GetPpmCntl(), nullptr);
  // Set before the bridge is built, so the target is in place when the strips subscribe their
  // meters.
  params->GetPpmCntl()->SetMeterTarget(L"127.0.0.1", 40000);
  const std::vector<u32> adChannels = AdRoutingChannels(params);
  // Without this check, a unit with no AD inputs and no strips would pass the comparison of the
  // two counts below.
  ASSERT_FALSE(adChannels.empty());

  invent.Add(L"A", 8, params);
  Build();
  // The strips in the order of the unit's input channels: the n-th is the unit's n-th AD input.
  std::vector<CInputStripProc*> strips;
  // Channels without a strip are left out, so an index into this vector is the rank among the AD
  // inputs and not the channel number.
  for (int ch = 0; ch < CUnitEuMan::kSlots; ++ch)
    if (CInputStripProc* s = Strip(0, ch)) strips.push_back(s);
  // Has to stop the test, since the loop below uses the index of a strip to read the list of
  // routing channels.
  ASSERT_EQ(strips.size(), adChannels.size()) << "a strip for every AD input of the unit";

  std::map<unsigned, u32> shown;  // n -> the key of the n-th strip's name row
  for (std::size_t i = 0; i < strips.size(); ++i) {
    CInputStripProc* s = strips[i];
    const unsigned n = static_cast<unsigned>(i) + 1;
    const u32 key = adChannels[i];
    SCOPED_TRACE("AD, ch. " + std::to_string(n) + " (input " + std::to_string(s->Channel()) + ")");
    SParamDesc name;
    // Goes from the strip's row back to the unit's own description, which shows the parameter and
    // key the strip really reads its name from.
    ASSERT_EQ(params->GetParamDesc(s->Row(CInputStripProc::ROW_NAME), &name), KV_OK);
    EXPECT_EQ(name.paramId, 0x180028u) << "the channel's routing label";
    EXPECT_EQ(name.key, key);
    // Routing channels count from 0 and meter channels from 1, so routing channel 128 is metered
    // on 129.
    EXPECT_EQ(s->MeterChannel(), static_cast<int>(key) + 1);
    shown[n] = name.key;
    unit->Sim().SetMeterLevel(key + 1, AdLevel(n), AdLevel(n));
  }
  for (const SAdSpot& spot : c.spots) {
    SCOPED_TRACE("AD, ch. " + std::to_string(spot.number));
    ASSERT_LE(spot.number, adChannels.size());
    // The fixed numbers guard against an error shared by the table and the strips, which the
    // comparison above could not see.
    EXPECT_EQ(adChannels[spot.number - 1], spot.key) << "the unit's routing table";
    EXPECT_EQ(shown[spot.number], spot.key);
  }

  // The meters: the unit sends the levels of the channels the strips subscribed, and each strip's
  // meter on the surface shows its own.
  ShowMeters(strips);
  // The condition never holds, so pumping does not end early and the strips' subscriptions can
  // reach the unit before it sends its levels.
  unit->Pump([] { return false; });
  // Batches from before this point are left out, so levels sent while the strips were being set up
  // cannot satisfy the check.
  const int before = fake.BatchCount();
  ASSERT_GT(unit->DeliverMeters(), 0);
  std::map<std::uint64_t, float> levels;  // by meter handle, the last level of channel 0
  for (int b = before; b < fake.BatchCount(); ++b) {
    std::stringstream batch(fake.Batch(b));
    std::string entry;
    while (std::getline(batch, entry, ';')) {
      std::uint64_t meter = 0;
      float level = 0.0f;
      // The starred fields are read but not counted, so 2 means that both handle and level were
      // found. The empty piece after the last semicolon fails and is skipped.
      if (std::sscanf(entry.c_str(), " meter=%" SCNu64 " index=%*u channels=%*u ch0=%f", &meter, &level) == 2)
        levels[meter] = level;
    }
  }
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const unsigned n = static_cast<unsigned>(i) + 1;
    // The batch prints the handle as a number, the same number that ShowMeters put into the
    // record.
    const auto at = levels.find(reinterpret_cast<std::uintptr_t>(strips[i]->Handle()));
    ASSERT_NE(at, levels.end()) << "no level for AD, ch. " << n;
    EXPECT_NEAR(at->second, AdLevel(n), 0.07) << "AD, ch. " << n;
  }
}

// The first generation numbers its card slots in 64 routing channels, the second generation in 128;
// the desk has no card slots: its 18 inputs (two Mic/inst, sixteen Line) are routing channels 0 to
// 17, with DigiLink 1 from 128 and Dante from 256 after them.
const std::vector<SAdSpot> kNarrowAdSpots = {{1, 0}, {8, 7}, {9, 128}, {10, 129}};
// Both generations place input 9 two card slots after input 1: 2 * 64 = 128 there and 2 * 128 =
// 256 here.
const std::vector<SAdSpot> kWideAdSpots = {{1, 0}, {8, 7}, {9, 256}, {10, 257}};

INSTANTIATE_TEST_SUITE_P(
    UnitTypes, StripRoutingTest,
    ::testing::Values(SRoutedCase{"Varro", kNarrowAdSpots}, SRoutedCase{"Mesko", kNarrowAdSpots},
                      SRoutedCase{"Rinta", kNarrowAdSpots}, SRoutedCase{"Rinto", kNarrowAdSpots},
                      SRoutedCase{"Radori", kNarrowAdSpots},
                      SRoutedCase{"Selva", {{1, 0}, {8, 7}, {9, 8}, {11, 10}, {17, 16}, {18, 17}}},
                      SRoutedCase{"Vesko", kWideAdSpots}, SRoutedCase{"Pirel", kWideAdSpots},
                      SRoutedCase{"Tessin", kWideAdSpots}, SRoutedCase{"Halde", kWideAdSpots},
                      SRoutedCase{"Rudal", kWideAdSpots}, SRoutedCase{"Lumet", kWideAdSpots}),
    [](const auto& info) { return std::string(info.param.type); });

TEST_F(FakeClientTest, AStripWithoutParameterSetIsEmpty) {
  CInputStripProc strip(nullptr, 3, nullptr, nullptr);
  // Real meter channels start at 1, so 0 means that the strip has no meter.
  EXPECT_EQ(strip.GetMeterChannel(3), 0);
  EXPECT_EQ(fake.PropOr(strip.Handle(), "controls"), "");
}

TEST_F(InputStripTest, AStripPublishesItsControlsRowsAndCurrentValues) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0, L"Kick");
  unit.AddChannel(1);
  invent.Add(L"A", 8, &unit);
  Build();
  ASSERT_EQ(Manager(0)->GetStripCount(), 2u);
  CInputStripProc* s = Strip(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Prop(s->Handle(), "attr17"), "0");
  EXPECT_EQ(Prop(s->Handle(), "attr43"), "Mono");
  EXPECT_EQ(Prop(s->Handle(), "attr44"), "Audio");
  EXPECT_EQ(Prop(s->Handle(), "attr45"), "16776960 option 2");
  EXPECT_EQ(Prop(s->Handle(), "attr47"), "1");
  // The property joins three variants of a text with bars. A short name is the same in all three,
  // while the phantom cell further down has a longer third one.
  EXPECT_EQ(Prop(s->NameDisplay().GetPrimitive(0).Handle(), "text0"), "Kick|Kick|Kick");
  EXPECT_EQ(Prop(s->NumberDisplay().GetPrimitive(0).Handle(), "text0"), "1|1|1");
  EXPECT_EQ(Prop(Strip(0, 1)->NumberDisplay().GetPrimitive(0).Handle(), "text0"), "2|2|2");
  // Gain 10 dB of 0..60 on the 901-entry gain table: index 150.
  EXPECT_EQ(Prop(s->Fader().GetPrimitive(0).Handle(), "currentIndex"), "150");
  // 0 to 60 dB in steps of 0.5 dB gives 120 steps, and counting both ends 121 positions.
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_GAIN).GetPrimitive(0).Handle(), "count"), "121");
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_PHANTOM).GetPrimitive(3).Handle(), "text0"),
            "48V|48V|Phantom Power");
  EXPECT_EQ(s->Row(CInputStripProc::ROW_PHANTOM), unit.RowOf(0x10020, 0));
  // The second channel finds its input row under key 0, so this row is not looked up by the
  // strip's own channel number.
  EXPECT_EQ(Strip(0, 1)->Row(CInputStripProc::ROW_INPUT), unit.RowOf(0x10008, 0));
  // A meter on meter channel 1, subscribed, with its own user id.
  EXPECT_EQ(s->MeterChannel(), 1);
  EXPECT_EQ(unit.ppm.subscribed, (std::vector<u32>{1, 2}));
  EXPECT_NE(s->MeterUserId(), Strip(0, 1)->MeterUserId());
  // Two strips are present, yet the unit sees one observer and one meter receiver: the
  // registration is made once for the unit and not per strip.
  EXPECT_EQ(unit.Observers(), 1);
  EXPECT_EQ(unit.ppm.Receivers(), 1);
}

TEST_F(InputStripTest, HighPassAndDelayCellsOfARefusedRowCarryNoTexts) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  unit.refusals[{unit.RowOf(0x10030, 0), 0.0f}] = 3;  // unavailable now: texts stay
  // Refusals are listed by row and value, so they take effect when the strip tries the value 0.
  // Result 12 removes the texts, leaving three empty variants.
  unit.refusals[{unit.RowOf(0x10018, 0), 0.0f}] = 12;
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_HPF).GetPrimitive(3).Handle(), "text0"),
            "HPF|HPF|High Pass Filter");
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_DELAY).GetPrimitive(3).Handle(), "text0"), "||");
}

TEST_F(InputStripTest, AFaderMoveWritesTheGainOrTheGroupsDifference) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  const u32 gain = unit.RowOf(0x10010, 0);
  Move(s, 2, 0, 0, 450);  // half way: 30 dB
  ASSERT_FALSE(unit.writes.empty());
  EXPECT_EQ(unit.writes.back(), std::make_pair(gain, 30.0f));

  // In gain group 3 with input 1 the difference goes to the group's gain row (key 2).
  const u32 group = unit.AddSimple(0x10012, 2, 0, -60, 60, 0.5f);
  // Set in the row without an announcement, so the strip has to read group and input at the time
  // of the move.
  unit.rows[unit.RowOf(0x10078, 0)].value = 3;
  unit.rows[unit.RowOf(0x10008, 0)].value = 1;
  unit.writes.clear();
  // 600 / 900 * 60 = 40 dB. The first move left the channel's own gain at 30 dB, so the group's
  // row receives 10.
  Move(s, 2, 0, 0, 600);  // 40 dB, the gain is 30
  ASSERT_EQ(unit.writes.size(), 1u);
  EXPECT_EQ(unit.writes[0], std::make_pair(group, 10.0f));

  // Input 0: the channel's own gain again.
  unit.rows[unit.RowOf(0x10008, 0)].value = 0;
  unit.writes.clear();
  Move(s, 2, 0, 0, 900);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{gain, 60.0f}}));
}

TEST_F(InputStripTest, TheMuteButtonTogglesBetweenTheSoftLimitsOrTheGroupsMute) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  const u32 mute = unit.RowOf(0x10038, 0);
  // Primitive 7 is the button and primitive 8 shows the state. Two presses with a release between
  // them write 1 and then 0, which leaves the shown state at 0.
  Move(s, 2, 0, 7, 1);
  Move(s, 2, 0, 7, 0);  // release: nothing
  Move(s, 2, 0, 7, 1);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{mute, 1.0f}, {mute, 0.0f}}));
  EXPECT_EQ(Prop(s->Fader().GetPrimitive(8).Handle(), "currentIndex"), "0");

  // Group 1 maps to key 0, one below the group number as for the gain. The mute has a parameter of
  // its own for groups.
  const u32 groupMute = unit.AddSimple(0x10039, 0, 0);
  unit.rows[unit.RowOf(0x10078, 0)].value = 1;
  unit.rows[unit.RowOf(0x10008, 0)].value = 2;
  unit.writes.clear();
  Move(s, 2, 0, 7, 1);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{groupMute, 1.0f}}));
}

TEST_F(InputStripTest, TheInputCellOffersTheAcceptedValues) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  const u32 input = unit.RowOf(0x10008, 0);
  // Refusing value 1 leaves 0, 2 and 3, so from here on a position in the list differs from the
  // value it stands for.
  unit.refusals[{input, 1.0f}] = 10;
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  EXPECT_EQ(s->InputValues(), (std::vector<int>{0, 2, 3}));
  const EuHandle p = s->Cell(CInputStripProc::CELL_INPUT).GetPrimitive(0).Handle();
  EXPECT_EQ(Prop(p, "count"), "3");
  EXPECT_EQ(Prop(p, "text1"), "Inst|Inst|Inst");
  // Position 1 of the shortened list is value 2; writing the position itself would select the
  // refused input.
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_INPUT), 0, 1);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{input, 2.0f}}));
  EXPECT_EQ(Prop(p, "currentIndex"), "1");
  unit.writes.clear();
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_INPUT), 0, 7);  // beyond the list
  EXPECT_TRUE(unit.writes.empty());
}

TEST_F(InputStripTest, KnobCellsToggleAndWriteTheirRows) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_PHANTOM), 8, 1);
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_PHASE), 8, 1);
  // The delay starts at 0 and takes position 25 as 25. The gain cell below counts in steps of 0.5
  // dB, so position 4 becomes 2 dB.
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_DELAY), 0, 25);
  Move(s, 3, s->CellMemberId(CInputStripProc::CELL_GAIN), 0, 4);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{unit.RowOf(0x10020, 0), 1.0f},
                                                             {unit.RowOf(0x10028, 0), 1.0f},
                                                             {unit.RowOf(0x10018, 0), 25.0f},
                                                             {unit.RowOf(0x10010, 0), 2.0f}}));
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_PHANTOM).GetPrimitive(9).Handle(), "currentIndex"), "1");
}

TEST_F(InputStripTest, ReleasingTouchRestoresTheDefaultGainOnlyWithTheSystemSwitchOn) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  // Value 0 on primitive 1 is the release of the touch. The same move is made twice, and only the
  // system switch differs between them.
  Move(s, 2, 0, 1, 0);
  EXPECT_TRUE(unit.writes.empty());
  SetSystemSwitch(1);
  Move(s, 2, 0, 1, 0);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{unit.RowOf(0x10010, 0), 20.0f}}));
}

TEST_F(InputStripTest, TheFaderFollowsTheGainUnlessTouched) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  const u32 gain = unit.RowOf(0x10010, 0);
  const EuHandle position = s->Fader().GetPrimitive(0).Handle();
  unit.Change(gain, 60.0f);
  EXPECT_EQ(Prop(position, "currentIndex"), "900");
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_GAIN).GetPrimitive(0).Handle(), "currentFloat"), "60");
  // Set directly on the primitive and not sent as a surface move, so the strip sees a touched
  // fader without having to handle an event.
  s->Fader().GetPrimitive(1).SetCurrentValueInt32(1);  // a hand on the fader
  unit.Change(gain, 0.0f);
  EXPECT_EQ(Prop(position, "currentIndex"), "900");
  s->Fader().GetPrimitive(1).SetCurrentValueInt32(0);
  // The change is announced once more after the release, and the fader is expected to follow this
  // announcement, not the release itself.
  unit.Change(gain, 0.0f);
  EXPECT_EQ(Prop(position, "currentIndex"), "0");
}

TEST_F(InputStripTest, ADegenerateGainRangeNeverDividesByZero) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  const u32 gain = unit.RowOf(0x10010, 0);
  // With equal limits and a step of 0, both the fader position and the number of steps would be 0
  // divided by 0. The expected results are position 0, one step, and the single value 5 for any
  // move.
  unit.rows[gain].desc.max = unit.rows[gain].desc.min = 5;
  unit.rows[gain].desc.step = 0;
  invent.Add(L"A", 8, &unit);
  Build();
  CInputStripProc* s = Strip(0, 0);
  EXPECT_EQ(Prop(s->Fader().GetPrimitive(0).Handle(), "currentIndex"), "0");
  EXPECT_EQ(Prop(s->Cell(CInputStripProc::CELL_GAIN).GetPrimitive(0).Handle(), "count"), "1");
  Move(s, 2, 0, 0, 450);
  EXPECT_EQ(unit.writes, (std::vector<std::pair<u32, float>>{{gain, 5.0f}}));
}

TEST_F(InputStripTest, MeterBlocksReachTheShownMetersWithTheClipRule) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  unit.AddChannel(1);
  unit.AddChannel(2);
  invent.Add(L"A", 8, &unit);
  Build();
  ShowMeters({Strip(0, 0), Strip(0, 1), Strip(0, 2)});
  const int before = fake.BatchCount();
  // The first three entries are for the shown strips. The fourth differs in its first field and
  // the fifth names channel 9, which has no strip, so both must stay unconsumed.
  std::vector<SPpmValue> block = {{0, 1, -0.2f, -0.3f, 0},
                                  {0, 2, -0.5f, -0.3f, 0},
                                  {0, 3, -6.0f, 0.0f, 0},
                                  {1, 1, -1.0f, -1.0f, 0},
                                  {0, 9, -1.0f, -1.0f, 0}};
  unit.ppm.Deliver(block);
  ASSERT_EQ(fake.BatchCount(), before + 1);
  const std::string batch = fake.Batch(fake.BatchCount() - 1);
  EXPECT_NE(batch.find("ch0=-0.2/-0.3/clip"), std::string::npos) << batch;
  // The semicolon directly after the levels shows that no clip mark was added: -0.5 and -0.3 are
  // both too low, while -0.2 in the first place or 0 in the second is enough.
  EXPECT_NE(batch.find("ch0=-0.5/-0.3;"), std::string::npos) << batch;
  EXPECT_NE(batch.find("ch0=-6/0/clip"), std::string::npos) << batch;
  EXPECT_EQ((std::vector<int>{block[0].consumed, block[1].consumed, block[2].consumed, block[3].consumed,
                              block[4].consumed}),
            (std::vector<int>{1, 1, 1, 0, 0}));
}

TEST_F(InputStripTest, AUnitLeavingReadyFreezesItsStripsAndDropsTheirMeters) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  unit.AddChannel(1);
  invent.Add(L"A", 8, &unit);
  Build();
  ShowMeters({Strip(0, 0), Strip(0, 1)});
  const int before = fake.BatchCount();
  // Leaving state 8 sends one batch at -120 dB, so the meters do not stand still at their last
  // level.
  invent.StateChanged(L"A", 3);
  EXPECT_EQ(Prop(Strip(0, 0)->Handle(), "freeze"), "1");
  ASSERT_EQ(fake.BatchCount(), before + 1);
  const std::string batch = fake.Batch(fake.BatchCount() - 1);
  EXPECT_NE(batch.find("ch0=-120/-120"), std::string::npos) << batch;
  invent.StateChanged(L"A", 4);  // still not ready: one freeze
  EXPECT_EQ(Prop(Strip(0, 0)->Handle(), "freeze"), "1");
  invent.StateChanged(L"A", 8);
  EXPECT_EQ(Prop(Strip(0, 0)->Handle(), "freeze"), "0");
  EXPECT_EQ(Prop(Strip(0, 1)->Handle(), "freeze"), "0");
}

TEST_F(InputStripTest, BindFollowsThePresentChannels) {
  FakeStripUnit& unit = NewUnit();
  for (u32 c = 0; c < 4; ++c) unit.AddChannel(c);
  invent.Add(L"A", 8, &unit);
  Build();
  EXPECT_EQ(Manager(0)->GetStripCount(), 4u);
  CInputStripProc* kept = Strip(0, 0);
  // A channel can go in two ways, and both are tried: its presence row turns 0, or the row itself
  // disappears.
  unit.rows[unit.RowOf(0x2000000, 1)].value = 0;
  unit.rows[unit.RowOf(0x2000000, 3)].used = false;
  // Editing the rows announces nothing. Leaving the ready state and coming back is what makes the
  // manager look at its channels again.
  invent.StateChanged(L"A", 3);
  invent.StateChanged(L"A", 8);
  EXPECT_EQ(Manager(0)->GetStripCount(), 2u);
  // A strip whose channel stays is the same object as before and is not built anew.
  EXPECT_EQ(Strip(0, 0), kept);
  EXPECT_EQ(Strip(0, 1), nullptr);
  EXPECT_EQ(Strip(0, 3), nullptr);
  // Numbers follow the strips present, without gaps: with channel 1 gone, channel 2 takes number
  // 2, and it moves to 3 when channel 1 returns.
  EXPECT_EQ(Strip(0, 2)->ChannelNumber(), 2u);
  unit.rows[unit.RowOf(0x2000000, 1)].value = 1;
  invent.StateChanged(L"A", 3);
  invent.StateChanged(L"A", 8);
  ASSERT_NE(Strip(0, 1), nullptr);
  EXPECT_EQ(Strip(0, 1)->ChannelNumber(), 2u);
  EXPECT_EQ(Strip(0, 2)->ChannelNumber(), 3u);
  EXPECT_EQ(Prop(Strip(0, 1)->Handle(), "freeze"), "0");
  // Another parameter set is refused.
  FakeStripUnit other;
  EXPECT_FALSE(Manager(0)->Bind(&other, bridge.get(), bridge->GetNode()));
}

TEST_F(InputStripTest, StripsAreNumberedAcrossUnitsAndRenumberedWhenOneLeaves) {
  FakeStripUnit& a = NewUnit();
  FakeStripUnit& b = NewUnit();
  for (u32 c = 0; c < 8; ++c) a.AddChannel(c);
  for (u32 c = 0; c < 2; ++c) b.AddChannel(c);
  invent.Add(L"A", 8, &a);
  invent.Add(L"B", 8, &b);
  Build();
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Strip(0, c)->ChannelNumber(), static_cast<unsigned>(c + 1));
  EXPECT_EQ(Strip(1, 0)->ChannelNumber(), 9u);
  EXPECT_EQ(Strip(1, 1)->ChannelNumber(), 10u);
  // Once the list is announced, the second unit moves up to record 0, so the strips asked for
  // below are its strips.
  invent.units.erase(invent.units.begin());
  invent.ListChanged();
  EXPECT_EQ(Strip(0, 0)->ChannelNumber(), 1u);
  EXPECT_EQ(Strip(0, 1)->ChannelNumber(), 2u);
  EXPECT_EQ(Prop(Strip(0, 1)->Handle(), "attr47"), "2");
  // The first unit still exists in the fixture, so zero here shows that its manager let go of it
  // and not that the unit was deleted.
  EXPECT_EQ(a.Observers(), 0);
  EXPECT_EQ(a.ppm.Receivers(), 0);
}

TEST_F(InputStripTest, RecordsOfAnotherManagerOrChannelAreIgnored) {
  FakeStripUnit& unit = NewUnit();
  unit.AddChannel(0);
  invent.Add(L"A", 8, &unit);
  Build();
  auto c = std::make_unique<SSurfaceChange>();
  // Apart from the foreign owner this is a complete fader move: position 10 would write about 0.67
  // dB if the owner were not compared.
  c->owner = Manager(0)->Id() + 1;
  c->event = 43;
  c->controlId = 2;
  c->primitiveIndex = 0;
  c->valueIndex = 10;
  Manager(0)->RouteMessage(std::move(c));
  auto d = std::make_unique<SSurfaceChange>();
  d->owner = Manager(0)->Id();
  // The owner is right this time, but channel 63 has no strip to take the record.
  d->index = 63;
  d->event = 43;
  d->controlId = 2;
  Manager(0)->RouteMessage(std::move(d));
  EXPECT_TRUE(unit.writes.empty());
}

TEST_F(InputStripTest, SurfaceMovesRacingUnitsAndMonitorSwitchingAreFreedOnceAndReachNothingGone) {
  FakeStripUnit& a = NewUnit();
  FakeStripUnit& b = NewUnit(L"Mesko");
  for (u32 c = 0; c < 4; ++c) a.AddChannel(c);
  for (u32 c = 0; c < 2; ++c) b.AddChannel(c);
  invent.Add(L"A", 8, &a);
  invent.Add(L"B", 8, &b);
  profiles.monitorActive = true;
  Build();
  for (int round = 0; round < 20; ++round) {
    // Moves on every strip and on the monitor processor, not waited for.
    for (size_t r = 0; r < bridge->GetRecords().size(); ++r)
      for (int c = 0; c < 4; ++c)
        if (CInputStripProc* s = Strip(r, c))
          fake.InjectPrimitive(s->Handle(), 43, 0, 2, 0, 0, nullptr, 450, 0);
    if (bridge->GetMonitor())
      fake.InjectPrimitive(bridge->GetMonitor()->Handle(), 43, 0, 0, 0, 0, nullptr, 1, 0);
    // Even rounds take the first unit away and switch the monitor off, odd rounds bring both back.
    // Records queued before the change may therefore name strips that no longer exist.
    if (round % 2 == 0) {
      invent.units.erase(invent.units.begin());
      invent.ListChanged();
      bridge->EnableMonitor(false);
    } else {
      invent.units.insert(invent.units.begin(), SUnitEntry{L"A", 8, &a});
      invent.ListChanged();
      bridge->EnableMonitor(true);
    }
    // Delivery happens in every third round, so records wait across several changes. Round 0
    // delivers after a removal and round 3 after a return.
    if (round % 3 == 0) loop.RunPending();
  }
  // Must come before the last run of the loop: a callback still in flight could otherwise post a
  // record after the queue was emptied.
  fake.WaitIdle();
  loop.RunPending();
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
  // Only a gain of 30 dB was ever asked for.
  for (const auto& [row, value] : a.writes) EXPECT_EQ(value, 30.0f) << row;
  for (const auto& [row, value] : b.writes) EXPECT_EQ(value, 30.0f) << row;
}
