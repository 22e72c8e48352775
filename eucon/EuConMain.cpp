// The core of the EuCon bridge: construction, teardown, unit tracking and surface routing.

#include "eucon/EuConMain.h"

#include <cstdio>

#include "IKvParams.h"
#include "IKvProfMan.h"
#include "UnitEntry.h"
#include "platform/eucon/EuConManager.h"
#include "shared/UnitTables.h"

namespace {

constexpr u32 kModelParam = 0x1000000;  // the unit's model text, key 0
constexpr int kNodeAttrKind = 95;
constexpr int kAttrName = 1;
constexpr int kAttrLabel = 5;
const char kNodeName[] = "Korvan";

}  // namespace

// Builds the node frozen, fills it with tables, processors and units, then thaws and registers it.
// The inventory registrations come last, so its notifications meet a finished bridge. After an
// early return there is no node and m_hasRecords stays false, which the other methods test for.
CEuConMain::CEuConMain(IKvInvent* inventory, IKvProfMan* profiles, HWND window, int* status,
                       IEuConParts& parts)
    : m_parts(parts), m_outbox(window, this), m_window(window), m_inventory(inventory), m_profiles(profiles) {
  int localStatus = 0;
  if (!status) status = &localStatus;
  // Leaves *status as the caller set it, so a caller has to check both pointers itself, as the
  // master's Init does.
  if (!window || !inventory) return;

  *status = EuConManager::Initialize(2, 32);
  // Status 3 is accepted like 0, and the table status then replaces it. Any other value stays in
  // *status and ends the construction without a node.
  if (*status != 0 && *status != 3) return;

  m_node = std::make_unique<CEuConNode>();
  m_node->Freeze();
  m_node->SetAttribute(kNodeAttrKind, 3);
  char persistence[32];
  snprintf(persistence, sizeof persistence, "%s", kNodeName);
  m_node->SetPersistenceID(persistence);
  m_node->SetAttribute(kAttrName, kNodeName);
  m_node->SetAttribute(kAttrLabel, kNodeName);

  *status = BuildValueTables();

  m_system = m_parts.CreateSystemProcessor(this);
  m_node->RegisterProcessor(*m_system);

  // The node is still frozen here, so EnableMonitor leaves the thaw to the constructor.
  if (profiles && profiles->IsMonitorActive(0)) EnableMonitor(true);

  // The records exist from here on, also for an empty list, so that units that arrive later are
  // published.
  m_hasRecords = true;
  int count = 0;
  SUnitEntry* list = nullptr;
  if (SUCCEEDED(inventory->GetUnits(&count, &list)) && list) {
    for (int i = 0; i < count; ++i) {
      SEuUnitRecord record;
      record.name = list[i].name;
      record.state = list[i].state;
      record.params = list[i].params;
      // Units that are not ready get a manager too: OnUnitStateChanged uses it without a null
      // test.
      record.manager = NewManager(&record.managerId);
      m_units.push_back(std::move(record));
    }
  }
  for (SEuUnitRecord& record : m_units)
    if (IsEligible(record)) record.manager->Bind(record.params, this, m_node.get());
  if (!m_units.empty()) RenumberChannels();

  m_node->Thaw();
  *status = EuConManager::RegisterNode(*m_node, "");

  // A handle of 0 means the registration failed; the destructor unregisters only handles that are
  // not 0.
  m_sinkHandle = inventory->RegisterMessageSink(this, false);
  m_inventHandle = inventory->RegisterInventCallback(this);
  // Without either registration surface moves or unit changes would never arrive: EuCon would look
  // on while doing nothing, so Init fails instead.
  if (m_sinkHandle == 0 || m_inventHandle == 0) *status = E_FAIL;
}

// Takes things down from the outside in: first the inventory registrations, so no more unit
// changes are delivered, then the unit managers while the node they were bound to still exists,
// then processors, tables and the node, and the library last.
CEuConMain::~CEuConMain() {
  if (m_node && !m_node->IsFrozen()) m_node->Freeze();
  if (m_inventory) {
    if (m_sinkHandle) m_inventory->UnregisterMessageSink(static_cast<int>(m_sinkHandle));
    if (m_inventHandle) m_inventory->UnregisterInventCallback(m_inventHandle);
    m_sinkHandle = 0;
    m_inventHandle = 0;
    m_inventory = nullptr;
  }
  for (SEuUnitRecord& record : m_units) record.manager.reset();
  m_units.clear();
  m_hasRecords = false;
  if (m_node) {
    // The node was given a reference to the processor, so it must let go before the processor is
    // freed.
    if (m_system) m_node->UnregisterProcessor(*m_system);
    m_system.reset();
    const bool frozen = m_node->IsFrozen();
    if (!frozen) m_node->Freeze();
    if (m_monitor) m_node->UnregisterProcessor(*m_monitor);
    m_monitor.reset();
    m_mix.reset();
    if (!frozen) {
      m_node->SyncNode();
      m_node->Refresh();
      m_node->Thaw();
    }
    for (const char* name : kTableNames) EuTableManager::RemoveTable(name);
    EuConManager::UnregisterNode(*m_node);
    m_node.reset();
  }
  EuConManager::Destroy();
  // The table wrappers go with the members; records never taken go with the outbox.
}

// The result lets a caller restore the earlier state: keep was = Freeze(true), do the work, then
// call Freeze(was). If the node was already frozen it stays so, otherwise it is thawed.
bool CEuConMain::Freeze(bool freeze) {
  if (!m_node) return true;
  const bool was = m_node->IsFrozen();
  if (freeze) {
    if (!was) m_node->Freeze();
  } else if (was) {
    m_node->Refresh();
    m_node->Thaw();
  }
  return was;
}

bool CEuConMain::FreezeMonitor(bool freeze) {
  // A frozen node takes precedence: the request is dropped, not stored for later, and true tells
  // the caller so.
  if (m_node && m_node->IsFrozen()) return true;
  if (m_monitor) {
    if (freeze != m_monitorFrozen) {
      if (freeze)
        m_monitor->Freeze();
      else
        m_monitor->Thaw();
    }
    m_monitorFrozen = freeze;
  }
  return false;
}

// May be called repeatedly: enabling keeps a monitor processor and mix manager that already exist,
// and only Attach runs again.
bool CEuConMain::EnableMonitor(bool enable) {
  if (!m_node) return true;
  const bool wasFrozen = m_node->IsFrozen();
  if (!wasFrozen) m_node->Freeze();
  if (enable) {
    if (!m_monitor) {
      m_monitor = m_parts.CreateMonitorProcessor(m_node.get(), m_profiles, this);
      m_node->RegisterProcessor(*m_monitor);
    }
    if (!m_mix) {
      m_mix = m_parts.CreateMixManager(m_window, this);
      m_node->RegisterProcessor(m_mix->Processor());
    }
    m_mix->Attach(m_node.get(), m_profiles, this);
  } else {
    if (m_monitor) m_node->UnregisterProcessor(*m_monitor);
    m_monitor.reset();
    m_mix.reset();
  }
  // Only the call that froze the node thaws it, so a caller that had frozen it earlier can go on
  // making changes.
  if (!wasFrozen) {
    m_node->SyncNode();
    m_node->Refresh();
    m_node->Thaw();
  }
  return true;
}

// Gives each manager the first number of its strips and moves on by its strip count. Units with 8,
// 0 and 4 strips start at 1, 9 and 9, and the last strip is 12.
bool CEuConMain::RenumberChannels() {
  if (!m_node || !m_hasRecords) return true;
  unsigned next = 1;
  for (SEuUnitRecord& record : m_units) {
    if (!record.manager) continue;
    record.manager->Renumber(next);
    next += record.manager->GetStripCount();
  }
  return true;
}

// Decides whether a unit may be bound: it must be ready and not a compact converter. Without a
// parameter set there is no model to test, so the state alone decides.
bool CEuConMain::IsEligible(const SEuUnitRecord& record) const {
  if (record.state != kUnitReady) return false;
  if (!record.params) return true;
  std::wstring model;
  u32 row = 0;
  if (record.params->FindParam(kModelParam, 0, &row) == KV_OK) record.params->GetValue(row, nullptr, &model);
  return !IsCompactConverter(model);
}

// Ids start at 1 and are not reused. That leaves 0 for monitor and mix records, and a late record
// of a removed unit cannot reach a newer manager.
std::unique_ptr<IEuUnitManager> CEuConMain::NewManager(u64* id) {
  *id = m_nextManagerId++;
  return m_parts.CreateUnitManager(m_window, this, *id);
}

// Applies the stored freeze again after a unit change. FreezeMonitor would not do this, as it acts
// only when the request differs from the flag.
void CEuConMain::RefreezeMonitor() {
  if (m_monitorFrozen && m_monitor) m_monitor->Freeze();
}

HRESULT CEuConMain::OnUnitStateChanged(std::wstring name, int state) {
  if (!m_hasRecords) return E_ACCESSDENIED;
  // Of two records with one name, the first takes the state.
  SEuUnitRecord* record = nullptr;
  for (SEuUnitRecord& r : m_units)
    if (r.name == name) {
      record = &r;
      break;
    }
  // An unknown name is not an error; units are added only by a list change.
  if (!record) return S_OK;
  // Must be stored before IsEligible, which reads the state from the record.
  record->state = state;
  if (state == kUnitReady) {
    if (IsEligible(*record)) {
      record->manager->Bind(record->params, this, m_node.get());
      record->manager->FreezeStrips(false);
      RenumberChannels();
    }
  } else {
    // The manager is kept and the strips keep their numbers; they are only frozen until the unit
    // reports ready again.
    record->manager->FreezeStrips(true);
  }
  RefreezeMonitor();
  return S_OK;
}

// Builds the new records beside the old ones, moves over the managers of units that stay, and then
// drops the rest. A null list is refused even with a count of 0, so an empty inventory needs a
// valid pointer.
HRESULT CEuConMain::OnUnitListChanged(unsigned count, const SUnitEntry* list) {
  if (!list) return E_POINTER;
  if (!m_hasRecords) return E_ACCESSDENIED;
  std::vector<SEuUnitRecord> fresh(count);
  for (unsigned i = 0; i < count; ++i) {
    SEuUnitRecord& record = fresh[i];
    record.name = list[i].name;
    record.state = list[i].state;
    record.params = list[i].params;
    // A unit that stays keeps its manager. The same name with another parameter set is another
    // unit: the old one left and a new one arrived.
    for (SEuUnitRecord& old : m_units) {
      // A manager that was moved out is null, so two new entries with the same name and parameters
      // cannot both claim it.
      if (old.manager && old.name == record.name && old.params == record.params) {
        record.manager = std::move(old.manager);
        // The id moves with its manager, so surface records already posted still find their unit.
        record.managerId = old.managerId;
        break;
      }
    }
    if (record.manager) continue;
    record.manager = NewManager(&record.managerId);
    if (record.state != kUnitReady) {
      record.manager->FreezeStrips(true);
    } else if (IsEligible(record)) {
      record.manager->Bind(record.params, this, m_node.get());
      record.manager->FreezeStrips(false);
    }
  }
  // Units that left: the inventory announces the list while their models still exist, so their
  // managers unregister from them as they go.
  for (SEuUnitRecord& old : m_units) old.manager.reset();
  m_units = std::move(fresh);
  if (m_node && !m_units.empty()) RenumberChannels();
  RefreezeMonitor();
  return S_OK;
}

// Handles a surface record on the UI thread. wParam is the key under which the outbox holds it,
// and Take hands over ownership; a key that yields nothing is ignored. Owner 0 is routed by kind,
// any other owner by manager id.
LRESULT CEuConMain::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_SINK_EVENT || wParam == 0) return 0;
  std::unique_ptr<SSurfaceChange> change = m_outbox.Take(wParam);
  if (!change) return 0;
  if (change->owner == 0 && change->kind == EU_KIND_MONITOR) {
    // If the monitor was disabled after the record was posted, the record is freed on return.
    if (m_monitor) m_monitor->ApplyControlChange(std::move(change));
    return 0;
  }
  if (change->owner == 0 && change->kind == EU_KIND_MIX) {
    if (m_mix) m_mix->RouteMessage(std::move(change));
    return 0;
  }
  for (SEuUnitRecord& record : m_units) {
    if (record.manager && record.managerId == change->owner) {
      record.manager->RouteMessage(std::move(change));
      return 0;
    }
  }
  // No consumer: the record goes here.
  return 0;
}

// Touches only the outbox, not the unit list or processors that the UI thread changes.
bool CEuConMain::PostSurfaceChange(std::unique_ptr<SSurfaceChange> change) {
  return m_outbox.Post(std::move(change));
}

// Reads as off when construction ended before the system processor was created.
bool CEuConMain::IsSystemSwitchOn() {
  return m_system && m_system->IsSystemSwitchOn();
}
