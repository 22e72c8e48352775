// Network units of the unit library against simulated units over real TCP and UDP, each test in a
// network namespace of its own: the handshake of every family, writes, the unit's own reports,
// meters, the unit commands and what each fault of a unit does to the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "IpParamCatalogue.h"
#include "SimTestHost.h"
#include "UnitMaster.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr const char* kUnitAddress = "198.51.100.10";
constexpr u32 kUnitName = 0x1000038, kBoardType = 0x1000058, kAdMute = 0x10038, kInputLabel = 0x180028,
              kCrossPoint = 0x180010, kLedIntensity = 0x200019, kSwitchState = 0x200010,
              kRotaryCount = 0x200028;

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

class SimE2e : public NetNamespaceTest {
 protected:
  // Starts the studio with one unit of `type` and connects a host of the same type to it.
  void StartUnit(const std::string& type, const std::function<void(unitsim::SNetUnitConfig&)>& prepare = {}) {
    ASSERT_TRUE(AddStudioLink({kUnitAddress}));
    unitsim::SNetUnitConfig c;
    c.type = type;
    c.serial = "SIM" + type;
    c.name = "Unit " + type;
    c.unitId = 4;
    c.address = kUnitAddress;
    c.rebootMs = 400;
    if (prepare) prepare(c);
    unit = &sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start()) << (sim.Errors().empty() ? "" : sim.Errors()[0]);
    host = std::make_unique<CSimTestHost>(Wide(type));
    ASSERT_NE(host->Master(), nullptr);
  }
  // Connects (a unit coming back from a restart takes connections a moment after it answers
  // again) and runs the full handshake.
  void ConnectAndShakeHands() {
    const int port = unit->InRecovery() ? 23 : 10003;
    ASSERT_TRUE(host->RunUntil([&] { return host->Connect(kUnitAddress, port); }));
    ASSERT_EQ(host->Master()->guiParams->Resync(true), 0);
    ASSERT_TRUE(host->RunUntil([&] { return (host->Flags() & 0x7) == 0x7; })) << std::hex << host->Flags();
  }
  // Ticks as the program does once a second, letting the unit take every line and answer in
  // between.
  void TickTimes(int n) {
    for (int i = 0; i < n; ++i) {
      host->Tick();
      Settle();
    }
  }
  // Waits until the unit has read every line the host sent (or the connection is gone): what it
  // refused is known from then on.
  void UnitReadAll() {
    const auto lines = static_cast<std::size_t>(std::count(host->sent.begin(), host->sent.end(), '\r'));
    ASSERT_TRUE(host->RunUntil([&] { return unit->ReceivedLines().size() >= lines || !host->Connected(); }));
  }
  // UnitReadAll, then lets its answers arrive: the unit sends them in the turn in which it read
  // the lines, and the time covers their way to the host.
  void Settle() {
    UnitReadAll();
    host->RunFor(30);
  }

  unitsim::CUnitSim sim;
  unitsim::CNetUnit* unit = nullptr;
  std::unique_ptr<CSimTestHost> host;
};

struct SSpot {
  const char* family;
  std::vector<std::string> fields;  // as the unit holds them
  u32 id;
  u32 key;
  float value;
  const wchar_t* text;  // for text rows
};

struct SFamily {
  const char* type;
  std::vector<SSpot> spots;
};

class SimHandshake : public SimE2e, public ::testing::WithParamInterface<SFamily> {};

TEST_P(SimHandshake, CompletesWithTheUnitsValues) {
  const SFamily& f = GetParam();
  StartUnit(f.type);
  for (const SSpot& s : f.spots) unit->SetValue(s.family, s.fields);
  ConnectAndShakeHands();
  UnitReadAll();
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{}) << "every request understood";
  EXPECT_GT(unit->ReceivedLines().size(), 3u);
  EXPECT_EQ(host->Text(kUnitName, 0), Wide("Unit " + std::string(f.type)));
  EXPECT_EQ(host->Text(kBoardType, 0), Wide(unit->Config().boards[0].type));
  for (const SSpot& s : f.spots) {
    if (s.text)
      EXPECT_EQ(host->Text(s.id, s.key), s.text) << s.family;
    else
      EXPECT_EQ(host->Value(s.id, s.key), s.value) << s.family;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, SimHandshake,
                         ::testing::Values(
                             // Routing channels exist where the fitted cards put them.
                             SFamily{"Varro",
                                     {{"gadmute", {"1", "2", "1"}, kAdMute, 1, 1.0f, nullptr},
                                      {"glabel", {"0", "1", "Kick"}, kInputLabel, 0, 0, L"Kick"},
                                      {"gcross", {"65", "7"}, kCrossPoint, 64, 7.0f, nullptr}}},
                             SFamily{"Vesko",
                                     {{"gadmute", {"1", "2", "1"}, kAdMute, 1, 1.0f, nullptr},
                                      {"glabel", {"1", "129", "Main L"}, 0x180030, 128, 0, L"Main L"},
                                      {"gcross", {"129", "9"}, kCrossPoint, 128, 9.0f, nullptr}}},
                             SFamily{"Selva",
                                     {{"gltadmute", {"1", "1"}, kAdMute, 0, 1.0f, nullptr},
                                      {"glabel", {"0", "3", "Kick"}, kInputLabel, 2, 0, L"Kick"}}},
                             SFamily{"Ralda", {{"gledint", {"3"}, kLedIntensity, 0, 2.0f, nullptr}}},
                             SFamily{"Raldyn", {{"gledint", {"4"}, kLedIntensity, 0, 3.0f, nullptr}}}),
                         [](const auto& info) { return std::string(info.param.type); });

TEST_F(SimE2e, AWriteChangesTheUnitAndItsReportsReachObservers) {
  StartUnit("Varro");
  ConnectAndShakeHands();
  const long row = host->Row(kAdMute, 0);
  ASSERT_GE(row, 0);
  ASSERT_EQ(
      host->Master()->params->SetValue(static_cast<u32>(row), 1.0f, nullptr, 0, false, 0, 0, false, false),
      0);
  ASSERT_TRUE(host->RunUntil([&] {
    const auto v = unit->Value("gadmute", {"1", "1"});
    return v.size() == 3 && v[2] == "1";
  }));
  // A change made on the unit itself is reported and reaches the observers.
  host->events.clear();
  unit->Change("gadmute", {"1", "3", "1"});
  const long other = host->Row(kAdMute, 2);
  ASSERT_TRUE(host->RunUntil([&] { return host->Value(kAdMute, 2) == 1.0f; }));
  bool seen = false;
  for (const SParEvent& e : host->events)
    seen |= e.event == 0 && e.index == static_cast<u32>(other) && e.value == 1.0f;
  EXPECT_TRUE(seen);
  UnitReadAll();
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
}

// Restoring the defaults changes values on the unit, and it reports them as any change of its own:
// the host's rows and their observers follow at once, without a new reading of the unit.
TEST_F(SimE2e, ValuesARestoreOfTheDefaultsChangedReachObservers) {
  StartUnit("Vesko");
  ConnectAndShakeHands();
  constexpr u32 kLineClipLevel = 0x10048;
  const long row = host->Row(kLineClipLevel, 0);
  ASSERT_GE(row, 0);
  ASSERT_EQ(
      host->Master()->params->SetValue(static_cast<u32>(row), 30.0f, nullptr, 0, false, 0, 0, false, false),
      0);
  ASSERT_TRUE(host->RunUntil([&] {
    const auto v = unit->Value("gadlinelevel", {"1", "1"});
    return v.size() == 3 && v[2] == "30.00";
  }));
  ASSERT_EQ(host->Value(kLineClipLevel, 0), 30.0f);
  host->events.clear();
  ASSERT_EQ(host->Master()->guiParams->RestoreDefaults(), 0);
  EXPECT_TRUE(host->RunUntil([&] { return host->Value(kLineClipLevel, 0) == 18.0f; }));
  bool seen = false;
  for (const SParEvent& e : host->events)
    seen |= e.event == 0 && e.index == static_cast<u32>(row) && e.value == 18.0f;
  EXPECT_TRUE(seen);
  UnitReadAll();
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
}

TEST_F(SimE2e, RemoteKeysAndEncoderReachTheHost) {
  StartUnit("Raldyn");
  ConnectAndShakeHands();
  unit->PressKey(2, true);
  unit->TurnEncoder(5);
  EXPECT_TRUE(host->RunUntil(
      [&] { return host->Value(kSwitchState, 2) == 1.0f && host->Value(kRotaryCount, 0) == 5.0f; }));
  unit->PressKey(2, false);
  EXPECT_TRUE(host->RunUntil([&] { return host->Value(kSwitchState, 2) == 0.0f; }));
}

class SimWrites : public SimE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(SimWrites, EveryWriteOfTheFamilyIsUnderstood) {
  StartUnit(GetParam());
  ConnectAndShakeHands();
  IKvParams* p = host->Master()->params;
  int writes = 0;
  for (u32 row = 0; row < p->GetParamCount(); ++row) {
    SParamDesc d;
    if (p->GetParamDesc(row, &d) != 0 ||
        (d.flags & (PF_READ_ONLY | PF_HIDDEN | PF_MODEL_LOCKED | PF_NOT_READABLE)))
      continue;
    float v = 0;
    std::wstring t;
    if (p->GetValue(row, &v, &t) != 0) continue;
    writes += p->SetValue(row, v, d.valueType == VT_STRING ? &t : nullptr, 0, true, 0, 0, false, false) == 0;
  }
  EXPECT_GT(writes, 0);
  // Timed gain and filter sends leave on the ticks.
  TickTimes(3);
  const auto unknown = unit->UnknownRequests();
  EXPECT_EQ(unknown.size(), 0u) << (unknown.empty() ? "" : unknown[0]);
}

INSTANTIATE_TEST_SUITE_P(Families, SimWrites, ::testing::Values("Varro", "Vesko", "Selva", "Ralda"),
                         [](const auto& info) { return std::string(info.param); });

// A unit nobody has set answers each value as it left the factory, and the library takes every one
// of them as it would take it back from a setting file: no value outside its row's range (a list
// index below its first entry is no entry at all, although a check rounds it to the first), no
// fraction in a row of whole numbers, no list entry the row does not offer. Checked are the rows a
// unit's answers fill (the catalogue's parameters with an info record); rows the library lays out
// itself, and lists that offer no entry at all on this model, are no unit's to answer.
// The units tried cover each family's types, board sets and bands of firmware (FactoryUnits).
struct SFactoryUnit {
  std::string name;
  std::string type;
  std::string cpuVersion;                           // of the main board's CPU firmware
  std::vector<std::pair<tCardKind, int>> boards{};  // kind and position; empty: the usual ones
};

void PrintTo(const SFactoryUnit& u, std::ostream* os) {
  *os << u.name;
}

class SimFactoryValues : public SimE2e, public ::testing::WithParamInterface<SFactoryUnit> {};

TEST_P(SimFactoryValues, AreAcceptedByTheLibrary) {
  const SFactoryUnit& u = GetParam();
  StartUnit(u.type, [&u](unitsim::SNetUnitConfig& c) {
    c.cpuVersion = u.cpuVersion;
    for (const auto& [kind, position] : u.boards) {
      unitsim::SBoard b;
      b.position = position;
      b.type = unitsim::BoardTypeText(kind, unitsim::BoardFamilyOf(c.type));
      b.serial = c.serial + "-" + std::to_string(position);
      if (position == 2)
        b.firmware = {{"cpufw", c.cpuVersion}, {"recovery", "1.2.0.0"}, {"fpga", "2.1.0.0"}};
      else
        b.firmware = {{"fpga", "1.4.0.0"}};
      c.boards.push_back(b);
    }
  });
  ConnectAndShakeHands();
  Settle();
  IKvParams* p = host->Master()->params;
  const auto refusedValue = [p](u32 row, float v) {
    const tKvResult r = p->CheckValue(row, v, 0);
    return r == KV_OUT_OF_RANGE || r == KV_LIST_UNAVAILABLE;
  };
  // The rows of a parameter share its catalogue entry, looked up once.
  std::map<u32, bool> withInfo;
  const auto unitAnswers = [&withInfo](u32 id) {
    const auto [it, first] = withInfo.try_emplace(id, false);
    SIpParamDescRef catalogue;
    if (first) it->second = FindIpParamDesc(id, &catalogue) && catalogue.hasInfo;
    return it->second;
  };
  std::vector<std::string> refused;
  int checked = 0;
  for (u32 row = 0; row < p->GetParamCount(); ++row) {
    SParamDesc d;
    if (p->GetParamDesc(row, &d) != 0 || d.valueType == VT_STRING || !unitAnswers(d.paramId)) continue;
    float v = 0;
    if (p->GetValue(row, &v, nullptr) != 0) continue;
    if (d.valueType == VT_LIST) {
      bool offered = false;
      for (int i = 0; i <= static_cast<int>(d.max) && !offered; ++i)
        offered = !refusedValue(row, static_cast<float>(i));
      if (!offered) continue;
    }
    ++checked;
    const bool whole = d.valueType == VT_FLOAT || std::nearbyint(v) == v;
    if (v >= d.min && v <= d.max && whole && !refusedValue(row, v)) continue;
    char where[96];
    std::snprintf(where, sizeof where, " (0x%x) key %u: %g of %g .. %g", d.paramId, d.key,
                  static_cast<double>(v), static_cast<double>(d.min), static_cast<double>(d.max));
    refused.push_back((d.name ? std::string(d.name->begin(), d.name->end()) : "?") + where);
  }
  EXPECT_GT(checked, 20);
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
}

using K = tCardKind;
using BoardList = std::vector<std::pair<tCardKind, int>>;

// The unit types of a family; the boards each can carry in the simulator besides its usual ones
// (the family's DigiLink main board with every kind of card and module the usual boards lack;
// none: only the usual boards); the first release of each band of CPU firmware, bounded by the
// releases from which the unit library's model of the family offers other rows or values, from
// 0.0.0.1 up; and the bounds among them from which the model treats one type of the family apart
// from the others.
struct SFactoryFamily {
  std::vector<const char*> types;
  BoardList otherBoards;
  std::vector<const char*> releases;
  std::vector<std::pair<const char*, const char*>> typeBounds;  // type, first release of the band
};

// What a unit answers as it left the factory, and what the library's model offers it, follow from
// its family, its boards and the band of its firmware; a type counts on its own only where the
// model or the simulator names it. So not every type is tried in every band: with each board set,
// every band and every type of the family is tried at least once (the types take turns over the
// bands, one turn further for each board set), and where a type is named from a release on (the
// Brana's DigiLink ports from 2.3.0.3 and 2.3.1.3, the Halde's trigger sources, which exist from
// 1.0.7.1), that type is tried with each board set in the band the release begins and in the one
// before it.
std::vector<SFactoryUnit> FactoryUnits() {
  const SFactoryFamily families[] = {
      {{"Varro", "Mesko", "Rinta", "Rinto", "Radori", "Brana"},
       {{K::MainBoardDigiLink, 2},
        {K::SfpModule, 3},
        {K::DigiLinkCard, 9},
        {K::MadiDualSrcCard, 10},
        {K::Ad2ChMicCard, 11},
        {K::DaStandardCard, 12},
        {K::ZorpaCard, 13},
        {K::DanteCard, 14},
        {K::MadiCard, 15},
        {K::SdiCard, 16},
        {K::DanteCard, 18}},
       {"0.0.0.1",  "1.2.0.16", "1.2.0.17", "1.3.0.1",  "1.3.0.4",  "1.3.0.7",  "1.4.0.7",
        "1.4.1.3",  "1.5.0.1",  "1.5.0.3",  "1.5.2.9",  "1.5.2.12", "1.5.2.14", "1.5.2.16",
        "2.0.1.2",  "2.0.1.3",  "2.0.2.7",  "2.0.4.2",  "2.0.7.3",  "2.0.7.6",  "2.0.7.10",
        "2.0.7.11", "2.1.0.4",  "2.1.0.9",  "2.1.0.12", "2.1.0.13", "2.2.0.1",  "2.2.0.3",
        "2.2.0.6",  "2.3.0.3",  "2.3.1.3",  "2.3.1.5",  "2.3.7.3",  "2.4.3.2",  "2.4.4.3"},
       {{"Brana", "2.3.0.3"}, {"Brana", "2.3.1.3"}}},
      {{"Vesko", "Pirel", "Tessin", "Halde", "Rudal", "Lumet"},
       {{K::MainBoardDigiLink, 2},
        {K::ThunderboltModule, 3},
        {K::AnalogBaseBoard, 9},
        {K::AesHpBaseBoard, 10},
        {K::DigiLinkCard, 11},
        {K::MadiDualSrcCard, 12},
        {K::Ad2ChMicCard, 13},
        {K::DaStandardCard, 14},
        {K::ZorpaCard, 15},
        {K::DanteCard, 16},
        {K::DanteCard, 18},
        {K::SfpModule, 23}},
       {"0.0.0.1", "0.0.0.14", "0.0.0.55", "1.0.0.7", "1.0.1.1", "1.0.3.3", "1.0.5.16", "1.0.6.1", "1.0.7.1",
        "1.0.8.6", "1.0.8.10", "1.1.0.5", "1.1.0.8"},
       {{"Halde", "1.0.7.1"}}},
      {{"Selva"}, {}, {"0.0.0.1", "0.0.1.5", "1.0.8.1", "1.0.8.12"}, {}},
      {{"Ralda", "Raldyn"}, {}, {"0.0.0.1", "0.0.0.12"}, {}},
  };
  std::vector<SFactoryUnit> units;
  for (const SFactoryFamily& f : families) {
    std::vector<std::pair<std::string, BoardList>> boardSets = {{"Usual", {}}};
    if (!f.otherBoards.empty()) boardSets.push_back({"DigiLink", f.otherBoards});
    const auto add = [&units](const std::string& type, const auto& set, const std::string& release) {
      std::string name = type + "_" + set.first + "_" + release;
      std::replace(name.begin(), name.end(), '.', '_');
      if (std::none_of(units.begin(), units.end(), [&name](const SFactoryUnit& u) { return u.name == name; }))
        units.push_back({name, type, release, set.second});
    };
    const std::size_t turns = std::max(f.types.size(), f.releases.size());
    for (std::size_t s = 0; s < boardSets.size(); ++s)
      for (std::size_t i = 0; i < turns; ++i)
        add(f.types[(i + s) % f.types.size()], boardSets[s], f.releases[i % f.releases.size()]);
    for (const auto& [type, bound] : f.typeBounds) {
      const auto at = std::find_if(f.releases.begin(), f.releases.end(),
                                   [bound = std::string(bound)](const char* r) { return r == bound; });
      if (at == f.releases.begin() || at == f.releases.end()) {
        std::fprintf(stderr, "%s: %s begins none of the family's bands but the first\n", type, bound);
        std::abort();
      }
      for (const auto& set : boardSets) {
        add(type, set, *(at - 1));
        add(type, set, *at);
      }
    }
  }
  return units;
}

INSTANTIATE_TEST_SUITE_P(Types, SimFactoryValues, ::testing::ValuesIn(FactoryUnits()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SimE2e, MeterDatagramsArriveOnceStreamsAreSetUp) {
  StartUnit("Varro");
  ConnectAndShakeHands();
  ASSERT_TRUE(host->OpenMeters(netns::kHostAddress));
  unit->SetMeterLevel(3, -12.5, -10.0);
  IPpmCntl* meters = host->Master()->params->GetPpmCntl();
  ASSERT_EQ(meters->SubscribeMeter(false, 3), 0);
  ASSERT_TRUE(host->RunUntil([&] {
    for (const SPpmValue& m : host->meters)
      if (m.bank == 0 && m.channel == 3) return true;
    return false;
  }));
  for (const SPpmValue& m : host->meters)
    if (m.channel == 3) {
      EXPECT_FLOAT_EQ(m.level, -12.5f);
    }
  ASSERT_EQ(unit->MeterStreams().size(), 1u);
  EXPECT_EQ(unit->MeterStreams()[0].address, netns::kHostAddress);
}

TEST_F(SimE2e, DesktopControllerMetersInLevelAndPeak) {
  StartUnit("Selva");
  ConnectAndShakeHands();
  ASSERT_TRUE(host->OpenMeters(netns::kHostAddress));
  IPpmCntl* meters = host->Master()->params->GetPpmCntl();
  ASSERT_EQ(meters->SubscribeMeter(true, 1), 0);
  ASSERT_TRUE(
      host->RunUntil([&] { return !unit->MeterStreams().empty() && unit->MeterStreams()[0].enabled; }));
  const std::uint32_t slotChannel = unit->MeterStreams()[0].slots[0];
  unit->SetMeterLevel(slotChannel, 1.5, -1.0);
  ASSERT_TRUE(host->RunUntil([&] {
    for (const SPpmValue& m : host->meters)
      if (m.bank == 1 && m.channel == 1 && m.peak == -1.0f) return true;
    return false;
  }));
  EXPECT_EQ(unit->MeterStreams()[0].encoding, 2);
}

TEST_F(SimE2e, UnitCommandsReachTheUnit) {
  StartUnit("Varro");
  ConnectAndShakeHands();
  IGuiParams* g = host->Master()->guiParams;
  EXPECT_EQ(g->Identify(10), 0);
  EXPECT_EQ(g->ProgramFirmware(0, nullptr), 0);
  EXPECT_EQ(g->ProgramFirmware(1, "S315000000000102030405"), 0);
  EXPECT_EQ(g->ProgramFirmware(2, nullptr), 0);
  EXPECT_EQ(g->SetNetworkSettings(0, 0, L"198.51.100.20", L"255.255.255.0", L"198.51.100.1", L""), 0);
  EXPECT_TRUE(host->RunUntil([&] { return unit->IdentifyCount() == 1 && unit->FirmwareLines() == 1; }));
  EXPECT_TRUE(host->RunUntil([&] {
    const auto ip = unit->Value("gip", {});
    return ip.size() > 1 && ip[1] == "198.51.100.20";
  }));
  EXPECT_EQ(g->RestoreDefaults(), 0);
  EXPECT_TRUE(host->RunUntil([&] {
    for (const std::string& l : unit->ReceivedLines())
      if (l == "&sclear") return true;
    return false;
  }));
  UnitReadAll();
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
}

// ---- faults ----

TEST_F(SimE2e, ADroppedConnectionIsNotRespondingOnTheFifthTick) {
  StartUnit("Varro");
  ConnectAndShakeHands();
  Settle();
  unitsim::SFaults f;
  f.dropAfterLines = 1;
  unit->SetFaults(f);
  TickTimes(4);
  EXPECT_FALSE(host->Flags() & 0x10000);
  EXPECT_TRUE(host->RunUntil([&] { return !host->Connected(); }))
      << "the unit dropped the connection at the first alive request";
  TickTimes(1);
  EXPECT_TRUE(host->Flags() & 0x10000);
}

TEST_F(SimE2e, AStalledUnitIsNotRespondingOnTheFifthTick) {
  StartUnit("Ralda");
  ConnectAndShakeHands();
  Settle();
  unitsim::SFaults f;
  f.stall = true;
  unit->SetFaults(f);
  TickTimes(4);
  EXPECT_FALSE(host->Flags() & 0x10000);
  TickTimes(1);
  EXPECT_TRUE(host->Flags() & 0x10000);
}

TEST_F(SimE2e, GarbageAndOverlongLinesAreSkippedAndTheUnitStaysReady) {
  StartUnit("Varro");
  ConnectAndShakeHands();
  unitsim::SFaults f;
  f.garbage = true;
  unit->SetFaults(f);
  unit->InjectOverlongLine(3000);
  unit->Change("gadmute", {"1", "4", "1"});
  EXPECT_TRUE(host->RunUntil([&] { return host->Value(kAdMute, 3) == 1.0f; }));
  TickTimes(7);
  EXPECT_EQ(host->Flags() & 0x10007, 0x7u) << "still ready, never silent";
  EXPECT_GT(unit->AliveRequestsAnswered() + static_cast<int>(unit->ReceivedLines().size()), 0);
}

TEST_F(SimE2e, SlowAnswersStillCompleteTheHandshake) {
  StartUnit("Ralda");
  unitsim::SFaults f;
  f.answerDelayMs = 300;
  unit->SetFaults(f);
  ConnectAndShakeHands();
  EXPECT_EQ(host->Text(kUnitName, 0), L"Unit Ralda");
}

TEST_F(SimE2e, ARestartShowsBusyAndTheUnitComesBack) {
  StartUnit("Varro", [](unitsim::SNetUnitConfig& c) { c.rebootMs = 0; });  // back when the test says
  ConnectAndShakeHands();
  ASSERT_EQ(host->Master()->guiParams->Restart(false), 0);
  EXPECT_TRUE(host->Saw(0x1000)) << "busy as soon as the restart is sent";
  ASSERT_TRUE(host->RunUntil([&] { return unit->RestartCount() == 1; }));
  EXPECT_TRUE(host->RunUntil([&] { return !host->Connect(kUnitAddress, 10003); }))
      << "away while it restarts";
  unit->EndReboot();
  ConnectAndShakeHands();
  EXPECT_FALSE(unit->InRecovery());
}

TEST_F(SimE2e, BootModeRestartsIntoRecovery) {
  StartUnit("Vesko");
  ConnectAndShakeHands();
  ASSERT_EQ(host->Master()->guiParams->SetBootMode(true), 0);
  ASSERT_TRUE(host->RunUntil([&] { return unit->ListenPort() == 23; }));
  EXPECT_EQ(unit->DiscoveryAnswer().substr(0, 9), "!edev,0,0");
  // A unit in recovery is reached on port 23 and resynchronised the short way.
  ASSERT_TRUE(host->RunUntil([&] { return host->Connect(kUnitAddress, 23); }));
  host->Master()->guiParams->Resync(false);
  EXPECT_TRUE(host->RunUntil([&] {
    for (const std::string& l : unit->ReceivedLines())
      if (l == "?gswver,2") return true;
    return false;
  }));
  Settle();
  EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
}

TEST_F(SimE2e, RefusedConnections) {
  StartUnit("Ralda");
  unitsim::SFaults f;
  f.refuseConnections = true;
  unit->SetFaults(f);
  EXPECT_TRUE(host->RunUntil([&] { return !host->Connect(kUnitAddress, 10003); }));
  unit->SetFaults({});
  EXPECT_TRUE(host->RunUntil([&] { return host->Connect(kUnitAddress, 10003); }));
}

}  // namespace
