// The second half of a monitor computation: the mix becomes one output channel per speaker,
// channels with more than one contribution get a sum function of the profile unit (equal mixes
// share one), speakers that need EQ, delay or bass management claim an EQ channel, and everything
// is written to the profile unit. Rows are written in groups: all but the last only stored, the
// last sent, forced when an earlier row changed, so a computation that changes nothing sends
// nothing.

#include "MonProcUnit.h"

#include <algorithm>
#include <cmath>

using namespace monunit;

namespace {

constexpr float kGainMatch = 0.001f;  // dB: equal gain differences of two mixes

// True for codes 0x600 to 0x6FF; the low byte is then the LFE number, so 0x602 is LFE 2.
bool IsLfe(u32 code) {
  return (code & 0xFF00u) == 0x600u;
}

float Flip(float phase) {
  return On(phase) ? 0.0f : 1.0f;
}

}  // namespace

// One channel's wish for a sum: its contributions, each with the slot field it fills.
struct CMonProcProf::SumNeed {
  // Zero-based position plays no part here: this is the 1-based output number stored in the slot,
  // and AssignSums matches old slots by it.
  int output = 0;
  // Points into the mix, as do the slot fields in parts. 0 means no function yet; AssignSums fills
  // it in place.
  u32* function = nullptr;
  std::vector<std::pair<int, int*>> parts;  // source, slot field
  // Index into the same needs list, or -1. It must be lower than this need's own index, because
  // AssignSums settles the lender first.
  int shareOf = -1;                         // the need whose sum this one may share
  bool shared = false;
  bool noFunction = false;
};

// rows and values run in parallel, so values must hold at least one entry per row. A group of one
// row is sent without force.
void CMonProcProf::WriteUnitGroup(const std::vector<std::pair<u32, u32>>& rows,
                                  const std::vector<float>& values) {
  const UnitAccess unit = Unit();
  if (!unit) return;
  bool changed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool last = i + 1 == rows.size();
    const tKvResult r = unit.Write(rows[i].first, rows[i].second, values[i], false, !last, last && changed);
    // Any result other than "not found" or "unchanged" counts as a change, so the last row is
    // forced even when its own value stays the same. Without that the stored rows would wait for a
    // later send.
    if (!last && r != KV_NOT_FOUND && r != KV_UNCHANGED) changed = true;
  }
}

// Source 0 with function 0 empties a slot; ReleaseMonitorResources uses it that way.
void CMonProcProf::WriteSumSlot(unsigned bank, u32 slot, int source, u32 function, float mute, float gain,
                                float phase) {
  const UnitAccess unit = Unit();
  if (!unit) return;
  if (bank == kRoutingBank) {
    gain = unit.ClampSoft(kSumInpGain, slot, gain);
    WriteUnitGroup({{kSumInput, slot},
                    {kSumOutput, slot},
                    {kSumInpMute, slot},
                    {kSumInpGain, slot},
                    {kSumInpPhase, slot}},
                   {static_cast<float>(source), static_cast<float>(function), mute, gain, phase});
  } else {
    // EQ banks address a slot by one combined key: bank 1, slot 5 gives 1 * 256 + 5 = 261.
    const u32 key = bank * 256 + slot;
    gain = unit.ClampSoft(kEqSumGain, key, gain);
    WriteUnitGroup(
        {{kEqSumInp, key}, {kEqSumOut, key}, {kEqSumGain, key}, {kEqSumMute, key}, {kEqSumPhase, key}},
        {static_cast<float>(source), static_cast<float>(function), gain, mute, phase});
  }
}

// Gives the needs of one monitor their functions and slots in one bank, and returns true when
// either ran out. It changes only the tables; the unit is written later from them. *freed is set
// but never cleared here, so the caller can collect it over several calls.
bool CMonProcProf::AssignSums(unsigned bank, u8 bassKind, unsigned n, std::vector<SumNeed>& needs,
                              bool* freed) {
  SumBank& b = m_banks[bank];
  std::vector<bool> kept(b.slots.size(), false);
  // Keep: a slot of this monitor stays with the contribution it already carries.
  for (std::size_t i = 0; i < b.slots.size(); ++i) {
    SumSlot& slot = b.slots[i];
    // bassKind keeps routing sums and bass sums of the same monitor apart, so a call for one kind
    // never drops slots of the other.
    if (!slot.inUse || slot.bassKind != bassKind || slot.monitor != n) continue;
    bool matched = false;
    for (SumNeed& need : needs) {
      if (need.output != slot.output) continue;
      for (auto& part : need.parts) {
        // A part that already has a slot is passed over, so a second slot for the same source and
        // output finds no match and is dropped.
        if (part.first != slot.source || *part.second != kNoSumSlot) continue;
        *part.second = static_cast<int>(i);
        // The first kept slot hands its function to the need, so a running sum keeps its number
        // and its listeners need no new routing.
        if (*need.function == 0) *need.function = slot.function;
        matched = true;
        break;
      }
      if (matched) break;
    }
    if (matched) {
      kept[i] = true;
    } else {
      slot.inUse = false;
      *freed = true;
    }
  }
  // Function numbers start at 1 and 0 means none, hence the extra entry. Slots of other monitors
  // count as well, since the bank is common to all of them.
  std::vector<bool> used(b.functions + 1, false);
  for (const SumSlot& slot : b.slots)
    if (slot.inUse && slot.function > 0 && slot.function <= b.functions) used[slot.function] = true;

  // Undoes the slots a need holds. Only a slot held before this call counts as freed, because only
  // that one gives other monitors something they did not have.
  auto giveBack = [&](SumNeed& need) {
    for (auto& part : need.parts) {
      if (*part.second == kNoSumSlot) continue;
      const std::size_t i = static_cast<std::size_t>(*part.second);
      b.slots[i].inUse = false;
      if (kept[i]) *freed = true;
      *part.second = kNoSumSlot;
    }
  };
  bool overflow = false;
  for (SumNeed& need : needs) {
    if (need.shareOf >= 0) {
      // The lender stands earlier in the list, so its outcome is final here. One that itself
      // shares is refused, which keeps borrowing to a single step.
      const SumNeed& from = needs[static_cast<std::size_t>(need.shareOf)];
      // A channel shares only a sum that got a function; otherwise it needs its own.
      if (*from.function > 0 && !from.noFunction && !from.shared) {
        need.shared = true;
        giveBack(need);
        continue;
      }
    }
    if (*need.function == 0) {
      // The lowest free number wins: with 1 and 2 taken, the need gets 3.
      for (u32 f = 1; f <= b.functions && *need.function == 0; ++f)
        if (!used[f]) {
          used[f] = true;
          *need.function = f;
        }
    }
    // Without a function the slots are useless, so they go back at once and later needs in the
    // list can take them.
    if (*need.function == 0) {
      overflow = true;
      need.noFunction = true;
      giveBack(need);
      continue;
    }
    for (auto& part : need.parts) {
      if (*part.second != kNoSumSlot) continue;
      std::size_t i = 0;
      while (i < b.slots.size() && b.slots[i].inUse) ++i;
      // Running out of slots does not undo the need: the parts that have a slot still sum, the one
      // without is left out, and the overflow is reported.
      if (i == b.slots.size()) {
        overflow = true;
        continue;
      }
      b.slots[i] = SumSlot{true, bassKind, n, part.first, need.output, *need.function};
      *part.second = static_cast<int>(i);
    }
    // Kept slots may come from different functions; all parts of one need must feed the same one,
    // so the number is written to each.
    for (auto& part : need.parts)
      if (*part.second != kNoSumSlot)
        b.slots[static_cast<std::size_t>(*part.second)].function = *need.function;
  }
  return overflow;
}

// Fills mix->outputs and reworks mix->nodes, then updates the slot and EQ tables;
// WriteMonitorRouting sends the result afterwards. dimAdd is added to the monitor's level in dB,
// and cut forces the monitor mute. The set and the mix must have the same known format, or nothing
// is touched.
HRESULT CMonProcProf::BuildOutputChannels(int speakerSet, int n, MonitorMix* mix, float dimAdd, bool cut) {
  const SGroup* set = m_groups ? m_groups->GetGroup(speakerSet, nullptr) : nullptr;
  if (!set || !mix) return E_POINTER;
  const SGroupFormat* format = FindFormat(set->inFormat);
  if (set->count == 0 || mix->channels == 0 || n < 0 || n >= static_cast<int>(kMonitors) ||
      set->inFormat != mix->format || !format || !FindFormat(mix->format))
    return E_KV_INVALID;
  const u32 un = static_cast<u32>(n);

  float level = 0.0f;
  ReadRow(kSpeakerLevel, un, &level);
  if (SwitchOn(kDimSpeakers, un)) {
    float dim = 0.0f;
    ReadRow(kDimLevel, 0, &dim);
    level += dim;
  }
  // The parts add up in dB: a speaker level of -10, a dim level of -20 and a dimAdd of 0 give -30.
  level += dimAdd;
  float monitorMute = 0.0f;
  ReadRow(kMuteSpeakers, un, &monitorMute);
  if (cut) monitorMute = 1.0f;

  // Only channels present in both the mix and the set are computed; the rest of the mix is cut
  // off.
  const u32 channels = std::min(mix->channels, set->count);
  mix->channels = channels;
  mix->nodes.resize(channels);
  mix->outputs.assign(channels, OutputChannel{});
  bool hasLfe = false;
  for (u32 d = 0; d < channels; ++d) {
    std::vector<MixNode>& list = mix->nodes[d];
    // Muted contributions go first, so a channel with one audible source left needs no sum and
    // costs no slot.
    list.erase(std::remove_if(list.begin(), list.end(), [](const MixNode& m) { return On(m.mute); }),
               list.end());
    // Contributions of one source meet as amplitudes, the phase giving the sign.
    std::vector<MixNode> merged;
    std::vector<double> amplitude;
    for (const MixNode& node : list) {
      // Working with signed amplitudes lets opposite phases cancel: 0 dB in phase is 1.0, -6 dB
      // inverted is about -0.5, together 0.5 with phase 0. With the phases swapped the total is
      // -0.5 and the phase becomes 1.
      const double a =
          (On(node.mute) ? 0.0 : std::pow(10.0, node.gain / 20.0)) * (On(node.phase) ? -1.0 : 1.0);
      auto it = std::find_if(merged.begin(), merged.end(),
                             [&](const MixNode& m) { return m.source == node.source; });
      if (it == merged.end()) {
        merged.push_back(node);
        amplitude.push_back(a);
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(it - merged.begin());
      amplitude[k] += a;
      it->mute = On(it->mute) && On(node.mute) ? 1.0f : 0.0f;
      it->gain = AmplitudeDb(amplitude[k]);
      it->phase = amplitude[k] < 0.0 ? 1.0f : 0.0f;
    }
    list = std::move(merged);

    const SElement& e = set->elements[d];
    OutputChannel& oc = mix->outputs[d];
    oc.needsSum = list.size() > 1;
    oc.output = static_cast<int>(e.ref);
    oc.level = ElementValue(e, &SElement::rowLevel) + level;
    // A muted element stays muted whatever the monitor does; otherwise the monitor mute decides.
    oc.mute = ElementOn(e, &SElement::rowMute) ? 1.0f : monitorMute;
    oc.phase = ElementValue(e, &SElement::rowPhase);
    oc.flags = ElementOn(e, &SElement::rowActive) ? OutputChannel::kActive : 0;
    const u32 code = ChannelCode(format, d);
    oc.lfeIndex = IsLfe(code) ? static_cast<int>(code - 0x600u) : -1;
    hasLfe = hasLfe || oc.lfeIndex >= 0;
    oc.kind = OutputChannel::kSpeaker;
    oc.group = set->id;
    oc.element = static_cast<int>(d);
    // An index equal to the table size means no EQ channel. It is replaced below once one is
    // claimed.
    oc.eqIndex = static_cast<u32>(m_eqChannels.size());

    if (!oc.needsSum) continue;
    // An earlier channel with the same contributions at one gain difference lends its sum.
    for (u32 k = 0; k < d; ++k) {
      const OutputChannel& other = mix->outputs[k];
      const std::vector<MixNode>& ol = mix->nodes[k];
      // Borrowers have needsSum cleared, so they are never picked as lenders. The lender must be
      // active, or its sum might not exist.
      if (!other.needsSum || !(other.flags & OutputChannel::kActive) || ol.empty() ||
          ol.size() != list.size())
        continue;
      const float diff = list[0].gain - ol[0].gain;
      const bool opposite = On(list[0].phase) != On(ol[0].phase);
      bool same = true;
      // Lists are compared position by position, so the same sources in another order do not
      // match. Sources at -3 and -6 dB against -9 and -12 dB differ by -6 throughout: the later
      // channel borrows the sum and lowers its own level by 6 dB.
      for (std::size_t i = 0; i < list.size() && same; ++i)
        same = list[i].source == ol[i].source && On(list[i].mute) == On(ol[i].mute) &&
               std::fabs((list[i].gain - ol[i].gain) - diff) < kGainMatch &&
               (On(list[i].phase) != On(ol[i].phase)) == opposite;
      if (!same) continue;
      oc.shareFrom = static_cast<int>(k);
      oc.needsSum = false;
      oc.level += diff;
      // The difference and the inversion are remembered so that both can be taken back if the
      // lender gets no sum.
      oc.shareGain = diff;
      oc.shareInverted = opposite;
      // When every phase is opposite, the borrowed sum is the exact inverse, and flipping the
      // output phase restores it.
      if (opposite) oc.phase = Flip(oc.phase);
      break;
    }
  }

  // Bass management and the speakers' EQ needs.
  if (!m_eqChannels.empty()) {
    const u32 setKey = static_cast<u32>(set->id) << 16;
    const bool bassOn = hasLfe && SwitchOn(kSetBassActive, setKey);
    if (bassOn) {
      for (u32 c = 0; c < channels; ++c) {
        OutputChannel& sub = mix->outputs[c];
        if (sub.lfeIndex < 0 || !(sub.flags & OutputChannel::kActive) || sub.kind != OutputChannel::kSpeaker)
          continue;
        for (u32 e = 0; e < channels; ++e) {
          OutputChannel& spk = mix->outputs[e];
          if (mix->nodes[e].empty()) continue;
          // The key packs the set id from bit 16, the LFE number in bits 10 to 15 and the speaker
          // element in the low 10 bits: set 3, LFE 1, element 4 gives 0x30404.
          const u32 key = setKey | (static_cast<u32>(sub.lfeIndex) & 0x3Fu) << 10 |
                          (static_cast<u32>(spk.element) & 0x3FFu);
          if (!SwitchOn(kBassActive, key)) continue;
          spk.flags |= OutputChannel::kBassManaged;
          BassNode bn;
          bn.source = spk.output;
          ReadRow(kBassLevel, key, &bn.level);
          ReadRow(kBassPhase, key, &bn.phase);
          // A speaker without a sum carries its mix gain in its single node, so the bass level has
          // to include it. This must happen before the next line clears that gain for an LFE
          // speaker.
          if (!spk.needsSum && spk.shareFrom < 0) bn.level += mix->nodes[e].front().gain;
          if (spk.lfeIndex >= 0) mix->nodes[e].front().gain = 0.0f;
          sub.bassList.push_back(bn);
        }
      }
    }
    const bool allEq = SwitchOn(kAllEqActive, setKey);
    float delayTime = 0.0f;
    ReadRow(kDelayTime, un, &delayTime);
    const bool monitorDelay = delayTime > 0.0f && SwitchOn(kDelayEnable, un);
    for (u32 e = 0; e < channels; ++e) {
      OutputChannel& spk = mix->outputs[e];
      if (!(spk.flags & OutputChannel::kActive) || mix->nodes[e].empty()) continue;
      if (ElementValue(set->elements[e], &SElement::rowDelay) > 0.0f || monitorDelay) spk.needsEq = true;
      const std::array<int, kMaxBands> bands = SpeakerBands(set->id, e);
      // Only a speaker with a band 0 row can become a bass send, and only when some active LFE
      // channel lists its output above.
      if (bands[0] >= 0) {
        for (u32 c = 0; c < channels && bassOn && !spk.bassSend; ++c)
          for (const BassNode& bn : mix->outputs[c].bassList)
            spk.bassSend = spk.bassSend || bn.source == spk.output;
      }
      for (int b = 1; b < kMaxBands; ++b) {
        if (bands[static_cast<std::size_t>(b)] < 0) continue;
        if (!On(m_rows[static_cast<u32>(bands[static_cast<std::size_t>(b)])].value)) continue;
        // Band 1 counts only while bass management runs, and the bands from 2 up only while the
        // set's EQ switch is on; a band that is on but has no effect claims no EQ channel.
        if ((b == 1 && bassOn) || (b >= 2 && allEq)) spk.needsEq = true;
      }
    }
  }

  // Routing sums.
  bool freed = false;
  std::vector<SumNeed> needs;
  std::vector<u32> needChannel;
  for (u32 d = 0; d < channels; ++d) {
    OutputChannel& oc = mix->outputs[d];
    // Flags of 0 mean neither active nor bass managed. A bass-managed speaker that is inactive
    // still needs its sum.
    if (!(oc.needsSum || oc.shareFrom >= 0) || oc.output == 0 || oc.flags == 0 || mix->nodes[d].empty())
      continue;
    SumNeed need;
    need.output = oc.output;
    // These pointers reach into mix->outputs and mix->nodes, so neither may be resized until
    // AssignSums has returned.
    need.function = &oc.function;
    for (MixNode& node : mix->nodes[d]) need.parts.push_back({node.source, &node.slot});
    // shareFrom is a channel number while shareOf is a position in needs. The two differ as soon
    // as an earlier channel was skipped.
    if (oc.shareFrom >= 0)
      for (std::size_t i = 0; i < needChannel.size(); ++i)
        if (needChannel[i] == static_cast<u32>(oc.shareFrom)) need.shareOf = static_cast<int>(i);
    if (oc.shareFrom >= 0 && need.shareOf < 0) {
      // Its lender takes part in no sum: it is routed on its own.
      oc.shareFrom = -1;
      oc.needsSum = true;
      oc.level -= oc.shareGain;
      if (oc.shareInverted) oc.phase = Flip(oc.phase);
    }
    needs.push_back(std::move(need));
    needChannel.push_back(d);
  }
  // Kind 0 marks routing sums; bass sums use kind 1.
  bool overflow = AssignSums(kRoutingBank, 0, un, needs, &freed);
  for (std::size_t i = 0; i < needs.size(); ++i) {
    OutputChannel& oc = mix->outputs[needChannel[i]];
    std::vector<MixNode>& list = mix->nodes[needChannel[i]];
    // The borrower's contributions are replaced by one node that takes the lender's sum as its
    // source. With a sum base of 100, function 3 is source 102.
    if (needs[i].shared) {
      const u32 f = mix->outputs[static_cast<u32>(oc.shareFrom)].function;
      MixNode node;
      node.source = m_sumSourceBase + static_cast<int>(f) - 1;
      list.assign(1, node);
      oc.function = 0;
      continue;
    }
    // The lender was in the list but got no function, so the gain and phase correction is taken
    // back and the channel stands on its own contributions.
    if (oc.shareFrom >= 0) {
      oc.shareFrom = -1;
      oc.needsSum = true;
      oc.level -= oc.shareGain;
      if (oc.shareInverted) oc.phase = Flip(oc.phase);
    }
    // With needsSum cleared, WriteMonitorRouting routes just the first contribution of the list.
    if (needs[i].noFunction) {
      oc.needsSum = false;
      oc.shareFrom = -1;
    }
  }

  // EQ channels.
  if (!m_eqChannels.empty()) {
    // Every EQ channel of this monitor starts as given up, and the claims below take back those
    // still needed. What remains free is released by ReleaseMonitorResources.
    for (EqChannel& r : m_eqChannels)
      if (r.monitor == un || mix->monitor == static_cast<int>(kNoMonitor)) r.free = 1;
    for (u32 d = 0; d < channels; ++d) {
      OutputChannel& oc = mix->outputs[d];
      if (!oc.bassSend && !oc.needsEq && oc.bassList.empty()) continue;
      unsigned bank = kNoBank;
      const u32 r = FindEqChannel(oc.group, static_cast<u32>(oc.element), &bank);
      // The speaker keeps the "no EQ channel" index and the shortage is remembered for the error
      // status in UpdateUsageRows.
      if (r >= m_eqChannels.size()) {
        m_eqShort[un] = true;
        continue;
      }
      EqChannel& rec = m_eqChannels[r];
      rec.free = 0;
      rec.monitor = un;
      rec.speakerOutput = oc.output;
      rec.speakerGroup = oc.group;
      rec.speakerElement = static_cast<u32>(oc.element);
      oc.eqIndex = r;
    }
    for (EqChannel& r : m_eqChannels)
      if (r.monitor == un && r.free)
        for (EqSection& s : r.sections) WriteBandSections(&s, 0, kNoBank, 1, un);
  }

  // Bass-management sums in the set's EQ bank.
  if (hasLfe) {
    unsigned bank = kNoBank;
    FindEqBank(set->id, 0, &bank);
    for (unsigned b = 0; b < kSumBanks; ++b) {
      // Bass sums live only in the bank of the set's EQ. After a change of set, those left in
      // other banks are given up, and all of them when no bank is found.
      if (b == bank) continue;
      for (SumSlot& slot : m_banks[b].slots)
        if (slot.inUse && slot.bassKind == 1 && slot.monitor == un) {
          slot.inUse = false;
          freed = true;
        }
    }
    if (bank < kSumBanks) {
      std::vector<SumNeed> bass;
      for (u32 c = 0; c < channels; ++c) {
        OutputChannel& sub = mix->outputs[c];
        if (sub.bassList.empty() || sub.output == 0) continue;
        SumNeed need;
        need.output = sub.output;
        need.function = &sub.bassFunction;
        for (BassNode& bn : sub.bassList) need.parts.push_back({bn.source, &bn.slot});
        bass.push_back(std::move(need));
      }
      // The call stands on the left of the || so that it runs even when the routing sums have
      // already overflowed.
      overflow = AssignSums(bank, 1, un, bass, &freed) || overflow;
      for (u32 c = 0; c < channels; ++c)
        if (!mix->outputs[c].bassList.empty()) mix->outputs[c].bassBank = bank;
    }
  }

  const bool was = m_sumOverflow[un];
  m_sumOverflow[un] = overflow;
  // What this monitor gave up may be what another one lacked, so only the others marked as
  // overflowed are computed again.
  if ((was && !overflow) || freed)
    for (int j = 0; j < static_cast<int>(kMonitors); ++j)
      if (j != n && m_sumOverflow[static_cast<u32>(j)]) Retry(j);
  return S_OK;
}

// Sends what BuildOutputChannels prepared. Sum slots, gain, mute and phase are written in every
// case; crosspoints and the EQ chain only when flags has bit 2 or 4 set.
tKvResult CMonProcProf::WriteMonitorRouting(MonitorMix* mix, unsigned flags) {
  const UnitAccess unit = Unit();
  if (!mix || mix->channels == 0 || mix->outputs.size() < mix->channels || !m_active || !unit)
    return KV_BAD_ARG;
  const bool routing = (flags & 6) != 0;
  // The first stage of the EQ chain runs for all speakers before any output is touched; the second
  // stage follows per channel in the loop below.
  if (routing)
    for (u32 d = 0; d < mix->channels; ++d)
      if (mix->outputs[d].kind == OutputChannel::kSpeaker)
        UpdateEqChain(mix, d, nullptr, 0, nullptr, nullptr, (flags & 4) != 0, 1);

  const SumBank& bank = m_banks[kRoutingBank];
  for (u32 d = 0; d < mix->channels; ++d) {
    OutputChannel& oc = mix->outputs[d];
    const std::vector<MixNode>& list = mix->nodes[d];
    int source = 0;
    float gain = oc.level;
    bool mute = On(oc.mute);
    float phase = oc.phase;
    if (!oc.needsSum) {
      if (!list.empty()) {
        source = list.front().source;
        gain = oc.level + list.front().gain;
        mute = mute || On(list.front().mute);
        if (On(list.front().phase)) phase = Flip(phase);
      }
    } else {
      for (const MixNode& node : list) {
        // The source is set only once a contribution with a valid slot is found, so a sum without
        // inputs leaves the output at source 0.
        if (node.slot < 0 || static_cast<std::size_t>(node.slot) >= bank.slots.size()) continue;
        source = m_sumSourceBase + static_cast<int>(oc.function) - 1;
        WriteSumSlot(kRoutingBank, static_cast<u32>(node.slot), node.source, oc.function, node.mute,
                     node.gain, node.phase);
      }
    }
    // This comes before the EQ chain, while the test for kActive comes after it: an inactive but
    // bass-managed speaker still feeds its EQ channel although its own output gets source 0.
    if (oc.flags == 0) source = 0;
    if (routing && oc.kind == OutputChannel::kSpeaker) {
      bool onRouting = false;
      u32 eqInput = 0, eqOutput = 0;
      if (UpdateEqChain(mix, d, &onRouting, source, &eqInput, &eqOutput, (flags & 4) != 0, 2)) {
        // EQ inputs and outputs are numbered from 1 with 0 for none, and crosspoint rows from 0,
        // hence the - 1.
        if (!onRouting && eqInput > 0) unit.Write(kCrossPoint, eqInput - 1, static_cast<float>(source));
        // The output listens to the EQ channel instead of the source. A subwoofer without a source
        // of its own still needs this when it receives bass.
        if (eqOutput != 0 && (source != 0 || !oc.bassList.empty())) source = static_cast<int>(eqOutput);
      }
    }
    if (!(oc.flags & OutputChannel::kActive)) source = 0;
    if (oc.output <= 0) continue;
    const u32 o = static_cast<u32>(oc.output - 1);

    // The old gain has to be read before the new one is stored, or the comparison below would
    // always find them equal.
    float before = 0.0f;
    const bool read = unit.Read(kOutputGain, o, &before);
    gain = unit.ClampSoft(kOutputGain, o, gain);
    bool changed = false;
    tKvResult r = unit.Write(kOutputGain, o, gain, false, true);
    changed = changed || (r != KV_NOT_FOUND && r != KV_UNCHANGED);
    r = unit.Write(kOutputMute, o, mute ? 1.0f : 0.0f, false, true);
    changed = changed || (r != KV_NOT_FOUND && r != KV_UNCHANGED);
    // Gain and mute were only stored, so this phase write is what sends all three; its place
    // relative to the crosspoint decides when the level takes effect.
    auto writePhase = [&] { unit.Write(kOutputPhase, o, On(phase) ? 1.0f : 0.0f, false, false, changed); };
    auto writeCross = [&] {
      if (routing) unit.Write(kCrossPoint, o, static_cast<float>(source));
    };
    // Going quieter or muted: the level drops before the new source arrives.
    if ((read && gain < before) || mute) {
      writePhase();
      writeCross();
    } else {
      writeCross();
      writePhase();
    }
  }
  // Old resources go last, after the outputs have moved to their new sources.
  return ReleaseMonitorResources(mix, mix->monitor, false, 0);
}

// With a mix, only what it no longer uses is cleared; with a null mix everything the monitor holds
// goes. keepSlots leaves the sum slots alone and limits the claims to the single one at index
// from.
tKvResult CMonProcProf::ReleaseMonitorResources(MonitorMix* mix, int n, bool keepSlots, int from) {
  const UnitAccess unit = Unit();
  if (!unit || !m_active) return KV_BAD_ARG;
  const u32 un = static_cast<u32>(n);
  if (!keepSlots) {
    for (unsigned b = 0; b < kSumBanks; ++b)
      for (std::size_t i = 0; i < m_banks[b].slots.size(); ++i) {
        SumSlot& slot = m_banks[b].slots[i];
        // BuildOutputChannels only cleared inUse and left the monitor number, which is how slots
        // that must still be emptied in the unit are found here.
        if (slot.monitor != un || (slot.inUse && mix)) continue;
        WriteSumSlot(b, static_cast<u32>(i), 0, 0, 0.0f, 0.0f, 0.0f);
        slot = SumSlot{};
      }
  }
  for (std::size_t e = keepSlots ? static_cast<std::size_t>(std::max(from, 0)) : 0; e < m_claims.size();
       ++e) {
    if (keepSlots && e != static_cast<std::size_t>(from)) break;
    const SOutputClaim& claim = m_claims[e];
    if (claim.monitor != n) continue;
    bool active = false;
    for (u32 d = 0; mix && d < mix->outputs.size() && !active; ++d)
      active = mix->outputs[d].output == static_cast<int>(claim.output) &&
               (mix->outputs[d].flags & OutputChannel::kActive);
    if (active) continue;
    const u32 o = claim.output - 1;
    // The crosspoint is cleared first because the group after it unmutes the output at gain 0.
    unit.Write(kCrossPoint, o, 0.0f);
    WriteUnitGroup({{kOutputGain, o}, {kOutputMute, o}, {kOutputPhase, o}}, {0.0f, 0.0f, 0.0f});
  }
  for (u32 r = 0; r < m_eqChannels.size(); ++r)
    if (m_eqChannels[r].monitor == un && m_eqChannels[r].free) ReleaseEqChannel(r, true, 1);
  return KV_OK;
}

void CMonProcProf::UpdateUsageRows(unsigned* eqUsed, unsigned* eqTotal, unsigned* biquadsUsed,
                                   unsigned* biquadsMax) {
  const SumBank& bank = m_banks[kRoutingBank];
  // A function is counted once however many slots feed it: three slots on function 2 and two on
  // function 5 make 5 inputs and 2 functions.
  std::vector<bool> seen(bank.functions + 1, false);
  unsigned functions = 0, inputs = 0;
  for (const SumSlot& slot : bank.slots) {
    if (!slot.inUse) continue;
    ++inputs;
    if (slot.function > 0 && slot.function <= bank.functions && !seen[slot.function]) {
      seen[slot.function] = true;
      ++functions;
    }
  }
  SetStatusValue(kSumFunctions, static_cast<float>(functions));
  SetStatusValue(kSumInputs, static_cast<float>(inputs));
  bool sumError = false;
  for (bool o : m_sumOverflow) sumError = sumError || o;
  SetStatusValue(kSumError, sumError ? 1.0f : 0.0f);
  unsigned used = 0, biquads = 0;
  float biquadLimit = 0.0f;
  if (!m_eqChannels.empty()) {
    for (const EqChannel& r : m_eqChannels) {
      if (r.free) continue;
      ++used;
      for (const EqSection& s : r.sections) {
        // A bypassed section or one without slotA uses no biquad; one that also has slotB uses
        // two.
        if (s.bypass || s.slotA >= kNoSection) continue;
        ++biquads;
        if (s.slotB < kNoSection) ++biquads;
      }
    }
    SetStatusLimit(kEqChannels, static_cast<float>(m_eqChannels.size()));
    SetStatusValue(kEqChannels, static_cast<float>(used));
    SetStatusValue(kEqBiquads, static_cast<float>(biquads));
    const int row = FindRow(kEqBiquads, 0);
    // The limit comes from the status row's soft maximum. Without that row, or without EQ
    // channels, the caller gets 0.
    if (row >= 0) biquadLimit = m_rows[static_cast<u32>(row)].def.softMax;
    bool eqError = false;
    for (unsigned m = 0; m < kMonitors; ++m) eqError = eqError || m_eqShort[m] || m_biquadShort[m];
    SetStatusValue(kEqError, eqError ? 1.0f : 0.0f);
  }
  if (eqUsed) *eqUsed = used;
  if (eqTotal) *eqTotal = static_cast<unsigned>(m_eqChannels.size());
  if (biquadsUsed) *biquadsUsed = biquads;
  if (biquadsMax) *biquadsMax = biquadLimit > 0.0f ? static_cast<unsigned>(biquadLimit) : 0u;
}

// mask selects what is reset: 1 the inputs, 2 the outputs, 4 the routing sums. The EQ banks are
// left as they are.
tKvResult CMonProcProf::ResetUnitDsp(unsigned mask, bool all) {
  const UnitAccess unit = Unit();
  if (!unit || !m_active) return KV_BAD_ARG;
  if (mask & 1)
    for (u32 i = 0; i < 2048; ++i)
      WriteUnitGroup({{kInputGain, i}, {kInputMute, i}, {kInputPhase, i}}, {0.0f, 0.0f, 0.0f});
  if (mask & 2)
    for (u32 o = 0; o < 2048; ++o) {
      // Unless all is set, outputs that belong to a group keep their values. Elements are numbered
      // from 1, rows from 0.
      if (!all && m_groups->IsElementUsed(static_cast<int>(o + 1), 1, nullptr, nullptr)) continue;
      WriteUnitGroup({{kOutputGain, o}, {kOutputMute, o}, {kOutputPhase, o}}, {0.0f, 0.0f, 0.0f});
    }
  if (mask & 4) {
    for (u32 s = 0; s < 512; ++s)
      WriteUnitGroup({{kSumInput, s}, {kSumOutput, s}, {kSumInpMute, s}, {kSumInpGain, s}, {kSumInpPhase, s}},
                     {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    // The table is emptied along with the unit, so the next AssignSums finds no routing slots to
    // keep and hands them out afresh.
    for (SumSlot& slot : m_banks[kRoutingBank].slots) slot = SumSlot{};
  }
  return KV_OK;
}
