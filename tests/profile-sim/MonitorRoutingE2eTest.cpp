// A small monitor profile on a simulated router over TCP: switching the monitor processing on
// leaves the monitor's cross points, gains and mutes in the simulated unit, and later changes of
// the monitor controls reach it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "IGuiParams.h"
#include "MonProcTestSupport.h"
#include "SimTestHost.h"
#include "UnitMaster.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr const char* kUnitAddress = "198.51.100.10";

using P = CMonProcProf;

class MonitorRoutingE2e : public NetNamespaceTest {
 protected:
  void StartRouter() {
    ASSERT_TRUE(AddStudioLink({kUnitAddress}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "SIMVARRO";
    c.name = "Router";
    c.unitId = 2;
    c.address = kUnitAddress;
    unit = &sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start()) << (sim.Errors().empty() ? "" : sim.Errors()[0]);
    host = std::make_unique<CSimTestHost>(L"Varro");
    ASSERT_TRUE(host->RunUntil([&] { return host->Connect(kUnitAddress, 10003); }));
    ASSERT_EQ(host->Master()->guiParams->Resync(true), 0);
    ASSERT_TRUE(host->RunUntil([&] { return (host->Flags() & 0x7) == 0x7; })) << std::hex << host->Flags();
  }
  int AddGroup(unsigned type, int format, int option = 0, int number = 0) {
    return model.AddGroup(L"g", type, format, 0, option, number, false);
  }
  void SetRefs(int group, std::vector<int> refs) {
    SGroup* g = model.GetGroup(group, nullptr);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      g->elements[i].kind = EK_CHANNEL;
      g->elements[i].ref = static_cast<u32>(refs[i]);
    }
  }
  void AddRef(int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    model.AddElement(static_cast<unsigned>(group), &e, false);
  }
  void Write(u32 id, u32 key, float v) {
    u32 index = 0;
    ASSERT_EQ(mp.FindParam(id, key, &index), KV_OK);
    mp.SetValue(index, v, nullptr, 0, false, 0, 0, false, false);
  }
  // The unit library sends a gain at once as a raw gain word and again as a gain line from its
  // gain timer, which runs on the host's ticks: the host ticks once a second, as the program's link
  // does (faster ticks would take a slow unit for a silent one), until the unit holds what `done`
  // asks.
  bool TickUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    while (!host->RunUntil(done, 1000)) {
      if (std::chrono::steady_clock::now() > end) return false;
      host->Tick();
    }
    return true;
  }
  // What the unit holds of output `o`'s route and gain, whether the host's link is up, and the
  // host's mute of it.
  std::string Outputs(int o) {
    return testing::PrintToString(unit->Value("gcross", {std::to_string(o)})) + " " +
           testing::PrintToString(unit->Value("ggain", {"1", std::to_string(o)})) + " connected " +
           std::to_string(host->Connected()) + " flags " + std::to_string(host->Flags()) + " host mute " +
           std::to_string(host->Value(0x190020, static_cast<u32>(o - 1)));
  }
  // Whether the unit holds this route, gain (dB) and mute on output `o` (1-based).
  bool Holds(int o, int source, float gain, int mute) {
    const auto cross = unit->Value("gcross", {std::to_string(o)});
    const auto level = unit->Value("ggain", {"1", std::to_string(o)});
    return cross.size() >= 2 && cross[1] == std::to_string(source) && level.size() >= 5 &&
           std::abs(std::stof(level[2]) - gain) < 0.05f && level[4] == std::to_string(mute);
  }

  unitsim::CUnitSim sim;
  unitsim::CNetUnit* unit = nullptr;
  std::unique_ptr<CSimTestHost> host;
  profiletest::MonProcGroupModel model{nullptr};
  CMonProcProf mp{&model, nullptr};
};

TEST_F(MonitorRoutingE2e, AMonitorRoutesItsSourceToItsSpeakersOnTheUnit) {
  StartRouter();
  model.Attach(&mp);
  model.unit = host->Master()->params;
  const int input = AddGroup(GT_INPUT_SET, 0x20);
  SetRefs(input, {1, 2});
  const int speakers = AddGroup(GT_OUTPUT_SET, 0x20);
  SetRefs(speakers, {65, 66});
  AddRef(AddGroup(GT_SOURCES, kMultiFormat, 48, 0), input);
  AddRef(AddGroup(GT_OUTPUTS, kMultiFormat, 32, 0), speakers);
  mp.SetActive(true, 0);
  EXPECT_TRUE(TickUntil([&] { return Holds(65, 1, 0.0f, 0) && Holds(66, 2, 0.0f, 0); }))
      << Outputs(65) << "; " << Outputs(66);
  Write(P::kSpeakerLevel, 0, -10.0f);
  EXPECT_TRUE(TickUntil([&] { return Holds(65, 1, -10.0f, 0) && Holds(66, 2, -10.0f, 0); }))
      << Outputs(65) << "; " << Outputs(66);
  Write(P::kMuteSpeakers, 0, 1.0f);
  EXPECT_TRUE(TickUntil([&] { return Holds(65, 1, -10.0f, 1) && Holds(66, 2, -10.0f, 1); }))
      << Outputs(65) << "; " << Outputs(66);

  // Switched off: the monitor's outputs are released.
  mp.SetActive(false, 0);
  EXPECT_TRUE(TickUntil([&] { return Holds(65, 0, 0.0f, 0) && Holds(66, 0, 0.0f, 0); }))
      << Outputs(65) << "; " << Outputs(66);
  model.Attach(nullptr);
}

}  // namespace
