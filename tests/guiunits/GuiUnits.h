#pragma once

// Real units for the GUI tests: each unit is made by the unit library's entry (KvUnitMain) and
// brought to ready by a simulated unit: the network units by the simulated unit of the unit
// library's tests, which answers the handshake and the reads of all values from the values it
// holds; the serial converter by the studio simulator's converter. An inventory double serves
// them to the GUI and tells it of states and list changes; a profile manager double carries a
// real group model.
//
// What the GUI writes to a network unit is read back as the lines sent to it (SentLines); what a
// unit reports is fed in as the unit's own lines (Report), so a row changes as the unit reports it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "UnitEntry.h"
#include "UnitMaster.h"

class CGroupModel;
class CManualLoop;
class PtyPair;
struct SComPortRecord;

namespace unit_test {
class FakeHost;
}
namespace varro_script {
class CUnitSim;
}
namespace unitsim {
class CSerialUnit;
class CNetUnit;
struct SNetUnitConfig;
struct SBoard;
}  // namespace unitsim

namespace guiunits {

// A network unit of one model, ready.
class CNetUnit {
 public:
  // unitId is the number the unit reports (1..99).
  CNetUnit(const std::wstring& model, int unitId);
  ~CNetUnit();

  IKvParams* Params() const { return m_master->params; }
  CUnitMaster* Master() const { return m_master.get(); }
  const std::wstring& Model() const { return m_model; }
  // The unit's serial number as it reported it: its name in the inventory.
  std::wstring Serial() const;
  // The last status word the unit's link reported (7 = ready).
  u32 Status() const;
  // Lines sent to the unit since the last ClearSent.
  std::vector<std::string> SentLines() const;
  void ClearSent();
  // The unit reports a line (a reply or notification, with its carriage return).
  void Report(const std::string& line);

  // Row index, value and text of (id, key); row count / NaN / empty when missing.
  u32 Row(u32 id, u32 key = 0) const;
  float Value(u32 id, u32 key = 0) const;
  std::wstring Text(u32 id, u32 key = 0) const;

 private:
  std::wstring m_model;
  std::unique_ptr<CUnitMaster> m_master;
  std::unique_ptr<unit_test::FakeHost> m_host;
  std::unique_ptr<varro_script::CUnitSim> m_sim;
};

// A network unit of the studio simulator (the simulator the demo serves), made by the unit
// library's entry and carried in process without sockets. Nothing moves until a test pumps it, so
// a test decides how far the handshake has come when a view is built.
class CSimNetUnit {
 public:
  // type: a unit-type name; the unit carries the boards a unit of its type usually has, unless
  // `configure` changes them (it sees the unit's configuration before the unit is made).
  CSimNetUnit(const std::string& type, const std::string& serial, const std::string& name, int unitId,
              const std::function<void(unitsim::SNetUnitConfig&)>& configure = {});
  ~CSimNetUnit();
  IKvParams* Params() const { return m_master->params; }
  std::wstring Serial() const { return std::wstring(m_serial.begin(), m_serial.end()); }
  // The last status word the unit's link reported (7 = ready).
  u32 Status() const;
  bool Ready() const { return Status() == US_READY; }
  // The simulated unit itself, to give it its state before the host connects.
  unitsim::CNetUnit& Sim() { return *m_sim; }
  // Starts the handshake, as a link does when its connection is up.
  void Connect();
  // Carries lines both ways until done() or until nothing moves any more; done's result. With a
  // chunk, the unit's answers reach the host at most that many bytes at a time, as a network
  // delivers them, and between two chunks `between` runs (what the host's loop does meanwhile).
  bool Pump(const std::function<bool()>& done, size_t chunk = 0, const std::function<void()>& between = {});
  // Carries lines until the unit is ready.
  bool PumpUntilReady() {
    return Pump([this] { return Ready(); });
  }
  // The unit sends the meter datagrams of its streams now; the host takes them in. The number of
  // datagrams carried.
  int DeliverMeters();

 private:
  std::string m_serial;
  std::unique_ptr<unitsim::CNetUnit> m_sim;
  std::unique_ptr<CUnitMaster> m_master;
  std::unique_ptr<unit_test::FakeHost> m_host;
  int m_session = 0;
  size_t m_written = 0;
  std::string m_pending;  // answers not yet delivered
};

// An older serial converter on a pseudo-terminal, ready. The UI loop must be a manual loop
// (CManualLoop), which the converter runs while it carries bytes.
class CSerialConverter {
 public:
  explicit CSerialConverter(int unitId);
  ~CSerialConverter();
  IKvParams* Params() const { return m_master->params; }
  u32 Status() const;
  // Carries bytes both ways and runs the loop until `done` or about 10 s passed; done's result.
  bool Pump(const std::function<bool()>& done);
  // Control changes (3 bytes each) the converter received.
  std::vector<std::vector<u8>> ControlChanges() const;

 private:
  class CPortWindow;
  class CStatusSink;
  std::unique_ptr<PtyPair> m_pty;
  std::unique_ptr<CStatusSink> m_status;
  std::unique_ptr<CUnitMaster> m_master;
  std::unique_ptr<CPortWindow> m_window;
  std::unique_ptr<SComPortRecord> m_record;
  std::unique_ptr<unitsim::CSerialUnit> m_sim;
};

// The inventory's face as the GUI sees it: a list of entries, their states, 16 observer slots.
class CFakeInvent : public IKvInvent {
 public:
  HRESULT GetUnitState(std::wstring name, int* state) override;
  int GetUnitCount() override { return static_cast<int>(entries.size()); }
  int GetDeviceCount() override { return 0; }
  SDevInfo* GetDevice(unsigned) override { return nullptr; }
  HRESULT GetUnits(int* count, SUnitEntry** list) override;
  unsigned RegisterInventCallback(IKvInventCallback* cb) override;
  HRESULT UnregisterInventCallback(unsigned handle) override;
  unsigned RegisterMessageSink(IKvMessages*, bool) override { return 0; }
  HRESULT UnregisterMessageSink(int) override { return E_ACCESSDENIED; }

  // Changes the list and tells the observers with the whole new list.
  void Add(const std::wstring& name, int state, IKvParams* params);
  void Remove(const std::wstring& name);
  void Swap(size_t a, size_t b);
  void Replace(const std::wstring& name, IKvParams* params);
  void NotifyList();
  // Changes a unit's state and tells the observers.
  void SetState(const std::wstring& name, int state);
  unsigned Registered() const;

  std::vector<SUnitEntry> entries;
  bool silent = false;  // change the list without telling anyone

 private:
  std::vector<SUnitEntry> m_snapshot;
  IKvInventCallback* m_callbacks[16] = {};
};

// A profile manager whose group model is the real one.
class CFakeProfMan : public IKvProfMan {
 public:
  CFakeProfMan();
  ~CFakeProfMan();
  HRESULT SetMonitorActive(unsigned, bool, int) override { return S_OK; }
  HRESULT FreezeMonitor(unsigned, bool) override { return S_OK; }
  bool IsMonitorActive(unsigned) override { return false; }
  IKvParams* GetMonitorParams(unsigned) override { return nullptr; }
  IKvGroups* GetGroups() override;
  IKvGulmoConfig* GetGulmoConfig() override { return nullptr; }
  // Makes the unit with that serial the profile's unit.
  void SetProfileUnit(const std::wstring& serial);
  bool noGroups = false;

 private:
  std::unique_ptr<CGroupModel> m_groups;
};

// A parameter set that passes every call to another and counts them.
class CCountingParams : public IKvParams {
 public:
  explicit CCountingParams(IKvParams* inner) : m_inner(inner) {}
  unsigned GetParamCount() override;
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override;
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override;
  std::string GetParamName(u32 index) override;
  tKvResult GetParamAux(u32 index, int* value) override;
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override;
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways, u8 linkFlag,
                     int owner, bool localOnly, bool force) override;
  tKvResult CheckValue(u32 index, float value, int owner) override;
  int GetLockOwner(int index) override;
  tKvResult SetLockOwner(u32 index, int owner) override;
  unsigned RegisterParCallback(IKvParCallback* cb) override;
  bool UnregisterParCallback(u32 handle) override;
  IPpmCntl* GetPpmCntl() override;

  int calls = 0;
  int unregistrations = 0;

 private:
  IKvParams* m_inner;
};

// The studio of the GUI tests: a narrow-card unit (Mesko), a wide-card unit (Pirel), a Selva and
// a Brana, all with cards, and a serial converter, listed in the inventory in that order, ready.
class CStudio {
 public:
  CStudio();
  ~CStudio();
  CNetUnit& Net(size_t i) { return *net[i]; }
  // Index into net of a model.
  CNetUnit& ByModel(const std::wstring& model);

  // The manual loop the converter needs, when no loop was installed before.
  std::unique_ptr<CManualLoop> loop;
  std::vector<std::unique_ptr<CNetUnit>> net;
  std::unique_ptr<CSerialConverter> serial;
  CFakeInvent inventory;
  CFakeProfMan profiles;
};

// The inventory name of the serial converter.
inline const std::wstring kSerialPort = L"/dev/ttyUSB0";

// The cards of a router of the studio simulator for tests that name channels past the first
// card slot: an AD card, a DA card, another AD card and another DA card in card slots 0 to 3; on
// the second generation the last two are the analog base board (two inputs) and the AES/headphone
// base board, whose outputs come in pairs. Units of other families (the desk) get none: they keep
// the boards they have.
std::vector<unitsim::SBoard> RouterCards(const std::string& type, const std::string& serial);

}  // namespace guiunits
