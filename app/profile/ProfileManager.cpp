// The profile manager: the profile unit and the remotes, the monitor processing's on/off state, and
// the inventory's reports about the units that carry them.

#include "ProfileManager.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"

#include "GulmoManager.h"
#include "MonProcProf.h"

#include "EuConMaster.h"
#include "IKvParams.h"
#include "shared/ChannelTables.h"
#include "shared/UnitTables.h"

#include <utility>

namespace {

// Binds one monitor profile to real units: it keeps the serial and type of the profile unit, while
// the remote manager holds the remote serials by slot. Serials are turned into devices or
// parameter sets again at each use, so a unit may vanish and return without leaving a stale
// pointer here. SetProfileUnit and SetMonitorActive drive the processing, the remotes and the
// EuCon master from above. The inventory callbacks drive the same parts from below when units
// change state, leave the list or change a parameter. The desktop controller is reached through
// the profile unit's own parameters.
constexpr u32 kSerialParam = 0x1000020;
constexpr u32 kSampleRateParam = 0x80098;

bool IsDesk(const std::wstring& type) {
  return UnitFamilyOf(type) == tUnitFamily::Desk;
}

// The router source number of the profile unit's first sum function.
int SumSourceBase(const std::wstring& type) {
  switch (UnitFamilyOf(type)) {
    case tUnitFamily::Desk:
      return 65;
    case tUnitFamily::SecondGen:
      return 2497;
    case tUnitFamily::Other:
      break;
  }
  // Shared by the Other family and any value the switch does not name, so an unrecognised type
  // still gets a defined base.
  return 977;
}

// The serial text a unit reports; false when the unit has no readable serial.
bool ReadSerial(IKvParams* params, std::wstring* serial) {
  u32 row = 0;
  if (!params || params->FindParam(kSerialParam, 0, &row) != KV_OK) return false;
  // The row that FindParam returned addresses the value; only the text is wanted, so the numeric
  // output is null.
  return params->GetValue(row, nullptr, serial) == KV_OK;
}

}  // namespace

// The default clock turns milliseconds into nanoseconds: 1500 ms becomes 1,500,000,000 ns. Parts
// that were not supplied get their defaults in the body, before the callbacks are registered, so
// the inventory cannot call in while the processing or the remotes are still missing.
CProfileManager::CProfileManager(IKvInvent* inventory, std::function<void()> rediscover,
                                 std::function<void(bool)> profileModified, SProfileParts parts)
    : CGroupModel(profileModified),
      m_inventory(inventory),
      m_inventParam(dynamic_cast<IKvInventParam*>(inventory)),
      m_rediscover(std::move(rediscover)),
      m_unitRecordOf(parts.unitRecordOf ? std::move(parts.unitRecordOf) : UnitRecordOfDevice),
      m_connectDevice(std::move(parts.connectDevice)),
      m_clock([] { return GetTickCount64() * 1'000'000ull; }) {
  if (!m_connectDevice)
    m_connectDevice = [this](SDevInfo* dev) {
      // An inventory of another class makes the cast null, and the default connector then does
      // nothing.
      if (auto* inventory = dynamic_cast<CInventoryMaster*>(m_inventory)) inventory->AddUnit(nullptr, dev);
    };
  // The processing registers with the groups and adds the talkback input group while it is made.
  if (!parts.makeMonitorProcessing) parts.makeMonitorProcessing = MakeMonitorProcessing;
  m_monProc = parts.makeMonitorProcessing(this, profileModified);
  SetMonitorProcessing(m_monProc.get());
  if (!parts.makeRemoteManager)
    parts.makeRemoteManager = [](IKvProfMan* profile, std::function<void(bool)> modified) {
      return std::make_unique<CGulmoManager>(profile, std::move(modified));
    };
  m_remotes = parts.makeRemoteManager(this, profileModified);
  if (m_inventory) m_inventHandle = m_inventory->RegisterInventCallback(this);
  if (m_inventParam) m_paramHandle = m_inventParam->RegisterParCallback(this);
}

CProfileManager::~CProfileManager() {
  // Callbacks go first, so no inventory report reaches a half-destroyed manager. A handle of 0
  // means nothing was registered.
  if (m_inventory && m_inventHandle) m_inventory->UnregisterInventCallback(m_inventHandle);
  if (m_inventParam && m_paramHandle) m_inventParam->UnregisterParCallback(m_paramHandle);
  // The remote manager was made last, with a pointer to this profile, so it is destroyed before
  // the processing.
  m_remotes.reset();
  // The processing unregisters from the groups while the model still exists.
  SetMonitorProcessing(nullptr);
  m_monProc.reset();
}

// --- devices and units ---------------------------------------------------------------------------

SUnitRecord* CProfileManager::UnitRecordOf(SDevInfo* dev) {
  return dev && m_unitRecordOf ? m_unitRecordOf(dev) : nullptr;
}

IKvParams* CProfileManager::DeviceParams(SDevInfo* dev) {
  SUnitRecord* record = UnitRecordOf(dev);
  return record ? record->params : nullptr;
}

bool CProfileManager::DeviceReady(SDevInfo* dev) {
  SUnitRecord* record = UnitRecordOf(dev);
  // This is an equality test, not a bit test: one extra status flag makes the unit not ready. A
  // null device or a missing record also gives false.
  return record && record->statusFlags == US_READY;
}

IKvParams* CProfileManager::FindUnitParams(const std::wstring& serial) {
  if (!m_inventory || serial.empty()) return nullptr;
  int count = 0;
  SUnitEntry* list = nullptr;
  // A failed call and a null list are treated like an unknown serial, so callers have one null
  // result to handle.
  if (FAILED(m_inventory->GetUnits(&count, &list)) || !list) return nullptr;
  for (int i = 0; i < count; ++i) {
    std::wstring text;
    if (ReadSerial(list[i].params, &text) && text == serial) return list[i].params;
  }
  return nullptr;
}

SDevInfo* CProfileManager::LookUpDevice(const std::wstring& serial) {
  if (!m_inventory || serial.empty()) return nullptr;
  const int count = m_inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* dev = m_inventory->GetDevice(static_cast<unsigned>(i));
    if (dev && dev->serial == serial) return dev;
  }
  return nullptr;
}

IKvParams* CProfileManager::GetProfileUnit(int* lockOwner) {
  // This is the owner stored by the last SetMainUnit, not a fresh query, and it is written even
  // when the unit itself is not found.
  if (lockOwner) *lockOwner = m_lockOwner;
  return FindUnitParams(m_unitSerial);
}

void CProfileManager::SetEuConMaster(std::shared_ptr<CEuConMaster> master) {
  m_euCon = std::move(master);
}

void CProfileManager::SetFileProfileUnit(std::wstring serial, std::wstring typeName, CardList cards) {
  m_fileUnitSerial = std::move(serial);
  m_fileUnitType = std::move(typeName);
  m_fileCards = std::move(cards);
}

// --- IKvProfMan ----------------------------------------------------------------------------------

HRESULT CProfileManager::SetMonitorActive(unsigned profile, bool active, int options) {
  // There is one profile, number 0; other numbers succeed without effect. Switching on needs a
  // discovered device with the profile unit's serial, otherwise the request is carried out as
  // switching off.
  if (!m_monProc || !m_remotes) return E_ACCESSDENIED;
  if (profile != 0) return S_OK;
  SDevInfo* dev = LookUpDevice(m_unitSerial);
  const bool effective = active && dev;
  // Read before SetActive so the end of the method can tell whether anything changed. With the
  // monitor off and no device found, a request to switch on stays off and sends no notification.
  const bool before = m_monProc->IsActive();
  m_monProc->SetActive(effective, options);
  if (effective) {
    for (unsigned p = 0; p < GroupCount(); ++p) m_monProc->ValidateSetReferences(&GroupAt(p));
  }
  if (IsDesk(m_unitType)) m_remotes->SetRemoteUnit(kDeskController, effective, DeviceParams(dev));
  if (std::wstring* serials = RemoteSerials()) {
    for (unsigned slot = 0; slot < kRemoteSlots; ++slot) {
      if (serials[slot].empty()) continue;
      m_remotes->SetRemoteUnit(slot, effective, DeviceParams(LookUpDevice(serials[slot])));
    }
  }
  // The local shared pointer keeps the master alive for the whole call, even if SetEuConMaster
  // replaces the member meanwhile.
  if (std::shared_ptr<CEuConMaster> euCon = m_euCon) euCon->EnableMonitor(effective);
  if (effective != before) NotifyProfile(PC_MONITOR, 0);
  return S_OK;
}

HRESULT CProfileManager::FreezeMonitor(unsigned profile, bool freeze) {
  if (profile != 0) return S_OK;
  if (std::shared_ptr<CEuConMaster> euCon = m_euCon) euCon->FreezeMonitor(freeze);
  return S_OK;
}

bool CProfileManager::IsMonitorActive(unsigned profile) {
  return profile == 0 && m_monProc && m_monProc->IsActive();
}

IKvParams* CProfileManager::GetMonitorParams(unsigned profile) {
  return profile == 0 && m_monProc ? m_monProc->GetParams() : nullptr;
}

IKvGulmoConfig* CProfileManager::GetGulmoConfig() {
  return m_remotes ? m_remotes->GetGulmoConfig() : nullptr;
}

// --- profile unit and remotes --------------------------------------------------------------------

HRESULT CProfileManager::SetProfileUnit(std::wstring serial, bool remote, int slot) {
  if (GroupCount() == 0 || !m_monProc || !m_remotes) return E_ACCESSDENIED;
  // Choosing the current profile unit again is a no-op. Remote requests skip this test because
  // their serial is compared with the slots instead.
  if (!remote && serial == m_unitSerial) return S_OK;
  if (!m_inventory) return E_ACCESSDENIED;
  SDevInfo* dev = LookUpDevice(serial);
  if (remote) return SetRemoteSlot(serial, slot, dev);
  if (!dev) {
    // Must run before the serial and type are cleared: it uses the type to find out whether the
    // desk controller has to be switched off and the serial to find its device.
    SetMonitorActive(0, false, 0);
    m_unitSerial.clear();
    m_unitType.clear();
    return E_FAIL;
  }
  return SetMainUnit(serial, dev);
}

HRESULT CProfileManager::SetRemoteSlot(const std::wstring& serial, int slot, SDevInfo* dev) {
  std::wstring* serials = RemoteSerials();
  if (!serials) return E_ACCESSDENIED;
  // A negative slot asks for the first empty one: with slots 0 and 1 taken it becomes 2. A slot
  // holding UnattachedText is not empty, so it is passed over and its assignments stay reserved.
  if (slot < 0) {
    slot = static_cast<int>(kRemoteSlots);
    for (unsigned s = 0; s < kRemoteSlots; ++s)
      if (serials[s].empty()) {
        slot = static_cast<int>(s);
        break;
      }
  }
  if (slot >= static_cast<int>(kRemoteSlots) && slot != static_cast<int>(kDeskController))
    return E_ACCESSDENIED;
  const unsigned target = static_cast<unsigned>(slot);

  // A slot without unit keeps its assignments under the "<unattached>" name.
  const std::wstring name = serial.empty() ? UnattachedText : serial;
  // kRemoteSlots stands for "no slot holds this unit". An empty serial skips the search, since
  // several slots may carry the unattached name at once.
  unsigned holder = kRemoteSlots;
  if (!serial.empty())
    for (unsigned s = 0; s < kRemoteSlots && holder == kRemoteSlots; ++s)
      if (serials[s] == name) holder = s;

  if (target == kDeskController) {
    m_remotes->SetRemoteUnit(kDeskController, false, DeviceParams(dev));
  } else if (target != holder) {
    // Moving a unit from slot 2 to slot 5 switches off slot 5's former unit, then slot 2, and
    // marks slot 2 unattached. Slot 5 gets the new serial only at the end, because the old one is
    // needed here to find its device.
    if (!serials[target].empty() && serials[target] != UnattachedText)
      m_remotes->SetRemoteUnit(target, false, DeviceParams(LookUpDevice(serials[target])));
    // A unit is never the remote of two slots.
    if (holder < kRemoteSlots && serials[holder] != UnattachedText) {
      m_remotes->SetRemoteUnit(holder, false, DeviceParams(LookUpDevice(serials[holder])));
      serials[holder] = UnattachedText;
    }
  }

  // A remote is switched on only when both it and the profile unit are ready. Otherwise the slot
  // just gets a client without parameters, and OnUnitStateChanged can switch it on later.
  if (DeviceReady(dev) && DeviceReady(LookUpDevice(m_unitSerial)))
    m_remotes->SetRemoteUnit(target, true, DeviceParams(dev));
  else
    m_remotes->SetClient(target, true, nullptr);
  if (target < kRemoteSlots) serials[target] = name;
  NotifyProfile(PC_UNITS, 0);
  return S_OK;
}

HRESULT CProfileManager::SetMainUnit(const std::wstring& serial, SDevInfo* dev) {
  if (m_monProc->IsActive()) m_monProc->Deactivate(0);
  // GetProfileUnit looks the unit up by m_unitSerial, so the old desk must be released before that
  // serial is overwritten.
  if (IsDesk(m_unitType)) m_remotes->SetRemoteUnit(kDeskController, false, GetProfileUnit(nullptr));
  // With no unit attached yet, the one named in the profile file acts as the old unit, so the
  // file's channel references can be mapped to the new hardware.
  if (m_unitSerial.empty()) m_unitSerial = m_fileUnitSerial;
  if (m_unitType.empty()) m_unitType = m_fileUnitType;

  ChannelMap newMap, profileMap;
  bool checked = false;
  if (!m_unitType.empty()) {
    // The file's cards serve one check only. They are taken out beforehand, so a later unit change
    // cannot be compared with boards from an old file.
    CardList cards = std::move(m_fileCards);
    m_fileCards.clear();
    // A failed check returns before the new serial and type are adopted and before any channel
    // reference is changed.
    if (!CheckUnitHardware(serial, m_unitSerial, m_unitType, cards, newMap, profileMap)) return E_KV_INVALID;
    checked = true;
  }

  m_unitSerial = serial;
  m_unitType = dev->typeName;
  m_lockOwner = 0;
  HRESULT hr = S_OK;
  SUnitRecord* record = UnitRecordOf(dev);
  // Without parameters the unit is still adopted by name and PC_UNITS is still sent, but the
  // groups stay untouched and the caller gets E_ACCESSDENIED.
  if (!record || !record->params) {
    hr = E_ACCESSDENIED;
  } else {
    m_monProc->SetSumSourceBase(SumSourceBase(m_unitType));
    m_lockOwner = record->params->GetLockOwner(-1);
    if (checked) {
      // The set members follow their channels onto the new unit.
      m_monProc->ClaimOutputs(nullptr, false);
      for (unsigned p = 0; p < GroupCount(); ++p) {
        SGroup& g = GroupAt(p);
        // Only input and output sets are remapped; the references of other group types are left as
        // they are. The last argument of RemapChannel tells outputs from inputs.
        if (g.type != GT_INPUT_SET && g.type != GT_OUTPUT_SET) continue;
        for (u32 i = 0; i < g.count; ++i)
          g.elements[i].ref = RemapChannel(profileMap, newMap, g.elements[i].ref, g.type == GT_OUTPUT_SET);
      }
    }
    for (unsigned p = 0; p < GroupCount(); ++p) {
      SGroup& g = GroupAt(p);
      // Every element of every group is stamped with the new unit's id, even when no channel maps
      // were built.
      for (u32 i = 0; i < g.count; ++i) g.elements[i].unit = dev->unitId;
    }
    for (unsigned p = 0; p < GroupCount(); ++p) {
      m_monProc->ClaimOutputs(&GroupAt(p), false);
      // The count is read again because ClaimOutputs runs in between; if the group list shrank
      // there, GroupAt would get an index past its end.
      if (p < GroupCount()) m_monProc->ValidateSetReferences(&GroupAt(p));
    }
    // A new unit's EQ resources are scanned by the switch-on work only while the processing is on;
    // a unit the processing does not drive is left untouched.
    m_monProc->Activate(m_monProc->IsActive());
    if (IsDesk(m_unitType)) m_remotes->SetRemoteUnit(kDeskController, true, record->params);
  }
  NotifyProfile(PC_UNITS, 0);
  return hr;
}

HRESULT CProfileManager::RemoveRemote(unsigned slot) {
  std::wstring* serials = RemoteSerials();
  if (slot >= kRemoteSlots || !serials) return E_ACCESSDENIED;
  // An already empty slot counts as success and sends no notification, so the call can be
  // repeated.
  if (serials[slot].empty()) return S_OK;
  m_remotes->SetClient(slot, false, DeviceParams(LookUpDevice(serials[slot])));
  serials[slot].clear();
  NotifyProfile(PC_UNITS, 0);
  return S_OK;
}

// Clients are detached first, then the monitor is switched off, then the groups are emptied, and
// the serial and type are cleared only after that, because the earlier steps still look devices up
// through them.
bool CProfileManager::CloseProfile(bool thaw) {
  const std::shared_ptr<CEuConMaster> euCon = m_euCon;
  const bool frozen = euCon ? euCon->FreezeNode(true) : false;
  if (std::wstring* serials = RemoteSerials())
    for (unsigned slot = 0; slot < kRemoteSlots; ++slot)
      if (!serials[slot].empty()) RemoveRemote(slot);
  if (m_remotes && IsDesk(m_unitType) && !m_unitSerial.empty())
    m_remotes->SetClient(kDeskController, false, DeviceParams(LookUpDevice(m_unitSerial)));
  m_fileMonitorOn = false;
  m_fileUnitSerial.clear();
  m_fileUnitType.clear();
  m_fileCards.clear();
  SetMonitorActive(0, false, 1);
  ClearProfileGroups();
  m_unitSerial.clear();
  m_unitType.clear();
  NotifyProfile(PC_UNITS, 0);
  // Thaws only what this call froze: a node that was already frozen stays frozen, and the return
  // value tells the caller so.
  if (euCon && thaw && !frozen) euCon->FreezeNode(false);
  // Comes last, so that false is the final modified state reported, whatever the clearing above
  // reported.
  ProfileModified(false);
  return frozen;
}

// --- inventory observers -------------------------------------------------------------------------

HRESULT CProfileManager::OnUnitStateChanged(std::wstring name, int state) {
  if (!m_inventory) return E_ACCESSDENIED;
  SDevInfo* dev = LookUpDevice(name);
  if (!dev) return S_OK;
  std::wstring* serials = RemoteSerials();
  if (name == m_unitSerial) {
    // A ready profile unit counts as up only while the processing is active; otherwise the monitor
    // is frozen and the remotes are switched off, just as when the unit is lost.
    const bool up = state == USTATE_READY && m_monProc && m_monProc->IsActive();
    if (up) {
      SetMonitorActive(0, true, 0);
      FreezeMonitor(0, false);
    } else {
      FreezeMonitor(0, true);
    }
    if (m_remotes && m_remotes->HasClient(kDeskController))
      m_remotes->SetRemoteUnit(kDeskController, up, DeviceParams(dev));
    if (serials) {
      for (unsigned slot = 0; slot < kRemoteSlots; ++slot) {
        if (serials[slot].empty() || serials[slot] == UnattachedText) continue;
        SDevInfo* remote = LookUpDevice(serials[slot]);
        // Each remote follows the profile unit: it is on only when that unit is up and the remote
        // itself is ready, so one report can switch all slots.
        m_remotes->SetRemoteUnit(slot, up && DeviceReady(remote), DeviceParams(remote));
      }
    }
    return S_OK;
  }
  if (!serials || !UnitRecordOf(dev)) return S_OK;
  for (unsigned slot = 0; slot < kRemoteSlots; ++slot) {
    if (serials[slot] != name) continue;
    // The reported state is not used for a remote; readiness is read from the records of both
    // units.
    m_remotes->SetRemoteUnit(slot, DeviceReady(dev) && DeviceReady(LookUpDevice(m_unitSerial)),
                             DeviceParams(dev));
    break;
  }
  return S_OK;
}

HRESULT CProfileManager::OnUnitListChanged(unsigned count, const SUnitEntry* list) {
  // A null list is ignored, whereas a list with a count of 0 means that no unit is present and
  // runs the full switch-off below.
  if (!list) return S_OK;
  std::wstring* serials = RemoteSerials();
  bool present = false;
  IKvParams* slotUnit[kRemoteSlots] = {};
  // The list is the inventory's snapshot: read all of it before calling anything.
  for (unsigned i = 0; i < count; ++i) {
    std::wstring text;
    // Units with an empty serial are skipped, since an empty text would match empty slots, and
    // also the profile unit's serial when none is set.
    if (!ReadSerial(list[i].params, &text) || text.empty()) continue;
    if (text == m_unitSerial) present = true;
    if (serials)
      for (unsigned slot = 0; slot < kRemoteSlots; ++slot)
        if (serials[slot] == text) slotUnit[slot] = list[i].params;
  }
  if (!present) {
    FreezeMonitor(0, true);
    if (std::shared_ptr<CEuConMaster> euCon = m_euCon) euCon->EnableMonitor(false);
    if (m_remotes) m_remotes->SetRemoteUnit(kDeskController, false, nullptr);
  }
  if (serials)
    for (unsigned slot = 0; slot < kRemoteSlots; ++slot)
      if (!serials[slot].empty() && (!present || !slotUnit[slot]))
        m_remotes->SetRemoteUnit(slot, false, slotUnit[slot]);
  return S_OK;
}

tKvResult CProfileManager::OnUnitParChanged(SSerialInfo* /*port*/, SDevInfo* device, int /*event*/,
                                            unsigned index, float /*value*/, const std::wstring* /*text*/) {
  if (!device) return KV_OK;
  IKvParams* params = DeviceParams(device);
  if (!params || !m_monProc) return KV_BAD_ARG;
  if (device->serial != m_unitSerial) return KV_OK;
  SParamDesc desc;
  // The callback gives a row index, which has to be turned into a parameter id before it can be
  // compared.
  if (params->GetParamDesc(index, &desc) != KV_OK) return KV_BAD_ARG;
  // The profile unit's sample rate decides which EQ resources it has, whoever changed it.
  if (desc.paramId == kSampleRateParam) {
    // The scan comes before ComputeMonitor, so the monitor is computed with the EQ resources found
    // at the new sample rate.
    m_monProc->ScanEqResources(true, m_monProc->IsActive());
    m_monProc->ComputeMonitor(0, 0, false, 7);
  }
  return KV_OK;
}
