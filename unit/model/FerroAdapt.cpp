/*
 * Translates between the rows a host sees and the entries a serial device stores, where one row
 * may depend on several entries. Building the row table fixes each row's ordered list of target
 * entries, and the later code addresses those entries by position, so that order is part of the
 * contract. Values coming from the device are combined into a row value; values going out are
 * split over the entries, with flags for those to leave out. The checks judge a value against
 * other rows, the fitted cards and the unit variant. Once a value is stored, the limits that
 * depend on it are recomputed and the affected rows are reported to the store.
 */
#include "FerroAdapt.h"

#include "IUnitParCallback.h"
#include "ParamGroupTable.h"
#include "SerialParamTables.h"
#include "shared/UnitTables.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

using F = CFerroInterpret;

u32 DeviceChannels(u32 flags) {
  return SerialRowCount(flags);
}

// Values from callers may be anything; they are judged as whole numbers within a safe range.
double Bounded(float value) {
  // NaN is caught first because a clamp would pass it through, and the integer conversions below
  // would then be undefined. Infinities become plus or minus 1.0e6, which an int can hold.
  if (std::isnan(value)) return 0.0;
  return std::clamp(static_cast<double>(value), -1.0e6, 1.0e6);
}
// List and switch values as the unit takes them: rounded half up.
int Whole(float value) {
  // 2.5 gives 3 and -1.5 gives -1, so halves go up for negative values too.
  return static_cast<int>(std::floor(Bounded(value) + 0.5));
}
// "Truncated" values of the rules (toward zero).
int Trunc(float value) {
  // 2.9 gives 2 and -0.9 gives 0, so a value slightly below zero is not seen as negative here.
  return static_cast<int>(Bounded(value));
}

// Sources 1 and 2 are both mic: SplitValue chooses 2 with phantom on and 1 with it off. 0 is line,
// and anything above 2 is treated as digital.
bool IsMic(int source) {
  return source == 1 || source == 2;
}

// Public rows whose pair partner follows them when the pair is linked, and the link row.
u32 LinkRowOf(u32 id) {
  // The result 0 means that the row has no link, and CoerceValue stops on it. A new row that
  // should follow its pair partner must be added here.
  switch (id) {
    case CFerroAdapt::kIdMicGain:
    case CFerroAdapt::kIdDelay:
    case CFerroAdapt::kIdLowCut:
    case CFerroAdapt::kIdAdMute:
      return CFerroAdapt::kIdAdChannelMode;
    case CFerroAdapt::kIdDaMute:
      return CFerroAdapt::kIdDaChannelMode;
    default:
      return 0;
  }
}

}  // namespace

CFerroAdapt::CFerroAdapt() {
  m_interpreter = &m_ferro;
  m_ferro.SetAdapter(this);
  // The public Sync Input joins the device's sync inputs, digital inputs and video rates.
  for (u32 v = 0; v < 4; ++v) m_syncInputList[v] = SerialListS5[v];
  // Entry 0 of this list is left out: public choices 4 to 12 are its entries 1 to 9. SplitValue
  // and CombineTargetValue use the same offsets, 3 here and 13 for the video rates, so all three
  // places must change together.
  for (u32 v = 4; v <= 12; ++v) m_syncInputList[v] = SerialListS6[v - 3];
  for (u32 v = 13; v <= 15; ++v) m_syncInputList[v] = SerialListS7[v - 13];
}

CFerroAdapt::~CFerroAdapt() {
  // Reset comes first, while the interpreter is still set and attached to this adapter; the links
  // are cut only afterwards.
  Reset();
  m_ferro.SetAdapter(nullptr);
  m_interpreter = nullptr;
}

// ---- Rows ----

bool CFerroAdapt::BuildParamTable() {
  // Runs on across all groups, so the rows of one group lie next to each other with keys counting
  // from 0.
  u32 row = 0;
  for (const SParamGroup& g : ParamGroupTable) {
    const u32 n = SerialRowCount(g.serialCode);
    if (n == 0) continue;
    const SSerialParamMapRow* map = FindSerialParamMap(g.id);
    if (!map) return false;
    const SParamDesc* base = GetSerialRowDesc(g.id);
    if (!base) return false;
    for (u32 h = 0; h < n; ++h) {
      // The row table has a fixed size here: too many rows fail at this point, and too few fail at
      // the final comparison.
      if (row >= m_rows.size()) return false;
      SRow& r = m_rows[row++];
      // Rows are filled in place, so a second build must drop the old targets before adding new
      // ones.
      r.targets.clear();
      for (u32 d = 0; d < map->defCount; ++d) {
        const SFerroDescriptor* def = map->defs[d];
        const u32 channels = DeviceChannels(def->desc.flags);
        u32 first = 0, count = 1;  // keys first .. first + count - 1 of the device row
        // Matches the device's channel count to the group's row count n. Eight device channels
        // over four rows give row 2 the keys 4 and 5; four device channels over eight rows give
        // rows 4 and 5 the same key 2. A single row takes all the channels, and a device row with
        // any other channel count contributes key 0 to every row.
        if (channels == 8) {
          if (n == 1) count = 8;
          if (n == 8) first = h;
          if (n == 4) first = 2 * h, count = 2;
        } else if (channels == 4) {
          if (n == 1) count = 4;
          if (n == 8) first = h / 2;
          if (n == 4) first = h;
        }
        for (u32 key = first; key < first + count; ++key) {
          u32 entry = 0;
          // The result is not tested, because even a missing entry must occupy its place: the
          // combine and split rules identify a target by its position, and a gap would shift the
          // ones after it.
          m_ferro.FindEntry(def->desc.paramId, key, &entry);  // the entry count when there is none
          r.targets.push_back(entry);
        }
      }
      r.desc = *base;
      r.desc.paramId = g.id;
      r.desc.key = h;
      r.rowClass = static_cast<int>(map->rowClass);
      if (g.id == kIdSyncInput) {
        r.desc.optionTexts = m_syncInputList.data();
        // The limit follows the merged list rather than the base description; SplitValue refuses
        // choices above it.
        r.desc.max = r.desc.softMax = static_cast<float>(m_syncInputList.size() - 1);
      }
    }
  }
  return row == m_rows.size();
}

// Rows without a fixed text leave the string as it was and still return KV_OK. The unit type needs
// the version bytes and fails without them.
tKvResult CFerroAdapt::InitStringValue(u32 id, std::wstring* text) {
  if (!text || !m_interpreter) return KV_BAD_ARG;
  switch (id) {
    case kIdInChannelName:
      *text = L"< AD >";
      break;
    case kIdOutChannelName:
      *text = L"< DA >";
      break;
    case kIdUnitType: {
      const u8* version = m_ferro.Version();
      if (!version) return KV_BAD_ARG;
      *text = LegacyModelDisplayName(version[0], version[1]);
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

// Family 3 folds series and run into one number: series 2 and run 5 give 2 * 128 + 5 = 261,
// printed as "-00261", or as " 70261" when the model's high nibble is 1. Other families print the
// three parts separately, so model 7 with the same series and run gives "07-002-005".
std::wstring CFerroAdapt::SerialNumberText(u32 family, u32 model, u32 series, u32 run) {
  const LegacyModelDef* found = nullptr;
  // The loop runs to the end, but the first matching model is the one kept.
  for (const LegacyModelDef& m : LegacyModelTable)
    if (m.modelCode[0] == family && m.modelCode[1] == model) found = found ? found : &m;
  if (!found) return L"Invalid serial number";
  wchar_t number[48] = {};
  if (found->modelCode[0] == 3) {
    if ((model >> 4) == 0x1)
      std::swprintf(number, std::size(number), L" %05u", series * 128 + run + 70000);
    else
      std::swprintf(number, std::size(number), L"-%05u", series * 128 + run);
  } else {
    std::swprintf(number, std::size(number), L"%02u-%03u-%03u", model, series, run);
  }
  return found->names[0] + number;
}

// ---- Helpers ----

std::optional<float> CFerroAdapt::ValueOf(u32 id, u32 key) const {
  // An id or key without a row yields no value, so callers choose their own fallback instead of
  // reading past the table.
  const u32 row = RowOf(id, key);
  if (row >= RowCount() || row >= m_values.size()) return std::nullopt;
  return m_values[row].value;
}

// Finds the source that governs a row. Sources exist per pair, so in a group of eight channel rows
// channel 5 reads source 2, while a group with one row per pair uses its key directly. The caller
// must have checked the row index.
std::optional<float> CFerroAdapt::AdSourceOf(u32 row) const {
  const SParamGroup* g = FindParamGroup(m_rows[row].desc.paramId);
  if (!g) return std::nullopt;
  const u32 channel = m_rows[row].desc.key;
  const u32 n = SerialRowCount(g->serialCode);
  return ValueOf(kIdAdSource, n == 8 ? channel / 2 : channel);
}

// Reads the device's own entry rather than a public row, which matters where several device
// settings are merged into one row. A missing entry and a failed decode both give no value.
std::optional<int> CFerroAdapt::Decoded(u32 deviceRow, u32 key) {
  u32 entry = 0;
  float value = 0.0f;
  if (!m_ferro.FindEntry(deviceRow, key, &entry) || !m_ferro.DecodeFromRaw(entry, &value))
    return std::nullopt;
  return Trunc(value);
}

bool CFerroAdapt::RateAdaptOn() {
  const u32 row = RowOf(kIdSampleRateAdapt, 0);
  if (row >= RowCount() || row >= m_values.size()) return false;
  // A nonzero stored value is not enough: the row must also pass its check, so a setting that does
  // not currently apply counts as off.
  return CheckValue(row, 0.0f, 0) == KV_OK && m_values[row].value != 0.0f;
}

void CFerroAdapt::ReReport(u32 row) {
  if (row >= RowCount() || !m_store) return;
  float value = 0.0f;
  GetValue(row, &value, nullptr);
  m_store->OnParamChanged(2, row, value, nullptr);
}

// Used after a limit has moved. The store receives the value as adjusted to the new limit while
// m_values keeps the original: a gain of 40 under a limit of 27 is reported as 27, and shows as 40
// again once the limit allows it.
void CFerroAdapt::ReportLimits(u32 row) {
  if (row >= RowCount() || row >= m_values.size() || !m_store) return;
  float value = m_values[row].value;
  AdjustReadValue(row, &value, nullptr);
  m_store->OnParamChanged(1, row, value, nullptr);
}

// ---- Combining the entries of a row ----

int CFerroAdapt::CombineTargetValue(u32 row, u32 entry, float x, float* rowValue, std::wstring* rowText) {
  // Derives the row's value from one entry that has just arrived with value x. The entry's
  // position p in the target list selects the rule; rows without a rule take x as it is. Nothing
  // is stored here, so m_values still holds the row's previous value.
  if (row >= RowCount() || row >= m_values.size() || !rowValue) return KV_BAD_ARG;
  const std::vector<u32>& targets = m_rows[row].targets;
  u32 p = 0;
  while (p < targets.size() && targets[p] != entry) ++p;
  if (p == targets.size()) return KV_NOT_FOUND;
  const float stored = m_values[row].value;
  *rowValue = x;
  const int n = Whole(x);

  switch (m_rows[row].desc.paramId) {
    case kIdSerialNumber: {
      if (!rowText) return KV_BAD_ARG;
      const u32 ids[4] = {kIdFamily, kIdModel, kIdSeries, kIdRun};
      u32 parts[4] = {0, 0, 0, 0};
      for (u32 i = 0; i < 4; ++i) {
        // The arriving part comes from x and the others from their own rows. Missing or negative
        // parts count as 0, so the text can be formed before all four parts are known.
        const float v = i == p ? x : ValueOf(ids[i]).value_or(0.0f);
        parts[i] = Trunc(v) < 0 ? 0u : static_cast<u32>(Trunc(v));
      }
      *rowText = SerialNumberText(parts[0], parts[1], parts[2], parts[3]);
      return KV_OK;
    }
    case kIdAdSource:
      // The other six targets are the channel values sent along with a source change; their
      // arrival says nothing about the source.
      if (p != 0) *rowValue = stored;
      return KV_OK;
    case kIdAdInput:
      // Target 0 is the AD source: 0 means line, and both mic sources give input 1. A digital
      // source says nothing about the analog input, so the previous choice stays.
      if (p == 0) *rowValue = n == 0 ? 0.0f : (n == 1 || n == 2 ? 1.0f : stored);
      return KV_OK;
    case kIdPhantom:
      // The mic source carries the phantom state in its number, 2 for on and 1 for off; any other
      // source leaves the row alone.
      if (p == 0) *rowValue = n == 2 ? 1.0f : (n == 1 ? 0.0f : stored);
      return KV_OK;
    // Target 1 is the main selector, and the digital and video lists count only while it stands at
    // 4 or 5. Selector 4 with digital choice 6 gives public choice 9. A change in a list that is
    // not selected keeps the stored value.
    case kIdSyncInput: {
      const std::optional<int> si = Decoded(F::kSyncInput);
      if (p == 0) {
        *rowValue = si == 4 ? x + 3.0f : stored;
      } else if (p == 1) {
        if (n == 4) {
          const std::optional<int> dig = Decoded(F::kDigInSync);
          *rowValue = dig ? static_cast<float>(3 + *dig) : stored;
        } else if (n == 5) {
          const std::optional<int> video = Decoded(F::kVideoSync);
          *rowValue = video ? static_cast<float>(13 + *video) : stored;
        }
      } else {
        *rowValue = si == 5 ? x + 13.0f : stored;
      }
      return KV_OK;
    }
    case kIdSampleRate:
      return SampleRateCombine(row, p, x, rowValue);
    default:
      return KV_OK;
  }
}

// The public sample rate from one of its six device values (Audio Mode, Sample Rate, Sample Rate
// Mode, Act. Sample Rate, Sync Input, External Sync, in target order p).
int CFerroAdapt::SampleRateCombine(u32 row, u32 p, float x, float* rowValue) {
  const u8 variant = m_ferro.UnitVariant();
  const int xi = Trunc(x);
  const int stored = Trunc(m_values[row].value);
  // Without a decodable device rate the row's previous rate stands in, so the comparisons below
  // always have a number.
  const int sr = Decoded(F::kSampleRate).value_or(stored);
  const int am = Decoded(F::kAudioMode).value_or(0);

  // Works out the rate from the clock source and writes it to rowValue. Wherever p names the
  // arriving value, x is used in place of the stored or decoded one.
  const auto fromClock = [&]() -> int {
    const std::optional<int> si = Decoded(F::kSyncInput);
    if (!si) {
      *rowValue = x;
      return KV_OK;
    }
    const int ext = p == 5 ? xi : Trunc(ValueOf(kIdExternalSync).value_or(0.0f));
    // A nonzero external sync value leads here too, whatever the selector says.
    if (*si == 0 || *si == 5 || ext != 0) {
      // Internal or video clock: the unit's own rate setting holds.
      *rowValue = ((variant == 3 && p == 3) || p == 1) ? x : static_cast<float>(sr);
      return KV_OK;
    }
    const int mode = p == 2 ? xi : Decoded(F::kSampleRateMode).value_or(0);
    const int act = p == 3 ? xi : Trunc(ValueOf(kIdActSampleRate).value_or(0.0f));
    if (variant == 1 && !m_ferro.Fitted(F::kCardProcessor)) return KV_BAD_ARG;
    // Parity separates the two rate families up to 5, so 3 belongs to family 1. Above that, only 9
    // does.
    const int family = act <= 5 ? (act & 1) : (act == 9 ? 1 : 0);
    const u32 v = m_ferro.ProcessorVersion();
    if (variant == 2 || variant == 3 || (variant == 1 && v >= 201)) {
      // Variant 3 needs no multiple: the incoming rate is taken directly. Rates 8 and 9 are the
      // exception, where only the family follows the clock: a device value of 8 with an actual
      // rate of 1 gives 9.
      if (variant == 3) {
        if (p == 1 && xi != 8 && xi != 9)
          *rowValue = x;
        else if (p != 1 && stored != 8 && stored != 9)
          *rowValue = static_cast<float>(act);
        else
          *rowValue = static_cast<float>(8 + family);
      } else {
        *rowValue = static_cast<float>(mode * 2 + family);
      }
    } else {
      *rowValue = static_cast<float>(act < 2 ? mode * 2 + act : act);
    }
    return KV_OK;
  };

  switch (p) {
    case 0:
      if (variant == 1) return KV_INACTIVE;
      // A device rate of 6 or more outranks the audio mode.
      if (sr >= 6) {
        *rowValue = static_cast<float>(sr);
        return KV_OK;
      }
      if (variant == 3 || xi == 0) return fromClock();
      *rowValue = static_cast<float>(xi + 5);
      return KV_OK;
    case 1:
      if (variant == 3) {
        // rowValue already holds x from the caller, so these rates pass unchanged without
        // consulting the clock.
        if (xi == 6 || xi == 7 || xi >= 10) return KV_OK;
        return fromClock();
      }
      // On variant 2 the high rates live in the audio mode, so the rate is rebuilt from it: mode 2
      // gives 7.
      if (variant == 2 && (xi >= 6 || am != 0)) {
        *rowValue = static_cast<float>(am + 5);
        return KV_OK;
      }
      return fromClock();
    default:
      // A stored rate of 6 or more is not overturned by mode or sync values. Variant 3's rates 8
      // and 9 are exempt because their family still has to follow the clock.
      if (stored >= 6 && !(variant == 3 && (stored == 8 || stored == 9))) {
        *rowValue = m_values[row].value;
        return KV_OK;
      }
      return fromClock();
  }
}

// ---- Splitting a row's value over its entries ----

tKvResult CFerroAdapt::SplitValue(u32 row, float x, float* values, u8* skip) {
  // Both arrays need room for one element per target, in target order. A skip of 1 marks an entry
  // that is not to be written; KV_NOT_FOUND means that the row has no split rule or its target
  // count does not fit the rule.
  if (row >= RowCount() || row >= m_values.size() || !values || !skip) return KV_BAD_ARG;
  const SRow& r = m_rows[row];
  const std::vector<u32>& targets = r.targets;
  for (size_t i = 0; i < targets.size(); ++i) {
    values[i] = 0.0f;
    skip[i] = 0;
  }
  const u32 h = r.desc.key;
  const u32 id = r.desc.paramId;
  // A list value outside the row's list is refused here, before any part of it can pass on its own.
  if (r.desc.valueType == VT_LIST) {
    // This must come before the rounding, which would turn NaN into 0, a valid choice.
    if (!std::isfinite(x)) return KV_LIST_UNAVAILABLE;
    const int n = Whole(x);
    if (n < 0 || static_cast<float>(n) > r.desc.max) return KV_LIST_UNAVAILABLE;
  }

  switch (id) {
    case kIdAdSource: {
      if (targets.size() != 7) return KV_NOT_FOUND;
      values[0] = x;
      // The pair's stored mic gains, delays and low cuts go out again where they now apply.
      const u32 ids[3] = {kIdMicGain, kIdDelay, kIdLowCut};
      for (u32 i = 1; i < 7; ++i) {
        // Targets 1 to 6 run through the ids two channels at a time: for pair 1, target 4 is the
        // delay of channel 3.
        const u32 channelRow = RowOf(ids[(i - 1) / 2], 2 * h + (i - 1) % 2);
        if (channelRow >= RowCount()) {
          skip[i] = 1;
          continue;
        }
        values[i] = m_values[channelRow].value;
        skip[i] = Accepts(channelRow, values[i]) ? 0 : 1;
      }
      return KV_OK;
    }
    case kIdAdInput: {
      if (targets.size() != 2) return KV_NOT_FOUND;
      values[1] = x;
      const float source = ValueOf(kIdAdSource, h).value_or(0.0f);
      const int s = Trunc(source);
      // A digital source is written back unchanged, so choosing an analog input does not switch
      // the pair away from it. For line and mic the source follows the input, and a mic input
      // picks source 2 if the pair's phantom is on.
      values[0] = source;
      if (s >= 0 && s <= 2) {
        const int n = Whole(x);
        if (n == 0) values[0] = 0.0f;
        if (n == 1) values[0] = Whole(ValueOf(kIdPhantom, h).value_or(0.0f)) == 1 ? 2.0f : 1.0f;
      }
      return KV_OK;
    }
    case kIdPhantom: {
      if (targets.size() != 2) return KV_NOT_FOUND;
      values[1] = x;
      const float source = ValueOf(kIdAdSource, h).value_or(0.0f);
      values[0] = IsMic(Trunc(source)) ? (Whole(x) != 0 ? 2.0f : 1.0f) : source;
      return KV_OK;
    }
    case kIdSyncInput: {
      if (targets.size() != 3) return KV_NOT_FOUND;
      const int n = Trunc(x);
      // Both sub-lists start out skipped, and only the one the choice belongs to is released.
      // Choice 9 writes digital 6 and selector 4; choice 13 writes video 0 and selector 5.
      skip[0] = skip[2] = 1;
      if (n <= 3) {
        values[1] = static_cast<float>(n);
      } else if (n <= 12) {
        values[0] = static_cast<float>(n - 3);
        values[1] = 4.0f;
        skip[0] = 0;
      } else {
        values[1] = 5.0f;
        values[2] = static_cast<float>(n - 13);
        skip[2] = 0;
      }
      return KV_OK;
    }
    case kIdSampleRate: {
      if (targets.size() != 6) return KV_NOT_FOUND;
      const u8 variant = m_ferro.UnitVariant();
      const int n = Trunc(x);
      // Rate 7 becomes audio mode 2; rates up to 5 set the mode to 0. SampleRateCombine adds the
      // same 5 back.
      values[0] = n >= 6 ? static_cast<float>(n - 5) : 0.0f;
      // Except on variant 3, rates of 6 and more are expressed by the audio mode alone, and
      // entries 1 and 2 keep their 0.
      if (variant == 3 || n <= 5) {
        values[1] = x;
        // Two rates share each multiple: 0 and 1 give 0, 2 and 3 give 1, 4 and 5 give 2.
        values[2] = n <= 1 ? 0.0f : (n <= 3 ? 1.0f : (n <= 5 ? 2.0f : 0.0f));
      }
      values[3] = ValueOf(kIdActSampleRate).value_or(0.0f);
      values[4] = static_cast<float>(Decoded(F::kSyncInput).value_or(0));
      values[5] = ValueOf(kIdExternalSync).value_or(0.0f);
      // These three targets exist so that their changes reach SampleRateCombine; a rate change
      // does not write them.
      skip[3] = skip[4] = skip[5] = 1;
      const std::optional<float> sync = ValueOf(kIdSyncInput);
      if (sync && (variant == 1 || variant == 2)) {
        // On an external clock the unit takes the multiple of the incoming rate, else the rate.
        const int s = Trunc(*sync);
        const bool external = s >= 1 && s <= 12;
        skip[1] = external ? 1 : 0;
        skip[2] = external ? 0 : 1;
      }
      return KV_OK;
    }
    default:
      return KV_NOT_FOUND;
  }
}

// After a source change, sends the stored gain, delay and low cut of both channels of the pair
// again. Values their own check refuses under the new source stay stored but are not sent.
void CFerroAdapt::RefreshLinkedRows(u32 row) {
  if (row >= RowCount() || m_rows[row].desc.paramId != kIdAdSource || !m_interpreter) return;
  const u32 k = m_rows[row].desc.key;
  for (u32 id : {kIdMicGain, kIdDelay, kIdLowCut}) {
    for (u32 ch = 2 * k; ch <= 2 * k + 1; ++ch) {
      const u32 r = RowOf(id, ch);
      if (r >= RowCount() || m_rows[r].targets.empty()) continue;
      const float value = m_values[r].value;
      if (Accepts(r, value)) m_interpreter->SendValue(m_rows[r].targets[0], value, nullptr, true);
    }
  }
}

// ---- Checks ----

tKvResult CFerroAdapt::CheckModelValue(u32 row, float x) {
  if (row >= RowCount() || row >= m_values.size()) return KV_BAD_ARG;
  const SParamDesc& d = m_rows[row].desc;
  const u8 variant = m_ferro.UnitVariant();
  tKvResult r = KV_OK;
  // The AD source of the row's pair and the sample rate, for the rules that read them.
  std::optional<float> adSource;
  // The -1 matches none of the rates tested below, so an unknown sample rate causes no conflict.
  int src = 0, sr = -1;
  // Relies on the numeric order of the ids: a row whose rule reads the source must lie in this
  // range, or adSource stays empty and its rule never applies.
  if (d.paramId >= kIdAdSource && d.paramId <= kIdDdCarrier) {
    adSource = AdSourceOf(row);
    src = adSource ? Trunc(*adSource) : 0;
  }
  if (d.paramId == kIdMadiFrameRate || d.paramId == kIdMadiFrameUsage) {
    const std::optional<float> rate = ValueOf(kIdSampleRate);
    sr = rate ? Trunc(*rate) : -1;
  }

  switch (d.paramId) {
    case kIdAdInput:
    case kIdAdOverload:
      if (adSource && src > 2) r = KV_NOT_APPLICABLE;
      break;
    case kIdMicGain:
    case kIdPhantom:
      if (adSource && !IsMic(src)) r = KV_NOT_APPLICABLE;
      break;
    case kIdDelay:
      if (adSource && variant == 3 && !IsMic(src)) r = KV_NOT_APPLICABLE;
      break;
    case kIdLowCut:
      if (adSource && (src > 2 || (variant == 3 && src == 0))) r = KV_NOT_APPLICABLE;
      break;
    case kIdDdCarrier:
      if (adSource && src < 3) r = KV_NOT_APPLICABLE;
      break;
    case kIdMadiFrameRate:
      if (Whole(x) == 1 && (sr == 0 || sr == 1 || sr == 6 || sr == 7)) r = KV_CONFLICT;
      break;
    case kIdMadiFrameUsage:
      if (Whole(x) == 0 && (sr == 6 || sr == 7)) r = KV_CONFLICT;
      break;
    case kIdSampleRate: {
      const int n = Trunc(x);
      if (RateAdaptOn()) {
        // The rate follows the input: only the rate already there may be written.
        if (n != Trunc(m_values[row].value)) r = KV_CONFLICT;
        break;
      }
      const std::optional<float> sync = ValueOf(kIdSyncInput);
      const std::optional<float> actValue = ValueOf(kIdActSampleRate);
      const int s = sync ? Trunc(*sync) : 0;
      // Without an external clock choice, or before an actual rate is known, this rule accepts
      // every rate.
      if (!(s >= 1 && s <= 12) || !actValue) break;
      // An external clock: the rate must match what comes in.
      const int act = Trunc(*actValue);
      const u32 v = m_ferro.ProcessorVersion();
      if (variant == 1 && !m_ferro.Fitted(F::kCardProcessor)) return KV_BAD_ARG;
      bool ok = false;
      if ((variant == 1 && v <= 200) || variant < 1 || variant > 3) {
        // With an actual rate of 1, the rates 1 and 3 match. From 2 upwards a nonzero mode also
        // allows the rate two below, so 4 accepts 4 and 2, while mode 0 accepts 4 only.
        if (act < 2) {
          ok = n == act || n == act + 2;
        } else {
          const int mode = Decoded(F::kSampleRateMode).value_or(0);
          ok = mode == 0 ? n == act : (n == act || n == act - 2);
        }
      } else {
        // Only the family has to match: an actual rate of 5 accepts 1, 3, 5 and 9. Rate 7 belongs
        // to the even family despite its number.
        const auto evenFamily = [](int k) {
          return k == 0 || k == 2 || k == 4 || k == 6 || k == 7 || k == 8;
        };
        const auto oddFamily = [](int k) { return k == 1 || k == 3 || k == 5 || k == 9; };
        ok = (evenFamily(act) && evenFamily(n)) || (oddFamily(act) && oddFamily(n));
      }
      if (!ok) r = KV_CONFLICT;
      break;
    }
    default:
      break;
  }

  // Runs after the rules, so a range or soft limit failure replaces a conflict found above. Lists
  // are not covered here; SplitValue and CheckUntargetedValue bound them.
  if (d.valueType == VT_INT || d.valueType == VT_FLOAT || d.valueType == VT_SWITCH) {
    if (!std::isfinite(x) || x < d.min || x > d.max) return KV_OUT_OF_RANGE;
    if (x < d.softMin || x > d.softMax) return KV_SOFT_LIMIT;
  }
  return r;
}

tKvResult CFerroAdapt::CheckUntargetedValue(u32 row, float x) {
  if (RowCount() == 0 || row >= RowCount() || m_values.empty() || !m_interpreter) return KV_BAD_ARG;
  const SParamDesc& d = m_rows[row].desc;
  if (d.paramId == kIdAdOutputs) {
    // The outputs can feed the DA cards only; the MADI choice is not offered.
    if (!std::isfinite(x) || Whole(x) != 0) return KV_LIST_UNAVAILABLE;
    // One fitted DA card of the two is enough.
    return (m_ferro.Fitted(F::kCardDac1) || m_ferro.Fitted(F::kCardDac2)) ? KV_OK : KV_LIST_UNAVAILABLE;
  }
  // No entry checks these lists: a value outside the list is refused here.
  if (d.valueType == VT_LIST) {
    if (!std::isfinite(x)) return KV_LIST_UNAVAILABLE;
    const int n = Whole(x);
    if (n < 0 || static_cast<float>(n) > d.max) return KV_LIST_UNAVAILABLE;
  }
  return KV_OK;
}

// ---- Dependent changes ----

void CFerroAdapt::CoerceValue(u32 row, float x, const std::wstring* text, bool sendAlways, int owner) {
  if (row >= RowCount() || row >= m_values.size()) return;
  const SParamDesc& d = m_rows[row].desc;
  const u32 linkId = LinkRowOf(d.paramId);
  if (linkId == 0) return;
  const u32 channel = d.key;
  if (Whole(ValueOf(linkId, channel / 2).value_or(0.0f)) != 1) return;
  // Channels pair up as 0 and 1, 2 and 3, and so on: channel 5 has partner 4, and both look at
  // link row 2.
  const u32 partner = RowOf(d.paramId, channel % 2 == 0 ? channel + 1 : channel - 1);
  if (partner >= RowCount()) return;
  std::wstring partnerText = text ? *text : std::wstring();
  const tKvResult r = SetValue(partner, x, &partnerText, sendAlways, false, owner, false, false);
  if (!KvStored(r) || !m_store) return;
  float value = x;
  // The partner can be stored with a result other than KV_OK, and then its own stored value is
  // reported rather than the x that was asked for.
  if (r != KV_OK) value = m_values[partner].value;
  m_store->OnParamChanged(0, partner, value, text ? &partnerText : nullptr);
}

// Changes only what a reader sees, not m_values. Either pointer may be null, so each case tests
// the one it uses.
tKvResult CFerroAdapt::AdjustReadValue(u32 row, float* value, std::wstring* text) {
  if (row >= RowCount()) return KV_OK;
  const SParamDesc& d = m_rows[row].desc;
  switch (d.paramId) {
    case kIdMicGain:
      if (!value) break;
      if (*value > d.softMax) {
        *value = d.softMax;
      } else if (d.step > 0.0f) {
        // Rounds down onto the step grid counted from softMin: with softMin 9 and step 3, a gain
        // of 16.5 reads as 15.
        const float k = std::trunc((*value - d.softMin) / d.step);
        *value = d.softMin + k * d.step;
      }
      break;
    case kIdDelay:
      if (value && *value > d.softMax) *value = d.softMax;
      break;
    case kIdPhantom: {
      // Phantom power reads as off unless the row's own pair has a mic input, as its check and
      // its split judge it.
      const std::optional<float> src = AdSourceOf(row);
      if (value && src && !IsMic(Trunc(*src))) *value = 0.0f;
      break;
    }
    case kIdMadiFrameRate: {
      const std::optional<float> rate = ValueOf(kIdSampleRate);
      if (value && rate) {
        const int sr = Trunc(*rate);
        if (sr == 0 || sr == 1 || sr == 6) *value = 0.0f;
      }
      break;
    }
    case kIdUnitType: {
      const u8* version = m_ferro.Version();
      if (!text || !version || version[0] != 3 || version[1] != 0) break;
      for (const SCardRecord5& rec : m_ferro.OptionRecords()) {
        if (rec.kind != F::kOptionLimits) continue;
        // Only the first limits record decides; the loop ends there whether or not it adds the
        // suffix.
        if (rec.data && rec.data[1] == 1) *text += L" PHD";
        break;
      }
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

// Recomputes the limits that follow from a stored value. Reports go out only when a limit really
// differs, so storing the same value again stays silent.
void CFerroAdapt::OnValueStored(u32 row) {
  if (row >= RowCount() || row >= m_values.size()) return;
  const u32 id = m_rows[row].desc.paramId;

  if (id == kIdSampleRate) {
    const int rate = Trunc(m_values[row].value);
    u8 cardVariant = 0;
    for (u32 k = 0; k < 8; ++k) {
      // A channel of a card that is not fitted keeps the variant of the channel before it.
      if (const SCardRecord* card = m_ferro.LastCard(k < 4 ? F::kCardAddd1 : F::kCardAddd2))
        cardVariant = card->data[1];

      const u32 delay = RowOf(kIdDelay, k);
      if (delay < RowCount()) {
        SParamDesc& d = m_rows[delay].desc;
        // Rates from 6 upwards leave the delay limit at 0, unless the card variant is 20, which
        // keeps the full range at every rate.
        float softMax = 0.0f;
        if (cardVariant == 20 || rate < 4)
          softMax = d.max;
        else if (rate == 4 || rate == 5)
          softMax = 50.0f;
        if (d.softMax != softMax) {
          d.softMax = softMax;
          ReportLimits(delay);
        }
      }

      const u32 mic = RowOf(kIdMicGain, k);
      if (mic < RowCount()) {
        SParamDesc& d = m_rows[mic].desc;
        float softMax = d.max, step = 0.5f;
        if (rate == 6 || rate == 7) softMax = 27.0f, step = 3.0f;
        if (rate == 8 || rate == 9) softMax = 52.0f;
        // The step is compared as well, since AdjustReadValue rounds the gain by it.
        if (d.softMax != softMax || d.step != step) {
          d.softMax = softMax;
          d.step = step;
          ReportLimits(mic);
        }
      }
    }
  }

  // The first output channel's limit depends on both rows, so a change of either recomputes it.
  if (id == kIdSampleRate || id == kIdMadiFrameUsage) {
    const std::optional<float> rate = ValueOf(kIdSampleRate);
    const u32 out = RowOf(kIdMadi1stOutCh, 0);
    if (rate && out < RowCount()) {
      const bool extended = ValueOf(kIdMadiFrameUsage).value_or(0.0f) != 0.0f;
      // The negative start value marks a rate without a rule, for which the previous limit is
      // kept.
      float softMax = -1.0f;
      switch (Trunc(*rate)) {
        case 0:
        case 1:
          softMax = extended ? 63.0f : 55.0f;
          break;
        case 2:
        case 3:
          softMax = extended ? 31.0f : 27.0f;
          break;
        case 4:
        case 5:
          softMax = extended ? 15.0f : 13.0f;
          break;
        case 6:
          softMax = 23.0f;
          break;
        case 7:
          softMax = 0.0f;
          break;
        case 8:
        case 9:
          softMax = extended ? 7.0f : 6.0f;
          break;
        default:
          break;
      }
      SParamDesc& d = m_rows[out].desc;
      if (softMax >= 0.0f && d.softMax != softMax) {
        d.softMax = softMax;
        if (m_store) m_store->OnParamChanged(1, out, m_values[out].value, nullptr);
      }
    }
  }
}

// Expects the new value to be in m_values already. It reports dependent rows again without
// altering their values.
void CFerroAdapt::OnValueChanged(u32 row, float oldValue) {
  if (row >= RowCount() || row >= m_values.size() || !m_store) return;
  const float value = m_values[row].value;
  if (value == oldValue) return;
  const SParamDesc& d = m_rows[row].desc;
  switch (d.paramId) {
    case kIdAdSource: {
      const int o = Trunc(oldValue), n = Trunc(value);
      // Moving between the two mic sources, or from one digital source to another, changes no
      // row's applicability, so nothing is reported.
      if ((IsMic(o) && IsMic(n)) || (o > 2 && n > 2)) break;
      // The pair switched between line, mic and digital: what applies to it changed.
      const u32 k = d.key;
      ReReport(kIdAdInput, k);
      for (u32 id : {kIdMicGain, kIdDelay, kIdLowCut})
        for (u32 ch = 2 * k; ch <= 2 * k + 1; ++ch) ReReport(id, ch);
      ReReport(kIdPhantom, k);
      for (u32 id : {kIdAdOverload, kIdDdCarrier})
        for (u32 ch = 2 * k; ch <= 2 * k + 1; ++ch) ReReport(id, ch);
      break;
    }
    case kIdSampleRate:
      ReReport(kIdMadiFrameRate, 0);
      ReReport(kIdMadiFrameUsage, 0);
      // While the rate follows the input, the check accepts only the rate currently stored, so a
      // new rate also changes what this row itself accepts.
      if (RateAdaptOn()) ReReport(row);
      break;
    // These three rows feed the sample rate's check, so its state may change although its value
    // did not.
    case kIdSyncInput:
    case kIdSampleRateAdapt:
    case kIdActSampleRate:
      ReReport(kIdSampleRate, 0);
      break;
    default:
      break;
  }
}
