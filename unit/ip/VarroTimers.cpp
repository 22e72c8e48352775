// Paced gain and filter sends of a network unit, and the number formats of its DSP.
//
// A fader or EQ control moved by the user writes many rows per second. Each write answers at once
// with one short command and queues its channel or band; a 100 ms thread timer of the engine then
// sends the complete setting of up to ten queued entries per tick and stops when its ring is
// empty. The timers are window-less, so their procedures find their engine through process-wide
// maps from timer id to engine.

#include "VarroAdapt.h"
#include "VarroReq.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr u32 kEqType = 0x190060;
constexpr u32 kEqFrequency = 0x190068;
constexpr u32 kEqQ = 0x190070;
constexpr u32 kEqGain = 0x190078;
constexpr u32 kEqSlope = 0x190080;
constexpr u32 kEqScope = 0x190088;
constexpr u32 kEqStat = 0x190089;
constexpr u32 kActSampleRate = 0x80098;

constexpr std::size_t kBiquadTextLength = 50;
constexpr u32 kOutputChannelBase = 2048;

// A unit model runs on an installed UI loop; without one its paced sends would silently never
// leave, so the failure is told.
void ReportTimerFailure(const char* kind) {
  std::fprintf(stderr,
               "KvUnit: the %s timer could not be started (no UI loop); queued %s settings are not sent\n",
               kind, kind);
}

// Sample rate of each rate class 1..8 (index 0 unused).
constexpr double kClassRate[9] = {0, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// Timer id -> engine, one map per kind. The engines and their timers live on the UI thread; the
// lock only keeps the maps themselves sound should another thread ever look.
struct STimerMap {
  std::mutex mutex;
  std::unordered_map<UINT_PTR, CVarroReq*> engines;

  void Set(UINT_PTR id, CVarroReq* engine) {
    std::lock_guard lock(mutex);
    engines[id] = engine;
  }
  void Erase(UINT_PTR id) {
    std::lock_guard lock(mutex);
    engines.erase(id);
  }
  CVarroReq* Find(UINT_PTR id) {
    std::lock_guard lock(mutex);
    auto it = engines.find(id);
    return it == engines.end() ? nullptr : it->second;
  }
};

STimerMap& GainTimers() {
  static STimerMap map;
  return map;
}
STimerMap& FilterTimers() {
  static STimerMap map;
  return map;
}

bool IsSecondGen(const CVarroAdapt& a) {
  return a.Family() == tUnitFamily::SecondGen;
}

}  // namespace

// ---- Number formats ----

u64 CVarroReq::ToFloat40(double x) {
  u64 bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const u64 sign = (bits >> 63) << 39;
  const int e = static_cast<int>((bits >> 52) & 0x7FF) - 896;
  if (e > 255) return sign | 0x7FFFFFFFFFull;
  if (e < 0) return sign;
  const u64 fraction = (bits >> 21) & 0x7FFFFFFFull;
  return sign | (static_cast<u64>(e) << 31) | fraction;
}

u32 CVarroReq::GainWord(float gainDb, bool mute, bool phaseInverted) {
  if (mute) return 0;
  // Single precision throughout, as the unit's DSP expects the rounding of it.
  const float l = static_cast<float>(std::log10(2.0));
  float x = gainDb / (20.0f * l);
  // The exponent field holds e + 32 in six bits, so e runs from -32 to 31. A gain at or below the
  // smallest the word can hold (about -192.66 dB, where e would leave the field), and a value
  // that is no number, gets the smallest word: mantissa 1 with exponent -32, never a wrapped,
  // loud one. Above the top the exponent is held at 31.
  std::int32_t e = -32;
  float a = 1.0f;
  if (x > -32.0f) {
    if (x > 31.0f) x = 31.0f;
    e = static_cast<std::int32_t>(x);
    if (x < 0.0f) e -= 1;
    const float f = (x - static_cast<float>(e)) * l;
    a = static_cast<float>(std::pow(10.0, static_cast<double>(f)));
  }
  if (phaseInverted) a = -a;
  const auto mantissa = static_cast<u32>(static_cast<std::int32_t>(a * 1024.0f));
  return ((mantissa << 6) + static_cast<u32>(e + 32)) & 0xFFFFFu;
}

u32 CVarroReq::CurrentRateClass() const {
  if (!m_adapter) return 0;
  u32 row = 0;
  if (m_adapter->FindParam(kActSampleRate, 0, &row) != KV_OK) return 0;
  switch (TruncToInt(m_adapter->StoredValue(row))) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 5;
    case 5:
      return 6;
    case 8:
      return 7;
    case 9:
      return 8;
    default:
      return 1;
  }
}

bool CVarroReq::FormatBiquad(char* text, u32 rateClass, u32 key) {
  if (!text || !m_adapter) return false;
  CVarroAdapt& a = *m_adapter;
  float scope = 0, type = 0, freq = 0, q = 0, gain = 0, slope = 0;
  const u32 ids[6] = {kEqScope, kEqType, kEqFrequency, kEqQ, kEqGain, kEqSlope};
  float* values[6] = {&scope, &type, &freq, &q, &gain, &slope};
  for (int i = 0; i < 6; ++i) {
    u32 row = 0;
    if (a.FindParam(ids[i], key, &row) != KV_OK) return false;
    *values[i] = a.StoredValue(row);
  }
  if (rateClass >= 1 && rateClass <= 8) sampleRate = kClassRate[rateClass];

  // A band is one section of its design: bit 3 of the scope picks the second one. A band whose
  // type has no design, or whose section is missing or cannot be normalised, passes the signal
  // through unchanged (the identity section) rather than silencing it.
  static constexpr double kIdentity[kSectionSize] = {1, 0, 0, 1, 0, 0, 0};
  const std::vector<double> sections = CalcFilterSections(type, freq, q, gain, slope);
  const std::size_t index = (static_cast<u32>(TruncToInt(scope)) >> 3) & 1u;
  const double* s = kIdentity;
  if ((index + 1) * kSectionSize <= sections.size()) {
    const double* d = sections.data() + index * kSectionSize;
    if (d[3] != 0.0 && d[0] != 0.0) s = d;
  }
  const double b0 = s[0], b1 = s[1], b2 = s[2], a0 = s[3], a1 = s[4], a2 = s[5];
  const double g = b0 / a0, c1 = b1 / b0, c2 = b2 / b0, f1 = -a1 / a0, f2 = -a2 / a0;
  std::snprintf(text, kBiquadTextLength + 1, "%010llx%010llx%010llx%010llx%010llx",
                static_cast<unsigned long long>(ToFloat40(g)), static_cast<unsigned long long>(ToFloat40(c1)),
                static_cast<unsigned long long>(ToFloat40(c2)),
                static_cast<unsigned long long>(ToFloat40(f1)),
                static_cast<unsigned long long>(ToFloat40(f2)));
  return true;
}

// ---- Gain ----

void CVarroReq::SendGainWrite(u32 paramId, u32 key) {
  CVarroAdapt& a = *m_adapter;
  const bool output = paramId >= 0x190018;
  const u32 base = output ? 0x190018 : 0x190000;
  float gain = 0, mute = 0, phase = 0;
  u32 row = 0;
  if (a.FindParam(base, key, &row) != KV_OK) return;
  gain = a.StoredValue(row);
  if (a.FindParam(base + 8, key, &row) != KV_OK) return;
  mute = a.StoredValue(row);
  if (a.FindParam(base + 16, key, &row) != KV_OK) return;
  phase = a.StoredValue(row);

  // Queue the channel once; a full ring keeps what it holds (this write still goes out at once).
  const u32 code = key + 1 + (output ? kOutputChannelBase : 0);
  if (m_gainRing.empty()) m_gainRing.assign(kGainRingSize, 0);
  bool queued = false;
  for (u32 i = m_gainRead; i != m_gainWrite; i = (i + 1) % kGainRingSize) {
    if (m_gainRing[i] == code) {
      queued = true;
      break;
    }
  }
  if (!queued && (m_gainWrite + 1) % kGainRingSize != m_gainRead) {
    m_gainRing[m_gainWrite] = code;
    m_gainWrite = (m_gainWrite + 1) % kGainRingSize;
  }

  const u32 word = GainWord(gain, TruncToInt(mute) != 0, TruncToInt(phase) != 0);
  const UINT_PTR id = SetTimer(nullptr, m_gainTimer, kTimerPeriodMs, &CVarroReq::OnGainTimer);
  if (id) {
    if (m_gainTimer && m_gainTimer != id) GainTimers().Erase(m_gainTimer);
    m_gainTimer = id;
    GainTimers().Set(id, this);
  } else {
    ReportTimerFailure("gain");
  }
  char channel[16];
  char value[16];
  std::snprintf(channel, sizeof channel, "%x", key);
  std::snprintf(value, sizeof value, "%x", word);
  SendLine(true, CommandCode("scmd"), {output ? "d" : "c", std::string(channel), std::string(value)});
}

void CVarroReq::OnGainTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
  CVarroReq* engine = GainTimers().Find(timerId);
  if (engine && engine->m_adapter) engine->RunGainTimer();
}

void CVarroReq::RunGainTimer() {
  CVarroAdapt& a = *m_adapter;
  u32 taken = 0;
  while (taken < kEntriesPerTick && m_gainRead != m_gainWrite) {
    const u32 code = m_gainRing[m_gainRead];
    m_gainRead = (m_gainRead + 1) % kGainRingSize;
    ++taken;
    if (code == 0) continue;
    const bool output = code > kOutputChannelBase;
    const u32 channel = output ? code - kOutputChannelBase : code;
    const u32 base = output ? 0x190018 : 0x190000;
    float values[3] = {};
    bool found = true;
    for (u32 i = 0; i < 3 && found; ++i) {
      u32 row = 0;
      found = a.FindParam(base + 8 * i, channel - 1, &row) == KV_OK;
      if (found) values[i] = a.StoredValue(row);
    }
    if (!found) continue;
    SendLine(true, CommandCode("sgain"),
             {output ? 1 : 0, static_cast<std::int32_t>(channel), ToFixedPoint(values[0]),
              TruncToInt(values[2]), TruncToInt(values[1])});
  }
  if (taken == kEntriesPerTick && m_gainRead != m_gainWrite) return;
  KillTimer(nullptr, m_gainTimer);
  GainTimers().Erase(m_gainTimer);
  m_gainTimer = 0;
}

u32 CVarroReq::GainPending() const {
  return (m_gainWrite + kGainRingSize - m_gainRead) % kGainRingSize;
}

bool CVarroReq::GainQueued(bool output, u32 channel) const {
  const u32 code = channel + (output ? kOutputChannelBase : 0);
  for (u32 i = m_gainRead; i != m_gainWrite; i = (i + 1) % kGainRingSize)
    if (m_gainRing[i] == code) return true;
  return false;
}

// ---- Filters ----

u32 CVarroReq::FilterRingSize() const {
  return m_adapter && m_adapter->Family() == tUnitFamily::Desk ? kSelvaFilterRingSize : kFilterRingSize;
}

u32 CVarroReq::FilterPending() const {
  const u32 n = FilterRingSize();
  return (m_filterWrite + n - m_filterRead) % n;
}

void CVarroReq::SendFilterWrite(u32 key) {
  CVarroAdapt& a = *m_adapter;
  u32 statRow = 0;
  if (a.FindParam(kEqStat, key, &statRow) != KV_OK) return;
  const bool selva = a.Family() == tUnitFamily::Desk;
  const u32 topClass = selva ? 6 : 8;

  // The band's state on the unit is its coefficient text of the top rate class: unchanged
  // coefficients need no send at all.
  char text[kBiquadTextLength + 1];
  if (!FormatBiquad(text, topClass, key)) return;
  const std::wstring* stored = a.StoredText(statRow);
  if (stored && CopyNarrow(*stored, kBiquadTextLength + 1) == text) return;
  std::wstring wide(text, text + std::strlen(text));
  a.SetValue(statRow, 0.0f, &wide, false, false, 0, true, false);

  const bool ownDsp = selva || (IsSecondGen(a) && key >= 8192 && key < 9216);
  const std::int32_t band = static_cast<std::int32_t>((key & 0x3FF) + 1);
  // The coefficients for the rate the unit runs at go out now; without a known rate, those of the
  // top class already computed.
  u32 rateClass = CurrentRateClass();
  if (rateClass == 0)
    rateClass = topClass;
  else
    FormatBiquad(text, rateClass, key);

  const u32 size = FilterRingSize();
  if (m_filterRing.empty()) m_filterRing.assign(kFilterRingSize, 0);
  bool queued = false;
  for (u32 i = m_filterRead; i != m_filterWrite; i = (i + 1) % size) {
    if ((m_filterRing[i] & 0xFFFF) == (key & 0xFFFF)) {
      queued = true;
      break;
    }
  }
  if (!queued && (m_filterWrite + 1) % size != m_filterRead) {
    m_filterRing[m_filterWrite] = (key & 0xFFFF) | (rateClass << 16);
    m_filterWrite = (m_filterWrite + 1) % size;
  }
  const UINT_PTR id = SetTimer(nullptr, m_filterTimer, kTimerPeriodMs, &CVarroReq::OnFilterTimer);
  if (id) {
    if (m_filterTimer && m_filterTimer != id) FilterTimers().Erase(m_filterTimer);
    m_filterTimer = id;
    FilterTimers().Set(id, this);
  } else {
    ReportTimerFailure("filter");
  }

  const std::int32_t q = static_cast<std::int32_t>(rateClass);
  if (ownDsp)
    SendLine(true, CommandCode("sbiquad"), {band, q, std::string_view(text)});
  else
    SendLine(true, CommandCode("scbiquad"),
             {static_cast<std::int32_t>(key / 1024 + 1), band, q, std::string_view(text)});
}

void CVarroReq::OnFilterTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
  CVarroReq* engine = FilterTimers().Find(timerId);
  if (engine && engine->m_adapter) engine->RunFilterTimer();
}

void CVarroReq::RunFilterTimer() {
  CVarroAdapt& a = *m_adapter;
  const bool selva = a.Family() == tUnitFamily::Desk;
  const u32 topClass = selva ? 6 : 8;
  const u32 size = FilterRingSize();
  u32 taken = 0;
  while (taken < kEntriesPerTick && m_filterRead != m_filterWrite) {
    const u32 entry = m_filterRing[m_filterRead];
    m_filterRead = (m_filterRead + 1) % size;
    ++taken;
    if (entry == 0) continue;
    const u32 key = entry & 0xFFFF;
    const u32 sentClass = entry >> 16;
    const bool ownDsp = selva || (IsSecondGen(a) && (key & ~0x3FFu) == 0x2000);
    const std::int32_t band = static_cast<std::int32_t>((key & 0x3FF) + 1);
    // Every other rate class, and the top class again: the unit keeps that one as the band's state.
    for (u32 r = 1; r <= topClass; ++r) {
      if (r == sentClass && r != topClass) continue;
      char text[kBiquadTextLength + 1];
      if (!FormatBiquad(text, r, key)) break;
      const std::int32_t rc = static_cast<std::int32_t>(r);
      if (ownDsp)
        SendLine(true, CommandCode("sbiquad"), {band, rc, std::string_view(text)});
      else
        SendLine(true, CommandCode("scbiquad"),
                 {static_cast<std::int32_t>((key >> 10) + 1), band, rc, std::string_view(text)});
    }
  }
  if (taken == kEntriesPerTick && m_filterRead != m_filterWrite) return;
  KillTimer(nullptr, m_filterTimer);
  FilterTimers().Erase(m_filterTimer);
  m_filterTimer = 0;
}

// ---- Life cycle ----

void CVarroReq::StopTimers() {
  if (m_gainTimer) {
    KillTimer(nullptr, m_gainTimer);
    GainTimers().Erase(m_gainTimer);
    m_gainTimer = 0;
  }
  if (m_filterTimer) {
    KillTimer(nullptr, m_filterTimer);
    FilterTimers().Erase(m_filterTimer);
    m_filterTimer = 0;
  }
}
