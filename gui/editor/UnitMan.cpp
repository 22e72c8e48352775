/*
 * Mirrors one unit's parameter set as flags, counts and a sorted preset list, so that the editor
 * can number and place the unit's entries. Attaching reads everything once and then registers for
 * changes; from there on the parameter callback keeps the mirror current. A change that alters the
 * layout ends here with a renumbering or rebuild request, while other changes and the meter blocks
 * go on to the editor. Rows are looked up by id and key on each read, because a callback brings
 * only a row index. Detaching must come while the unit still exists.
 */
#include "gui/editor/UnitMan.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/VstEditor.h"
#include "shared/RoutingLayout.h"

namespace {

// The matrix's block selectors: the network units' block lists, else the serial converters'
// source and output rows.
constexpr u32 kInputBlocksId = 0x180000;
constexpr u32 kSerialSourceId = 0x20000;
constexpr u32 kOutputBlocksId = 0x180008;
constexpr u32 kSerialOutputsId = 0x10068;

}  // namespace

CUnitMan::CUnitMan(CVstEditor* editor) : m_editor(editor) {}

CUnitMan::~CUnitMan() {
  Unregister();
}

void CUnitMan::Unregister() {
  // A null params means not attached, so a second call, such as the destructor's after Detach,
  // does nothing.
  if (!params) return;
  if (ppmCntl && m_ppmHandle) ppmCntl->UnregisterPpmCallback(m_ppmHandle);
  if (m_parHandle) params->UnregisterParCallback(m_parHandle);
  // Cleared handles let a later Attach register again.
  m_ppmHandle = 0;
  m_parHandle = 0;
  params = nullptr;
  ppmCntl = nullptr;
}

void CUnitMan::Detach() {
  Unregister();
  m_online = false;
}

bool CUnitMan::ReadValue(u32 id, u32 key, float* out) const {
  if (!params) return false;
  u32 row = 0;
  // A failed read leaves out untouched, so callers start from a default of their own.
  if (params->FindParam(id, key, &row) != KV_OK) return false;
  float v = 0.0f;
  if (params->GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool CUnitMan::ReadWhole(u32 id, u32 key, long* out) const {
  float v = 0.0f;
  if (!ReadValue(id, key, &v)) return false;
  // Unit values are small whole numbers; anything outside the long range is clamped, not cast.
  const double t = std::trunc(static_cast<double>(v));
  *out = t > 2e9 ? 2000000000L : t < -2e9 ? -2000000000L : static_cast<long>(t);
  return true;
}

std::wstring CUnitMan::ModelText() const {
  if (!params) return {};
  u32 row = 0;
  if (params->FindParam(kModelId, 0, &row) != KV_OK) return {};
  float v = 0.0f;
  std::wstring text;
  if (params->GetValue(row, &v, &text) != KV_OK) return {};
  return text;
}

unsigned CUnitMan::CountFlags(const u8* flags, unsigned size) {
  unsigned n = 0;
  for (unsigned i = 0; i < size; ++i) n += flags[i] ? 1 : 0;
  return n;
}

void CUnitMan::Attach(IKvParams* set) {
  // Another set is refused until Detach. The same set may come again: it is counted afresh, and
  // the handle checks at the end prevent a second registration.
  if (!set || (params && params != set)) return;
  params = set;

  m_adCount = m_daCount = 0;
  for (unsigned c = 0; c < kChannels; ++c) {
    long v = 0;
    // A missing or unreadable row counts as not present.
    m_adFlags[c] = ReadWhole(kAdPresentId, c, &v) && v != 0;
    m_adCount += m_adFlags[c];
    v = 0;
    m_daFlags[c] = ReadWhole(kDaPresentId, c, &v) && v != 0;
    m_daCount += m_daFlags[c];
  }

  m_presetOrder.clear();
  m_presetCount = 0;
  for (unsigned p = 0; p < kPresets; ++p) {
    long v = 0;
    m_presetFlags[p] = ReadWhole(kPresetEnabledId, p, &v) && v != 0;
    m_presetCount += m_presetFlags[p];
    // Needs the flag set just above; adding the presets one by one builds the sorted list by
    // insertion.
    UpdatePresetOrder(p);
  }

  m_matrix = FindMatrix();

  // Registered only after the mirror is complete, so a callback never meets half-counted flags.
  if (!m_parHandle) m_parHandle = params->RegisterParCallback(this);
  ppmCntl = params->GetPpmCntl();
  if (ppmCntl && !m_ppmHandle) m_ppmHandle = ppmCntl->RegisterPpmCallback(this);
}

// A matrix needs both an input and an output selector, and both must currently accept some value.
// The fallback row is tried only when the first id is missing.
bool CUnitMan::FindMatrix() {
  auto selector = [this](u32 id, u32 fallback) -> u32 {
    u32 row = 0;
    if (params->FindParam(id, 0, &row) != KV_OK && params->FindParam(fallback, 0, &row) != KV_OK) return 0;
    return row;  // row 0 counts as absent
  };
  const u32 in = selector(kInputBlocksId, kSerialSourceId);
  const u32 out = selector(kOutputBlocksId, kSerialOutputsId);
  if (!in || !out) return false;
  // Each selector must offer at least one value the unit allows now.
  auto offers = [this](u32 row) {
    SParamDesc d;
    // Written as a negation so that a NaN maximum is refused too.
    if (params->GetParamDesc(row, &d) != KV_OK || !(d.max >= 0.0f)) return false;
    // The cap bounds the search at 65536 tries and keeps the cast in range.
    const long last = static_cast<long>(std::min(d.max, 65535.0f));
    for (long v = 0; v <= last; ++v)
      if (params->CheckValue(row, static_cast<float>(v), 0) == KV_OK) return true;
    return false;
  };
  return offers(in) && offers(out);
}

void CUnitMan::SetOnline(bool online) {
  m_online = online;
  // The flag is stored first, so sections asking IsOnline during this call get the new answer.
  if (m_editor) m_editor->OnParChanged(this, true, 0, 0, 0.0f, nullptr);
}

unsigned CUnitMan::GetCount(int kind) const {
  switch (kind) {
    case VK_AD:
      return m_adCount;
    case VK_DA:
      return m_daCount;
    // Matrix and configuration are single blocks, so they count 0 or 1 and can be summed over
    // units like the channels.
    case VK_MATRIX:
      return params && m_matrix ? 1 : 0;
    case VK_CONFIG:
      return params ? 1 : 0;
    case VK_PRESETS:
      return m_presetCount;
    default:
      return 0;
  }
}

unsigned CUnitMan::GetFirstIndex(int kind) const {
  switch (kind) {
    case VK_AD:
      return m_adFirst;
    case VK_DA:
      return m_daFirst;
    case VK_MATRIX:
      return m_matrixFirst;
    case VK_CONFIG:
      return m_configFirst;
    case VK_PRESETS:
      return m_presetFirst;
    default:
      return 0;
  }
}

void CUnitMan::SetFirstIndex(int kind, unsigned first) {
  switch (kind) {
    case VK_AD:
      m_adFirst = first;
      break;
    case VK_DA:
      m_daFirst = first;
      break;
    case VK_MATRIX:
      m_matrixFirst = first;
      break;
    case VK_CONFIG:
      m_configFirst = first;
      break;
    case VK_PRESETS:
      m_presetFirst = first;
      break;
    default:
      break;
  }
}

// Walks the present channels, counting up from the unit's first number. With first 8 and channels
// 0, 2 and 5 present, entry 9 is channel 2: running is 8 at channel 0 and 9 at channel 2. Entry 11
// finds nothing and returns false.
bool CUnitMan::GetActiveIndex(int kind, unsigned globalIndex, unsigned* out) const {
  unsigned dummy = 0;
  unsigned& answer = out ? *out : dummy;
  answer = 0;
  if (kind == VK_AD || kind == VK_DA) {
    const unsigned first = GetFirstIndex(kind);
    if (globalIndex < first) return false;
    const auto& flags = kind == VK_AD ? m_adFlags : m_daFlags;
    unsigned running = first;
    for (unsigned c = 0; c < kChannels; ++c) {
      if (!flags[c]) continue;
      if (running == globalIndex) {
        answer = c;
        return true;
      }
      ++running;
    }
    return false;
  }
  if (kind == VK_PRESETS) {
    // The lower bound is tested first because the unsigned difference would wrap around.
    if (globalIndex < m_presetFirst || globalIndex - m_presetFirst >= m_presetOrder.size()) return false;
    answer = m_presetOrder[globalIndex - m_presetFirst];
    return true;
  }
  return false;
}

// With entries 0 and 1 present and channel counts 2 and 8, the range 0 to 2 gives 10. Absent
// entries and counts that cannot be read add nothing.
unsigned CUnitMan::DaChannelsOf(unsigned from, unsigned to) const {
  unsigned sum = 0;
  for (unsigned u = from; u < to && u < kChannels; ++u) {
    float present = 0.0f;
    long v = 0;
    if (ReadValue(kDaPresentId, u, &present) && present > 0.5f && ReadWhole(kDaChannelCountId, u, &v) &&
        v > 0)
      sum += static_cast<unsigned>(v);
  }
  return sum;
}

bool CUnitMan::GetChannelKey(int kind, unsigned channel, unsigned* key, unsigned* second) const {
  if ((kind != VK_AD && kind != VK_DA) || !key || !params) return false;
  // The numbering depends on the model, whose text is read again on each call.
  const tRoutingLayout layout = RoutingLayoutOf(ModelText());
  if (kind == VK_AD) {
    *key = AdRoutingChannel(layout, channel);
    if (second) *second = channel;
    return true;
  }
  // A DA channel's place can depend on how many output channels lie before it, so the layout code
  // gets a way to ask for sums.
  const SDaRouting at = DaRoutingChannel(
      layout, channel, [this](unsigned from, unsigned to) { return DaChannelsOf(from, to); });
  *key = at.key;
  if (second) *second = at.carrier;
  return true;
}

// A missing, zero or negative sort value becomes 0, which means unsorted.
unsigned CUnitMan::SortValue(unsigned p) const {
  long v = 0;
  return ReadWhole(kPresetSortId, p, &v) && v > 0 ? static_cast<unsigned>(v) : 0;
}

void CUnitMan::UpdatePresetOrder(unsigned p) {
  if (!params || p >= kPresets) return;
  // Taking p out first keeps it from appearing twice, and is all that a disabled preset needs.
  m_presetOrder.erase(std::remove(m_presetOrder.begin(), m_presetOrder.end(), p), m_presetOrder.end());
  if (!m_presetFlags[p]) return;
  const unsigned sp = SortValue(p);
  auto at = m_presetOrder.begin();
  for (; at != m_presetOrder.end(); ++at) {
    const unsigned q = *at;
    const unsigned sq = SortValue(q);
    // Unsorted presets come first, by number; the others follow by rising sort value, and on a tie
    // p goes behind those already there. If 1, 4 and 2 are listed with values 0, 0 and 5, preset 3
    // with value 0 passes 1, stops at 4 and gives 1, 3, 4, 2.
    const bool staysBefore = (sp == 0 && sq == 0) ? q < p : sq <= sp;
    if (!staysBefore) break;
  }
  m_presetOrder.insert(at, p);
}

// Reports only real flips, so a repeated value causes no rebuild. The size is separate because the
// preset array has 64 places but 32 presets.
bool CUnitMan::Follow(std::array<u8, kChannels>& flags, unsigned key, float value, unsigned size) {
  if (key >= size) return false;
  if (value >= 0.5f && !flags[key]) {
    flags[key] = 1;
    return true;
  }
  if (value < 0.5f && flags[key]) {
    flags[key] = 0;
    return true;
  }
  return false;
}

tKvResult CUnitMan::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!m_editor || !params) return KV_BAD_ARG;
  SParamDesc desc;
  const bool known = params->GetParamDesc(index, &desc) == KV_OK;
  if (known) {
    switch (desc.paramId) {
      case kAdPresentId:
        if (Follow(m_adFlags, desc.key, value, kChannels)) {
          // The count must be renewed before AssignFirstIndices, which sums the counts of all
          // units.
          m_adCount = CountFlags(m_adFlags.data(), kChannels);
          m_editor->AssignFirstIndices();
          m_editor->RequestRelayout(7);
          return KV_OK;
        }
        break;
      case kDaPresentId:
        if (Follow(m_daFlags, desc.key, value, kChannels)) {
          m_daCount = CountFlags(m_daFlags.data(), kChannels);
          m_editor->AssignFirstIndices();
          m_editor->RequestRelayout(7);
          return KV_OK;
        }
        break;
      case kPresetEnabledId:
        if (Follow(m_presetFlags, desc.key, value, kPresets)) {
          m_presetCount = CountFlags(m_presetFlags.data(), kPresets);
          // The flag has already flipped, so this call inserts a newly enabled preset and removes
          // a disabled one.
          UpdatePresetOrder(desc.key);
          m_editor->AssignFirstIndices();
          m_editor->RequestRelayout(7);
          return KV_OK;
        }
        break;
      case kPresetSortId:
        // Only the order changes; the number of presets stays, so no unit needs new first indices.
        UpdatePresetOrder(desc.key);
        m_editor->RequestRelayout(7);
        return KV_OK;
      default:
        break;
    }
  }
  // Reached by ordinary parameters, by presence reports that flipped nothing and by rows without a
  // description.
  return m_editor->OnParChanged(this, false, event, index, value, text);
}

tKvResult CUnitMan::OnPpmData(u32 count, SPpmValue* values) {
  return m_editor ? m_editor->OnPpmData(this, count, values) : KV_OK;
}
