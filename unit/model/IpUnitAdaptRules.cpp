// The unit model's rules on the rows of a network unit: the checks and coercion before a value is
// stored, the dependent rows after it was stored, the labels and notifications after a change,
// and what a read shows.

#include "IpUnitAdapt.h"

#include "CardKinds.h"
#include "IKvParCallback.h"
#include "IUnitParCallback.h"
#include "RouteAvailability.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

enum : u32 {
  kAdInput = 0x10000,
  kAdInputSel = 0x10008,  // 0 Line, 1 Mic, 2 Inst
  kMicGain = 0x10010,
  kInstGain = 0x10011,
  kAdGroupGain = 0x10012,
  kPhantomPower = 0x10020,
  kAdMute = 0x10038,
  kAdGroupMute = 0x10039,
  kLineClipLevel = 0x10048,
  kAdBoardType = 0x10070,
  kAdGroup = 0x10078,
  kMaxOutputLevel = 0x20008,
  kDa6dbGain = 0x20009,
  kSampleRate = 0x80000,
  kSyncInput = 0x80008,
  kSyncPriority = 0x80020,
  kSampleRateAdapt = 0x80028,
  kMadiFrameRate = 0x80038,
  kMadiFrameUsage = 0x80040,
  kMadiRxMode = 0x80060,
  kMadiChannelStatus = 0x80068,
  kMadiDsdMode = 0x80069,
  kMadiRxSrc = 0x8006b,
  kMadiTxSrc = 0x8006c,
  kMadiTxSrcRate = 0x8006d,
  kOptionMode = 0x80070,
  kRedundancy = 0x80071,
  kInputActiveStatus = 0x80074,
  kMadiInputRate = 0x80075,
  kFastLinkMode = 0x80076,
  kDigiLinkMode = 0x80078,
  kPhdEmulationMode = 0x80080,
  kActSampleRate = 0x80098,
  kDanteSrControl = 0x800d1,
  kDanteLatency = 0x800d3,
  kDanteFpp = 0x800d4,
  kDanteLock = 0x800d7,
  kSystemDelay = 0x800d8,
  kMinSystemDelay = 0x800d9,
  kDdmEnrollment = 0x80108,
  kDdmPolicy = 0x8010a,
  kDanteSrcEnable = 0x8010b,
  kAesRxSrcEna = 0x80101,
  kZelLinkFirst = 0x80128,
  kZelLinkLast = 0x8012d,
  kSdiRxSrcEna = 0x30018,
  kRouteSources = 0x180000,
  kRouteDestinations = 0x180008,
  kCrossPoint = 0x180010,
  kRouteSrcType = 0x180018,
  kRouteDstType = 0x180020,
  kPresetEnable = 0x210000,
  kPresetOutChan = 0x210010,
  kTarnValid = 0x210060,
  kPresetChannels = 0x210070,
};

constexpr u32 kAdChannels = 64;
constexpr int kPresetOwner = 256;  // the lock owner of cross points an enabled routing preset uses
constexpr u32 kSyncKeys = 26;

int RoundHalfUp(float v) {
  const double x = static_cast<double>(v) + 0.5;
  if (std::isnan(x)) return INT_MIN;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// A value as the rules compare it: truncated toward zero (NaN and huge values fail every test).
int Trunc(float v) {
  return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN;
}

bool IsMadiPortParam(u32 id) {
  switch (id) {
    case kMadiFrameRate:
    case kMadiFrameUsage:
    case kMadiRxMode:
    case kMadiChannelStatus:
    case kMadiDsdMode:
    case kMadiRxSrc:
    case kMadiTxSrc:
    case kMadiTxSrcRate:
      return true;
    default:
      return false;
  }
}

// Route Sources / Route Destinations: whether port type v can carry signal with the interface
// modes now set.
tKvResult CheckRouteList(const CIpUnitAdapt& a, u32 row, int v) {
  const u32 rows = a.RowCount();
  auto value = [&](u32 id, u32 key, float missing) {
    const u32 r = a.LocateRow(id, key);
    return r < rows ? a.StoredValue(r) : missing;
  };
  if (v == 7 || (v >= 8 && v <= 23 && v % 2 == 1)) {
    // The second port of a DigiLink interface exists only in Pri/Pri mode.
    const u32 mode = a.LocateRow(kDigiLinkMode, v == 7 ? 0 : static_cast<u32>((v - 8) / 2 + 1));
    if (mode >= rows) return KV_NOT_FOUND;
    if (a.StoredValue(mode) == 0.0f) return KV_CONFLICT;
  } else if (v == 25) {
    if (value(kOptionMode, 0, 1.0f) == 0.0f) return KV_CONFLICT;
  } else if (v == 26) {
    if (value(kRedundancy, 0, 0.0f) > 0.5f) return KV_CONFLICT;
    if (value(kOptionMode, 1, 1.0f) == 0.0f) return KV_CONFLICT;
  } else if (v >= 27 && v <= 42) {
    const u32 card = static_cast<u32>((v - 27) / 2 + 1);
    const bool second = v % 2 == 0;
    if (second && value(kRedundancy, card, 0.0f) > 0.5f) return KV_CONFLICT;
    const float option = value(kOptionMode, card + 1, 1.0f);
    if (option == 0.0f) return KV_CONFLICT;
    if (option == 2.0f && second) return KV_CONFLICT;
  }
  // Older firmware sends no MADI at DSD 128.
  if (a.RowParamId(row) == kRouteDestinations && Trunc(value(kActSampleRate, 0, -1.0f)) == 7 &&
      a.FirmwareVersion() < 1050003) {
    if (v == 24) return KV_CONFLICT;
    if ((v == 25 || v == 26) && value(kOptionMode, static_cast<u32>(v - 25), 0.0f) == 1.0f)
      return KV_CONFLICT;
  }
  return KV_OK;
}

// Tarn Valid: whether channel c can be a tarn source, that is whether its input does not run
// through a sample-rate converter.
template <typename Standard>
tKvResult CheckTarnValid(CIpUnitAdapt& a, int c, Standard standard) {
  const u32 rows = a.RowCount();
  if (c < 0) return KV_OUT_OF_RANGE;
  const u32 src = a.LocateRow(kRouteSrcType, static_cast<u32>(c));
  if (src >= rows) return KV_NOT_FOUND;
  const tKvResult own = a.CheckValue(src, 0.0f, 0);
  if (own != KV_OK) return own;
  const int t = Trunc(a.StoredValue(src));
  if (c >= 2048) return KV_LIST_UNAVAILABLE;
  if (t == 53 && c != 1936) return KV_LIST_UNAVAILABLE;
  if (c >= 1024) return standard();
  const u32 s = static_cast<u32>(c) / 128;
  const u32 i = static_cast<u32>(c) - 128 * s;
  u32 converter = rows;
  if (t == 0) return KV_LIST_UNAVAILABLE;
  if (t == 2)
    converter = a.LocateRow(kSdiRxSrcEna, 8 * s + i / 4);
  else if (t == 3)
    converter = a.LocateRow(kAesRxSrcEna, 8 * s + i / 2);
  else if (t >= 27 && t <= 42)
    converter = a.LocateRow(kMadiRxSrc, 2 * s + 3 + i / 64);
  else if (t >= 44 && t <= 51)
    converter = a.LocateRow(kDanteSrcEnable, s + 1);
  else
    return standard();
  if (converter >= rows) return KV_NOT_FOUND;
  if (a.StoredValue(converter) != 0.0f) return KV_CONFLICT;
  return standard();
}

// Whether a write of `value` would be stored (perhaps with a warning).
bool WriteAccepted(CIpUnitAdapt& a, u32 row, float value, int owner) {
  if (a.RowFlags(row) & PF_MODEL_LOCKED) return false;
  return KvStored(a.CheckValue(row, value, owner));
}

// A write that a coercion makes to another row; a refused one is skipped silently.
void SideWrite(CIpUnitAdapt& a, u32 row, float value, bool sendAlways, int owner) {
  const tKvResult r = a.SetValue(row, value, nullptr, sendAlways, false, owner, false, false);
  if (KvStored(r) && a.Store()) a.Store()->OnParamChanged(PE_VALUE, row, value, nullptr);
}

// Gives cross point `channel` the lock owner `owner` and tells the observers when it changes.
void MovePresetOwner(CIpUnitAdapt& a, u32 channel, int owner) {
  const u32 cross = a.LocateRow(kCrossPoint, channel);
  if (cross >= a.RowCount() || a.Owner(cross) == owner) return;
  a.SetOwner(cross, owner);
  if (a.Store()) a.Store()->OnParamChanged(PE_LOCK, cross, a.StoredValue(cross), nullptr);
}

// An option card's mode or its redundancy changed: the MADI rows of its ports, the port labels and
// the port types of the card's upper channels follow.
void OptionOrRedundancyChanged(CIpUnitAdapt& a, u32 row) {
  CPortLabels::SOptionChange c;
  if (!a.OptionChangeOf(row, &c)) return;
  const bool late = a.IsLateSecondGen();

  u32 first, ports;
  if (c.optionChange) {
    first = c.m < 2 ? c.m + 1 : 2 * c.m - 1;
    ports = c.m < 2 ? 1 : 2;
  } else {
    first = c.key == 0 ? 2 : 2 * c.key + 2;
    ports = 1;
  }
  for (u32 j = first; j < first + ports; ++j)
    for (u32 id : {kMadiFrameRate, kMadiFrameUsage, kMadiRxMode, kMadiChannelStatus, kMadiDsdMode})
      a.NotifyReread(id, j);

  for (u32 list : {kRouteSources, kRouteDestinations}) {
    a.RelabelRouteList(list, c);
    a.NotifyListTexts(list, 0);
  }
  if (late && c.m < 2) {
    a.RelabelTriggerList(c);
    a.NotifyListTexts(CPortLabels::kTriggerPort, 0);
  }
  if (c.optionChange && c.m >= 2) {
    // A card's upper 64 channels belong to its one link in Hotlink mode, else to its second port.
    const u32 base = a.Family() == tUnitFamily::SecondGen ? 128 * c.m - 192 : 64 * (c.m + 14);
    const float type = static_cast<float>(c.v == 2 ? 2 * c.m + 23 : 2 * c.m + 24);
    for (u32 key = base; key < base + 64; ++key)
      for (u32 id : {kRouteDstType, kRouteSrcType}) {
        const u32 r = a.LocateRow(id, key);
        if (r < a.RowCount()) a.StoreValue(r, type);
      }
  }
  a.NotifyReread(kRouteDstType, 0);
  a.NotifyReread(kRouteSrcType, 0);
  if (late) a.NotifyReread(kTarnValid, 0, true);
  if (CPortLabels::ConcernsModule(c)) {
    a.RelabelSyncList(kSyncInput, c);
    a.NotifyReread(kSyncInput, 0);
    a.RelabelSyncList(kSampleRateAdapt, c);
    a.NotifyReread(kSampleRateAdapt, 0);
  }
}

}  // namespace

// ---- Checks ----

tKvResult CIpUnitAdapt::CheckModelValue(u32 row, float value, int) {
  if (!ValidRow(row)) return KV_BAD_ARG;
  const u32 id = RowParamId(row);
  const u32 k = RowKey(row);
  const int v = Trunc(value);
  const bool selva = m_family == tUnitFamily::Desk;
  const bool secondGen = m_family == tUnitFamily::SecondGen;

  // The ordinary range and soft-limit check that ends most rules.
  auto standard = [&]() -> tKvResult {
    const u32 type = RowValueType(row);
    if (type != VT_INT && type != VT_FLOAT && type != VT_SWITCH) return KV_OK;
    const SRowRange r = RowRange(row);
    if (!(value >= r.min && value <= r.max)) return KV_OUT_OF_RANGE;
    if (value < r.softMin || value > r.softMax) return KV_SOFT_LIMIT;
    return KV_OK;
  };
  auto has = [&](u32 r) { return r < m_rowCount; };
  auto val = [&](u32 id2, u32 key2, float missing) {
    const u32 r = LocateRow(id2, key2);
    return has(r) ? m_values[r] : missing;
  };

  // AD channels: the board row says whether the card is a mic/line card (1) or line-only (0);
  // the input selector whether the channel is fed as Line (0), Mic (1) or Inst (2).
  if (id == kAdInput || id == kAdInputSel || id == kAdGroup || id == kMicGain || id == kInstGain ||
      id == kPhantomPower || id == kLineClipLevel) {
    if (k >= kAdChannels) return standard();
    const u32 board = LocateRow(kAdBoardType, k / 8);
    const u32 input = LocateRow(kAdInputSel, k);
    if (!has(board) || !has(input)) return KV_NOT_FOUND;
    const bool lineBoard = Trunc(m_values[board]) == 0;
    const int a = Trunc(m_values[input]);
    switch (id) {
      case kAdInput:
      case kAdInputSel:
        if (!selva && IsActive(board) && lineBoard && value != 0.0f) return KV_LIST_UNAVAILABLE;
        break;
      case kAdGroup:
        if (IsActive(board) && lineBoard) return KV_INACTIVE;
        if (a != 1 && a != 2) return KV_NOT_APPLICABLE;
        break;
      case kMicGain:
      case kInstGain:
        if (!selva && lineBoard) return KV_NOT_APPLICABLE;
        if (a != (id == kMicGain ? 1 : 2)) return KV_NOT_APPLICABLE;
        break;
      case kPhantomPower: {
        if (!selva && lineBoard) return KV_NOT_APPLICABLE;
        float sel = 0.0f;
        if (GetValue(input, &sel, nullptr) != KV_OK || Trunc(sel) != 1) return KV_NOT_APPLICABLE;
        break;
      }
      case kLineClipLevel:
        if (a != 0) return KV_NOT_APPLICABLE;
        break;
      default:
        break;
    }
    return standard();
  }

  if (IsMadiPortParam(id)) {
    // The port's own rule first, then whether the port carries MADI at all.
    tKvResult r = KV_OK;
    const float act = val(kActSampleRate, 0, -1.0f);
    const u32 dsdRow = LocateRow(kMadiDsdMode, k);
    const bool nativeDsd = Trunc(act) == 6 && (!has(dsdRow) || m_values[dsdRow] == 0.0f);
    if (id == kMadiFrameRate && v == 1 && nativeDsd) r = KV_CONFLICT;
    if (id == kMadiFrameUsage && v == 0 && nativeDsd) r = KV_CONFLICT;
    if (id == kMadiTxSrcRate) {
      const u32 src = LocateRow(kMadiTxSrc, k);
      if (has(src)) {
        const int s = Trunc(m_values[src]);
        if (s == 0) {
          if (v != Trunc(act)) r = KV_CONFLICT;
        } else if (s == 1) {
          const u32 in = k >= 3 ? LocateRow(kMadiInputRate, k - 3) : m_rowCount;
          if (has(in) && v != Trunc(m_values[in])) r = KV_CONFLICT;
        } else if (s == 2) {
          if (v > 5) r = KV_CONFLICT;
        } else {
          r = KV_CONFLICT;
        }
      }
    }
    if (r != KV_OK) return r;
    if (k >= 1) {
      const u32 option = k < 3 ? k - 1 : (k - 3) / 2 + 2;
      if (k % 2 == 0 && val(kRedundancy, k < 3 ? k - 2 : (k - 3) / 2 + 1, 0.0f) > 0.5f) return KV_CONFLICT;
      if (Trunc(val(kOptionMode, option, 0.0f)) != 1) return KV_CONFLICT;
    }
    return standard();
  }

  switch (id) {
    case kSampleRate: {
      // While the rate follows a source, a different manual rate is kept but not sent.
      const u32 adapt = LocateRow(kSampleRateAdapt, 0);
      const u32 act = LocateRow(kActSampleRate, 0);
      if (has(adapt) && CheckValue(adapt, 0.0f, 0) == KV_OK && m_values[adapt] != 0.0f && has(act) &&
          v != Trunc(m_values[act]))
        return KV_CONFLICT;
      return standard();
    }
    case kSystemDelay:
      if (value == 1.0f || value == 2.0f) return KV_LIST_UNAVAILABLE;
      if (val(kMinSystemDelay, 0, 0.0f) > value) return KV_CONFLICT;
      return standard();
    case kSyncInput:
    case kSampleRateAdapt: {
      if (selva) return standard();
      // The main board's module ports are sync sources only in a mode that carries a clock.
      const int m0 = secondGen ? 6 : 15;
      if (v == m0 || v == m0 + 1) {
        const u32 p = static_cast<u32>(v - m0);
        const u32 option = LocateRow(kOptionMode, p);
        if (has(option) && m_values[option] == 0.0f) return KV_CONFLICT;
        if (p == 1 && val(kRedundancy, 0, 0.0f) > 0.5f) return KV_CONFLICT;
      }
      return standard();
    }
    case kOptionMode: {
      if (secondGen) return standard();
      const u32 fast = LocateRow(kFastLinkMode, k >= 2 ? k - 1 : 0);
      if (!has(fast)) return standard();
      const float f = m_values[fast];
      if (v == 2 && f == 0.0f) return KV_CONFLICT;
      if (v == 3 && f == 1.0f) return KV_CONFLICT;
      return standard();
    }
    case kPhdEmulationMode:
      if (selva) return KV_NOT_APPLICABLE;
      if (k % 2 == 1) {
        const u32 mode = LocateRow(kDigiLinkMode, k / 2);
        if (has(mode) && m_values[mode] == 0.0f) return KV_NOT_APPLICABLE;
      }
      return standard();
    case kDanteSrControl: {
      const u32 lock = LocateRow(kDanteLock, k);
      if (!has(lock)) return KV_NOT_FOUND;
      const int policy = Trunc(val(kDdmPolicy, k, 0.0f));
      const bool managed =
          m_values[lock] > 0.5f || (Trunc(val(kDdmEnrollment, k, 0.0f)) == 3 && (policy == 1 || policy == 2));
      if (managed != (v == 2)) return KV_CONFLICT;
      return standard();
    }
    case kRouteSources:
    case kRouteDestinations:
      return CheckRouteList(*this, row, v);
    case kCrossPoint:
    case kRouteSrcType:
    case kRouteDstType: {
      const tKvResult r = CheckRouteChannel(*this, id, k);
      return r != KV_OK ? r : standard();
    }
    case kTarnValid:
      return CheckTarnValid(*this, v, standard);
    default:
      break;
  }
  if (id >= kZelLinkFirst && id <= kZelLinkLast) {
    if (Trunc(val(kOptionMode, k, 0.0f)) != 3) return KV_NOT_APPLICABLE;
    return standard();
  }
  return standard();
}

// ---- Coercion ----

tKvResult CIpUnitAdapt::CoerceValue(u32 row, float* value, std::wstring*, bool sendAlways, int owner) {
  if (!ValidRow(row) || !value) return KV_BAD_ARG;
  const u32 id = RowParamId(row);
  const u32 k = RowKey(row);

  switch (id) {
    case kMaxOutputLevel:
      // The inverse of what a read shows while the Selva's 6 dB gain is on.
      if (ConvertedByOtherRow(row)) {
        const u32 gain = LocateRow(kDa6dbGain, 0);
        if (gain < m_rowCount && m_values[gain] != 0.0f) *value -= 6.0f;
      }
      return KV_OK;
    case kAdGroupGain:
    case kAdGroupMute:
    case kSyncInput:
    case kSyncPriority:
    case kDanteLatency:
    case kPresetOutChan:
      break;
    default:
      return KV_OK;
  }

  // The writes below change other rows: a value that is refused leaves everything as it was.
  if (!WriteAccepted(*this, row, *value, owner)) return KV_OK;

  switch (id) {
    case kAdGroupGain:
    case kAdGroupMute: {
      const bool gain = id == kAdGroupGain;
      for (u32 i = 0; i < kAdChannels; ++i) {
        const u32 group = LocateRow(kAdGroup, i);
        const u32 input = LocateRow(kAdInputSel, i);
        if (group >= m_rowCount || input >= m_rowCount) continue;
        if (m_values[group] != static_cast<float>(k + 1)) continue;
        const int a = Trunc(m_values[input]);
        if (a == 0) continue;  // a line input is not part of the group's gain or mute
        u32 target;
        if (!gain)
          target = LocateRow(kAdMute, i);
        else if (a == 1)
          target = LocateRow(kMicGain, i);
        else if (a == 2)
          target = LocateRow(kInstGain, i);
        else
          continue;
        if (target >= m_rowCount) continue;
        const SRowRange r = RowRange(target);
        const float wanted = std::clamp(gain ? m_values[target] + *value : *value, r.softMin, r.softMax);
        SideWrite(*this, target, wanted, sendAlways, owner);
      }
      *value = 0.0f;  // the group row itself only passes the change on
      break;
    }
    case kSyncInput: {
      const int chosen = Trunc(*value);
      for (u32 i = 0; i < kSyncKeys; ++i) {
        const u32 p = LocateRow(kSyncPriority, i);
        if (p >= m_rowCount || !IsActive(p)) continue;
        const float wanted = static_cast<int>(i) == chosen ? 1.0f : 0.0f;
        if (m_values[p] != wanted) SideWrite(*this, p, wanted, sendAlways, owner);
      }
      break;
    }
    case kSyncPriority: {
      // The source with the smallest positive priority becomes the sync input; this row takes
      // part with its previous value as well.
      u32 candidate = row;
      float candidateValue = *value;
      for (u32 i = 0; i < kSyncKeys; ++i) {
        const u32 p = LocateRow(kSyncPriority, i);
        if (p >= m_rowCount || !IsActive(p)) continue;
        const float stored = m_values[p];
        if (stored > 0.0f && (candidateValue == 0.0f || candidateValue > stored)) {
          candidate = p;
          candidateValue = stored;
        }
      }
      const u32 input = LocateRow(kSyncInput, 0);
      if (input >= m_rowCount) break;
      const u32 key = RowKey(candidate);
      if (static_cast<int>(key) != Trunc(m_values[input]))
        SideWrite(*this, input, candidateValue != 0.0f ? static_cast<float>(key) : 0.0f, sendAlways, owner);
      break;
    }
    case kDanteLatency: {
      // The unit derives its frames per packet from the latency itself: nothing to send.
      const u32 fpp = LocateRow(kDanteFpp, k);
      if (fpp < m_rowCount)
        m_values[fpp] = *value < 500.0f ? 4.0f : *value < 1000.0f ? 8.0f : *value < 2000.0f ? 16.0f : 32.0f;
      break;
    }
    case kPresetOutChan: {
      const u32 count = LocateRow(kPresetChannels, k / 256);
      const float n = static_cast<float>(k % 256 + 1);
      if (count < m_rowCount && n > m_values[count] && *value > 0.0f) {
        m_values[count] = n;
        Notify(PE_VALUE, count, n);
      }
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

// ---- Dependent values ----

tKvResult CIpUnitAdapt::OnValueStored(u32 row, int) {
  if (!ValidRow(row)) return KV_BAD_ARG;
  const u32 id = RowParamId(row);
  const u32 k = RowKey(row);
  const int v = Trunc(m_values[row]);

  switch (id) {
    case kDa6dbGain:
      // With the 6 dB gain on, the line outputs' level range moves up by 6 dB.
      for (u32 i = 1; i <= 16; ++i) {
        const u32 level = LocateRow(kMaxOutputLevel, i);
        if (level >= m_rowCount) continue;
        const SRowRange r = RowRange(level);
        const float softMin = v != 0 ? r.min + 6.0f : r.min;
        const float softMax = v != 0 ? r.max : r.max - 6.0f;
        if (softMin == r.softMin && softMax == r.softMax) continue;
        SetSoftLimits(level, softMin, softMax);
        float shown = m_values[level];
        AdjustReadValue(level, &shown, nullptr);
        Notify(PE_LIMITS, level, shown);
      }
      break;
    case kSampleRate: {
      // At the DSD and the highest rates the mic preamps allow less gain.
      const float limit = v >= 6 && v <= 9 ? 47.0f : 71.0f;
      for (u32 i = 0; i < kAdChannels; ++i) {
        const u32 gain = LocateRow(kMicGain, i);
        if (gain >= m_rowCount) continue;
        if (m_family == tUnitFamily::SecondGen) {
          const u32 type = LocateRow(0x1000058, i / 8 + 7);
          if (type < m_rowCount && CardKindOfTypeText(StoredText(type)) == tCardKind::AnalogBaseBoard)
            continue;
        }
        const SRowRange r = RowRange(gain);
        if (r.softMax == limit) continue;
        SetSoftLimits(gain, r.softMin, limit);
        if (m_values[gain] > limit) SetValue(gain, limit, nullptr, false, true, 0, false, false);
        Notify(PE_LIMITS, gain, std::min(m_values[gain], limit));
      }
      break;
    }
    case 0x800d5: {  // Dante Max Latency
      const u32 latency = LocateRow(kDanteLatency, k);
      if (latency >= m_rowCount) break;
      const SRowRange r = RowRange(latency);
      const float max = m_values[row];
      if (r.softMax == max) break;
      SetSoftLimits(latency, r.softMin, max);
      Notify(PE_LIMITS, latency, std::min(m_values[latency], max));
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

// ---- Labels and notifications after a change ----

tKvResult CIpUnitAdapt::BuildLabels(u32 index, float oldValue) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  if (m_values[index] == oldValue || !m_store) return KV_OK;
  const u32 id = RowParamId(index);
  const u32 k = RowKey(index);
  const bool late = IsLateSecondGen();
  auto value = [&](u32 id2, u32 key2, float missing) {
    const u32 r = LocateRow(id2, key2);
    return r < m_rowCount ? m_values[r] : missing;
  };
  // Event 2 with a given value for a row that exists and is active.
  auto rereadWith = [&](u32 id2, u32 key2, float v) {
    const u32 r = LocateRow(id2, key2);
    if (r < m_rowCount && IsActive(r)) Notify(PE_REREAD, r, v);
  };
  // What observers of the sample rate, of the MADI rate rows and of the destinations re-read.
  auto sampleRateChanged = [&]() {
    for (u32 j = 0; j <= 18; ++j) {
      NotifyReread(kMadiFrameRate, j, true);
      NotifyReread(kMadiFrameUsage, j, true);
      if (j >= 3 && value(kMadiTxSrc, j, -1.0f) == 0.0f) rereadWith(kMadiTxSrcRate, j, oldValue);
    }
    NotifyReread(kRouteDstType, 0);
    NotifyListTexts(kRouteDestinations, 0);
    const u32 adapt = LocateRow(kSampleRateAdapt, 0);
    if (adapt < m_rowCount && CheckValue(adapt, 0.0f, 0) == KV_OK && m_values[adapt] != 0.0f)
      Notify(PE_REREAD, index, m_values[index]);
  };

  switch (id) {
    case kAdInput:
    case kAdInputSel:
      for (u32 dep : {kMicGain, kLineClipLevel, kInstGain, kPhantomPower, kAdGroup})
        NotifyReread(dep, k, true);
      break;
    case kAdBoardType:
      for (u32 i = 0; i < 8; ++i)
        for (u32 dep : {kAdInput, kAdInputSel, kMicGain, kPhantomPower}) NotifyReread(dep, 8 * k + i, true);
      break;
    case kSdiRxSrcEna:
    case kMadiRxSrc:
    case kAesRxSrcEna:
    case kDanteSrcEnable:
      if (late) NotifyReread(kTarnValid, 0, true);
      break;
    case kSampleRateAdapt:
      NotifyReread(kSampleRate, 0);
      break;
    case kMadiFrameUsage:
    case kMadiDsdMode:
      NotifyListTexts(kRouteDestinations, 0);
      NotifyListTexts(kRouteDstType, 0);
      if (id == kMadiDsdMode) {
        NotifyReread(kMadiFrameRate, k);
        NotifyReread(kMadiFrameUsage, k);
      }
      break;
    case kMadiTxSrc:
      NotifyReread(kMadiTxSrcRate, k);
      break;
    case kOptionMode:
    case kRedundancy:
      OptionOrRedundancyChanged(*this, index);
      break;
    case kMadiInputRate:
      if (value(kMadiTxSrc, k + 3, -1.0f) == 1.0f) rereadWith(kMadiTxSrcRate, k + 3, oldValue);
      break;
    case kFastLinkMode:
      NotifyReread(kOptionMode, 0, true);
      NotifyReread(kOptionMode, 1, true);
      break;
    case kDigiLinkMode: {
      const int d = RoundHalfUp(m_values[index]);
      for (u32 i = 0; i < 18; ++i) {
        u32 phd;
        if (FindParam(kPhdEmulationMode, i, &phd) != KV_OK) continue;
        RelabelPhdRow(phd, d);
        NotifyReread(kPhdEmulationMode, i);
      }
      NotifyListTexts(kRouteSources, 0);
      NotifyListTexts(kRouteDestinations, 0);
      NotifyReread(kRouteDstType, 0);
      NotifyReread(kRouteSrcType, 0);
      if (late) NotifyReread(kTarnValid, 0, true);
      break;
    }
    case kActSampleRate:
      NotifyReread(kSampleRate, 0);
      sampleRateChanged();
      break;
    case kSampleRate:
      sampleRateChanged();
      break;
    case kDanteLock:
    case kDdmEnrollment:
    case kDdmPolicy:
      NotifyReread(kDanteSrControl, k);
      break;
    case kMinSystemDelay:
      NotifyReread(kSystemDelay, 0);
      break;
    case 0x8010e:  // Dante Chan Count
    case 0x80110:  // PCIe Chan Count
      NotifyReread(kRouteDstType, 0);
      [[fallthrough]];
    case 0x800e1:  // Input Sample Rate
      NotifyReread(kRouteSrcType, 0);
      if (late) NotifyReread(kTarnValid, 0, true);
      break;
    case 0x80118:  // Dante RX Channels
      NotifyReread(kRouteSrcType, 0);
      if (late) NotifyReread(kTarnValid, 0);
      break;
    case 0x80119:  // Dante TX Channels
      NotifyReread(kRouteDstType, 0);
      break;
    case 0x80121:  // ADAT Out Mode
      RelabelAdatPorts(index);
      NotifyListTexts(kRouteDestinations, 0);
      NotifyReread(kRouteDstType, 0);
      break;
    case 0x80122:  // ADAT In Stat
      RelabelAdatPorts(index);
      NotifyListTexts(kRouteSources, 0);
      if (late) NotifyListTexts(CPortLabels::kTriggerPort, 0);
      NotifyReread(kRouteSrcType, 0);
      if (late) NotifyReread(kTarnValid, 0, true);
      NotifyReread(kSyncInput, 0);
      NotifyReread(kSampleRateAdapt, 0);
      break;
    case kPresetEnable: {
      // An enabled preset owns the cross points its outputs name; users cannot take them.
      const int owner = m_values[index] > 0.0f ? kPresetOwner : 0;
      for (u32 l = 0; l < 256; ++l) {
        const float o = value(kPresetOutChan, 256 * k + l, 0.0f);
        if (!(o > 0.0f)) continue;
        MovePresetOwner(*this, static_cast<u32>(o) - 1, owner);
      }
      break;
    }
    case kPresetOutChan: {
      const bool enabled = value(kPresetEnable, k / 256, 0.0f) > 0.0f;
      if (oldValue > 0.0f) MovePresetOwner(*this, static_cast<u32>(oldValue) - 1, 0);
      if (m_values[index] > 0.0f)
        MovePresetOwner(*this, static_cast<u32>(m_values[index]) - 1, enabled ? kPresetOwner : 0);
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

// ---- What a read shows ----

bool CIpUnitAdapt::ConvertedByOtherRow(u32 row) const {
  if (!ValidRow(row) || m_family != tUnitFamily::Desk || RowParamId(row) != kMaxOutputLevel) return false;
  // The line outputs read with the 6 dB of the DA 6dB Gain while it is on.
  const u32 k = RowKey(row);
  return k >= 1 && k <= 16;
}

tKvResult CIpUnitAdapt::AdjustReadValue(u32 row, float* value, std::wstring* text) {
  if (!ValidRow(row)) return KV_OK;
  const u32 id = RowParamId(row);
  const u32 k = RowKey(row);
  auto find = [&](u32 id2, u32 key2, float* out) {
    const u32 r = LocateRow(id2, key2);
    if (r >= m_rowCount) return false;
    *out = m_values[r];
    return true;
  };
  float a = 0.0f, b = 0.0f;

  switch (id) {
    case kMaxOutputLevel:
      if (value && ConvertedByOtherRow(row) && find(kDa6dbGain, 0, &a) && a != 0.0f) *value += 6.0f;
      break;
    case kSampleRate:
      // The rate the unit runs at, also before it has confirmed a rate just written.
      if (value && find(kActSampleRate, 0, &a)) *value = a;
      break;
    case kMadiFrameRate:
      if (value && find(kActSampleRate, 0, &a) && Trunc(a) == 6 && !(find(kMadiDsdMode, k, &b) && b == 1.0f))
        *value = 0.0f;
      break;
    case kMadiTxSrcRate:
      if (!value || !find(kMadiTxSrc, k, &a)) break;
      if (a == 0.0f && find(kActSampleRate, 0, &b))
        *value = b;
      else if (a == 1.0f && k >= 3 && find(kMadiInputRate, k - 3, &b))
        *value = b;
      break;
    case kDanteSrControl: {
      if (!value) break;
      float policy = 0.0f;
      const bool locked = find(kDanteLock, k, &a) && a > 0.5f;
      const bool enrolled = find(kDdmEnrollment, k, &b) && b == 3.0f && find(kDdmPolicy, k, &policy) &&
                            (policy == 1.0f || policy == 2.0f);
      if (locked || enrolled) *value = 2.0f;
      break;
    }
    case 0x180028:  // Input Label: the generators' default names
      if (text && text->empty() && (k == 1936 || k == 1937)) {
        const u32 alias = LocateRow(0x180029, k);
        if (alias < m_rowCount)
          if (const std::wstring* t = StoredText(alias)) *text = *t;
      }
      break;
    default:
      if (id >= kZelLinkFirst && id <= kZelLinkLast) {
        // With redundancy on, the ZelLink values of the port that is not active are those of the
        // active one.
        const u32 other = k == 0 ? 1 : 0;
        float here = 0.0f, there = 0.0f;
        if (!find(kRedundancy, 0, &a) || a == 0.0f) break;
        if (find(kInputActiveStatus, k, &here) && here != 0.0f) break;
        if (!find(kInputActiveStatus, other, &there) || there == 0.0f) break;
        const u32 source = LocateRow(id, other);
        if (source >= m_rowCount) break;
        if (RowValueType(source) == VT_STRING) {
          if (text)
            if (const std::wstring* t = StoredText(source)) *text = *t;
        } else if (value) {
          *value = m_values[source];
        }
      }
      break;
  }
  return KV_OK;
}
