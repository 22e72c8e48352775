// The profile unit's EQ engine as the monitor processing uses it: the EQ channels it offers, the
// addresses of their cross points and biquad sections on the three classes of unit, the biquad
// sections of every speaker band (slot search, takeover of parked slots), the chain wiring of a
// speaker's EQ channel with its bass sends and delay, and the resets on switching on and off.

#include "MonProcUnit.h"
#include "shared/UnitTables.h"

#include <algorithm>

using namespace monunit;

namespace {

constexpr u32 kScopeSecond = 8;  // "Eq Scope" bit of a band's second section
constexpr u32 kRoutingEqKinds = 57;

// Rounds to the nearest integer and keeps the low three bits, which drops the second-section bit:
// 10.0 gives mode 2. Negative values give 0 and never reach the unsigned conversion, where they
// would be undefined.
u32 ScopeMode(float v) {
  return v > 0.0f ? static_cast<u32>(v + 0.5f) & 7u : 0u;
}

}  // namespace

// --- addresses ---------------------------------------------------------------------------------------

unsigned CMonProcProf::EqChannelBank(u32 x) const {
  // `x` is the zero-based output, one less than EqChannel::output. A large unit has 128 channels
  // per bank, so x = 300 is in bank 2, and from 2048 on it is the routing bank. On a standard unit
  // banks are 64 wide and repeat every 1024 outputs: x = 200 is in bank 3, x = 1029 in bank 0
  // again.
  switch (m_unitClass) {
    case kLargeUnit:
      return x < 2048 ? x >> 7 : kRoutingBank;
    case kDesktopUnit:
      return kRoutingBank;
    default:
      return (x >> 6) & 15;
  }
}

u32 CMonProcProf::EqChannelSlot(u32 x) const {
  // On the other classes each further block of 1024 outputs adds 64 slots to the bank: x = 1029
  // gives 1 * 64 + 5 = 69. On a large unit x = 300 gives 44.
  if (m_unitClass == kLargeUnit) return x & 127;
  return (x >> 10) * 64 + (x & 63);
}

u32 CMonProcProf::EqChannelCrossPoint(u32 x, u32* paramId) const {
  const unsigned bank = EqChannelBank(x);
  const u32 slot = EqChannelSlot(x);
  // The key alone is ambiguous, because the two cross-point parameters number their rows
  // separately; callers need `paramId` with it. Desktop example: x = 10 gives kCrossPoint 234.
  if (m_unitClass == kDesktopUnit) {
    if (paramId) *paramId = kCrossPoint;
    return slot + 224;
  }
  if (m_unitClass == kLargeUnit && bank == kRoutingBank) {
    if (paramId) *paramId = kCrossPoint;
    return slot + 2048;
  }
  if (paramId) *paramId = kEqCrossPoint;
  // Each bank spans 2048 cross points, with the channels in the lower half. On a standard unit x =
  // 200 is bank 3, slot 8, so the key is 6152.
  return bank * 2048 + slot;
}

u32 CMonProcProf::SectionInputAddress(u32 k, u32* paramId) const {
  // A section number packs the bank above ten bits of slot. Section inputs fill the upper half of
  // a bank's 2048 cross points: k = 3077 is bank 3, slot 5, which gives 3 * 2048 + 1024 + 5 =
  // 7173.
  const u32 bank = k >> 10, slot = k & 1023;
  if (bank < kRoutingBank) {
    if (paramId) *paramId = kEqCrossPoint;
    return bank * 2048 + 1024 + slot;
  }
  if (paramId) *paramId = kCrossPoint;
  return slot + (m_unitClass == kLargeUnit ? 3072 : 1024);
}

u32 CMonProcProf::SectionSource(u32 k) const {
  // The value to write into a cross point so that it listens to this section. It is one higher
  // than the section's input position because 0 means unconnected: slot 5 has its input at 1029
  // within the bank and its source number is 1030.
  const u32 bank = k >> 10, slot = k & 1023;
  if (bank == kRoutingBank && m_unitClass == kLargeUnit) return slot + 3073;
  return slot + 1025;
}

// --- biquad sections -----------------------------------------------------------------------------------

bool CMonProcProf::WriteBandSections(EqSection* section, u32 bandKey, unsigned bank, unsigned mode,
                                     unsigned monitor) {
  const UnitAccess unit = Unit();
  if (!section || !m_active || !unit) return false;
  // Mode 0 frees the slots and mode 1 parks them: the filter stops, but the record keeps the slot
  // numbers, so the band can resume there unless another band takes them over. Higher modes go on
  // to allocate and fill slots.
  if (mode == 0 || mode == 1) {
    for (u32 k : {section->slotA, section->slotB})
      if (unit.Row(kEqScope, k) >= 0) unit.Write(kEqScope, k, static_cast<float>(mode));
    section->bypass = 1;
    return true;
  }
  if (bandKey == 0) return true;

  // The band's rows follow its "Eq Active" row; a row out of place is searched for.
  const u32 ids[5] = {kEqType, kEqFrequency, kEqQ, kEqGain, kEqSlope};
  float values[5] = {};
  bool ok = true;
  u32 row = section->bandRow;
  for (int i = 0; i < 5 && ok; ++i) {
    // A row found by search becomes the new base, so the next parameter is again tried right
    // behind it first.
    ++row;
    if (!ValidRow(row) || m_rows[row].def.paramId != ids[i] || m_rows[row].def.key != bandKey) {
      const int found = FindRow(ids[i], bandKey);
      ok = found >= 0;
      if (!ok) break;
      row = static_cast<u32>(found);
    }
    ok = GetValue(row, &values[i], nullptr) == KV_OK;
  }
  float type = values[0];
  const float slope = values[4];
  if (((bandKey >> 10) & 0x3F) == 0 && static_cast<int>(slope) == 12) {
    // A 12 dB crossover low-pass runs with inverted polarity.
    if (static_cast<int>(type) == 32)
      type = 48;
    else if (static_cast<int>(type) == 34)
      type = 49;
  }
  unsigned n = 0;
  if (ok) {
    // The unit derives the coefficients from the rows; only the number of sections matters here.
    sampleRate = 48000.0;
    // Uses the possibly altered type, the same one that is written to the unit below.
    const std::vector<double> sections = CalcFilterSections(type, values[1], values[2], values[3], slope);
    n = static_cast<unsigned>(sections.size() / FilterCalculator::kSectionSize);
  }
  if (ok && n > 0) {
    // A band owns at most two slots, so sections beyond the second are not written.
    for (unsigned i = 0; i < n && i < 2; ++i) {
      u32 k = i == 0 ? section->slotA : section->slotB;
      bool newSlot = false;
      float scope = 0.0f;
      const bool hasScope = unit.Read(kEqScope, k, &scope);
      // A new slot is needed when the old one does not exist, or when this band was parked and the
      // slot now carries an active mode, meaning another band has taken it over.
      if (!hasScope || (ScopeMode(scope) > 1 && section->bypass)) {
        u32 parked = kNoSection;
        k = kNoSection;
        const u32 capacity = SectionCapacity(bank);
        for (u32 u = 0; u < capacity; ++u) {
          const u32 cand = bank * 1024 + u;
          // Keeps the two sections of one band from ending up in the same slot.
          if (i == 1 && cand == section->slotA) continue;
          float v = 0.0f;
          if (!unit.Read(kEqScope, cand, &v)) continue;
          const u32 m = ScopeMode(v);
          // A free slot ends the search at once. A parked one is only remembered, and used if no
          // free slot turns up, so parked bands keep their place as long as possible.
          if (m == 0) {
            k = cand;
            break;
          }
          if (m == 1 && parked == kNoSection) parked = cand;
        }
        if (k == kNoSection && parked != kNoSection) {
          k = parked;
          // The band that parked the slot loses it.
          for (EqChannel& r : m_eqChannels)
            for (EqSection& s : r.sections) {
              // The former holder has to forget the slot; otherwise, when switched on again, it
              // would write its filter over this one.
              if (&s == section) continue;
              if (s.slotA == k) s.slotA = kNoSection;
              if (s.slotB == k) s.slotB = kNoSection;
            }
        }
        // Recorded per monitor. The section then stays without a slot and nothing is written for
        // it.
        if (k == kNoSection && monitor < kMonitors) m_biquadShort[monitor] = true;
        newSlot = true;
      }
      if (k != kNoSection) {
        // Claims the slot before the filter values go in. Mode 2 is written as 2 for the first
        // section and as 10 for the second.
        unit.Write(kEqScope, k, static_cast<float>(i == 0 ? mode : (mode | kScopeSecond)));
        bool changed = false;
        const u32 rowIds[4] = {monunit::kEqType, monunit::kEqFrequency, monunit::kEqQ, monunit::kEqGain};
        const float rowValues[4] = {type, values[1], values[2], values[3]};
        for (int j = 0; j < 4; ++j) {
          const tKvResult r = unit.Write(rowIds[j], k, rowValues[j], false, true);
          // A row the unit lacks, or one that already held the value, does not count as a change.
          if (r != KV_NOT_FOUND && r != KV_UNCHANGED) changed = true;
        }
        // The slope goes last and carries the news that one of the four values before it changed
        // or that the slot is new.
        unit.Write(monunit::kEqSlope, k, slope, false, false, changed || newSlot);
      }
      (i == 0 ? section->slotA : section->slotB) = k;
    }
    if (n == 1) {
      // A filter that has shrunk to one section returns its second slot to the pool.
      if (unit.Row(kEqScope, section->slotB) >= 0) unit.Write(kEqScope, section->slotB, 0.0f);
      section->slotB = kNoSection;
    }
  }
  section->bypass = (mode & 7) <= 1 ? 1 : 0;
  return ok;
}

// Short cut for frequency, Q and gain: the value goes straight into the slots the band already
// holds, with no allocation or rewiring. Other parameters return without writing.
void CMonProcProf::UpdateBandValue(u32 row, float value) {
  const UnitAccess unit = Unit();
  if (!unit || !m_active || !ValidRow(row) || !m_groups) return;
  const u32 key = m_rows[row].def.key;
  const u32 paramId = m_rows[row].def.paramId;
  u32 unitId = 0;
  if (paramId == kEqFrequency)
    unitId = monunit::kEqFrequency;
  else if (paramId == kEqQ)
    unitId = monunit::kEqQ;
  else if (paramId == kEqGain)
    unitId = monunit::kEqGain;
  else
    return;
  // The key packs group, band and element as group << 16 | band << 10 | element: 198661 is group
  // 3, band 2, element 5. The group must still have that element, since its `ref` is what leads to
  // the EQ channel.
  const SGroup* g = m_groups->GetGroup(static_cast<int>(key >> 16), nullptr);
  const u32 e = key & 0x3FF;
  if (!g || e >= g->count) return;
  const int output = static_cast<int>(g->elements[e].ref);
  for (EqChannel& r : m_eqChannels) {
    // Output 0 marks a record without a speaker, so it must not match an element whose `ref` is 0.
    if (r.speakerOutput != output || output == 0) continue;
    for (EqSection& s : r.sections) {
      if (!ValidRow(s.bandRow) || m_rows[s.bandRow].def.key != key) continue;
      // Both sections of a two-section band get the same value. A slot that is not assigned has no
      // row and is skipped.
      for (u32 k : {s.slotA, s.slotB})
        if (unit.Row(unitId, k) >= 0) unit.Write(unitId, k, value);
      return;
    }
    return;
  }
}

// --- EQ channel records ------------------------------------------------------------------------------

u32 CMonProcProf::FindEqChannel(int group, u32 element, unsigned* bankOut) {
  // Returns an index into m_eqChannels, or its size when nothing fits. The order is: the speaker's
  // own record, a record in the bank its set already uses, the bank with the most never-used
  // records, and last a bank with a freed one. A negative group never claims a new record.
  struct Info {
    int never = 0;
    int firstNever = -1;
    int firstFree = -1;
  };
  std::array<Info, kSumBanks> info{};
  const u32 count = static_cast<u32>(m_eqChannels.size());
  int found = -1;
  unsigned foundBank = kNoBank;
  unsigned groupBank = kNoBank;
  for (u32 i = 0; i < count; ++i) {
    const EqChannel& r = m_eqChannels[i];
    const unsigned b = EqChannelBank(r.output - 1);
    if (b >= kSumBanks) continue;
    // Group -1 marks a record that has not served a speaker yet. Those are preferred because
    // taking one leaves the remembered assignment of a freed record alone.
    if (r.speakerGroup == -1) {
      if (info[b].never++ == 0) info[b].firstNever = static_cast<int>(i);
    }
    if (r.free && info[b].firstFree < 0) info[b].firstFree = static_cast<int>(i);
    // Stopping here leaves the bank counts incomplete, which does no harm because a direct hit is
    // used before they are looked at.
    if (r.speakerGroup == group && r.speakerElement == element) {
      found = static_cast<int>(i);
      foundBank = b;
      break;
    }
    if (r.speakerGroup == group) groupBank = b;
  }
  unsigned bank = kNoBank;
  u32 result = count;
  if (found >= 0) {
    bank = foundBank;
    result = static_cast<u32>(found);
  } else if (group >= 0 && groupBank < kSumBanks &&
             (info[groupBank].firstNever >= 0 || info[groupBank].firstFree >= 0)) {
    // The speakers of one set stay in one bank, where their bass sums meet.
    bank = groupBank;
    result = static_cast<u32>(info[groupBank].firstNever >= 0 ? info[groupBank].firstNever
                                                              : info[groupBank].firstFree);
  } else if (group >= 0) {
    unsigned choice = 0;
    bool preference = info[0].never > 0;
    bool anyFree = info[0].firstFree >= 0;
    for (unsigned b = 1; b < kSumBanks; ++b) {
      anyFree = anyFree || info[b].firstFree >= 0;
      // Strictly more is required, so the lowest bank wins a tie: counts of 4, 6 and 6 choose bank
      // 1.
      if (info[b].never > info[choice].never) {
        choice = b;
        preference = true;
      } else if (!preference && info[b].firstFree >= 0) {
        // Applies only while no bank has a never-used record; the highest bank with a freed one
        // then remains, so 5 if banks 2 and 5 have one.
        choice = b;
      }
    }
    if (preference) {
      bank = choice;
      result = static_cast<u32>(info[choice].firstNever);
    } else if (anyFree && info[choice].firstFree >= 0) {
      bank = choice;
      result = static_cast<u32>(info[choice].firstFree);
    }
  }
  if (bankOut) *bankOut = bank;
  return result;
}

// The answer is `bankOut`; the return value is always the record count, which is the "no record"
// index of FindEqChannel. The unnamed element argument plays no part.
u32 CMonProcProf::FindEqBank(int group, int, unsigned* bankOut) {
  struct Info {
    int idle = 0;  // records with no speaker output
    int firstFree = -1;
  };
  std::array<Info, kSumBanks> info{};
  unsigned bank = kNoBank;
  bool seen = false;
  unsigned lastOfGroup = kNoBank;
  const u32 count = static_cast<u32>(m_eqChannels.size());
  for (u32 i = 0; i < count && bank == kNoBank; ++i) {
    const EqChannel& r = m_eqChannels[i];
    const unsigned b = EqChannelBank(r.output - 1);
    if (b >= kSumBanks) continue;
    if (r.speakerOutput == 0) ++info[b].idle;
    if (r.free && info[b].firstFree < 0) info[b].firstFree = static_cast<int>(i);
    if (r.speakerGroup == group) {
      // A bank where the set has a record without a speaker output is the best match and ends the
      // loop. Failing that, the last bank seen with a record of the set is used.
      if (r.speakerOutput == 0) bank = b;
      seen = true;
      lastOfGroup = b;
    }
  }
  if (bank == kNoBank && seen) bank = lastOfGroup;
  if (bank == kNoBank) {
    // Reached only when no EQ channel carries a speaker of the set, so its bass sums would feed
    // none: a bank is taken only when one of banks 1..8 has more idle records than bank 0 or a
    // free one.
    unsigned choice = 0;
    bool tookOver = false;
    bool laterFree = false;
    for (unsigned b = 1; b < kSumBanks; ++b) {
      laterFree = laterFree || info[b].firstFree >= 0;
      if (info[b].idle > info[choice].idle) {
        choice = b;
        tookOver = true;
      } else if (info[b].firstFree >= 0) {
        choice = b;
      }
    }
    if (tookOver || laterFree) bank = choice;
  }
  if (bankOut) *bankOut = bank;
  return count;
}

// Result is indexed by band and holds the "Eq Active" row, or -1 where the speaker has no such
// band. UpdateEqChain depends on this band order.
std::array<int, CMonProcProf::kMaxBands> CMonProcProf::SpeakerBands(int group, u32 element) {
  std::array<int, kMaxBands> bands;
  bands.fill(-1);
  for (u32 i = 0; i < m_rows.size(); ++i) {
    const MonitorParamRow& r = m_rows[i];
    if (!r.inUse || r.def.paramId != kEqActive) continue;
    const u32 key = r.def.key;
    if (static_cast<int>(key >> 16) != group || (key & 0x3FF) != element) continue;
    const u32 band = (key >> 10) & 0x3F;
    // The key has room for 64 band numbers, so the limit protects the array.
    if (band < static_cast<u32>(kMaxBands)) bands[band] = static_cast<int>(i);
  }
  return bands;
}

// Needs both the band's own switch and the switch of its set. Bands 0 and 1 follow the bass
// switch, higher bands the general EQ switch. The set's key has element and band 0, so group 3
// gives 196608.
bool CMonProcProf::BandActive(int group, int band, u32 activeRow) {
  if (!ValidRow(activeRow) || !On(m_rows[activeRow].value)) return false;
  const u32 setKey = static_cast<u32>(group) << 16;
  return band < 2 ? SwitchOn(kSetBassActive, setKey) : SwitchOn(kAllEqActive, setKey);
}

// Disconnects the section inputs and, in mode 0, also frees the slots on the unit. The slot
// numbers stay in the record, so a caller that gives them up must drop or overwrite the section
// itself.
void CMonProcProf::ReleaseSection(EqSection& s, unsigned mode) {
  const UnitAccess unit = Unit();
  if (!unit) return;
  for (u32 k : {s.slotA, s.slotB}) {
    if (k >= kNoSection) continue;
    if (mode == 0 && unit.Row(kEqScope, k) >= 0) unit.Write(kEqScope, k, 0.0f, true);
    u32 id = 0;
    const u32 key = SectionInputAddress(k, &id);
    if (unit.Row(id, key) >= 0) unit.Write(id, key, 0.0f, true);
  }
}

// --- the chain of a speaker's EQ channel ---------------------------------------------------------------

bool CMonProcProf::UpdateEqChain(MonitorMix* mix, u32 channel, bool* onRoutingBank, int source, u32* eqInput,
                                 u32* eqOutput, bool send, unsigned passes) {
  if (!mix || channel >= mix->outputs.size()) return false;
  OutputChannel& oc = mix->outputs[channel];
  if (oc.eqIndex >= m_eqChannels.size()) return false;
  EqChannel& r = m_eqChannels[oc.eqIndex];
  const UnitAccess unit = Unit();
  if (!unit) return false;
  // Records number outputs from 1 and the address helpers from 0.
  const u32 x = r.output - 1;
  const unsigned bank = EqChannelBank(x);
  const bool routing = bank == kRoutingBank;
  if (onRoutingBank) *onRoutingBank = routing;
  const unsigned monitor = mix->monitor >= 0 && mix->monitor < static_cast<int>(kMonitors)
                               ? static_cast<unsigned>(mix->monitor)
                               : kNoMonitor;
  const std::array<int, kMaxBands> bands = SpeakerBands(oc.group, static_cast<u32>(oc.element));

  // Bit 1 of `passes` brings the sections in line with the band rows, bit 2 wires them. The wiring
  // uses the slots chosen in the first pass, so with both bits set this order matters.
  if (passes & 1) {
    std::vector<EqSection> next;
    auto drop = [&](EqSection& s) {
      WriteBandSections(&s, 0, bank, 0, monitor);
      ReleaseSection(s, 0);
    };
    std::size_t at = 0;
    // Merges two lists that are both in band order, which r.sections must keep. With sections for
    // bands 0, 1 and 2 but rows only for 0 and 2, band 1 is dropped and the others are kept with
    // their slots.
    for (int b = 0; b < kMaxBands; ++b) {
      const int row = bands[static_cast<std::size_t>(b)];
      if (row < 0) continue;
      while (at < r.sections.size() && r.sections[at].band < b) drop(r.sections[at++]);
      const u32 key = m_rows[static_cast<u32>(row)].def.key;
      const unsigned mode = BandActive(oc.group, b, static_cast<u32>(row)) ? 2 : 1;
      if (at < r.sections.size() && r.sections[at].band == b) {
        EqSection s = r.sections[at++];
        s.bandRow = static_cast<u32>(row);
        // An unchanged band is not written again unless `send` asks for it; switching between
        // active and parked always is.
        const bool modeChanged = (mode <= 1) != (s.bypass != 0);
        if (send || modeChanged) WriteBandSections(&s, key, bank, mode, monitor);
        next.push_back(s);
      } else {
        EqSection s;
        s.band = b;
        s.bandRow = static_cast<u32>(row);
        // Starts as bypassed because it holds no slot yet.
        s.bypass = 1;
        WriteBandSections(&s, key, bank, mode, monitor);
        next.push_back(s);
      }
    }
    while (at < r.sections.size()) drop(r.sections[at++]);
    r.sections = std::move(next);
  }
  if (!(passes & 2)) return true;

  // `c` is the zero-based input of the chain and `chain` the source number that the next stage
  // listens to. On the routing bank the input comes from `source`, elsewhere from the channel's
  // own slot.
  const u32 c = routing ? static_cast<u32>(std::max(source, 1) - 1) : EqChannelSlot(x);
  // A sub channel's chain starts at its bass sum.
  bool sumInput = false;
  u32 chain = c + 1;
  for (const BassNode& bn : oc.bassList)
    if (bn.slot != kNoSumSlot && oc.bassFunction > 0) {
      // Here the channel is fed by the bass sum instead of its own input. Outside the routing
      // bank, sum function 3 is source 131.
      sumInput = true;
      chain = routing ? static_cast<u32>(m_sumSourceBase) + oc.bassFunction - 1 : oc.bassFunction + 128;
      break;
    }

  // Bass sends of this speaker into the subs' sums of this bank.
  u32 sendSource = routing ? static_cast<u32>(std::max(source, 0)) : (x & 0x3F) + 1 + (x >> 10) * 64;
  // An active band 0 filters what goes to the subs, so the sends tap its last section, the second
  // if there is one. A channel fed by a bass sum sends its unfiltered source.
  if (!sumInput && !r.sections.empty() && r.sections.front().band == 0 && !r.sections.front().bypass &&
      r.sections.front().slotA < kNoSection) {
    const EqSection& s0 = r.sections.front();
    sendSource = SectionSource(s0.slotB < kNoSection ? s0.slotB : s0.slotA);
  }
  for (u32 d = 0; d < mix->outputs.size(); ++d) {
    const OutputChannel& sub = mix->outputs[d];
    // A bank's sums can only take sources of the same bank. The routing bank is exempt and writes
    // into whichever bank the sub uses.
    if (!routing && sub.bassBank != bank) continue;
    for (const BassNode& bn : sub.bassList) {
      if (bn.source != oc.output || bn.slot == kNoSumSlot) continue;
      const unsigned sumBank = sub.bassBank < kSumBanks ? sub.bassBank : bank;
      WriteSumSlot(sumBank, static_cast<u32>(bn.slot), static_cast<int>(sendSource), sub.bassFunction, 0.0f,
                   bn.level, bn.phase);
    }
  }

  // The sections in band order.
  bool anyActive = false;
  // Example outside the routing bank with c = 69: band 0 in slot 5, band 3 in slots 6 and 7, no
  // bass sum. Slot 5 listens to 70, then the chain returns to 70. Slot 6 listens to 70 and slot 7
  // to 1031, and the chain ends at 1032, which the channel's cross point receives.
  for (std::size_t i = 0; i < r.sections.size(); ++i) {
    const EqSection& s = r.sections[i];
    if (s.slotA >= kNoSection) continue;
    u32 id = 0;
    u32 key = SectionInputAddress(s.slotA, &id);
    unit.Write(id, key, s.bypass ? 0.0f : static_cast<float>(chain));
    u32 last = s.slotA;
    if (s.slotB < kNoSection) {
      key = SectionInputAddress(s.slotB, &id);
      unit.Write(id, key, static_cast<float>(SectionSource(s.slotA)));
      last = s.slotB;
    }
    // A bypassed section has its input set to 0 above and leaves `chain` alone, so the next active
    // band connects to the stage before it.
    if (s.bypass) continue;
    anyActive = true;
    chain = SectionSource(last);
    // Band 0 at the head only filters the bass sends; the speaker's own path starts again.
    if (i == 0 && s.band == 0 && !sumInput) chain = c + 1;
  }
  const bool needsProcessing = oc.needsEq;
  // With no active section and no bass sum the channel passes its input straight through if it
  // must run, and is disconnected otherwise.
  if (!anyActive && !sumInput) chain = needsProcessing ? c + 1 : 0;
  u32 cpId = 0;
  const u32 cpKey = EqChannelCrossPoint(x, &cpId);
  unit.Write(cpId, cpKey, static_cast<float>(chain));

  float delay = 0.0f;
  // The monitor's delay counts only while it is enabled; the element's own delay is added in
  // either case.
  if (monitor < kMonitors && SwitchOn(kDelayEnable, monitor)) ReadRow(kDelayTime, monitor, &delay);
  const SGroup* set = m_groups->GetGroup(oc.group, nullptr);
  if (set && oc.element >= 0 && static_cast<u32>(oc.element) < set->count)
    delay += ElementValue(set->elements[oc.element], &SElement::rowDelay);
  unit.Write(kEqDelay, bank * 128 + c, delay);

  if (eqInput) *eqInput = r.output;
  // 0 tells the caller that the speaker does not need the EQ output, having neither processing nor
  // a bass list.
  if (eqOutput) *eqOutput = needsProcessing || !oc.bassList.empty() ? r.output : 0;
  return true;
}

// With `keepSections` the unit's current scope decides per section and the bands stay as they are;
// otherwise `mode` is written to each of them. The record keeps its speaker group and element, so
// FindEqChannel can return the same one to that speaker later.
void CMonProcProf::ReleaseEqChannel(u32 record, bool keepSections, unsigned mode) {
  const UnitAccess unit = Unit();
  if (record >= m_eqChannels.size() || !unit) return;
  EqChannel& r = m_eqChannels[record];
  for (EqSection& s : r.sections) {
    unsigned m = mode;
    if (keepSections) {
      float scope = 0.0f;
      m = unit.Read(kEqScope, s.slotA, &scope) ? ScopeMode(scope) : 0;
    } else {
      WriteBandSections(&s, 0, kNoBank, mode, kNoMonitor);
    }
    // Only free or parked sections lose their input. Passing 1 leaves the scope alone, as it has
    // been dealt with already.
    if ((m & 7) < 2) ReleaseSection(s, 1);
  }
  // Parked sections stay in the record so that their slots can be resumed; after mode 0 the slots
  // are free for others and the record must not refer to them.
  if (!keepSections && mode == 0) r.sections.clear();
  const u32 x = r.output - 1;
  unit.Write(kEqDelay, EqChannelBank(x) * 128 + EqChannelSlot(x), 0.0f, true);
  unit.Write(kCrossPoint, x, 0.0f, true);
  r.monitor = kNoMonitor;
  r.speakerOutput = 0;
}

// `limit` is the highest section mode that is still disconnected: 0 covers free sections only, 1
// parked ones as well. Channel inputs are cleared for free records only, and banks without a
// record are skipped.
void CMonProcProf::ClearEqInputs(unsigned limit) {
  const UnitAccess unit = Unit();
  if (!unit) return;
  std::array<bool, kSumBanks> marked{};
  for (const EqChannel& r : m_eqChannels) {
    const u32 x = r.output - 1;
    const unsigned b = EqChannelBank(x);
    if (b < kSumBanks) marked[b] = true;
    if (!r.free) continue;
    u32 id = 0;
    const u32 key = EqChannelCrossPoint(x, &id);
    unit.Write(id, key, 0.0f, true);
    if (b < kRoutingBank) unit.Write(kCrossPoint, x, 0.0f, true);
  }
  for (unsigned b = 0; b < kSumBanks; ++b) {
    if (!marked[b]) continue;
    for (u32 k = b * 1024; k < b * 1024 + 1024; ++k) {
      float scope = 0.0f;
      if (!unit.Read(kEqScope, k, &scope) || ScopeMode(scope) > limit) continue;
      u32 id = 0;
      const u32 key = SectionInputAddress(k, &id);
      unit.Write(id, key, 0.0f, true);
    }
  }
}

// --- resources of the profile unit ---------------------------------------------------------------------

void CMonProcProf::ScanEqResources(bool reset, bool lock) {
  const UnitAccess unit = Unit();
  if (!unit) return;
  std::wstring type;
  const int typeRow = unit.Row(kUnitType, 0);
  if (typeRow >= 0) unit.unit->GetValue(static_cast<u32>(typeRow), nullptr, &type);
  m_unitType = type;
  // The class has to be known before anything below runs, because all address helpers depend on
  // it.
  switch (UnitFamilyOf(type)) {
    case tUnitFamily::SecondGen:
      m_unitClass = kLargeUnit;
      break;
    case tUnitFamily::Desk:
      m_unitClass = kDesktopUnit;
      break;
    case tUnitFamily::Other:
      m_unitClass = kStandardUnit;
      break;
  }

  // Gives back all a record holds on the unit: slots, section inputs, delay and cross point. The
  // record itself is removed by the caller.
  auto release = [&](EqChannel& r) {
    for (EqSection& s : r.sections) {
      WriteBandSections(&s, 0, kNoBank, 0, kNoMonitor);
      ReleaseSection(s, 0);
    }
    const u32 x = r.output - 1;
    unit.Write(kEqDelay, EqChannelBank(x) * 128 + EqChannelSlot(x), 0.0f, true);
    u32 id = 0;
    const u32 key = EqChannelCrossPoint(x, &id);
    unit.Write(id, key, 0.0f, true);
  };
  if (reset) {
    for (EqChannel& r : m_eqChannels) release(r);
    m_eqChannels.clear();
  }

  std::vector<EqChannel> records;
  std::size_t at = 0;
  std::array<bool, kSumBanks> met{};
  std::array<bool, kSumBanks> hasChannels{};
  u32 routingEq = 0;
  // Walks the outputs upwards in step with m_eqChannels, which is sorted by output. If the old
  // records are 65, 66 and 70 and the unit offers 65 and 70, record 66 is released on the way.
  for (u32 o = 0; o < 4096; ++o) {
    const int row = unit.Row(kOutputKind, o);
    if (row < 0) continue;
    float kind = 0.0f;
    if (unit.unit->GetValue(static_cast<u32>(row), &kind, nullptr) != KV_OK) continue;
    const int k = static_cast<int>(kind + 0.5f);
    if (k < 55 || k > 57) continue;
    const int cp = unit.Row(kCrossPoint, o);
    if (cp >= 0) unit.unit->SetLockOwner(static_cast<u32>(cp), lock ? unit.owner : 0);
    const tKvResult accepted = unit.unit->CheckValue(static_cast<u32>(row), kind, unit.owner);
    // An output the unit refuses to this owner is not counted, and a record it had is released.
    if (accepted != KV_OK && accepted != KV_UNCHANGED) continue;
    if (k == static_cast<int>(kRoutingEqKinds)) ++routingEq;
    if (k != kKindEqChannel) continue;
    const unsigned bank = EqChannelBank(o);
    if (bank < kSumBanks) hasChannels[bank] = true;
    while (at < m_eqChannels.size() && m_eqChannels[at].output < o + 1) release(m_eqChannels[at++]);
    if (at < m_eqChannels.size() && m_eqChannels[at].output == o + 1) {
      // Moved with its sections, so a speaker keeps its bands across a rescan.
      records.push_back(std::move(m_eqChannels[at++]));
    } else {
      EqChannel r;
      r.output = o + 1;
      records.push_back(std::move(r));
    }
    if (bank < kSumBanks && !met[bank] && m_active) {
      // The bank is wiped once, on its first channel, so that leftover connections and scopes do
      // not take part in the new layout.
      met[bank] = true;
      for (u32 i = 0; i < 2048; ++i)
        if (unit.Row(kEqCrossPoint, bank * 2048 + i) >= 0) unit.Write(kEqCrossPoint, bank * 2048 + i, 0.0f);
      for (u32 i = 0; i < 1024; ++i)
        if (unit.Row(kEqScope, bank * 1024 + i) >= 0) unit.Write(kEqScope, bank * 1024 + i, 0.0f);
    }
  }
  while (at < m_eqChannels.size()) release(m_eqChannels[at++]);
  m_eqChannels = std::move(records);

  // Sections whose slots the unit refuses are allocated again.
  for (EqChannel& r : m_eqChannels)
    for (EqSection& s : r.sections)
      for (u32* k : {&s.slotA, &s.slotB}) {
        const int row = unit.Row(kEqScope, *k);
        if (*k >= kNoSection) continue;
        // Only a query: 0 is tested against the slot's row to learn whether this owner may write
        // it. A refused slot is forgotten, and WriteBandSections searches for another when the
        // band is next written.
        const tKvResult check =
            row >= 0 ? unit.unit->CheckValue(static_cast<u32>(row), 0.0f, unit.owner) : KV_NOT_FOUND;
        if (check == KV_OK || check == KV_UNCHANGED) continue;
        if (row >= 0) unit.Write(kEqScope, *k, 0.0f);
        *k = kNoSection;
      }

  u32 biquads = 0;
  for (unsigned b = 0; b < kRoutingBank; ++b) {
    // A bank counts with its full 1024 sections as soon as one of its channels is usable. The
    // search in WriteBandSections runs up to this number. The routing bank instead gets one
    // section per output of kind 57.
    m_sectionCapacity[b] = hasChannels[b] ? 1024 : 0;
    biquads += m_sectionCapacity[b];
  }
  m_sectionCapacity[kRoutingBank] = routingEq;
  biquads += routingEq;
  SetStatusLimit(kEqChannels, static_cast<float>(m_eqChannels.size()));
  SetStatusLimit(kEqBiquads, static_cast<float>(biquads));

  const bool large = m_unitClass == kLargeUnit;
  SumBank& routingBank = m_banks[kRoutingBank];
  routingBank.functions = large ? 64 : 32;
  routingBank.slots.resize(large ? 512 : 256);
  SetStatusLimit(kSumFunctions, static_cast<float>(routingBank.functions));
  SetStatusLimit(kSumInputs, static_cast<float>(routingBank.slots.size()));

  // A plain rescan stops here and keeps the sums of the other banks; only a reset rebuilds them.
  if (!reset) return;
  for (unsigned b = 0; b < kRoutingBank; ++b) {
    SumBank& bank = m_banks[b];
    bank.slots.clear();
    bank.functions = 0;
    if (!hasChannels[b]) continue;
    bank.functions = 32;
    bank.slots.assign(256, SumSlot{false, 1, kNoMonitor, 0, 0, 0});
    // Clears the unit's sum inputs too, so that they agree with the fresh table.
    for (u32 s = 0; s < 256; ++s) WriteSumSlot(b, s, 0, 0, 0.0f, 0.0f, 0.0f);
  }
  const bool desk = m_unitClass == kDesktopUnit;
  for (MonitorParamRow& row : m_rows) {
    if (!row.inUse) continue;
    float limit = 0.0f;
    if (row.def.paramId == kDelayTime)
      limit = desk ? 200.0f : 800.0f;
    else if (row.def.paramId == kElementDelay)
      limit = desk ? 100.0f : 200.0f;
    else
      continue;
    // Observers hear only about limits that really change.
    if (row.def.max == limit && row.def.softMax == limit) continue;
    row.def.max = row.def.softMax = limit;
    // Pulled down before the notification, so observers get a value within the new limit: a
    // monitor delay of 500 becomes 200 on a desktop unit.
    if (row.value > limit) row.value = limit;
    Notify(PE_LIMITS, static_cast<u32>(&row - m_rows.data()), row.value, nullptr);
  }
}
