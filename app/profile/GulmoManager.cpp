// The remote manager: clients, assignments with their rules and defaults, layer flags, the
// observers of the assignments, and the indicators that follow the monitor parameters.

#include "GulmoManager.h"

#include "MonProcProf.h"
#include "RemoteControls.h"

#include <cmath>
#include <utility>

namespace {

using MP = CMonProcProf;

// Template of an empty assignment. Row -1 is what makes a key unassigned. SetRemoteKey keeps the
// two colours as given, while SetDeskKey replaces them with the desk's own. Layer events also pass
// it, as they have no key to report.
const SKeyAssign kUnassigned{KM_NONE, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1};
constexpr u32 kDeskUnassignedOn = 0xFF00C800u;

// Relies on the order of tKvResult: each code from KV_INACTIVE up to KV_NOT_FOUND means the
// parameter cannot serve a key, so a code inserted between them would count as unusable too.
bool Unusable(tKvResult check) {
  return check >= KV_INACTIVE && check <= KV_NOT_FOUND;
}

}  // namespace

CGulmoManager::CGulmoManager(IKvProfMan* profile, std::function<void(bool)> profileModified)
    : m_profile(profile), m_profileModified(std::move(profileModified)) {
  if (!m_profile) return;
  // True even if the profile yields no groups or no monitor parameters, which is why the methods
  // below test those pointers separately.
  m_hasTables = true;
  m_groups = m_profile->GetGroups();
  m_monitor = m_profile->GetMonitorParams(0);
  if (m_monitor) m_parHandle = m_monitor->RegisterParCallback(this);
  if (m_groups) m_grpHandle = m_groups->RegisterGrpCallback(this);
}

CGulmoManager::~CGulmoManager() {
  // Callbacks are withdrawn before the clients go, so a parameter change cannot reach a client
  // that is being destroyed. The monitor and groups objects must therefore outlive this manager. A
  // handle of 0 means nothing was registered.
  if (m_monitor && m_parHandle) m_monitor->UnregisterParCallback(m_parHandle);
  if (m_groups && m_grpHandle) m_groups->UnregisterGrpCallback(m_grpHandle);
  for (auto& client : m_clients) client.reset();
  m_desk.reset();
}

CGulmoClient* CGulmoManager::RemoteClient(unsigned slot) const {
  return slot < kRemoteSlots ? m_clients[slot].get() : nullptr;
}

void CGulmoManager::Modified() {
  if (m_profileModified) m_profileModified(true);
}

// Empty observer slots are skipped, and the size is read again on each pass. For key events `a` is
// the live table entry, so an observer that keeps the pointer will see later assignments through
// it.
void CGulmoManager::NotifyConf(int event, unsigned remote, unsigned layer, int key, const SKeyAssign& a) {
  for (unsigned i = 0; i < m_observers.size(); ++i)
    if (IKvGulmoConfCallback* cb = m_observers[i]) cb->OnGulmoConfChanged(event, remote, layer, key, &a);
}

// Turns the lookup into a signed row, so that -1 can go straight into an assignment as
// "unassigned". A missing monitor gives the same result as a missing parameter.
int CGulmoManager::MonitorRow(u32 paramId, u32 key) {
  u32 row = 0;
  return m_monitor && m_monitor->FindParam(paramId, key, &row) == KV_OK ? static_cast<int>(row) : -1;
}

int CGulmoManager::ElementActiveRow(unsigned groupType, int monitor, u32 element) {
  const SGroup* g = m_groups ? m_groups->FindGroupByNumber(static_cast<int>(groupType), monitor) : nullptr;
  // An element past the end of the group, or one whose rows are not ready, counts as absent. With
  // two speaker sets, the third default key gets -1 and is cleared.
  if (!g || element >= g->count || !g->elements[element].rowsReady) return -1;
  return static_cast<int>(g->elements[element].rowActive);
}

// --- the profile manager's face --------------------------------------------------------------------

std::wstring* CGulmoManager::GetRemoteSerials() {
  return m_hasTables ? m_serials.data() : nullptr;
}

bool CGulmoManager::HasClient(unsigned remote) {
  if (remote == kDeskController) return m_desk != nullptr;
  return RemoteClient(remote) != nullptr;
}

// Safe to repeat: creating an existing client or removing an absent one changes nothing. `unit`
// matters only on removal. Numbers that are neither a remote slot nor the desk are ignored with
// S_OK.
HRESULT CGulmoManager::SetClient(unsigned remote, bool create, IKvParams* unit) {
  if (!m_hasTables) return S_OK;
  if (remote == kDeskController) {
    if (create && !m_desk) {
      m_desk = std::make_unique<CSelvaFpClient>(m_monitor, m_groups);
    } else if (!create && m_desk) {
      // The client is detached from its unit while it still exists; after the reset nothing would
      // be left to do it.
      m_desk->SetUnit(unit, false);
      m_desk.reset();
    }
  } else if (remote < kRemoteSlots) {
    std::unique_ptr<CGulmoClient>& client = m_clients[remote];
    if (create && !client) {
      client = std::make_unique<CGulmoClient>(m_monitor);
    } else if (!create && client) {
      client->SetUnit(unit, false);
      client.reset();
    }
  }
  return S_OK;
}

// Activation creates a missing client first. Deactivation only detaches the unit and keeps the
// client, so its assignments survive until SetClient removes it. Without a profile no client is
// created and the call has no effect.
HRESULT CGulmoManager::SetRemoteUnit(unsigned remote, bool active, IKvParams* unit) {
  if (remote >= kRemoteSlots && remote != kDeskController) return E_KV_INVALID;
  if (active) SetClient(remote, true, unit);
  if (remote == kDeskController) {
    if (m_desk) m_desk->SetUnit(unit, active);
  } else if (m_clients[remote]) {
    m_clients[remote]->SetUnit(unit, active);
  }
  return S_OK;
}

// --- assignments -----------------------------------------------------------------------------------

const std::wstring* CGulmoManager::GetRemoteNames() {
  // The same array that GetRemoteSerials hands out for writing, but returned even without a
  // profile, when no client exists.
  return m_serials.data();
}

// Each listed mode dictates its hold value, so whatever hold the caller passed is overwritten.
// KM_NONE on an assigned row is resolved from the parameter: talkback becomes KM_RAW with hold 0,
// another parameter KM_MULTI with hold 2. A mode not listed keeps its hold.
void CGulmoManager::NormaliseMode(SKeyAssign* a) {
  switch (a->mode) {
    case KM_NONE: {
      // An assigned key does something: a toggle, or a momentary talkback switch.
      SParamDesc desc;
      // Needs a monitor, which SetKeyAssign guarantees before either setter runs. If the row has
      // no description, the key stays at KM_NONE with its hold unchanged.
      if (m_monitor->GetParamDesc(static_cast<u32>(a->row), &desc) != KV_OK) break;
      const bool talkback = desc.paramId == MP::kTalkbackActive;
      a->mode = talkback ? KM_RAW : KM_MULTI;
      a->hold = talkback ? 0 : 2;
      break;
    }
    case KM_MULTI:
      a->hold = 2;
      break;
    case KM_LATCH:
      a->hold = 5;
      break;
    case KM_RAW:
      a->hold = 0;
      break;
    default:
      break;
  }
}

HRESULT CGulmoManager::SetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign a) {
  // Both setters use the monitor without testing it again, so this check has to come before the
  // dispatch.
  if (!m_monitor) return E_ACCESSDENIED;
  if (remote < kRemoteSlots) return SetRemoteKey(remote, layer, key, a);
  if (remote == kDeskController) return SetDeskKey(layer, key, a);
  return E_KV_INVALID;
}

HRESULT CGulmoManager::SetRemoteKey(unsigned remote, unsigned layer, unsigned key, SKeyAssign a) {
  CGulmoClient* client = RemoteClient(remote);
  SKeyAssign* keys = client && m_hasTables && key < kGulmoKeys ? client->Layer(layer) : nullptr;
  if (!keys) return E_KV_INVALID;
  // Clearing a key resets mode and hold, so a stale mode cannot stay behind with row -1.
  if (a.row < 0) {
    a.mode = KM_NONE;
    a.hold = 0;
  } else if (key != CGulmoClient::kEncoder) {
    // Skipped for the level encoder, whose mode and hold are stored exactly as given.
    NormaliseMode(&a);
  }
  // Stored before the observers are told, so one that reads the key back through GetKeyAssign
  // already finds the new assignment.
  keys[key] = a;
  NotifyConf(GC_KEY, remote, layer, static_cast<int>(key), keys[key]);
  Modified();
  // The indicators show the current layer only; a change to another layer must not disturb them.
  if (layer == client->CurrentLayer()) {
    const float v = AssignedValue(m_monitor, a);
    if (key == CGulmoClient::kEncoder)
      client->ShowLevel(v, a.row < 0);
    else
      client->ShowKey(key, v);
  }
  return S_OK;
}

HRESULT CGulmoManager::SetDeskKey(unsigned row, unsigned key, SKeyAssign a) {
  SKeyAssign* keys = m_desk && key < kDeskControls ? m_desk->Row(row) : nullptr;
  if (!keys) return E_KV_INVALID;
  if (a.row < 0) {
    // The whole assignment is replaced, colours included, so that the colours of kUnassigned do
    // not reach the desk table.
    a = {KM_NONE, 0, kDeskUnassignedOn, CSelvaFpClient::kRowKeyOffColour, -1};
  } else {
    NormaliseMode(&a);
  }
  keys[key] = a;
  NotifyConf(GC_KEY, kDeskController, row, static_cast<int>(key), keys[key]);
  Modified();
  if (row == m_desk->CurrentRow()) {
    const float v = AssignedValue(m_monitor, a);
    if (key == CSelvaFpClient::kEncoder) {
      SParamDesc desc;
      // Row -1 must not be cast and looked up, hence the test before GetParamDesc. An unreadable
      // parameter is shown without a description, and an unassigned encoder with colour 0.
      const bool readable = a.row >= 0 && m_monitor->GetParamDesc(static_cast<u32>(a.row), &desc) == KV_OK;
      m_desk->ShowLevel(v, readable ? &desc : nullptr, a.row < 0 ? 0u : a.onColour, false);
    } else {
      m_desk->ShowKey(key, v, a.offColour, a.onColour, false);
    }
  }
  return S_OK;
}

HRESULT CGulmoManager::GetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign* out) {
  const SKeyAssign* keys = nullptr;
  if (remote < kRemoteSlots && key < kGulmoKeys && m_clients[remote])
    keys = m_clients[remote]->Layer(layer);
  else if (remote == kDeskController && key < kDeskControls && m_desk)
    keys = m_desk->Row(layer);
  // Also catches a layer or row for which the client returned no table; `out` is left untouched on
  // refusal.
  if (!keys || !out) return E_KV_INVALID;
  *out = keys[key];
  return S_OK;
}

bool CGulmoManager::GetLayerActive(unsigned remote, unsigned layer) {
  if (remote < kRemoteSlots) return m_clients[remote] && m_clients[remote]->IsLayerActive(layer);
  if (remote == kDeskController) return m_desk && m_desk->IsRowActive(layer);
  return false;
}

std::unique_ptr<SKeyAssign[]> CGulmoManager::GetLayerKeys(unsigned remote, unsigned layer, unsigned* count) {
  // Set to 0 first, so that a caller that gets nullptr never sees a stale size.
  if (count) *count = 0;
  const SKeyAssign* keys = nullptr;
  unsigned n = 0;
  if (remote < kRemoteSlots && m_clients[remote]) {
    keys = m_clients[remote]->Layer(layer);
    n = kGulmoKeys;
  } else if (remote == kDeskController && m_desk) {
    keys = m_desk->Row(layer);
    n = kDeskControls;
  }
  if (!keys) return nullptr;
  // The caller owns this copy. Editing it changes nothing in the client; changes go back through
  // SetLayerKeys.
  auto copy = std::make_unique<SKeyAssign[]>(n);
  for (unsigned i = 0; i < n; ++i) copy[i] = keys[i];
  if (count) *count = n;
  return copy;
}

// Passes every key through SetKeyAssign, so modes are normalised, and observers and the profile
// are told once per key. A shorter array leaves the remaining keys as they were. The result is
// S_OK even if single keys were refused.
HRESULT CGulmoManager::SetLayerKeys(unsigned remote, unsigned layer, unsigned count, const SKeyAssign* keys) {
  if (count == 0 || !keys) return E_KV_INVALID;
  if (remote < kRemoteSlots && layer < kGulmoLayers) {
    if (!m_clients[remote]) return E_ACCESSDENIED;
  } else if (!(remote == kDeskController && m_desk && layer < kDeskRows)) {
    return E_KV_INVALID;
  }
  // Keys past the table are refused one by one.
  for (unsigned i = 0; i < count; ++i) SetKeyAssign(remote, layer, i, keys[i]);
  return S_OK;
}

HRESULT CGulmoManager::SetLayerActive(unsigned remote, unsigned layer, bool active) {
  if (!m_hasTables) return E_KV_INVALID;
  bool before = false;
  if (remote == kDeskController) {
    if (!m_desk || layer >= kDeskRows || !m_desk->HasTables()) return E_KV_INVALID;
    before = m_desk->IsRowActive(layer);
    m_desk->SetRowActive(layer, active);
  } else if (remote < kRemoteSlots) {
    CGulmoClient* client = m_clients[remote].get();
    if (!client || layer >= kGulmoLayers || !client->HasTables()) return E_KV_INVALID;
    before = client->IsLayerActive(layer);
    client->SetLayerActive(layer, active);
  } else {
    return S_OK;
  }
  // Observers and the modified flag react only to a real change, so repeating a state does not
  // mark the profile as modified.
  if (before == active) return S_OK;
  NotifyConf(GC_LAYER, remote, layer, 0, kUnassigned);
  Modified();
  return S_OK;
}

unsigned CGulmoManager::RegisterConfCallback(IKvGulmoConfCallback* cb) {
  return m_observers.Add(cb);
}

bool CGulmoManager::UnregisterConfCallback(unsigned handle) {
  return m_observers.Remove(handle);
}

// --- defaults --------------------------------------------------------------------------------------

HRESULT CGulmoManager::AssignDefaultKeys(unsigned remote, int layer, int monitor) {
  if (!m_groups || !m_monitor) return E_ACCESSDENIED;
  if (remote < kRemoteSlots && layer < static_cast<int>(kGulmoLayers) &&
      monitor < static_cast<int>(CMonProcProf::kMonitors)) {
    // A negative layer or monitor means all of them. `next` advances only for monitors that have
    // an outputs group: with layer and monitor both -1 and such groups on monitors 0 and 2, layers
    // 0 and 1 are filled. With a fixed layer, the first matching monitor takes it and the loop
    // ends.
    int next = layer < 0 ? 0 : layer;
    const int last = layer < 0 ? static_cast<int>(kGulmoLayers) - 1 : layer;
    const int firstMonitor = monitor < 0 ? 0 : monitor;
    const int lastMonitor = monitor < 0 ? static_cast<int>(CMonProcProf::kMonitors) - 1 : monitor;
    for (int m = firstMonitor; m <= lastMonitor && next <= last; ++m) {
      if (!m_groups->FindGroupByNumber(static_cast<int>(GT_OUTPUTS), m)) continue;
      AssignRemoteLayerDefaults(remote, static_cast<unsigned>(next++), m);
    }
    return S_OK;
  }
  if (remote == kDeskController && layer < static_cast<int>(kDeskRows)) {
    const unsigned first = layer < 0 ? 0u : static_cast<unsigned>(layer);
    const unsigned last = layer < 0 ? kDeskRows - 1 : static_cast<unsigned>(layer);
    for (unsigned r = first; r <= last; ++r) {
      // Rows 0..3 serve the "Control Room" monitor, rows 4..7 "Monitor A" to "Monitor D".
      const long role = r < 4 ? 1 : static_cast<long>(r) - 2;
      // The desk finds its monitor by output role and not by the `monitor` argument: row 4 looks
      // for role 2, row 7 for role 5. The first monitor with that role wins, and a row without one
      // keeps its keys.
      for (u32 m = 0; m < CMonProcProf::kMonitors; ++m) {
        const int row = MonitorRow(MP::kEuConMode, m);
        float v = 0.0f;
        if (row < 0 || m_monitor->GetValue(static_cast<u32>(row), &v, nullptr) != KV_OK ||
            std::lround(v) != role)
          continue;
        AssignDeskRowDefaults(r, static_cast<int>(m));
        break;
      }
    }
    return S_OK;
  }
  return E_KV_INVALID;
}

HRESULT CGulmoManager::AssignRemoteLayerDefaults(unsigned remote, unsigned layer, int monitor) {
  // The lambda below starts from KM_NONE and fills in only the row, leaving it to SetRemoteKey to
  // pick the mode. A control the monitor lacks has row -1, which clears its key.
  if (!m_groups || !m_monitor) return E_FAIL;
  const u32 m = static_cast<u32>(monitor);
  auto set = [&](unsigned key, int row) {
    SKeyAssign a = kUnassigned;
    a.row = row;
    SetKeyAssign(remote, layer, key, a);
  };
  set(CGulmoClient::kEncoder, MonitorRow(MP::kSpeakerLevel, m));
  // Without an outputs group, keys 0 to 2 keep what they had; with one, keys for absent elements
  // are cleared. The sources below follow the same rule on keys 3 to 5.
  if (m_groups->FindGroupByNumber(static_cast<int>(GT_OUTPUTS), monitor))
    for (u32 e = 0; e < 3; ++e) set(e, ElementActiveRow(GT_OUTPUTS, monitor, e));
  if (m_groups->FindGroupByNumber(static_cast<int>(GT_SOURCES), monitor))
    for (u32 e = 0; e < 3; ++e) set(3 + e, ElementActiveRow(GT_SOURCES, monitor, e));
  set(6, MonitorRow(MP::kReferenceLock, m));
  set(7, MonitorRow(MP::kDimSpeakers, m));
  set(8, MonitorRow(MP::kTalkbackActive, 0));
  set(11, MonitorRow(MP::kTalkbackActive, 0));
  set(9, MonitorRow(MP::kMuteSpeakers, m));
  SetLayerActive(remote, layer, true);
  return S_OK;
}

HRESULT CGulmoManager::AssignDeskRowDefaults(unsigned row, int monitor) {
  // The row limit also guards the index into kRowColours below.
  if (!m_groups || !m_monitor || row >= kDeskRows) return E_FAIL;
  const u32 m = static_cast<u32>(monitor);
  auto set = [&](unsigned key, int paramRow) {
    SKeyAssign a{KM_NONE, 0, CSelvaFpClient::kRowColours[row], CSelvaFpClient::kRowKeyOffColour, paramRow};
    SetKeyAssign(kDeskController, row, key, a);
  };
  set(CSelvaFpClient::kEncoder, MonitorRow(MP::kSpeakerLevel, m));
  set(11, MonitorRow(MP::kMuteSpeakers, m));
  // Keys "A", "B", "C" (7, 6, 5): the speaker sets on row 0, the sources on rows 1 and 4..7.
  const unsigned groupType = row == 0 ? GT_OUTPUTS : (row == 1 || row >= 4) ? GT_SOURCES : 0u;
  // Type 0 stands for "no group", as on rows 2 and 3. The keys run backwards: element 0 lands on
  // key 7, element 1 on 6 and element 2 on 5.
  if (groupType && m_groups->FindGroupByNumber(static_cast<int>(groupType), monitor))
    for (u32 e = 0; e < 3; ++e) set(7 - e, ElementActiveRow(groupType, monitor, e));
  set(12, MonitorRow(MP::kTalkbackActive, 0));
  // Row 2 has no group, which leaves keys 5 to 7 free for these switches.
  if (row == 2) {
    set(5, MonitorRow(MP::kTalkbackActive, 0));
    set(6, MonitorRow(MP::kReferenceLock, m));
    set(7, MonitorRow(MP::kDimSpeakers, m));
  }
  SetLayerActive(kDeskController, row, true);
  return S_OK;
}

// --- the monitor parameters ------------------------------------------------------------------------

void CGulmoManager::ClearDeskRow(unsigned row) {
  // Goes through SetKeyAssign so that observers, indicators and the modified flag follow each
  // cleared key.
  for (unsigned key = 0; key < kDeskControls; ++key) SetKeyAssign(kDeskController, row, key, kUnassigned);
  SetLayerActive(kDeskController, row, false);
}

// `k` is the first row that serves the monitor now and `target` the row its new role asks for;
// kDeskRows means none for both. Requires a desk client, which OnParChanged has checked. Role 1
// gives row 0, roles 2 to 5 give rows 4 to 7, and other roles give none.
void CGulmoManager::FollowOutputRole(int monitor, float role) {
  unsigned k = kDeskRows;
  for (unsigned r = 0; r < kDeskRows && k == kDeskRows; ++r)
    if (m_desk->GetRowMonitor(r) == monitor) k = r;
  const long value = std::lround(role);
  const unsigned target = value == 1                 ? 0u
                          : value >= 2 && value <= 5 ? static_cast<unsigned>(value) + 2
                                                     : kDeskRows;
  if (k == target) return;
  // The control-room monitor owns all four rows of bank A.
  auto rowsFrom = [](unsigned r) { return r == 0 ? std::pair{0u, 3u} : std::pair{r, r}; };
  // A monitor that had no row gets fresh defaults. The guard above ensures that `target` is a real
  // row here.
  if (k == kDeskRows) {
    const auto [first, last] = rowsFrom(target);
    for (unsigned r = first; r <= last; ++r) AssignDeskRowDefaults(r, monitor);
  } else {
    // An existing row is moved with its edited keys instead of getting defaults. From role 2 to 3,
    // row 4 is copied to row 5, including its on/off state, and then cleared. A role without a row
    // only clears.
    if (target != kDeskRows) {
      const SKeyAssign* from = m_desk->Row(k);
      for (unsigned key = 0; key < kDeskControls && from; ++key) {
        const SKeyAssign a = from[key];
        SetKeyAssign(kDeskController, target, key, a);
      }
      SetLayerActive(kDeskController, target, m_desk->IsRowActive(k));
    }
    // Must follow the copy, because it empties the source row.
    const auto [first, last] = rowsFrom(k);
    for (unsigned r = first; r <= last; ++r) ClearDeskRow(r);
  }
  // The row on display may just have been cleared or switched off, so the desk selects again.
  m_desk->SelectActiveRow(false, 0, false);
}

tKvResult CGulmoManager::OnParChanged(int event, u32 index, float value, const std::wstring*) {
  if (!m_hasTables || !m_monitor) return KV_OK;
  // A reread visits every layer and row, so keys on hidden ones also lose a parameter that is
  // gone. Other events touch only what is on display.
  const bool announce = event == PE_REREAD;
  // Whether the parameter is still offered; asked once, when a key needs it.
  int usable = -1;
  auto shownValue = [&]() {
    // -1 means not asked yet. The answer is kept for the rest of this call, so many keys on one
    // parameter cost a single CheckValue, and none happens if no key uses it.
    if (usable < 0) usable = Unusable(m_monitor->CheckValue(index, value, 0)) ? 0 : 1;
    return usable ? value : 0.0f;
  };

  for (unsigned slot = 0; slot < kRemoteSlots; ++slot) {
    CGulmoClient* client = m_clients[slot].get();
    if (!client || !client->HasTables()) continue;
    for (unsigned layer = 0; layer < kGulmoLayers; ++layer) {
      const bool current = layer == client->CurrentLayer();
      if (!announce && !current) continue;
      for (unsigned key = 0; key < kGulmoKeys; ++key) {
        if (client->Layer(layer)[key].row != static_cast<int>(index)) continue;
        const float v = shownValue();
        if (current && key <= CGulmoClient::kLayerKey) client->ShowKey(key, v);
        if (current && key == CGulmoClient::kEncoder) client->ShowLevel(v, false);
        // shownValue has settled `usable` by now. An unusable parameter has been shown as 0 and
        // its key is then released.
        if (!usable) SetKeyAssign(slot, layer, key, kUnassigned);
      }
    }
  }

  // Everything from here on, including FollowOutputRole, uses m_desk without testing it.
  if (!m_desk || !m_desk->HasTables()) return KV_OK;
  for (unsigned row = 0; row < kDeskRows; ++row) {
    const bool current = row == m_desk->CurrentRow();
    if (!announce && !current) continue;
    for (unsigned key = 0; key < kDeskControls; ++key) {
      // A copy, because releasing the key below overwrites the table entry.
      const SKeyAssign a = m_desk->Row(row)[key];
      if (a.row != static_cast<int>(index)) continue;
      const float v = shownValue();
      if (current && key <= CSelvaFpClient::kActionKey)
        m_desk->ShowKey(key, v, a.offColour, a.onColour, false);
      if (current && key == CSelvaFpClient::kEncoder) {
        SParamDesc desc;
        const bool readable = m_monitor->GetParamDesc(index, &desc) == KV_OK;
        m_desk->ShowLevel(v, readable ? &desc : nullptr, a.onColour, false);
      }
      if (!usable) SetKeyAssign(kDeskController, row, key, kUnassigned);
    }
  }

  SParamDesc desc;
  if (m_monitor->GetParamDesc(index, &desc) != KV_OK) return KV_OK;
  switch (desc.paramId) {
    case MP::kEuConMode:
      // For this parameter the key is the monitor number, the same key AssignDefaultKeys uses to
      // look the role up.
      FollowOutputRole(static_cast<int>(desc.key), value);
      break;
    case MP::kElementActive:
      m_desk->ShowSpeakerSets(false);
      break;
    case MP::kMuteSpeakers:
      m_desk->ShowRow(m_desk->CurrentRow(), false);
      break;
    default:
      break;
  }
  return KV_OK;
}
