// A unit's lines and meter datagrams carried in process, without sockets, as a fake driver of
// another link would carry them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IPpmCallback.h"
#include "IPpmCntl.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"
#include "platform/loop/ManualLoop.h"
#include "tests/support/HangGuard.h"
#include "tools/unitsim/UnitSim.h"

namespace {

// Drives the unit library and a simulated unit against each other in one test, joined only by
// callbacks. What the unit sends is parked in two buffers under a mutex; a pump on the test's
// thread takes it out, feeds it to the library and runs the loop's pending work. What the library
// sends goes straight into the simulator's link. The handshake must finish before meters are
// subscribed.
struct Status : IDataCallback {
  HRESULT OnStatus(u32 f) override {
    flags = f;
    return 0;
  }
  u32 flags = 0;
};

struct Meters : IPpmCallback {
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    for (u32 i = 0; i < count; ++i) {
      if (values[i].channel == 2) seen = true;
      values[i].consumed = 1;
    }
    return 0;
  }
  bool seen = false;
};

TEST(SimInProcess, HandshakeAndMetersWithoutSockets) {
  CManualLoop loop;
  unitsim::CUnitSim sim;
  unitsim::SNetUnitConfig c;
  c.type = "Selva";
  c.serial = "SV0100";
  c.name = "Desk";
  unitsim::CNetUnit& unit = sim.AddNetUnit(c);

  std::mutex m;
  std::string stream;
  std::vector<std::vector<std::uint8_t>> datagrams;
  auto link = sim.Connect(
      unit,
      [&](const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m);
        stream += bytes;
      },
      [&](const std::vector<std::uint8_t>& d) {
        std::lock_guard<std::mutex> lock(m);
        datagrams.push_back(d);
      });
  ASSERT_TRUE(sim.Start()) << "no socket is needed";

  std::unique_ptr<CUnitMaster> master(KvUnitMain(true, L"Selva"));
  Status status;
  master->dataCom->SetStatusCallback(&status);
  master->ipCom->SetSendFunction([&](char* data, int length) {
    link->Write(std::string(data, static_cast<std::size_t>(length)));
    return 0;
  });
  std::string buffer;
  auto pump = [&] {
    std::string in;
    std::vector<std::vector<std::uint8_t>> d;
    {
      // The lock covers only the swaps: OnReceive may send, and an answer delivered on this same
      // thread would lock m again and deadlock.
      std::lock_guard<std::mutex> lock(m);
      in.swap(stream);
      d.swap(datagrams);
    }
    buffer += in;
    // OnReceive returns how many bytes it used. With 50 bytes buffered and 40 used, the last 10
    // stay and are offered again, joined by whatever a later pump brings.
    for (int used;
         (used = master->ipCom->OnReceive(buffer.data(), static_cast<int>(buffer.size()), false)) > 0;)
      buffer.erase(0, static_cast<std::size_t>(used));
    // Datagrams keep their boundaries, so each is passed whole and none is joined to the stream's
    // buffer.
    for (auto& x : d)
      master->ipCom->OnReceive(reinterpret_cast<char*>(x.data()), static_cast<int>(x.size()), true);
    loop.RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  // The guard only turns a hang into a failure.
  auto runUntil = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    while (!done() && std::chrono::steady_clock::now() < end) pump();
    // Asked once more, so a condition met by the last pump counts even when the time has run out.
    return done();
  };

  master->guiParams->Resync(true);
  // Only the low three bits must be set; others may be too, so 0x10007 would pass.
  ASSERT_TRUE(runUntil([&] { return (status.flags & 7) == 7; })) << std::hex << status.flags;
  IPpmCntl* ppm = master->params->GetPpmCntl();
  Meters meters;
  // Registered before subscribing, so the first values already find their receiver.
  ppm->RegisterPpmCallback(&meters);
  ppm->SetMeterTarget(L"127.0.0.1", 48879);
  ASSERT_EQ(ppm->SubscribeMeter(false, 2), 0);
  EXPECT_TRUE(runUntil([&] { return meters.seen; }));
  EXPECT_EQ(unit.UnknownRequests(), std::vector<std::string>{});
  // The link's callbacks refer to locals that are destroyed before sim, so delivery is ended while
  // they still exist.
  link->Close();
  sim.Stop();
}

}  // namespace
