// The serial path of the unit library as the program reaches it: through the exported entry
// function and the interfaces the master publishes.

#include <gtest/gtest.h>

#include <vector>

#include "IComControl.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IKvParams.h"
#include "KvUnitMain.h"
#include "PtyPair.h"
#include "UnitMaster.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"

namespace {

using Bytes = std::vector<u8>;

// The host's port window: parses on WM_SERIAL_DATA.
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
  HRESULT OnStatus(u32 flags) override {
    reports.push_back(flags);
    return S_OK;
  }
  std::vector<u32> reports;
};

}  // namespace

TEST(SerialMasterPty, OpensIdentifiesAndSupervisesAConverter) {
  PtyPair pty;
  CManualLoop loop;
  const int threadsBefore = ThreadCount();
  CUnitMaster* master = KvUnitMain(false, L"Ferro");
  ASSERT_NE(master, nullptr);
  ASSERT_NE(master->comControl, nullptr);
  Status status;
  ASSERT_EQ(master->dataCom->SetStatusCallback(&status), S_OK);
  PortWindow window(master->comControl);
  SComPortRecord record;
  record.portName = std::wstring(pty.SlavePath().begin(), pty.SlavePath().end());
  ASSERT_EQ(master->comControl->Open(&record, window.GetHandle()), S_OK);

  pty.Send({0xF0, 0x7D, 0x01, 1, 2, 3, 4, 5, 0xF7});
  // The bytes are parsed on the loop, which this thread runs.
  ASSERT_TRUE(PollUntil([&] { return !status.reports.empty(); }, [&] { loop.RunPending(); }))
      << "waited for the session's first status report; none came within the hang guard";
  EXPECT_EQ(status.reports, (std::vector<u32>{0x1}));
  EXPECT_EQ(pty.Receive(9), (Bytes{0xF0, 0x7D, 0x06, 0xF7, 0xF0, 0x7D, 0x02, 0x00, 0xF7}))
      << "acknowledged and asked for its configuration";

  for (int i = 0; i < 6; ++i) master->comControl->Tick();
  EXPECT_EQ(status.reports.back(), 0x10001u) << "not responding after six silent ticks";

  delete master;  // closes the port first
  EXPECT_TRUE(WaitThreadCount(threadsBefore)) << "no reader or writer thread is left";
}
