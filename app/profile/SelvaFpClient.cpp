// The desktop controller's front-panel client: attach and detach, row selection, the panel's
// LEDs and front meter, keys and the encoder.

#include "SelvaFpClient.h"

#include "MonProcProf.h"
#include "RemoteControls.h"
#include "platform/loop/KvLoop.h"

#include <cmath>

namespace {

// Turns the panel's reports into monitor parameter writes and paints its LEDs, ring and meter from
// the monitor state. OnParChanged receives the reports: it updates the master and remote flags,
// hands keys to OnKey and passes encoder counts to RunEncoderStep. Row changes go through
// SelectActiveRow, which needs a bound set and both flags and ends in ShowRow, the full repaint.
// The current row decides which assignments the keys and the encoder use. SetUnit has to bind a
// set before keys or rows can act, and without the tables both are refused.
constexpr u32 kRoleParam = CMonProcProf::kEuConMode;
constexpr float kRoleControlRoom = 1.0f;
constexpr u32 kFrontLeft = 16, kFrontRight = 17;
// Unit channel positions become meter channels above this base.
constexpr u32 kMeterChannelBase = 2048;

bool InBankA(unsigned row) {
  return row < 4;
}
// kNoRow belongs to neither bank, so both tests fail while no row is current.
bool InBankB(unsigned row) {
  return row >= 4 && row < CSelvaFpClient::kNoRow;
}

}  // namespace

const std::array<u32, CSelvaFpClient::kNoRow> CSelvaFpClient::kRowColours = {
    0xFFC86400u, 0xFFFF0000u, 0xFF960032u, 0xFF640064u, 0xFF00C800u, 0xFF006464u, 0xFF004B96u, 0xFF0032B4u,
};

CSelvaFpClient::CSelvaFpClient(IKvParams* monitorParams, IKvGroups* groups)
    : m_monitor(monitorParams), m_groups(groups) {
  if (!m_monitor || !m_groups) return;
  m_tables = std::make_unique<STables>();
  for (auto& row : m_tables->rows)
    for (SKeyAssign& a : row) a = {KM_NONE, 0, 0xFF00C800u, kRowKeyOffColour, -1};
}

CSelvaFpClient::~CSelvaFpClient() = default;

SKeyAssign* CSelvaFpClient::Row(unsigned row) {
  return m_tables && row < kNoRow ? m_tables->rows[row].data() : nullptr;
}

bool CSelvaFpClient::IsRowActive(unsigned row) const {
  return m_tables && row < kNoRow && m_tables->rowActive[row];
}

// A 24-bit colour fits a float exactly, so the parameter's float type loses nothing. 0xFFC86400
// has blue 200, green 100 and red 0, which gives 100 x 256 + 200 = 25800.
float CSelvaFpClient::LedValue(u32 colour) {
  return static_cast<float>(KeyColourToRgb(colour));
}

tKvResult CSelvaFpClient::WriteLed(u32 led, u32 colour, bool force) {
  return WriteUnitRow(Remote(), RP_LED_COLOUR, led, LedValue(colour), false, force);
}

// --- attach and rows -------------------------------------------------------------------------------

HRESULT CSelvaFpClient::SetUnit(IKvParams* remote, bool attach) {
  // Binding comes before the checks, so a null remote still drops the previous set, and a detach
  // releases the set passed in.
  m_binding.Bind(remote);
  if (!remote || !m_monitor) return E_KV_INVALID;
  if (!attach) {
    // The two flags keep their values here; IsLive turns false because the binding no longer holds
    // a set.
    m_binding.Release();
    return S_OK;
  }
  m_binding.Register();
  float v = 0.0f;
  m_masterOn = ReadUnitRow(remote, RP_MASTER, 0, &v) && v > 0.5f;
  // m_masterOn stays as read. It turns true when RP_MASTER is reported above 0.5 to OnParChanged,
  // which is why the observer is registered before this write.
  if (!m_masterOn) WriteUnitRow(remote, RP_MASTER, 0, 1.0f);
  m_remoteOn = ReadUnitRow(remote, RP_REMOTE, 0, &v) && v > 0.5f;
  // The present count becomes the base, so the first report yields only what was turned since the
  // attach.
  if (ReadUnitRow(remote, RP_ROTARY_COUNT, 0, &v)) m_lastRotary = RotaryCount(v);
  // Keys already held at the attach are noted as down, so a repeated report of them is not taken
  // for a new press.
  if (m_tables)
    for (u32 key = 0; key < kKeys; ++key)
      m_tables->keyDown[key] = ReadUnitRow(remote, RP_SWITCH_STATE, key, &v) && v > 0.5f;
  if (IsLive()) SelectActiveRow(false, 0, false);
  return S_OK;
}

HRESULT CSelvaFpClient::SetRowActive(unsigned row, bool active) {
  if (!m_tables) return E_ACCESSDENIED;
  if (row >= kNoRow) return E_KV_INVALID;
  m_tables->rowActive[row] = active;
  // Without a step the current row is tried first and stays while it is active; if it has just
  // been switched off, the search moves on.
  if (IsLive()) SelectActiveRow(false, 0, false);
  return S_OK;
}

// Lists candidate rows in order of preference, takes the first active one and then decides whether
// it may become current. ShowRow runs even if the row stays the same, so the call also serves as a
// refresh.
HRESULT CSelvaFpClient::SelectActiveRow(bool step, unsigned bank, bool force) {
  if (!IsLive() || !m_tables) return E_ACCESSDENIED;
  if (bank > 2) return E_KV_INVALID;
  const unsigned cur = m_currentRow;
  unsigned candidates[kNoRow];
  unsigned n = 0;
  auto cyclic = [&](unsigned first) {
    // With row 6 current in bank B, a step tries 7, 4, 5, 6 and a plain call 6, 7, 4, 5. A step
    // puts the current row last, so it is kept when it is the bank's only active row.
    const unsigned from = step ? (cur - first + 1) % 4 : cur - first;
    for (unsigned i = 0; i < 4; ++i) candidates[n++] = first + (from + i) % 4;
  };
  if (InBankB(cur)) {
    if (bank == 1) {
      for (unsigned r = 0; r < kNoRow; ++r) candidates[n++] = r;
    } else {
      cyclic(4);
    }
  } else if (bank == 2) {
    for (unsigned r : {4u, 5u, 6u, 7u, 0u, 1u, 2u, 3u}) candidates[n++] = r;
  } else if (InBankA(cur)) {
    // Only bank A is searched here. If it has no active row, no row is current afterwards, and the
    // next call looks through all eight.
    cyclic(0);
  } else {
    for (unsigned r = 0; r < kNoRow; ++r) candidates[n++] = r;
  }
  unsigned found = kNoRow;
  for (unsigned i = 0; i < n && found == kNoRow; ++i)
    if (m_tables->rowActive[candidates[i]]) found = candidates[i];
  // A row key never leaves its bank for a row of the other one.
  if (((InBankA(found) || found == kNoRow) && bank != 2) || (InBankB(found) && bank != 1))
    m_currentRow = found;
  return ShowRow(m_currentRow, force);
}

int CSelvaFpClient::RoleMonitor(unsigned row) {
  if (row >= kNoRow || !m_monitor) return -1;
  // Rows 0..3 look for role 1, row 4 for role 2 and row 7 for role 5. The lowest monitor with that
  // role is taken.
  const float role = InBankA(row) ? kRoleControlRoom : static_cast<float>(row) - 2.0f;
  for (u32 m = 0; m < CMonProcProf::kMonitors; ++m) {
    float v = 0.0f;
    if (ReadUnitRow(m_monitor, kRoleParam, m, &v) && std::lround(v) == std::lround(role))
      return static_cast<int>(m);
  }
  return -1;
}

HRESULT CSelvaFpClient::ShowRow(unsigned row, bool force) {
  if (!m_monitor || !Remote() || !m_tables) return E_ACCESSDENIED;
  if (row > kNoRow) return E_KV_INVALID;
  m_currentRow = row;
  const int monitor = RoleMonitor(row);
  float mute = 0.0f;
  // A row without a monitor, or a mute value that cannot be read, counts as not muted.
  const bool muted = monitor >= 0 &&
                     ReadUnitRow(m_monitor, CMonProcProf::kMuteSpeakers, static_cast<u32>(monitor), &mute) &&
                     mute > 0.5f;
  const u32 rowColour = row < kNoRow ? kRowColours[row] : 0u;
  const u32 shown = muted ? kMuteColour : rowColour;

  // Row LEDs 0..3 name the row within its bank; row LED 4 says bank A.
  u32 rowLeds[kRowLeds] = {};
  // A mute recolours the row's own LED and its bank LED, while row LED 4 and the keys keep the row
  // colour. Row 2 muted lights LED 39 in the mute colour and LED 41 in the row colour; row 5
  // lights LED 38.
  if (InBankA(row)) {
    rowLeds[row] = shown;
    rowLeds[4] = rowColour;
  } else if (InBankB(row)) {
    rowLeds[row - 4] = shown;
  }
  // All five are written each time, which darkens the LEDs of the row shown before.
  for (u32 j = 0; j < kRowLeds; ++j) WriteLed(kFirstRowLed + j, rowLeds[j], force);
  WriteLed(kBankLedA, InBankA(row) ? shown : 0u, force);
  WriteLed(kBankLedB, InBankB(row) ? shown : 0u, force);

  bool anyA = false, anyB = false;
  for (unsigned r = 0; r < kNoRow; ++r) {
    anyA = anyA || (InBankA(r) && m_tables->rowActive[r]);
    anyB = anyB || (InBankB(r) && m_tables->rowActive[r]);
  }
  ShowKey(kActionKey, row < kNoRow ? 1.0f : -1.0f, kRowKeyOffColour, rowColour, force);
  // A bank key has three states: the row colour for the current bank, the off colour when the
  // other bank has an active row to go to, and dark when it has none.
  ShowKey(kSpeakerKey, InBankA(row) ? 1.0f : anyA ? 0.0f : -1.0f, kRowKeyOffColour, rowColour, force);
  ShowKey(kHeadphoneKey, InBankB(row) ? 1.0f : anyB ? 0.0f : -1.0f, kRowKeyOffColour, rowColour, force);

  // Without a row the selection keys go dark rather than keep the last row's colours.
  const SKeyAssign* keys = Row(row);
  // This covers keys 5 to 7; the three row keys were painted above.
  for (unsigned key = kFirstLedKey; key < kHeadphoneKey; ++key) {
    const SKeyAssign none{};
    const SKeyAssign& a = keys ? keys[key] : none;
    // An unassigned key is dark, but an assigned one whose parameter cannot be read shows its off
    // colour, because AssignedValue then returns 0.
    ShowKey(key, a.row < 0 ? -1.0f : AssignedValue(m_monitor, a), a.offColour, a.onColour, force);
  }

  if (keys) {
    const SKeyAssign& enc = keys[kEncoder];
    SParamDesc desc;
    const bool readable = enc.row >= 0 && m_monitor->GetParamDesc(static_cast<u32>(enc.row), &desc) == KV_OK;
    ShowLevel(AssignedValue(m_monitor, enc), readable ? &desc : nullptr, enc.onColour, force);
  } else {
    ShowLevel(0.0f, nullptr, 0u, force);
  }
  ShowSpeakerSets(false);
  return S_OK;
}

// --- indicators ------------------------------------------------------------------------------------

HRESULT CSelvaFpClient::ShowKey(unsigned key, float value, u32 offColour, u32 onColour, bool force) {
  if (!IsLive() || !m_tables || key < kFirstLedKey) return E_ACCESSDENIED;
  const u32 colour = value < 0.0f ? 0u : value > 0.5f ? onColour : offColour;
  WriteUnitRow(Remote(), RP_SWITCH_COLOUR, key, LedValue(colour), false, force);
  return S_OK;
}

// Each LED covers a thirteenth of the soft range. With limits -60 and 5 that is 5 per LED, so at
// -48 LEDs 0 and 1 are full, LED 2 starts at -50 and gets 40 percent of each channel (200 becomes
// 80), and the rest are dark.
u32 CSelvaFpClient::RingColour(float value, const SParamDesc& desc, u32 colour, unsigned led) {
  const double v = value, lo = desc.softMin, hi = desc.softMax;
  const double g = (hi - lo) / kRingLeds;
  const double start = lo + led * g;
  // The test against the upper limit lights the last LED fully even if rounding puts its end
  // slightly above that limit.
  if (v >= start + g || v >= hi) return colour;
  if (start <= v && g > 0.0) {
    // The small allowance keeps a channel exactly at a fraction from losing a step to rounding.
    const double f = (v - start) / g + 1e-9;
    // The top byte is kept unscaled; only the three colour channels are dimmed.
    u32 out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
      const u32 c = colour >> shift & 0xFFu;
      out |= static_cast<u32>(c * f) << shift;
    }
    return out;
  }
  return 0u;
}

HRESULT CSelvaFpClient::ShowLevel(float value, const SParamDesc* desc, u32 colour, bool force) {
  if (!IsLive()) return E_ACCESSDENIED;
  for (u32 led = 0; led < kRingLeds; ++led)
    WriteLed(kFirstRingLed + led, desc ? RingColour(value, *desc, colour, led) : 0u, force);
  return S_OK;
}

void CSelvaFpClient::ShowSpeakerSets(bool force) {
  if (!Remote() || !m_groups || !m_monitor) return;
  u32 left = 0, right = 0, centre = 0;
  const int monitor = GetRowMonitor(m_currentRow);
  const SGroup* outputs = monitor >= 0 ? m_groups->FindGroupByNumber(GT_OUTPUTS, monitor) : nullptr;
  const SGroup* set = nullptr;
  for (u32 i = 0; outputs && i < outputs->count; ++i) {
    const SElement& e = outputs->elements[i];
    float on = 0.0f;
    // The loop does not stop at a hit, so with several sets switched on the last one in the list
    // is shown.
    if (e.rowsReady && m_monitor->GetValue(e.rowActive, &on, nullptr) == KV_OK && on > 0.5f)
      set = m_groups->GetGroup(static_cast<int>(e.ref), nullptr);
  }
  int formats = 0;
  const SGroupFormat* list = set ? m_groups->GetFormatList(&formats) : nullptr;
  for (int f = 0; list && f < formats; ++f) {
    const SGroupFormat& fmt = list[f];
    if (fmt.id != set->inFormat || fmt.channelCount <= 0 || !fmt.layout) continue;
    // Layout entry j describes element j of the set, so the loop ends at the shorter of the two.
    for (u32 j = 0; j < static_cast<u32>(fmt.channelCount) && j < set->count; ++j) {
      // The base keeps found channels apart from 0, which means none below. Element reference 5
      // becomes channel 2053.
      const u32 channel = set->elements[j].ref + kMeterChannelBase;
      switch (fmt.layout[j].code >> 8) {
        case 1:
          left = channel;
          break;
        case 2:
          right = channel;
          break;
        case 3:
          centre = channel;
          break;
        default:
          break;
      }
    }
    break;
  }
  // A set with only a centre channel shows it on both sides. If just one side was found, the other
  // is written as 0.
  if (!left && !right) left = right = centre;
  WriteUnitRow(Remote(), RP_FRONT_PPM, kFrontLeft, static_cast<float>(left), false, force);
  WriteUnitRow(Remote(), RP_FRONT_PPM, kFrontRight, static_cast<float>(right), false, force);
}

// Goes through the row's keys and its encoder until one names a monitor outright, by a key that is
// the monitor number or by a group that carries it. A speaker set gives only a provisional answer,
// which a later assignment of those kinds overrides.
int CSelvaFpClient::GetRowMonitor(unsigned row) {
  const SKeyAssign* keys = Row(row);
  if (!m_groups || !m_monitor || !keys) return -1;
  int result = -1;
  for (unsigned k = 0; k <= kEncoder; ++k) {
    SParamDesc desc;
    if (keys[k].row < 0 || m_monitor->GetParamDesc(static_cast<u32>(keys[k].row), &desc) != KV_OK) continue;
    if (desc.flags & MPF_COUNT_GIVEN) return static_cast<int>(desc.key);
    if (!(desc.flags & MPF_FOLLOWS_MODEL)) continue;
    // The upper 16 bits of the key hold the group id: 0x00070002 belongs to group 7.
    const SGroup* g = m_groups->GetGroup(static_cast<int>(desc.key >> 16), nullptr);
    if (!g) continue;
    if (g->type >= GT_SOURCES) return g->number;
    if (g->type != GT_OUTPUT_SET || result >= 0) continue;
    // A speaker set belongs to the first monitor that offers it.
    for (int m = 0; m < static_cast<int>(CMonProcProf::kMonitors) && result < 0; ++m) {
      const SGroup* outputs = m_groups->FindGroupByNumber(GT_OUTPUTS, m);
      for (u32 i = 0; outputs && i < outputs->count; ++i)
        if (static_cast<int>(outputs->elements[i].ref) == g->id) {
          result = m;
          break;
        }
    }
  }
  return result;
}

// --- keys and reports ------------------------------------------------------------------------------

HRESULT CSelvaFpClient::OnKey(unsigned key, bool pressed) {
  if (!Remote() || !m_tables || key >= kKeys || !m_masterOn || !m_remoteOn) return E_ACCESSDENIED;
  bool& down = m_tables->keyDown[key];
  // Without a current row a key does nothing, but its state is still recorded below.
  if (m_currentRow < kNoRow) {
    const bool newPress = pressed && !down;
    if (key == kHeadphoneKey || key == kSpeakerKey || key == kActionKey) {
      if (newPress) {
        // SelectActiveRow ends with ShowRow of the row it settles on.
        if (key == kHeadphoneKey) SelectActiveRow(false, 2, false);
        if (key == kSpeakerKey) SelectActiveRow(false, 1, false);
        if (key == kActionKey) SelectActiveRow(true, 0, false);
      }
    } else {
      // Releases are passed on too: Raw needs them to write 0 and Latch to measure the hold. The
      // press time is kept per key, not per row.
      RunKeyAction(m_monitor, m_tables->rows[m_currentRow][key], pressed, down, &m_tables->pressTime[key],
                   GetTickCount64());
    }
  }
  // Updated last, because the new-press test and RunKeyAction compare with the state before this
  // report.
  down = pressed;
  return S_OK;
}

tKvResult CSelvaFpClient::OnParChanged(int, u32 index, float value, const std::wstring*) {
  if (!Remote() || !m_monitor || !m_tables) return KV_BAD_ARG;
  SParamDesc desc;
  // Reports carry a row index; the descriptor turns it into the parameter id and key used below.
  if (Remote()->GetParamDesc(index, &desc) != KV_OK) return KV_OK;
  switch (desc.paramId) {
    case RP_SWITCH_STATE:
      if (!m_masterOn || !m_remoteOn || m_currentRow >= kNoRow) return KV_BAD_ARG;
      if (desc.key < kKeys) OnKey(desc.key, value > 0.5f);
      break;
    case RP_ROTARY_COUNT: {
      // Counts turned while the panel cannot act are not kept for later.
      const int delta = TakeRotaryDelta(&m_lastRotary, value);
      if (!m_masterOn || m_currentRow >= kNoRow) return KV_BAD_ARG;
      if (m_remoteOn) RunEncoderStep(m_monitor, m_tables->rows[m_currentRow][kEncoder], delta);
      break;
    }
    case RP_MASTER:
      m_masterOn = value > 0.5f;
      // Losing the master leaves the current row untouched, so the same row is tried first when
      // control returns.
      if (IsLive()) SelectActiveRow(false, 0, false);
      break;
    case RP_REMOTE:
      m_remoteOn = value > 0.5f;
      if (IsLive()) SelectActiveRow(false, 0, true);
      break;
    default:
      break;
  }
  return KV_OK;
}
