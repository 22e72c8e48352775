// The mix of a monitor: which unit inputs feed each channel of its selected speaker set, with gain,
// phase and mute, from its sources (with pan, solo and nested cue monitors), the selected fold-down
// matrix, talkback and the meter feeds; and the driver that runs one monitor's whole computation.

#include "MonProcUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace monunit;

namespace {

// A source in this format has no channel of its own to match: it is panned across left, right and
// centre. A matrix or speaker set in this format is likewise spread by channel code.
constexpr int kMonoFormat = 0x10;
// Channel codes as they stand in a format's layout. Code 0 means no such channel and must never
// pair with anything.
constexpr u32 kLeft = 0x100, kRight = 0x200, kCenter = 0x300;
constexpr float kMutedDb = -100.0f;
// About 0.7071, or -3.01 dB: the share each side gets when a signal is split evenly over left and
// right at constant power.
const float kHalf = std::sqrt(0.5f);

bool HasCenter(const SGroupFormat* f) {
  for (int i = 0; f && f->layout && i < f->channelCount; ++i)
    if (f->layout[i].code == static_cast<int>(kCenter)) return true;
  return false;
}

}  // namespace

// While a pass is being recorded, the access also carries pointers to the touched-row list and the
// sent-regardless flag, which RecordPass evaluates afterwards. They point into this object.
// Without groups the unit stays null, so callers must test the access before using it.
CMonProcProf::UnitAccess CMonProcProf::Unit() {
  UnitAccess access;
  if (m_groups) access.unit = m_groups->GetProfileUnit(&access.owner);
  if (m_recordingPass) {
    access.touched = &m_touchedUnitRows;
    access.sentRegardless = &m_passSentRegardless;
  }
  return access;
}

bool CMonProcProf::ElementOn(const SElement& e, u32 SElement::*row) {
  return On(ElementValue(e, row));
}

// The member pointer picks which of the element's row indices is read. An element without rows, or
// a failed read, gives 0, so a level that cannot be read adds 0 dB and does not silence the
// channel.
float CMonProcProf::ElementValue(const SElement& e, u32 SElement::*row) {
  // The effective value: a row that does not apply reads as its neutral value.
  float v = 0.0f;
  if (!e.rowsReady || GetValue(e.*row, &v, nullptr) != KV_OK) return 0.0f;
  return v;
}

// Returns 0 for a missing format, a missing layout or a channel beyond the format. The pairing
// loops test for a nonzero code first, so two unknown channels do not match each other by
// accident.
u32 CMonProcProf::ChannelCode(const SGroupFormat* format, u32 channel) const {
  if (!format || !format->layout || channel >= static_cast<u32>(format->channelCount)) return 0;
  return static_cast<u32>(format->layout[channel].code);
}

// The first element switched on decides alone. If it is not a group, or its group is gone, the
// result is null while anyOn is true, and later elements are not tried. BuildMonitorMix relies on
// that difference to tell "nothing selected" from "selection unusable".
SGroup* CMonProcProf::SelectedSpeakerSet(const SGroup* outputs, bool* anyOn) {
  if (anyOn) *anyOn = false;
  if (!outputs || !m_groups) return nullptr;
  for (u32 i = 0; i < outputs->count; ++i) {
    const SElement& e = outputs->elements[i];
    if (!ElementOn(e, &SElement::rowActive)) continue;
    if (anyOn) *anyOn = true;
    return e.kind == EK_GROUP ? m_groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
  }
  return nullptr;
}

// Gives the format the sources have to be mixed in. That is the speaker set's own format, unless a
// fold-down matrix is on: then it is the matrix's input side, with one channel per matrix row. A
// matrix of 12 cells in 2 columns asks for 12 / 2 = 6 channels. fold is -1 when no matrix applies.
void CMonProcProf::DeliveryFormat(int monitor, const SGroup* set, int* format, u32* channels, int* fold) {
  *format = set ? set->inFormat : 0;
  *channels = set ? set->count : 0;
  if (fold) *fold = -1;
  const SGroup* folds =
      m_groups ? m_groups->GetGroup(FoldDownGroup(static_cast<unsigned>(monitor)), nullptr) : nullptr;
  for (u32 i = 0; folds && i < folds->count; ++i) {
    const SElement& e = folds->elements[i];
    // Unlike the speaker selection, an entry that is on but unusable is passed over and the next
    // one is tried.
    if (!ElementOn(e, &SElement::rowActive) || e.kind != EK_GROUP) continue;
    const SGroup* matrix = m_groups->GetGroup(static_cast<int>(e.ref), nullptr);
    if (!matrix || matrix->type != GT_MATRIX || matrix->columns == 0) continue;
    *format = matrix->inFormat;
    *channels = matrix->count / matrix->columns;
    if (fold) *fold = matrix->id;
    return;
  }
}

// --- the driver ----------------------------------------------------------------------------------------

tKvResult CMonProcProf::ComputeMonitor(int mode, int n, bool skipMix, unsigned flags) {
  if (!m_active) return KV_OK;
  // Mode 0 runs every monitor in its own mode. Modes 1 and 2 compute just monitor n, where 1 is a
  // master that can take cues as sources and 2 is such a cue.
  if (mode == 0) {
    // The outermost full pass is skipped when nothing it reads changed, and recorded otherwise.
    const bool outermost = m_depth == 0 && !m_recordingPass;
    // A full pass asked for from inside a monitor's computation, or during a recorded pass, is
    // neither compared nor recorded by itself; its unit rows count towards the pass already being
    // recorded, if there is one.
    if (outermost && PassUnchanged(skipMix)) return KV_OK;
    if (outermost) {
      // The old record is dropped before anything is computed, so a pass that does not reach
      // RecordPass leaves nothing to compare with and the next one runs in full.
      m_pass.valid = false;
      m_touchedUnitRows.clear();
      m_passSentRegardless = false;
      m_recordingPass = true;
    }
    for (int m = 0; m < static_cast<int>(kMonitors); ++m)
      ComputeMonitor(MonitorComputeMode(m), m, skipMix, 7);
    if (outermost) {
      m_recordingPass = false;
      RecordPass(skipMix);
    }
    return KV_OK;
  }
  if (n < 0 || n >= static_cast<int>(kMonitors) || !m_groups) return KV_BAD_ARG;
  const u32 un = static_cast<u32>(n);
  // A monitor whose computation is running is not started again from inside it: two monitors
  // short of sums would otherwise retry each other without end.
  if (m_computing[un]) return KV_OK;
  m_computing[un] = true;
  // The retry marks are cleared only by the outermost computation. Nested ones keep them, which
  // limits each monitor to one retry per outermost call.
  if (m_depth++ == 0) m_retried.fill(false);
  // Clears the running flag and lowers the depth on every way out, early returns included. A flag
  // left set would block this monitor for good, and a depth left above 0 would stop full passes
  // from being recorded.
  struct Done {
    bool& flag;
    int& depth;
    ~Done() {
      flag = false;
      --depth;
    }
  } done{m_computing[un], m_depth};

  if (!m_eqChannels.empty()) m_eqShort[un] = m_biquadShort[un] = false;
  // A missing group ends the computation with the monitor's resources left as they are, whereas a
  // missing speaker selection, tested next, releases them.
  if (!m_groups->GetGroup(m_outputs[un], nullptr) || !m_groups->GetGroup(m_sources[un], nullptr))
    return KV_OK;
  if (!SelectedSpeakerSet(m_groups->GetGroup(m_outputs[un], nullptr), nullptr))
    return ReleaseMonitorResources(nullptr, n, false, 0);

  if (mode == 2) {
    // The masters that take this cue as a source are computed first.
    for (int j = 0; j < static_cast<int>(kMonitors); ++j) {
      // Only mode 1 monitors nest another monitor's mix (see BuildSourceMix). They refer to a cue
      // by the id of its outputs group, so that id is what the master's source elements are
      // searched for.
      if (j == n || MonitorComputeMode(j) != 1) continue;
      const SGroup* src = m_groups->GetGroup(m_sources[static_cast<u32>(j)], nullptr);
      bool uses = false;
      for (u32 i = 0; src && i < src->count && !uses; ++i)
        uses = src->elements[i].kind == EK_GROUP && static_cast<int>(src->elements[i].ref) == m_outputs[un];
      if (uses) ComputeMonitor(1, j, skipMix, 7);
    }
  }

  // Group records may have moved during the nested computations: look them up again.
  SGroup* set = SelectedSpeakerSet(m_groups->GetGroup(m_outputs[un], nullptr), nullptr);
  if (!set) return ReleaseMonitorResources(nullptr, n, false, 0);
  // The id is kept instead of the pointer, because building the mix can move the group records;
  // the later steps look the set up again by id.
  const int setId = set->id;
  int format = 0;
  u32 channels = 0;
  DeliveryFormat(n, set, &format, &channels, nullptr);

  std::unique_ptr<MonitorMix> mix;
  // With skipMix the mix stays null, so no routing is written, but the usage rows and the retries
  // below are still handled.
  if (!skipMix) {
    mix = BuildMonitorMix(mode, n);
    float dimAdd = 0.0f;
    bool cut = false;
    // A monitor without sources has no mix here. The delivery format is then passed on, so that
    // ApplyTalkback can build an empty mix for the talkback to go into.
    const int mixFormat = mix ? mix->format : format;
    const u32 mixChannels = mix ? mix->channels : channels;
    mix = ApplyTalkback(m_talkback, n, std::move(mix), mixFormat, mixChannels, &dimAdd, &cut);
    if (mix) {
      mix->monitor = n;
      // The dim and cut collected from talkback act on the monitor's output channels as a whole,
      // not on single nodes. The meter feeds must come after this step, since they copy from the
      // speaker entries in mix->outputs.
      BuildOutputChannels(setId, n, mix.get(), dimAdd, cut);
      AddMeterFeeds(setId, m_meters[un], mix.get());
    }
  }
  if (mix) WriteMonitorRouting(mix.get(), flags);
  FreeMix(std::move(mix));

  unsigned eqUsed = 0, eqTotal = 0, biquadsUsed = 0, biquadsMax = 0;
  UpdateUsageRows(&eqUsed, &eqTotal, &biquadsUsed, &biquadsMax);
  if (!m_eqChannels.empty()) {
    for (int j = 0; j < static_cast<int>(kMonitors); ++j) {
      const u32 uj = static_cast<u32>(j);
      if (j == n) continue;
      // This monitor's run may have left room that another one lacked. Only monitors marked short
      // of exactly that resource are tried again.
      if ((m_eqShort[uj] && eqUsed < eqTotal) || (m_biquadShort[uj] && biquadsUsed < biquadsMax)) Retry(j);
    }
  }
  return KV_OK;
}

// --- unchanged passes ----------------------------------------------------------------------------------

namespace {

// Comparing bit patterns makes a NaN equal to itself, so it does not force a pass each time. It
// also tells 0.0 from -0.0, which costs at most one needless pass.
u32 Bits(float v) {
  u32 b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Always two words, whatever the pointer size. The widening before the shift matters where a
// pointer has 32 bits, as shifting a 32-bit value by 32 is undefined.
void PutPointer(std::vector<u32>& out, const void* p) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  out.push_back(static_cast<u32>(v));
  out.push_back(static_cast<u32>(static_cast<unsigned long long>(v) >> 32));
}

// The length goes first so that neighbouring texts cannot run together: "ab", "c" gives 2 a b 1 c,
// while "a", "bc" gives 1 a 2 b c.
void PutText(std::vector<u32>& out, const std::wstring& text) {
  out.push_back(static_cast<u32>(text.size()));
  for (wchar_t c : text) out.push_back(static_cast<u32>(c));
}

}  // namespace

// Flattens the state a pass depends on into one word list, so that two passes can be compared as
// plain vectors. Anything new that the computation reads must be added here, or a change to it
// would let PassUnchanged skip a pass that is needed. Values of unit rows are not included;
// RecordPass keeps those separately.
void CMonProcProf::InputsOfPass(bool skipMix, std::vector<u32>& out) {
  out.clear();
  int owner = 0;
  IKvParams* unit = m_groups ? m_groups->GetProfileUnit(&owner) : nullptr;
  PutPointer(out, unit);
  out.insert(out.end(), {static_cast<u32>(owner), unit ? unit->GetParamCount() : 0u, skipMix ? 1u : 0u,
                         m_active ? 1u : 0u, static_cast<u32>(m_unitClass), static_cast<u32>(m_sumSourceBase),
                         static_cast<u32>(m_talkback)});
  PutText(out, m_unitType);
  for (const auto* monitors : {&m_sources, &m_outputs, &m_foldDown, &m_meters})
    for (int id : *monitors) out.push_back(static_cast<u32>(id));
  for (const auto* flags : {&m_sumOverflow, &m_eqShort, &m_biquadShort})
    for (bool f : *flags) out.push_back(f ? 1u : 0u);
  // Counts are written before variable-length lists, here and below, so that a longer list cannot
  // be mistaken for a shorter one followed by other data.
  out.push_back(static_cast<u32>(m_claims.size()));
  for (const SOutputClaim& c : m_claims) out.insert(out.end(), {static_cast<u32>(c.monitor), c.output});
  for (u32 c : m_sectionCapacity) out.push_back(c);
  for (const SumBank& bank : m_banks) {
    out.insert(out.end(), {bank.functions, static_cast<u32>(bank.slots.size())});
    for (const SumSlot& slot : bank.slots)
      out.insert(out.end(), {slot.inUse ? 1u : 0u, slot.bassKind, slot.monitor, static_cast<u32>(slot.source),
                             static_cast<u32>(slot.output), slot.function});
  }
  out.push_back(static_cast<u32>(m_eqChannels.size()));
  for (const EqChannel& c : m_eqChannels) {
    out.insert(out.end(),
               {c.free, c.monitor, c.output, static_cast<u32>(c.speakerOutput),
                static_cast<u32>(c.speakerGroup), c.speakerElement, static_cast<u32>(c.sections.size())});
    for (const EqSection& e : c.sections)
      out.insert(out.end(), {e.slotA, e.slotB, e.bandRow, e.bypass, static_cast<u32>(e.band)});
  }
  // Written once here by content. Rows that share this same list are skipped further down, so it
  // is not repeated for each of them.
  if (m_eqTypeMarks) out.insert(out.end(), m_eqTypeMarks->begin(), m_eqTypeMarks->end());
  out.push_back(static_cast<u32>(m_rows.size()));
  for (const MonitorParamRow& row : m_rows) {
    out.push_back(row.inUse ? 1u : 0u);
    // An unused row contributes a single 0, so leftover values in it do not make a pass look
    // changed.
    if (!row.inUse) continue;
    const SParamDesc& d = row.def;
    out.insert(out.end(), {d.paramId, d.key, d.valueType, Bits(d.min), Bits(d.max), Bits(d.softMin),
                           Bits(d.softMax), Bits(row.value), row.applies ? 1u : 0u});
    if (row.text) PutText(out, *row.text);
    if (row.marks && row.marks != m_eqTypeMarks) out.insert(out.end(), row.marks->begin(), row.marks->end());
  }
  int count = 0;
  const SGroup* groups = m_groups ? m_groups->GetGroupList(&count) : nullptr;
  out.push_back(static_cast<u32>(count));
  for (int i = 0; groups && i < count; ++i) {
    const SGroup& g = groups[i];
    out.insert(out.end(),
               {static_cast<u32>(g.id), g.type, static_cast<u32>(g.inFormat), static_cast<u32>(g.outFormat),
                static_cast<u32>(g.option), static_cast<u32>(g.number), g.columns, g.count});
    // Elements are recorded with their row indices only. The values behind those indices are
    // already covered by the monitor rows above.
    for (u32 k = 0; g.elements && k < g.count; ++k) {
      const SElement& e = g.elements[k];
      out.insert(out.end(),
                 {static_cast<u32>(e.kind), e.ref, static_cast<u32>(e.unit), e.rowsReady, e.rowActive,
                  e.rowLevel, e.rowMute, e.rowSolo, e.rowPhase, e.rowPan, e.rowDelay});
    }
  }
  const SGroupFormat* formats = m_groups ? m_groups->GetFormatList(&count) : nullptr;
  out.push_back(static_cast<u32>(count));
  for (int i = 0; formats && i < count; ++i) {
    const SGroupFormat& f = formats[i];
    out.insert(out.end(), {static_cast<u32>(f.id), static_cast<u32>(f.channelCount)});
    for (int c = 0; f.layout && c < f.channelCount; ++c) out.push_back(static_cast<u32>(f.layout[c].code));
  }
}

// Compares the object's own state first and then reads back each unit row the recorded pass
// touched, so a row changed by someone else also brings the pass back. Any doubt, such as a failed
// read, counts as changed.
bool CMonProcProf::PassUnchanged(bool skipMix) {
  if (!m_pass.valid) return false;
  InputsOfPass(skipMix, m_passInputs);
  if (m_passInputs != m_pass.inputs) return false;
  const UnitAccess unit = Unit();
  if (!unit) return false;
  for (const auto& [row, value] : m_pass.unitRows) {
    float now = 0.0f;
    if (unit.unit->GetValue(row, &now, nullptr) != KV_OK || Bits(now) != Bits(value)) return false;
  }
  return true;
}

// The record becomes valid only on the last line. Each early return leaves it invalid, and the
// next full pass is then computed.
void CMonProcProf::RecordPass(bool skipMix) {
  m_pass.valid = false;
  m_pass.unitRows.clear();
  const UnitAccess unit = Unit();
  // A pass that sends a row whatever it holds has an effect even when nothing changed.
  if (!unit || m_passSentRegardless) return;
  // A row touched several times is kept once: 7, 3, 7 becomes 3, 7.
  std::sort(m_touchedUnitRows.begin(), m_touchedUnitRows.end());
  m_touchedUnitRows.erase(std::unique(m_touchedUnitRows.begin(), m_touchedUnitRows.end()),
                          m_touchedUnitRows.end());
  for (u32 row : m_touchedUnitRows) {
    float value = 0.0f;
    if (unit.unit->GetValue(row, &value, nullptr) != KV_OK) return;
    m_pass.unitRows.emplace_back(row, value);
  }
  m_touchedUnitRows.clear();
  // Taken after the pass rather than before it, because the computation itself can change recorded
  // state such as the shortage flags. A snapshot from before would differ at the next comparison.
  InputsOfPass(skipMix, m_pass.inputs);
  m_pass.valid = true;
}

void CMonProcProf::Retry(int j) {
  if (j < 0 || j >= static_cast<int>(kMonitors) || m_retried[static_cast<u32>(j)]) return;
  // Marked before the call, since the nested computation ends in the same retry loop and could
  // otherwise come back to this monitor.
  m_retried[static_cast<u32>(j)] = true;
  ComputeMonitor(MonitorComputeMode(j), j, false, 7);
}

// --- the mix -------------------------------------------------------------------------------------------

std::unique_ptr<MonitorMix> CMonProcProf::BuildMonitorMix(int mode, int n, bool probeOnly) {
  if (!m_active || !m_groups || n < 0 || n >= static_cast<int>(kMonitors) || (mode != 1 && mode != 2))
    return nullptr;
  const u32 un = static_cast<u32>(n);
  const SGroup* outputs = m_groups->GetGroup(m_outputs[un], nullptr);
  const SGroup* sources = m_groups->GetGroup(m_sources[un], nullptr);
  if (!outputs || !sources) return nullptr;
  bool anyOn = false;
  const SGroup* set = SelectedSpeakerSet(outputs, &anyOn);
  // With no speaker set on, the first one is switched on, but this call still returns no mix. An
  // element that is on but unusable does not lead here.
  if (!anyOn) {
    if (outputs->count > 0 && outputs->elements[0].rowsReady)
      SetValue(outputs->elements[0].rowActive, 1.0f, nullptr, 0, false, 0, 0, false, false);
    return nullptr;
  }
  if (!set) return nullptr;
  // Copied out now, because BuildSourceMix may build nested mixes, which can move the record that
  // set points to.
  const int setId = set->id;
  const int setFormat = set->inFormat;
  const u32 setCount = set->count;
  int format = 0;
  u32 channels = 0;
  int fold = -1;
  DeliveryFormat(n, set, &format, &channels, &fold);
  // A probing call stops here: its only effect is the switching on of the first speaker set above.
  if (probeOnly) return nullptr;
  std::unique_ptr<MonitorMix> src = BuildSourceMix(m_sources[un], format, channels);
  if (src) src->monitor = n;
  (void)setId;
  // Without a fold-down the sources were mixed directly in the speaker set's format. Otherwise
  // they are in the matrix's input format and still have to be converted to the set's format and
  // count.
  if (fold < 0) return src;
  std::unique_ptr<MonitorMix> out = ApplyFoldDown(fold, std::move(src), setFormat, setCount);
  if (out) out->monitor = n;
  return out;
}

std::unique_ptr<MonitorMix> CMonProcProf::BuildSourceMix(int sourcesGroup, int formatId, u32 channels) {
  const SGroup* sources = m_groups ? m_groups->GetGroup(sourcesGroup, nullptr) : nullptr;
  const SGroupFormat* format = FindFormat(formatId);
  if (!sources || sources->count == 0 || channels == 0 || !format) return nullptr;
  // A format with a fixed layout sets the channel count itself; the caller's count is used only
  // for the multi format.
  if (formatId != kMultiFormat) channels = static_cast<u32>(format->channelCount);
  if (channels == 0) return nullptr;
  auto mix = std::make_unique<MonitorMix>();
  mix->format = formatId;
  mix->channels = channels;
  mix->nodes.resize(channels);
  const bool hasCenter = HasCenter(format);
  // All sources are searched before the first is mixed, because one solo mutes every source
  // without solo, including those earlier in the list.
  bool soloActive = false;
  for (u32 i = 0; i < sources->count; ++i)
    soloActive = soloActive || ElementOn(sources->elements[i], &SElement::rowSolo);
  // Only a master follows references to other monitors. A sources group belonging to a monitor in
  // another mode skips them, which stops the recursion through BuildMonitorMix.
  const bool master = sources->number >= 0 && sources->number < static_cast<int>(kMonitors) &&
                      MonitorComputeMode(sources->number) == 1;

  // The group record may move while a nested mix is built: copy what is needed first.
  std::vector<SElement> elements(sources->elements.get(), sources->elements.get() + sources->count);
  for (const SElement& e : elements) {
    if (!ElementOn(e, &SElement::rowActive)) continue;
    const float level = ElementValue(e, &SElement::rowLevel);
    const bool solo = ElementOn(e, &SElement::rowSolo);
    const bool mute = ElementOn(e, &SElement::rowMute);
    const float pan = ElementValue(e, &SElement::rowPan);
    const bool phase = ElementOn(e, &SElement::rowPhase);
    // The pan row's own maximum is full scale, so p below is pan as a fraction of full right; 100
    // serves when the description cannot be read.
    float panMax = 100.0f;
    SParamDesc desc;
    if (e.rowsReady && GetParamDesc(e.rowPan, &desc) == KV_OK && desc.max > 0.0f) panMax = desc.max;
    if (e.kind != EK_GROUP) continue;
    const SGroup* r = m_groups->GetGroup(static_cast<int>(e.ref), nullptr);
    if (!r) continue;

    std::unique_ptr<MonitorMix> nested;
    std::vector<SElement> inputs;
    int srcFormatId = r->inFormat;
    if (r->type == GT_OUTPUTS) {
      if (master && r->number >= 0 && r->number < static_cast<int>(kMonitors)) {
        float refMode = 0.0f;
        if (ReadRow(kMonitorMode, static_cast<u32>(r->number), &refMode) && EffectiveInt(refMode) == 0)
          nested = BuildMonitorMix(2, r->number);
      }
      // A reference to a monitor that is not nested, or whose mix comes out empty, adds nothing.
      if (!nested) continue;
      srcFormatId = nested->format;
    } else {
      inputs.assign(r->elements.get(), r->elements.get() + r->count);
    }
    const SGroupFormat* srcFormat = FindFormat(srcFormatId);
    const u32 srcChannels = nested ? nested->channels : static_cast<u32>(inputs.size());
    // In the multi format channel codes are not enough to pair channels, so equal positions pair
    // as well.
    const bool multi = formatId == kMultiFormat || srcFormatId == kMultiFormat;

    for (u32 d = 0; d < channels; ++d) {
      const u32 dcode = ChannelCode(format, d);
      for (u32 s = 0; s < srcChannels; ++s) {
        if (!nested && !ElementOn(inputs[s], &SElement::rowActive)) continue;
        bool match = false;
        bool panMuted = false;
        float panDb = 0.0f;
        if (srcFormatId == kMonoFormat && (dcode == kLeft || dcode == kRight || dcode == kCenter)) {
          const float p = pan / panMax;
          float factor = 0.0f;
          // With a centre, the signal moves between the centre and one side at constant power. At
          // p = 0 the centre factor is 0.7071 * sqrt(2) = 1, or 0 dB, and both sides are 0. At p =
          // 0.5 right and centre are each 0.7071, about -3 dB. At p = 1 only right remains.
          if (hasCenter) {
            if (dcode == kLeft)
              factor = p < 0.0f ? kHalf * std::sqrt(-2.0f * p) : 0.0f;
            else if (dcode == kRight)
              factor = p > 0.0f ? kHalf * std::sqrt(2.0f * p) : 0.0f;
            else
              factor = kHalf * std::sqrt(p >= 0.0f ? 2.0f - 2.0f * p : 2.0f + 2.0f * p);
          } else if (dcode == kLeft) {
            // Without a centre, p = 0 gives both sides 0.7071, and p = 1 gives left 0 and right 1.
            // The max keeps a p slightly out of range from putting a negative number under the
            // root.
            factor = kHalf * std::sqrt(std::max(0.0f, 1.0f - p));
          } else if (dcode == kRight) {
            factor = kHalf * std::sqrt(std::max(0.0f, 1.0f + p));
          }
          // The logarithm of 0 is minus infinity, so factors below 1e-5, which is -100 dB, take
          // the fixed muted level. The node is still added, only muted.
          if (factor < 1e-5f) {
            panDb = kMutedDb;
            panMuted = true;
          } else {
            panDb = 20.0f * std::log10(factor);
          }
          match = true;
        } else {
          const u32 scode = ChannelCode(srcFormat, s);
          match = dcode != 0 && dcode == scode;
        }
        if (multi && d == s) match = true;
        if (!match) continue;
        // Muting is a flag beside the gain, which keeps its computed value.
        const bool muted = (soloActive && !solo) || panMuted || mute;
        std::vector<MixNode>& list = mix->nodes[d];
        if (!nested) {
          const SElement& in = inputs[s];
          MixNode node;
          node.source = static_cast<int>(in.ref);
          // Gains are in dB and add up: source level -6, pan -3 and input level 0 give -9.
          node.gain = level + panDb + ElementValue(in, &SElement::rowLevel);
          bool inverted = ElementOn(in, &SElement::rowPhase);
          // An inversion on the source and one on the input cancel out.
          if (phase) inverted = !inverted;
          node.phase = inverted ? 1.0f : 0.0f;
          node.mute = ElementOn(in, &SElement::rowMute) || muted ? 1.0f : 0.0f;
          list.push_back(node);
        } else if (s < nested->nodes.size()) {
          // Each node is copied, since one nested channel may feed several channels here. A mute
          // from the cue's own mix stays; this source can only add one.
          for (MixNode node : nested->nodes[s]) {
            node.gain += level + panDb;
            if (muted) node.mute = 1.0f;
            list.push_back(node);
          }
        }
      }
    }
  }
  return mix;
}

std::unique_ptr<MonitorMix> CMonProcProf::ApplyFoldDown(int foldGroup, std::unique_ptr<MonitorMix> src,
                                                        int formatId, u32 channels) {
  const SGroup* fold = m_groups ? m_groups->GetGroup(foldGroup, nullptr) : nullptr;
  // The matrix applies only to a mix in exactly its input format, with one source channel per
  // matrix row; anything else gives no mix.
  if (!fold || fold->count == 0 || fold->columns == 0 || !src || src->channels == 0 || channels == 0 ||
      fold->inFormat != src->format || fold->count / fold->columns != src->channels)
    return nullptr;
  const SGroupFormat* format = FindFormat(formatId);
  const SGroupFormat* outFormat = FindFormat(fold->outFormat);
  if (!format || !outFormat) return nullptr;
  auto mix = std::make_unique<MonitorMix>();
  mix->format = formatId;
  mix->channels = channels;
  mix->nodes.resize(channels);
  const bool hasCenter = HasCenter(format);
  const bool multi = formatId == kMultiFormat || fold->outFormat == kMultiFormat;
  for (u32 d = 0; d < channels; ++d) {
    const u32 dcode = ChannelCode(format, d);
    for (u32 c = 0; c < fold->columns; ++c) {
      bool pair = false;
      // A mono matrix output goes to the centre if the speakers have one, and otherwise to left
      // and right alike.
      if (fold->outFormat == kMonoFormat)
        pair = hasCenter ? dcode == kCenter : (dcode == kLeft || dcode == kRight);
      if (!pair) pair = dcode != 0 && dcode == ChannelCode(outFormat, c);
      if (!pair && multi) pair = d == c;
      if (!pair) continue;
      for (u32 s = 0; s < src->channels; ++s) {
        // Cells are stored row by row, one row per source channel: with 2 columns, source 3 and
        // column 1 are at 3 * 2 + 1 = 7.
        const SElement& cell = fold->elements[s * fold->columns + c];
        if (!ElementOn(cell, &SElement::rowActive)) continue;
        const float gain = ElementValue(cell, &SElement::rowLevel);
        const bool invert = ElementOn(cell, &SElement::rowPhase);
        // Nodes are copied for each active cell, so one input can appear several times in a
        // speaker channel when several cells lead it there.
        for (MixNode node : src->nodes[s]) {
          node.gain += gain;
          if (invert) node.phase = On(node.phase) ? 0.0f : 1.0f;
          mix->nodes[d].push_back(node);
        }
      }
    }
  }
  return mix;
}

std::unique_ptr<MonitorMix> CMonProcProf::ApplyTalkback(int talkbackGroup, int n,
                                                        std::unique_ptr<MonitorMix> mix, int formatId,
                                                        u32 channels, float* dimOut, bool* cutOut) {
  const SGroup* tb = m_groups ? m_groups->GetGroup(talkbackGroup, nullptr) : nullptr;
  const SGroupFormat* format = FindFormat(formatId);
  if (!tb || !format || n < 0 || n >= static_cast<int>(kMonitors)) return mix;
  const bool tbActive = SwitchOn(kTalkbackActive, 0);
  float modeValue = 3.0f;
  ReadRow(kTalkbackMode, static_cast<u32>(n), &modeValue);
  const int mode = EffectiveInt(modeValue);
  float dim = -20.0f, tbLevel = -20.0f;
  ReadRow(kDimLevel, 0, &dim);
  ReadRow(kTalkbackLevel, 0, &tbLevel);
  // Modes 1 and 2 leave the nodes alone and report a dim or a cut for the whole monitor. Modes 3
  // to 5 feed the talkback into the mix: 3 leaves the sources as they are, 4 dims them and 5 mutes
  // them. Any other value changes nothing.
  switch (mode) {
    case 1:
      if (tbActive && dimOut) *dimOut += dim;
      return mix;
    case 2:
      if (tbActive && cutOut) *cutOut = true;
      return mix;
    case 3:
    case 4:
    case 5:
      break;
    default:
      return mix;
  }
  // Created even while talkback is off, so a monitor in modes 3 to 5 without sources still gets a
  // mix, with empty node lists.
  if (!mix) {
    if (formatId != kMultiFormat) channels = static_cast<u32>(format->channelCount);
    mix = std::make_unique<MonitorMix>();
    mix->format = formatId;
    mix->channels = channels;
    mix->nodes.resize(channels);
  }
  const bool hasCenter = HasCenter(format);
  for (u32 d = 0; d < mix->channels; ++d) {
    const u32 code = ChannelCode(format, d);
    bool feed = false;
    float feedDb = 0.0f;
    // Talkback enters at one place: channel 0 in the multi format, the centre where there is one,
    // or else left and right at -3 dB each. A format with none of these gets no feed.
    if (formatId == kMultiFormat) {
      feed = d == 0;
    } else if (hasCenter) {
      feed = code == kCenter;
    } else if (code == kLeft || code == kRight) {
      feed = true;
      feedDb = 20.0f * std::log10(kHalf);
    }
    if (!tbActive) continue;
    // Runs over the channel's existing nodes before the talkback nodes are added; the other way
    // round, talkback would dim or mute itself.
    for (MixNode& node : mix->nodes[d]) {
      if (mode == 4) node.gain += dim;
      if (mode == 5) node.mute = 1.0f;
    }
    if (!feed) continue;
    for (u32 i = 0; i < tb->count; ++i) {
      const SElement& e = tb->elements[i];
      if (!ElementOn(e, &SElement::rowActive)) continue;
      MixNode node;
      node.source = static_cast<int>(e.ref);
      // For example, an element at 0 dB fed to left with a talkback level of -20 gives 0 - 3 - 20
      // = -23 dB.
      node.gain = ElementValue(e, &SElement::rowLevel) + feedDb + tbLevel;
      node.phase = ElementOn(e, &SElement::rowPhase) ? 1.0f : 0.0f;
      node.mute = ElementOn(e, &SElement::rowMute) ? 1.0f : 0.0f;
      mix->nodes[d].push_back(node);
    }
  }
  return mix;
}

HRESULT CMonProcProf::AddMeterFeeds(int speakerSet, int metersGroup, MonitorMix* mix) {
  const SGroup* meters = m_groups ? m_groups->GetGroup(metersGroup, nullptr) : nullptr;
  if (!meters || !mix) return E_POINTER;
  if (meters->count == 0) return E_KV_INVALID;
  const SGroup* set = m_groups->GetGroup(speakerSet, nullptr);
  if (!set) return E_POINTER;
  float meterMode = 0.0f;
  const bool post = mix->monitor >= 0 && mix->monitor < static_cast<int>(kMonitors) &&
                    ReadRow(kMeterMode, static_cast<u32>(mix->monitor), &meterMode) &&
                    EffectiveInt(meterMode) == 1;
  // Taken before the meter channels are appended, so the pairing loop sees speaker entries only
  // and never goes past the outputs that were built.
  const u32 speakers = std::min<u32>(set->count, static_cast<u32>(mix->outputs.size()));
  // In meter mode 1 the meters follow the speaker channel's level and mute, but the speaker
  // element's own level is taken out again. A channel level of -12 with an element level of -2
  // adds -12 + 2 = -10 to the meter.
  std::vector<float> trim(speakers, 0.0f);
  for (u32 i = 0; i < speakers && post; ++i) trim[i] = -ElementValue(set->elements[i], &SElement::rowLevel);
  const SGroupFormat* setFormat = FindFormat(set->inFormat);

  for (u32 m = 0; m < meters->count; ++m) {
    const SElement& me = meters->elements[m];
    const SGroup* meterSet =
        me.kind == EK_GROUP ? m_groups->GetGroup(static_cast<int>(me.ref), nullptr) : nullptr;
    if (!meterSet || meterSet->count == 0) continue;
    // Meter channels go behind those already in the mix. After 2 speakers, a two-channel meter set
    // takes entries 2 and 3. Nodes and outputs must grow together, and before the references below
    // are taken, as growing can move the entries.
    const u32 first = mix->channels;
    mix->channels += meterSet->count;
    mix->nodes.resize(mix->channels);
    mix->outputs.resize(mix->channels);
    const SGroupFormat* meterFormat = FindFormat(meterSet->inFormat);
    const bool meterCenter = HasCenter(meterFormat);
    const bool multi = set->inFormat == kMultiFormat || meterSet->inFormat == kMultiFormat;
    for (u32 c = 0; c < meterSet->count; ++c) {
      const u32 ccode = ChannelCode(meterFormat, c);
      for (u32 i = 0; i < speakers; ++i) {
        bool pair = false;
        if (set->inFormat == kMonoFormat)
          pair = meterCenter ? ccode == kCenter : (ccode == kLeft || ccode == kRight);
        if (!pair) pair = ccode != 0 && ccode == ChannelCode(setFormat, i);
        if (!pair && multi) pair = c == i;
        if (!pair) continue;
        const OutputChannel& spk = mix->outputs[i];
        OutputChannel& oc = mix->outputs[first + c];
        // Starts from a blank entry, and the node list is cleared too, so if several speakers pair
        // with one meter channel the last one stands.
        oc = OutputChannel{};
        oc.kind = OutputChannel::kMeterFeed;
        oc.group = meterSet->id;
        oc.element = static_cast<int>(c);
        oc.output = static_cast<int>(meterSet->elements[c].ref);
        oc.flags = spk.flags;
        oc.phase = spk.phase;
        // One past the last EQ channel, so the index refers to none of them.
        oc.eqIndex = static_cast<u32>(m_eqChannels.size());
        oc.level = ElementValue(meterSet->elements[c], &SElement::rowLevel);
        if (post) {
          oc.level += spk.level + trim[i];
          oc.mute = spk.mute;
        }
        std::vector<MixNode>& list = mix->nodes[first + c];
        list.clear();
        const std::vector<MixNode>& from = mix->nodes[i];
        if (!from.empty()) {
          MixNode node;
          // A speaker fed by a sum is metered from the sum's result, not from its single inputs.
          // Functions count from 1, so function 3 reads source m_sumSourceBase + 2. Without a sum
          // the first node's source and gain are used.
          if (spk.needsSum && spk.function > 0 && from.front().slot != kNoSumSlot) {
            node.source = m_sumSourceBase + static_cast<int>(spk.function) - 1;
          } else {
            node.source = from.front().source;
            node.gain = from.front().gain;
          }
          list.push_back(node);
        }
      }
    }
  }
  return S_OK;
}
