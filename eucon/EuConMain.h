#pragma once

// The core of the EuCon bridge, alive between the master's Init and Exit: it starts the client
// library's manager, builds the node with its value tables and "System" processor, follows the
// inventory's unit list with one unit manager per unit, creates and removes the monitor processor
// and the mix manager with the profile's monitor processing, and routes the surface records that
// the client threads post to the UI thread to the part they belong to.

#include <memory>
#include <string>
#include <vector>

#include "IKvInvent.h"
#include "IKvInventCallback.h"
#include "IKvMessages.h"
#include "eucon/EuConNode.h"
#include "eucon/EuConParts.h"
#include "eucon/SurfaceOutbox.h"
#include "platform/eucon/EuPrimitiveTable.h"

class IKvParams;
class IKvProfMan;

// One entry of the inventory's unit list as the bridge follows it.
struct SEuUnitRecord {
  std::wstring name;
  int state = 0;  // a tUnitState; 8 = ready
  IKvParams* params = nullptr;
  std::unique_ptr<IEuUnitManager> manager;  // every record has one
  u64 managerId = 0;                        // the id its strips' records carry
};

class CEuConMain final : public IKvInventCallback, public IKvMessages {
 public:
  static constexpr int kUnitReady = 8;
  static constexpr unsigned kTableCount = 5;
  // The value tables, in the order they are built, added and removed.
  static const char* const kTableNames[kTableCount];

  // Builds everything; the status (0 = success) is the last of: the manager's initialisation, the
  // last table added, the node's registration; a failed sink or inventory registration sets E_FAIL.
  CEuConMain(IKvInvent* inventory, IKvProfMan* profiles, HWND window, int* status, IEuConParts& parts);
  ~CEuConMain();
  CEuConMain(const CEuConMain&) = delete;
  CEuConMain& operator=(const CEuConMain&) = delete;

  // Whether the node was frozen before; freeze: freezes it unless frozen; thaw: when frozen,
  // refreshes and thaws it. True without a node.
  bool Freeze(bool freeze);
  // True (and nothing else) while the node is frozen; else freezes or thaws the monitor processor
  // when the request differs from the stored flag, stores the flag when a monitor processor
  // exists, and returns false.
  bool FreezeMonitor(bool freeze);
  // Creates or removes the monitor processor and the mix manager; always true.
  bool EnableMonitor(bool enable);
  // Builds and adds the five value tables; the status of the last one added.
  int BuildValueTables();
  // Numbers all input strips 1, 2, 3 ... across the units in list order.
  bool RenumberChannels();

  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Any thread: posts a surface record to the UI thread (the processors' primitive callbacks).
  bool PostSurfaceChange(std::unique_ptr<SSurfaceChange> change);
  bool IsSystemSwitchOn();
  CEuConNode* GetNode() const { return m_node.get(); }
  HWND GetMessageWindow() const { return m_window; }
  IKvMessages* GetSink() { return this; }

  // What the bridge follows (tests and diagnostics).
  bool HasRecords() const { return m_hasRecords; }
  const std::vector<SEuUnitRecord>& GetRecords() const { return m_units; }
  bool HasMonitor() const { return m_monitor != nullptr; }
  CEuMonitorProcessorBase* GetMonitor() const { return m_monitor.get(); }
  CEuSystemProcessorBase* GetSystemProcessor() const { return m_system.get(); }
  IEuMixManager* GetMix() const { return m_mix.get(); }
  bool IsMonitorFrozen() const { return m_monitorFrozen; }
  size_t PendingSurfaceChanges() const { return m_outbox.Pending(); }

 private:
  bool IsEligible(const SEuUnitRecord& record) const;
  std::unique_ptr<IEuUnitManager> NewManager(u64* id);
  void RefreezeMonitor();

  IEuConParts& m_parts;
  // Declared first so that it goes last: records still in flight are freed with it.
  CSurfaceOutbox m_outbox;
  EuPrimitiveTable m_tables[kTableCount];
  std::unique_ptr<CEuSystemProcessorBase> m_system;
  HWND m_window = nullptr;
  unsigned m_sinkHandle = 0;
  std::unique_ptr<CEuConNode> m_node;
  IKvInvent* m_inventory = nullptr;
  IKvProfMan* m_profiles = nullptr;
  unsigned m_inventHandle = 0;
  bool m_hasRecords = false;
  std::vector<SEuUnitRecord> m_units;
  std::unique_ptr<CEuMonitorProcessorBase> m_monitor;
  bool m_monitorFrozen = false;
  std::unique_ptr<IEuMixManager> m_mix;
  u64 m_nextManagerId = 1;
};
