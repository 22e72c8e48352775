// The MIDI main: ports, mappers, the units and their channel numbering, listeners.
#include "midi/MidiMain.h"

#include "UnitEntry.h"
#include "shared/UnitTables.h"

namespace {

// Follows the inventory's units and links them to the one active mapper. A ready unit of a driven
// model is bound to its parameter set and its present channels are listed; Relayout then numbers
// them across the units and tells the mapper. Parameter reports run from the unit to its mapper,
// while received bytes and timer ticks come in through OnMessage. Units hold plain pointers to the
// mapper, so a mode change or teardown must replace or clear them.
constexpr u32 kModelText = 0x1000000;
constexpr int kMapperModes = 2;  // 0 preamp remote, 1 encoder controller

// The unit's model text; empty when it cannot be read.
std::wstring ModelText(IKvParams* params) {
  std::wstring text;
  u32 row = 0;
  if (!params || params->FindParam(kModelText, 0, &row) != KV_OK) return {};
  float value = 0;
  if (params->GetValue(row, &value, &text) != KV_OK) return {};
  return text;
}

// The converters without MIDI control.
bool Undriven(const std::wstring& model) {
  return IsCompactConverter(model);
}

}  // namespace

// ---- units ----------------------------------------------------------------------------------

CMidiUnit::~CMidiUnit() {
  if (params && callbackHandle) params->UnregisterParCallback(callbackHandle);
}

// Attaching again to the same set recounts and clears the range flags but keeps the existing
// registration. The lists are first filled with 64, which is no valid channel key (0 to 63).
bool CMidiUnit::Attach(IKvParams* newParams) {
  if (!newParams) return false;
  if (params && params != newParams) return false;
  params = newParams;
  adList.fill(kChannels);
  daList.fill(kChannels);
  CountAdChannels();
  CountDaChannels();
  rangeFlags.fill(0);
  if (!callbackHandle) callbackHandle = params->RegisterParCallback(this);
  return true;
}

// Packs the keys of present channels at the front of the list in rising order: with channels 0, 2
// and 5 present it stores 0, 2, 5 and returns 3. Entries from the returned count on are not
// touched, so only those before it are meaningful. A channel that cannot be found or read counts
// as absent.
int CMidiUnit::Count(u32 paramId, std::array<unsigned, kChannels>& list) {
  int n = 0;
  for (u32 key = 0; key < kChannels; ++key) {
    u32 row = 0;
    float value = 0;
    if (params->FindParam(paramId, key, &row) != KV_OK || params->GetValue(row, &value, nullptr) != KV_OK)
      continue;
    // A whole number other than 0 (compared as a float: a unit may report anything).
    if (value >= 1.0f || value <= -1.0f) list[static_cast<std::size_t>(n++)] = key;
  }
  return n;
}

bool CMidiUnit::CountAdChannels() {
  if (!params) return false;
  adCount = Count(kAdPresent, adList);
  return true;
}

bool CMidiUnit::CountDaChannels() {
  if (!params) return false;
  daCount = Count(kDaPresent, daList);
  return true;
}

tKvResult CMidiUnit::OnParChanged(int event, u32 row, float value, const std::wstring* text) {
  if (!mapper || !params) return KV_BAD_ARG;
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) == KV_OK) {
    if (desc.paramId == kAdPresent) {
      CountAdChannels();
      // Renumbers first, so the layout is current before the report itself goes on to the mapper.
      if (owner) owner->Relayout();
    } else if (desc.paramId == kDaPresent) {
      CountDaChannels();
      if (owner) owner->Relayout();
    }
  }
  // The relayout may have changed the mapper.
  if (!mapper) return KV_BAD_ARG;
  return mapper->OnParamChanged(this, event, row, value, text);
}

// ---- main -----------------------------------------------------------------------------------

CMidiMain::CMidiMain(IKvInvent* inventory, HWND window, MidiMapperFactory makeMapper,
                     MidiSetupRunner runSetup)
    : m_runSetup(std::move(runSetup)) {
  if (!inventory) return;
  m_inventory = inventory;
  if (!window) return;
  m_window = window;
  // The main has two callback bases, so the cast picks the IKvMessages part before the address
  // becomes an integer; whoever turns it back must use that same type.
  m_input = std::make_unique<CMidiInput>(window, reinterpret_cast<LPARAM>(static_cast<IKvMessages*>(this)));
  m_output = std::make_unique<CMidiOutput>();
  if (makeMapper) {
    m_preampMapper = makeMapper(0);
    m_encoderMapper = makeMapper(1);
  }
  m_mode = 0;
  m_active = m_preampMapper.get();
  // No records exist yet at this point; the mapper gets its channels from the Relayout after the
  // loop.
  if (m_active) m_active->Activate(this);

  int count = 0;
  SUnitEntry* list = nullptr;
  if (FAILED(inventory->GetUnits(&count, &list)) || !list) count = 0;
  for (int i = 0; i < count; ++i) {
    SMidiUnitRecord r{list[i].name, list[i].state, list[i].params, std::make_unique<CMidiUnit>(this)};
    m_records.push_back(std::move(r));
    // Attaching hands the unit's address to the parameter set. The unit lives on the heap, so that
    // address stays valid when the vector grows and moves its records.
    if (m_records.back().state == USTATE_READY) AttachIfDriven(m_records.back());
  }
  Relayout();
  // Registered last, once the records are built and numbered.
  m_sinkHandle = inventory->RegisterMessageSink(this, true);
  m_callbackHandle = inventory->RegisterInventCallback(this);
}

CMidiMain::~CMidiMain() {
  // The mappers go first, while the ports they switch off through are still there.
  m_active = nullptr;
  for (auto& r : m_records)
    if (r.unit) r.unit->mapper = nullptr;
  m_preampMapper.reset();
  m_encoderMapper.reset();
  m_input.reset();
  m_output.reset();
  if (m_inventory && m_sinkHandle) m_inventory->UnregisterMessageSink(static_cast<int>(m_sinkHandle));
  if (m_inventory && m_callbackHandle) m_inventory->UnregisterInventCallback(m_callbackHandle);
  m_inventory = nullptr;
  // Destroying the units here also unregisters their parameter callbacks.
  m_records.clear();
}

// An undriven unit stays without a parameter set, so numbering and lookup skip it, though it still
// gets the mapper pointer.
void CMidiMain::AttachIfDriven(SMidiUnitRecord& record) {
  if (!Undriven(ModelText(record.params))) record.unit->Attach(record.params);
  record.unit->mapper = m_active;
}

void CMidiMain::Tell(int event) {
  // A listener may remove itself (or another) while it is told.
  for (unsigned i = 0; i < kListeners; ++i)
    if (IMidiListener* l = m_listeners[i]) l->OnMidiEvent(event);
}

HRESULT CMidiMain::OpenInput(int deviceId, bool option) {
  if (!m_input || option) return E_ACCESSDENIED;
  HRESULT hr = m_input->Open(deviceId, false);
  if (FAILED(hr)) return hr;
  // The port is open from here on: a failing mapper reset is returned, but listeners are told all
  // the same. A failed open reaches neither.
  hr = m_active ? m_active->Reset() : S_OK;
  Tell(0);
  return hr;
}

HRESULT CMidiMain::OpenOutput(int deviceId, bool option) {
  if (!m_output || option) return E_ACCESSDENIED;
  HRESULT hr = m_output->Open(deviceId, false);
  if (FAILED(hr)) return hr;
  hr = m_active ? m_active->Reset() : S_OK;
  Tell(1);
  return hr;
}

HRESULT CMidiMain::SetMode(int mode) {
  if (mode >= kMapperModes) return E_KV_INVALID;
  m_mode = mode;
  // The old mapper is switched off before the new one starts, since both send through the same
  // output port. Choosing the current mode again restarts its mapper.
  if (m_active) m_active->Deactivate();
  m_active = mode == 0 ? m_preampMapper.get() : mode == 1 ? m_encoderMapper.get() : nullptr;
  if (m_active) m_active->Activate(this);
  for (auto& r : m_records)
    if (r.unit) r.unit->mapper = m_active;
  Tell(2);
  return S_OK;
}

HRESULT CMidiMain::SetMapperState(unsigned length, const u8* data) {
  if (!m_active) return E_ACCESSDENIED;
  const HRESULT hr = m_active->SetState(length, data);
  Tell(3);
  return hr;
}

HRESULT CMidiMain::GetMapperState(unsigned* length, const u8** data) {
  if (!m_active) return E_ACCESSDENIED;
  return m_active->GetState(length, data);
}

int CMidiMain::GetInputDevice(bool* option) {
  if (!m_input) return -1;
  return m_input->GetDevice(option);
}

int CMidiMain::GetOutputDevice(bool* option) {
  if (!m_output) return -1;
  return m_output->GetDevice(option);
}

// The handle is the slot index plus one, which leaves 0 free to mean failure: the first slot gives
// 1, the last 16, and a full table 0.
unsigned CMidiMain::AddListener(IMidiListener* listener) {
  if (!listener) return 0;
  for (unsigned i = 0; i < kListeners; ++i) {
    if (m_listeners[i]) continue;
    m_listeners[i] = listener;
    return i + 1;
  }
  return 0;
}

bool CMidiMain::RemoveListener(unsigned handle) {
  if (handle < 1 || handle > kListeners) return false;
  m_listeners[handle - 1] = nullptr;
  return true;
}

HRESULT CMidiMain::ShowSetupDialog() {
  // E_NOTIMPL: a library built without a dialog window.
  if (!m_runSetup) return static_cast<HRESULT>(0x80004001u);
  return m_runSetup(*this);
}

HRESULT CMidiMain::SendMidi(unsigned length, const u8* bytes) {
  if (!m_output) return E_ACCESSDENIED;
  m_output->Send(length, bytes);
  return S_OK;
}

// Offsets are running sums in record order. Bound units with 8 and 16 AD channels and an unbound
// one between them get offsets 0, 8 and 8, so the last holds channels 8 to 23.
void CMidiMain::Relayout() {
  int ad = 0, da = 0;
  for (auto& r : m_records) {
    CMidiUnit& u = *r.unit;
    u.adOffset = ad;
    u.daOffset = da;
    if (u.params) {
      ad += u.adCount;
      da += u.daCount;
    }
  }
  if (m_active) m_active->Relayout();
}

// The ranges are half open and do not overlap, so at most one unit matches. A unit without
// channels on that side never does.
CMidiUnit* CMidiMain::FindUnit(int side, int g) const {
  for (const auto& r : m_records) {
    CMidiUnit* u = r.unit.get();
    if (!u || !u->params) continue;
    const int offset = side == 0 ? u->adOffset : u->daOffset;
    const int count = side == 0 ? u->adCount : u->daCount;
    if (g >= offset && g < offset + count) return u;
  }
  return nullptr;
}

int CMidiMain::ChannelTotal(int side) const {
  int total = 0;
  for (const auto& r : m_records)
    if (r.unit && r.unit->params) total += side == 0 ? r.unit->adCount : r.unit->daCount;
  return total;
}

// Only the first record of that name is updated. States other than ready are just stored, and an
// existing binding stays as it is.
HRESULT CMidiMain::OnUnitStateChanged(std::wstring name, int state) {
  for (auto& r : m_records) {
    if (r.name != name) continue;
    r.state = state;
    if (state == USTATE_READY) {
      AttachIfDriven(r);
      Relayout();
    }
    return S_OK;
  }
  return S_OK;
}

HRESULT CMidiMain::OnUnitListChanged(unsigned count, const SUnitEntry* list) {
  if (!list) return E_POINTER;
  std::vector<SMidiUnitRecord> records;
  for (unsigned i = 0; i < count; ++i) {
    SMidiUnitRecord r{list[i].name, list[i].state, list[i].params, nullptr};
    for (auto& old : m_records) {
      // The same name with another parameter set is a unit that left and one that came: the old
      // binding must not outlive its set.
      if (old.unit && old.name == r.name && old.params == r.params) {
        // Moving the unit keeps its binding and registration, and empties the old record so that a
        // duplicate entry cannot claim the same unit.
        r.unit = std::move(old.unit);
        break;
      }
    }
    if (!r.unit) {
      r.unit = std::make_unique<CMidiUnit>(this);
      if (r.state == USTATE_READY) {
        // Stored before attaching, because the attach works on the record in its final list; the
        // reference is used only until the next push.
        records.push_back(std::move(r));
        AttachIfDriven(records.back());
        continue;
      }
    }
    records.push_back(std::move(r));
  }
  // Units that left unregister first: their sets would otherwise call a deleted unit.
  for (auto& old : m_records) old.unit.reset();
  m_records = std::move(records);
  Relayout();
  return S_OK;
}

LRESULT CMidiMain::OnMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_TIMER) {
    if (m_active) m_active->OnTimer();
  } else if (msg == WM_SINK_EVENT && m_input) {
    // The bytes are taken even when no mapper is active, and are then dropped. An event that finds
    // nothing queued is not passed on.
    const std::vector<u8> bytes = m_input->TakeQueued();
    if (!bytes.empty() && m_active) m_active->OnMidiIn(static_cast<unsigned>(bytes.size()), bytes.data());
  }
  return 0;
}
