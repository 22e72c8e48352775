// An older converter played on the far side of a pseudo-terminal, talking to a serial unit
// master with its real session, link threads and converter model: identity, configuration, data,
// writes from the parameter store and reports from the unit.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "IComControl.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "PtyPair.h"
#include "SerialTestDoubles.h"
#include "UnitMaster.h"
#include "platform/loop/ManualLoop.h"

namespace {

using Bytes = std::vector<u8>;

Bytes SysEx(u8 command, const Bytes& data) {
  Bytes frame;
  frame.reserve(data.size() + 4);
  frame.push_back(0xF0);
  frame.push_back(0x7D);
  frame.push_back(command);
  for (u8 b : data) frame.push_back(b);
  frame.push_back(0xF7);
  return frame;
}

struct Status : IDataCallback {
  HRESULT OnStatus(u32 flags) override {
    reports.push_back(flags);
    return S_OK;
  }
  std::vector<u32> reports;
};

struct Change {
  int event;
  u32 row;
  float value;
};

struct Observer final : IKvParCallback {
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring*) override {
    changes.push_back({event, index, value});
    return KV_OK;
  }
  std::vector<Change> changes;
};

}  // namespace

TEST(FerroConverterPty, ConverterOperableThroughTheStore) {
  PtyPair pty;
  CManualLoop loop;
  const int threadsBefore = ThreadCount();
  Status status;
  Observer observer;
  serial_test::HostWindow window;
  SComPortRecord record;
  auto master = std::make_unique<CUnitMaster>(false, L"");
  IKvParams* params = master->params;
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(master->dataCom->SetStatusCallback(&status), S_OK);
  window.link = master->comControl;
  record.portName = std::wstring(pty.SlavePath().begin(), pty.SlavePath().end());
  ASSERT_EQ(master->comControl->Open(&record, window.GetHandle()), S_OK);

  // The bytes are parsed on the loop, which this thread runs.
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    return PollUntil(done, [&] { loop.RunPending(); });
  };
  const auto pumpUntilFlags = [&](u32 flags) {
    if (pumpUntil([&] { return !status.reports.empty() && status.reports.back() == flags; }))
      return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "waited for a status report of " << Hex(flags) << "; the reports after the hang guard:";
    for (u32 report : status.reports) failure << ' ' << Hex(report);
    return failure;
  };

  // Identity.
  pty.Send(SysEx(0x01, {1, 2, 5, 123, 9}));
  ASSERT_TRUE(pumpUntilFlags(0x1));
  EXPECT_EQ(pty.Receive(9), (Bytes{0xF0, 0x7D, 0x06, 0xF7, 0xF0, 0x7D, 0x02, 0x00, 0xF7}));

  // Configuration: variant 1 with a processor 2.05, two AD/DD cards, AES/EBU and a DAC.
  pty.Send(SysEx(0x03, {1,  2, 5, 123, 0,      //
                        0,  0, 0, 2,   5,      // Processor
                        3,  0, 0, 0,   0,      // ADDD 1
                        4,  0, 0, 0,   0,      // ADDD 2
                        5,  0, 0, 0,   0,      // AES/EBU
                        12, 0, 0, 3,   32}));  // DAC 1
  ASSERT_TRUE(pumpUntilFlags(0x3));
  EXPECT_EQ(pty.Receive(20), (Bytes{0xF0, 0x7D, 0x02, 0x05, 0xF7, 0xF0, 0x7D, 0x02, 0x01, 0xF7,
                                    0xF0, 0x7D, 0x02, 0x02, 0xF7, 0xF0, 0x7D, 0x02, 0x03, 0xF7}));
  ASSERT_EQ(params->GetParamCount(), 188u);
  ASSERT_NE(params->RegisterParCallback(&observer), 0u);

  // The data block: 96 kHz, pair 0 on Mic, Mic Gain channel 0 at 10 dB.
  Bytes block(195, 0);
  block[26 - 18] = 3;
  block[18 - 18] = 1;
  block[42 - 18] = 28;
  block[43 - 18] = 0;
  pty.Send(SysEx(0x04, block));
  ASSERT_TRUE(pumpUntilFlags(0x7));

  u32 rate = 0, mic0 = 0, delay0 = 0, serial = 0, name = 0, overload0 = 0;
  ASSERT_EQ(params->FindParam(0x80000, 0, &rate), KV_OK);
  ASSERT_EQ(params->FindParam(0x10010, 0, &mic0), KV_OK);
  ASSERT_EQ(params->FindParam(0x10018, 0, &delay0), KV_OK);
  ASSERT_EQ(params->FindParam(0x1000020, 0, &serial), KV_OK);
  ASSERT_EQ(params->FindParam(0x1000038, 0, &name), KV_OK);
  ASSERT_EQ(params->FindParam(0x10058, 0, &overload0), KV_OK);
  float value = -1.0f;
  EXPECT_EQ(params->GetValue(rate, &value, nullptr), KV_OK);
  EXPECT_FLOAT_EQ(value, 3.0f);
  EXPECT_EQ(params->GetValue(mic0, &value, nullptr), KV_OK);
  EXPECT_FLOAT_EQ(value, 10.0f);
  std::wstring text;
  EXPECT_EQ(params->GetValue(serial, nullptr, &text), KV_OK);
  EXPECT_EQ(text, L"Ferro02-005-123");

  // A write from the store reaches the far side as the control changes of Mic Gain channel 0.
  EXPECT_EQ(params->SetValue(mic0, 20.5f, nullptr, 0, false, 0, 0, false, false), KV_OK);
  EXPECT_EQ(pty.Receive(6), (Bytes{0xB0, 0x04, 0x26, 0xB0, 0x24, 0x40}));
  std::wstring booth = L"Booth";
  EXPECT_EQ(params->SetValue(name, 0.0f, &booth, 0, false, 0, 0, false, false), KV_OK);
  EXPECT_EQ(pty.Receive(16), (Bytes{0xF0, 0x7D, 0x08, 'B', 'o', 'o', 't', 'h', 0, 0, 0, 0, 0, 0, 0, 0xF7}));

  // Reports of the unit come back into the store and reach its observers.
  observer.changes.clear();
  pty.Send({0xB0, 0x0C, 0x0A, 0xB1, 0x40, 0x02});  // Delay channel 0: 10 ms; channel 0 overloads
  ASSERT_TRUE(pumpUntil([&] { return observer.changes.size() >= 3; }))
      << "waited for three changes in the store; " << observer.changes.size() << " came after the hang guard";
  EXPECT_EQ(params->GetValue(delay0, &value, nullptr), KV_OK);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(params->GetValue(overload0, &value, nullptr), KV_OK);
  EXPECT_FLOAT_EQ(value, 1.0f);
  bool delaySeen = false;
  for (const Change& c : observer.changes) delaySeen |= c.event == 0 && c.row == delay0 && c.value == 10.0f;
  EXPECT_TRUE(delaySeen);

  EXPECT_EQ(status.reports, (std::vector<u32>{0x1, 0x3, 0x7}));
  master.reset();  // closes the port first
  EXPECT_TRUE(WaitThreadCount(threadsBefore)) << "no reader or writer thread is left";
}
