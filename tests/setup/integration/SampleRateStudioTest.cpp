// A sample rate chosen for a router on its internal clock is the rate it runs at from then on: the
// host shows it once the unit has taken it, a fresh connection reads it back, and a setting file
// saved at that rate brings it back after the rate was changed again. The unit library talks to a
// simulated second-generation router over the studio link, as the editor's "Sample rate" menu
// writes the choice. A setting file also brings back the clock it was saved with, rate and source
// together, whichever clock the router had when the file is opened.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "tests/support/SimStudio.h"

namespace {

constexpr u32 kSampleRate = 0x80000;
constexpr u32 kSyncInTerm = 0x80018;
constexpr u32 kRateAdapt = 0x80028;
constexpr const char* kSerial = "VS0002";

// A rate of the "Sample rate" menu: its list value and the rate code the unit holds for it.
struct SRate {
  const char* name;
  float value;
  const char* code;
};

void PrintTo(const SRate& rate, std::ostream* os) {
  *os << rate.name;
}

const SRate kRates[] = {
    {"Rate44k1", 0.0f, "1"},
    {"Rate88k2", 2.0f, "3"},
    {"Rate96k", 3.0f, "4"},
    {"Rate192k", 5.0f, "6"},
};
constexpr SRate k48k{"Rate48k", 1.0f, "2"};

// A source of the "Adapt to" menu: its list value and the code the unit holds for it.
struct SSource {
  const char* name;
  float value;
  const char* code;
};
constexpr SSource kInternal{"Internal", 0.0f, "1"};
constexpr SSource kMadiCoax{"Madi coax", 5.0f, "6"};

// What a router's clock is set to: the source its rate adapts to and the rate chosen.
struct SClock {
  SSource source;
  SRate rate;
};

// A second-generation router on the studio link, and the host's unit library connected to it.
class RouterStudio : public simstudio::SimStudioTest {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartUnits({{kSerial, "Router B", "198.51.100.10", 4, "Vesko"}});
  }

  void StartStudio() {
    StartInventory({kSerial});
    ASSERT_TRUE(RunUntil([&] { return State(kSerial) == USTATE_READY; }));
  }
  IKvParams* Params() {
    SDevInfo* d = inventory->FindDevice(simstudio::Wide(kSerial));
    return d && d->sockCont && d->sockCont->unitRecord ? d->sockCont->unitRecord->params : nullptr;
  }
  float Shown(u32 id) {
    IKvParams* params = Params();
    u32 row = 0;
    float value = -1.0f;
    if (!params || params->FindParam(id, 0, &row) != KV_OK || params->GetValue(row, &value, nullptr) != KV_OK)
      return -1.0f;
    return value;
  }
  std::string UnitHolds(const char* family) {
    const std::vector<std::string> record = units[0]->Value(family, {});
    return record.empty() ? std::string() : record.back();
  }

  // As the editor's menu writes a choice; then waits until the unit has the write.
  void Choose(const SRate& rate) {
    IKvParams* params = Params();
    ASSERT_NE(params, nullptr);
    u32 row = 0;
    ASSERT_EQ(params->FindParam(kSampleRate, 0, &row), KV_OK);
    ASSERT_EQ(params->CheckValue(row, rate.value, 0), KV_OK) << "the menu offers " << rate.name;
    ASSERT_EQ(params->SetValue(row, rate.value, nullptr, 0, false, 0, 0, false, false), KV_OK);
    ASSERT_TRUE(RunUntil([&] { return UnitHolds("ggenrate") == rate.code; }))
        << "the unit gets " << rate.name;
  }

  // As the editor's menus write a value: the unit takes it, or already holds it.
  void Write(u32 id, float value, std::initializer_list<tKvResult> expected = {KV_OK, KV_UNCHANGED}) {
    IKvParams* params = Params();
    ASSERT_NE(params, nullptr);
    u32 row = 0;
    ASSERT_EQ(params->FindParam(id, 0, &row), KV_OK);
    const tKvResult r = params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
    ASSERT_NE(std::find(expected.begin(), expected.end(), r), expected.end()) << "result " << r;
  }
  void Adapt(const SSource& source) {
    ASSERT_NO_FATAL_FAILURE(Write(kRateAdapt, source.value));
    ASSERT_TRUE(RunUntil([&] { return UnitHolds("grateadptsrc") == source.code; }))
        << "the unit adapts to " << source.name;
  }
  // The router's own clock at the rate, then the source: adapted, it keeps running at that rate.
  void SetClock(const SClock& clock) {
    ASSERT_NO_FATAL_FAILURE(Adapt(kInternal));
    ASSERT_NO_FATAL_FAILURE(Write(kSampleRate, clock.rate.value));
    ASSERT_TRUE(RunUntil([&] { return UnitHolds("ggenrate") == clock.rate.code; }));
    ASSERT_NO_FATAL_FAILURE(Adapt(clock.source));
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_EQ(UnitHolds("gactrate"), clock.rate.code);
    ASSERT_EQ(Shown(kRateAdapt), clock.source.value);
  }

  // Everything the unit has reported so far has reached the host: the unit turns its sync
  // termination over by itself and the host shows that, which it hears after every earlier report.
  void Settle() {
    const bool on = UnitHolds("gsyncterm") == "1";
    units[0]->Change("gsyncterm", {on ? "0" : "1"});
    ASSERT_TRUE(RunUntil([&] { return Shown(kSyncInTerm) == (on ? 0.0f : 1.0f); }));
  }
  // Every line the host has sent so far has reached the unit: the host turns the sync termination
  // over and the unit takes that after every earlier line. Host and unit agree on the termination
  // (after Settle), and no other write of it is on its way.
  void Flush() {
    const bool on = UnitHolds("gsyncterm") == "1";
    ASSERT_NO_FATAL_FAILURE(Write(kSyncInTerm, on ? 0.0f : 1.0f, {KV_OK}));
    ASSERT_TRUE(RunUntil([&] { return UnitHolds("gsyncterm") == (on ? "0" : "1"); }));
  }
};

class SampleRateStudio : public RouterStudio, public testing::WithParamInterface<SRate> {};

TEST_P(SampleRateStudio, ChosenRateStaysAndComesBackThroughTheFile) {
  const SRate& rate = GetParam();
  StartStudio();
  ASSERT_EQ(Shown(kSampleRate), k48k.value) << "the router starts at 48 kHz";

  ASSERT_NO_FATAL_FAILURE(Choose(rate));
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(UnitHolds("gactrate"), rate.code) << "the router runs at the rate chosen";
  EXPECT_EQ(Shown(kSampleRate), rate.value) << "the host shows the rate chosen";

  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);

  ASSERT_NO_FATAL_FAILURE(Choose(k48k));
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(UnitHolds("gactrate"), k48k.code);
  EXPECT_EQ(Shown(kSampleRate), k48k.value);

  LoadingStatusDialog dialog;
  file->Seek(0, 0, nullptr);
  ASSERT_EQ(setup.LoadSetup(file.get(), dialog, false), S_OK);
  EXPECT_TRUE(app.warnings.empty());
  ASSERT_TRUE(RunUntil([&] { return UnitHolds("ggenrate") == rate.code && State(kSerial) == USTATE_READY; }))
      << "the file sets the rate it was saved at";
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(UnitHolds("gactrate"), rate.code) << "the router runs at the file's rate";
  EXPECT_EQ(Shown(kSampleRate), rate.value) << "the host shows the file's rate";

  // A fresh connection reads the rate back from the unit.
  StopInventory();
  StartStudio();
  EXPECT_EQ(Shown(kSampleRate), rate.value) << "read back over a fresh connection";
}

INSTANTIATE_TEST_SUITE_P(Chosen, SampleRateStudio, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<SRate>& info) {
                           return std::string(info.param.name);
                         });

// A file saved with one clock, opened on the router while it has another.
struct SClockFile {
  const char* name;
  SClock saved;
  SClock before;
  const SRate* heldBack;  // a rate then chosen in the menu, which the host keeps but does not send
  const char* running;    // the rate code the router runs at after the file; null: any rate
};

void PrintTo(const SClockFile& c, std::ostream* os) {
  *os << c.name;
}

const SClockFile kClockFiles[] = {
    // The file's own clock at 96 kHz: the router leaves the source and runs at the file's rate,
    // though it ran at 48 kHz on the source when the file came.
    {"InternalFileOnAdaptedRouter", {kInternal, kRates[2]}, {kMadiCoax, k48k}, nullptr, kRates[2].code},
    {"InternalFileOnAdaptedRouterAtTheFileRate",
     {kInternal, kRates[2]},
     {kMadiCoax, kRates[2]},
     nullptr,
     kRates[2].code},
    // The file's rate was chosen on the source already: the host holds it, the router does not.
    {"InternalFileOnAdaptedRouterWithTheRateHeldBack",
     {kInternal, kRates[2]},
     {kMadiCoax, k48k},
     &kRates[2],
     kRates[2].code},
    // A file saved on a source: the router adapts to it, whatever rate the file shows.
    {"AdaptedFileOnInternalRouter", {kMadiCoax, k48k}, {kInternal, kRates[2]}, nullptr, nullptr},
};

class SampleRateStudioClock : public RouterStudio, public testing::WithParamInterface<SClockFile> {};

TEST_P(SampleRateStudioClock, FileBringsBackItsClock) {
  const SClockFile& c = GetParam();
  StartStudio();
  ASSERT_NO_FATAL_FAILURE(SetClock(c.saved));
  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);

  ASSERT_NO_FATAL_FAILURE(SetClock(c.before));
  if (c.heldBack) {
    ASSERT_NO_FATAL_FAILURE(Write(kSampleRate, c.heldBack->value, {KV_CONFLICT}));
    ASSERT_NO_FATAL_FAILURE(Settle());
    // A rate line, had the host sent one, has reached the unit by now.
    ASSERT_NO_FATAL_FAILURE(Flush());
    ASSERT_EQ(UnitHolds("ggenrate"), c.before.rate.code) << "a rate chosen on a source is held back";
    ASSERT_EQ(Shown(kSampleRate), c.before.rate.value) << "the host shows the rate the router runs at";
  }

  LoadingStatusDialog dialog;
  file->Seek(0, 0, nullptr);
  ASSERT_EQ(setup.LoadSetup(file.get(), dialog, false), S_OK);
  EXPECT_TRUE(app.warnings.empty());
  // The file's source goes to the unit before its rate (which the unit takes only on its own
  // clock): the wait is for both.
  ASSERT_TRUE(RunUntil([&] {
    return UnitHolds("grateadptsrc") == c.saved.source.code &&
           (!c.running || UnitHolds("gactrate") == c.running) && State(kSerial) == USTATE_READY;
  })) << "the file sets the clock it was saved with";
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(UnitHolds("grateadptsrc"), c.saved.source.code) << "the router keeps the file's source";
  EXPECT_EQ(Shown(kRateAdapt), c.saved.source.value) << "the host shows the file's source";
  if (c.running) {
    EXPECT_EQ(UnitHolds("gactrate"), c.running) << "the router runs at the file's rate";
    EXPECT_EQ(Shown(kSampleRate), c.saved.rate.value) << "the host shows the file's rate";
  }

  // A fresh connection reads the same clock back from the unit.
  StopInventory();
  StartStudio();
  EXPECT_EQ(Shown(kRateAdapt), c.saved.source.value) << "source read back over a fresh connection";
  if (c.running)
    EXPECT_EQ(Shown(kSampleRate), c.saved.rate.value) << "rate read back over a fresh connection";
}

INSTANTIATE_TEST_SUITE_P(Opened, SampleRateStudioClock, testing::ValuesIn(kClockFiles),
                         [](const testing::TestParamInfo<SClockFile>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
