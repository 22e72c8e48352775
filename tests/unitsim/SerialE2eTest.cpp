// A serial converter of the unit library against a simulated converter on a pseudo-terminal,
// reached through the library's exported entry as the program reaches it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "IComControl.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IKvParams.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

class PortWindow : public CMessageWindow {
 public:
  explicit PortWindow(IComControl* link) : m_link(link) {}
  LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_SERIAL_DATA) m_link->ProcessReceived();
    return 0;
  }

 private:
  IComControl* m_link;
};

struct Status : IDataCallback {
  HRESULT OnStatus(u32 f) override {
    flags = f;
    return 0;
  }
  u32 flags = 0;
};

class SimSerial : public NetNamespaceTest {
 protected:
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  CManualLoop loop;
};

TEST_F(SimSerial, AConverterOnAPtyReachesReady) {
  unitsim::CUnitSim sim;
  unitsim::SSerialUnitConfig config;
  config.name = "Booth";
  config.identityIntervalMs = 200;
  unitsim::CSerialUnit& conv = sim.AddSerialUnit(config);
  ASSERT_TRUE(sim.Start());
  std::unique_ptr<CUnitMaster> master(KvUnitMain(false, L"Ferro"));
  ASSERT_NE(master, nullptr);
  Status status;
  ASSERT_EQ(master->dataCom->SetStatusCallback(&status), 0);
  PortWindow window(master->comControl);
  SComPortRecord record;
  const std::string path = sim.SerialPath(conv);
  record.portName = std::wstring(path.begin(), path.end());
  ASSERT_EQ(master->comControl->Open(&record, window.GetHandle()), 0);

  ASSERT_TRUE(RunUntil([&] { return (status.flags & 0x7) == 0x7; })) << std::hex << status.flags;
  EXPECT_EQ(status.flags & 0x10000100u, 0u) << "neither error nor invalid";
  EXPECT_GE(conv.Acknowledgements(), 1);
  EXPECT_EQ(conv.Requests().front(), 0) << "the configuration first";
  EXPECT_EQ(conv.Unknown(), 0);

  // The block of a converter nobody has set holds values the library takes back as they are:
  // each inside its row's range, whole in a row of whole numbers, and accepted by the row's check.
  IKvParams* p = master->params;
  std::vector<std::string> refused;
  int checked = 0;
  for (u32 row = 0; row < p->GetParamCount(); ++row) {
    SParamDesc d;
    float v = 0;
    if (p->GetParamDesc(row, &d) != 0 || d.valueType == VT_STRING || p->GetValue(row, &v, nullptr) != 0)
      continue;
    ++checked;
    const tKvResult r = p->CheckValue(row, v, 0);
    const bool whole = d.valueType == VT_FLOAT || std::nearbyint(v) == v;
    if (r == KV_OUT_OF_RANGE || r == KV_LIST_UNAVAILABLE || !(v >= d.min && v <= d.max) || !whole)
      refused.push_back((d.name ? std::string(d.name->begin(), d.name->end()) : "?") + " key " +
                        std::to_string(d.key) + ": " + std::to_string(v) + " of " + std::to_string(d.min) +
                        " .. " + std::to_string(d.max) + " (" + std::to_string(r) + ")");
  }
  EXPECT_GT(checked, 20);
  EXPECT_EQ(refused, std::vector<std::string>{});

  // The name arrives as the unit's text; a control on the unit reaches the parameter store.
  u32 nameRow = 0;
  ASSERT_EQ(p->FindParam(0x1000038, 0, &nameRow), 0);
  ASSERT_TRUE(RunUntil([&] {
    std::wstring t;
    p->GetValue(nameRow, nullptr, &t);
    return t == L"Booth";
  }));
  u32 muteRow = 0;
  ASSERT_EQ(p->FindParam(0x10038, 0, &muteRow), 0);
  conv.TurnControl(0, 80, 64);
  EXPECT_TRUE(RunUntil([&] {
    float v = 0;
    p->GetValue(muteRow, &v, nullptr);
    return v == 1.0f;
  }));

  // A converter that falls silent is flagged after six ticks.
  conv.SetSilent(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  loop.RunPending();
  for (int i = 0; i < 6; ++i) master->comControl->Tick();
  EXPECT_TRUE(status.flags & 0x10000);
  master->comControl->Close();
}

}  // namespace
