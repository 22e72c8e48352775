#pragma once

// A small host for the end-to-end tests: a network unit of the unit library, made through its
// exported entry, fed over a real TCP connection the way the program's link feeds it (bytes in,
// lines out through the send function, a tick once a second, meter datagrams on a UDP socket of
// its own). Threads: none; the test's thread runs the socket reads and the unit's loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "IPpmCallback.h"
#include "KvTypes.h"
#include "platform/loop/ManualLoop.h"
#include "tests/support/HangGuard.h"

class CUnitMaster;

struct SParEvent {
  int event;
  u32 index;
  float value;
  std::wstring text;
};

class CSimTestHost final : public IDataCallback, public IKvParCallback, public IPpmCallback {
 public:
  explicit CSimTestHost(const std::wstring& model);
  ~CSimTestHost();

  bool Connect(const std::string& address, int port);
  void Disconnect();
  bool Connected() const { return m_fd >= 0; }

  // Reads the connection and the meter socket and runs the unit's loop until `done` holds or the
  // guard runs out (the guard only turns a hang into a failure).
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs);
  // Runs for a while without a condition.
  void RunFor(int ms);
  void Tick();

  // Opens the meter socket on `address` and tells the unit to send there.
  bool OpenMeters(const std::string& address);

  u32 Flags() const { return m_flags; }
  const std::vector<u32>& FlagReports() const { return m_reports; }
  // Whether the flags ever held all of `bits`.
  bool Saw(u32 bits) const;

  // Row of (id, key); -1 when the unit has none.
  long Row(u32 id, u32 key);
  float Value(u32 id, u32 key);
  std::wstring Text(u32 id, u32 key);

  CUnitMaster* Master() { return m_master.get(); }
  std::vector<SParEvent> events;
  std::vector<SPpmValue> meters;
  std::string sent;  // every byte the unit sent

  HRESULT OnStatus(u32 flags) override;
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  tKvResult OnPpmData(u32 count, SPpmValue* values) override;

 private:
  void Pump(int waitMs);

  CManualLoop m_loop;
  std::unique_ptr<CUnitMaster> m_master;
  int m_fd = -1;
  int m_meterFd = -1;
  std::string m_buffer;
  u32 m_flags = 0;
  std::vector<u32> m_reports;
};
