// The model rules of the second-generation family: a main board with ADAT ports (or two DigiLink
// ports), a coaxial MADI port and a Dante interface, an optional SFP module and Thunderbolt
// module, eight card slots of up to 128 routing channels each, and the two analog base boards.

#include "CardKinds.h"
#include "ModelBuild.h"
#include "RouteChannels.h"
#include "VarroAdapt.h"
#include "shared/UnitTables.h"

namespace {

using K = tCardKind;
using RC = CRouteChannels;

// Routing channels are numbered in blocks: 0 to 1023 are eight card slots of 128, and the blocks
// above belong to the main board, its modules and the unit's internal signals. LayOutChannels
// fills the last block, from 3072, up to this limit.
constexpr u32 kChannels = 4096;

// The unit's hardware and firmware as the rules see it. BuildSecondGenTables fills it once, before
// the channel layout and the activation pass, and the helpers here then read it as const. A
// firmware limit placed in one of these tests therefore applies to every rule that uses the test.
struct SSecondGen {
  K kind[8] = {};
  bool mainDL = false;
  bool sfp = false;
  bool tb = false;
  bool anyAes = false;
  bool anyZorpa = false;
  bool halde = false;
  u32 fw = 0;

  // A slot number of 8 or more answers false instead of reading past the array, so callers can
  // pass a slot computed from a row or list value.
  bool Is(u32 s, K k) const { return s < 8 && kind[s] == k; }
  bool Da(u32 s) const { return Is(s, K::DaCard) || Is(s, K::DaStandardCard); }
  // Here c counts the channels within a slot. The two-channel card answers only for 0 and 1, while
  // the full card accepts whatever c the caller passes, so callers must keep c within 0 to 7.
  bool AdChannel(u32 s, u32 c) const { return Is(s, K::AdMicCard) || (Is(s, K::Ad2ChMicCard) && c < 2); }
  // A dual-source card counts as MADI only from firmware 1000806. Below that, the rules built on
  // this test leave its channels, ports and settings off, though the card is still found by its
  // kind.
  bool Madi(u32 s) const { return Is(s, K::MadiCard) || (Is(s, K::MadiDualSrcCard) && fw >= 1000806); }
  // An analog base board (AES/HP base board) that this firmware drives.
  bool Abb(u32 s) const { return Is(s, K::AnalogBaseBoard) && fw >= 1000007; }
  bool Ahb(u32 s) const { return Is(s, K::AesHpBaseBoard) && fw >= 1000516; }
  bool Dante(u32 s) const { return Is(s, K::DanteCard); }
  bool DigiLink(u32 s) const { return Is(s, K::DigiLinkCard); }
  bool Zorpa(u32 s) const { return anyZorpa && Is(s, K::ZorpaCard); }
  // Takes one of the slot tests as a member pointer, so a unit-wide question such as "is there an
  // SDI card" uses the same condition, firmware limit included, as the per-slot rules.
  bool Any(bool (SSecondGen::*test)(u32) const) const {
    for (u32 s = 0; s < 8; ++s)
      if ((this->*test)(s)) return true;
    return false;
  }
  bool AdSource(u32 s) const { return Is(s, K::AdMicCard) || Is(s, K::Ad2ChMicCard) || Abb(s); }
  bool DaTarget(u32 s) const { return Da(s) || Abb(s) || Ahb(s); }
  bool Sdi(u32 s) const { return Is(s, K::SdiCard); }
};

// Gives each usable routing channel its port type, using the type numbers that PortTypeAvailable
// tests. The form of Set with two types names the source side first and the destination side
// second, with kNone for a side that does not exist. Channels that match no branch are not set at
// all.
void LayOutChannels(const SSecondGen& u, RC& ch) {
  for (u32 k = 0; k < kChannels; ++k) {
    if (k < 1024) {
      // Channel 300, for example, is slot 2, channel 44 within the slot.
      const u32 s = k / 128, c = k % 128;
      if (u.Da(s)) {
        if (c <= 7) ch.Set(k, 1, RC::kDestinations);
      } else if (u.Is(s, K::AdMicCard) || u.Is(s, K::Ad2ChMicCard)) {
        if (c <= (u.Is(s, K::AdMicCard) ? 7u : 1u)) ch.Set(k, 0, RC::kSources);
      } else if (u.Is(s, K::AnalogBaseBoard)) {
        // The board's kind picks the branch and the firmware is tested inside it, so a board that
        // the firmware does not drive ends here with no channels. Channels 0 and 1 are both an
        // input and an output; 2 to 7 are outputs only.
        if (u.Abb(s) && c <= 7) {
          if (c <= 1)
            ch.Set(k, 0, 1, RC::kAll);
          else
            ch.Set(k, RC::kNone, 1, RC::kDestinations);
        }
      } else if (u.Is(s, K::AesHpBaseBoard)) {
        if (u.Ahb(s) && c <= 3) ch.Set(k, RC::kNone, 1, RC::kDestinations);
        // These sixteen outputs have type 3, the type AES/EBU cards use. That is why
        // PortTypeAvailable offers type 3 for destinations when this board is fitted without such
        // a card.
        if (u.Ahb(s) && c >= 64 && c <= 79) ch.Set(k, RC::kNone, 3, RC::kDestinations);
      } else if (u.Sdi(s)) {
        if (c <= 31) ch.Set(k, 2, RC::kAll);
      } else if (u.Is(s, K::AesEbuCard)) {
        if (c <= 15) ch.Set(k, 3, RC::kAll);
      } else if (u.Madi(s)) {
        // Each slot has two MADI types, one for each 64 channels. Slot 3, channel 70 gives 28 + 6
        // = 34, and PortTypeAvailable gets the slot back as (34 - 27) / 2 = 3. The two formulas
        // must change together.
        ch.Set(k, static_cast<u8>((c < 64 ? 27 : 28) + 2 * s), RC::kAll);
      } else if (u.DigiLink(s)) {
        // Each of the two DigiLink ports fills only the first 32 channels of its 64, so 32 to 63
        // and 96 to 127 stay unset.
        if (c <= 31)
          ch.Set(k, static_cast<u8>(8 + 2 * s), RC::kAll);
        else if (c >= 64 && c <= 95)
          ch.Set(k, static_cast<u8>(9 + 2 * s), RC::kAll);
      } else if (u.Dante(s)) {
        ch.Set(k, static_cast<u8>(44 + s), RC::kAll);
      } else if (u.Zorpa(s)) {
        ch.Set(k, 55, RC::kAll);
      }
    } else if (k <= 1279) {
      if (u.tb) ch.Set(k, 52, RC::kAll);
    } else if (k <= 1535) {
      ch.Set(k, 43, RC::kAll);
    } else if (k <= 1599) {
      ch.Set(k, 24, RC::kAll);
    } else if (k <= 1855) {
      if (u.sfp) ch.Set(k, k <= 1727 ? 25 : 26, RC::kAll);
    } else if (k <= 1919) {
      // The DigiLink and ADAT forms of the main board have separate channel ranges, this one and
      // the next. Exactly one of the two is filled, depending on mainDL.
      if (u.mainDL) ch.Set(k, k <= 1887 ? 6 : 7, RC::kAll);
    } else if (k <= 1935) {
      if (!u.mainDL) ch.Set(k, k <= 1927 ? 4 : 5, RC::kAll);
    } else if (k <= 1937) {
      // The two generator channels, 1936 and 1937, can only be sources. The rule for 0x180029
      // names them by the same numbers.
      if (u.fw >= 1000601) ch.Set(k, 53, RC::kSources);
    } else if (k >= 2048 && k <= 2175) {
      ch.Set(k, 55, RC::kAll);
    } else if (k >= 2496 && k <= 2559) {
      ch.Set(k, 54, RC::kCross | RC::kSources);
    } else if (k >= 3072) {
      ch.Set(k, 57, RC::kAll);
    }
  }
}

// Decides whether port type v appears in the source list or the destination list. Types 0 and 53
// exist only as sources and type 1 only as a destination. Types 54 to 57 are laid out as channels
// but are not offered in either list.
bool PortTypeAvailable(const SSecondGen& u, u32 v, bool sources) {
  if (v == 0) return sources && u.Any(&SSecondGen::AdSource);
  if (v == 1) return !sources && u.Any(&SSecondGen::DaTarget);
  if (v == 2) return u.Any(&SSecondGen::Sdi);
  if (v == 3) return u.anyAes || (!sources && u.Any(&SSecondGen::Ahb));
  if (v == 4 || v == 5) return !u.mainDL;
  if (v == 6 || v == 7) return u.mainDL;
  // Inverse of the layout's 8 + 2 * s and 9 + 2 * s: type 13 gives (13 - 8) / 2 = 2, the second
  // port of slot 2.
  if (v >= 8 && v <= 23) return u.DigiLink((v - 8) / 2);
  if (v == 24 || v == 43) return true;
  if (v == 25 || v == 26) return u.sfp;
  if (v >= 27 && v <= 42) return u.Madi((v - 27) / 2);
  if (v >= 44 && v <= 51) return u.Dante(v - 44);
  if (v == 52) return u.tb;
  if (v == 53) return sources && u.fw >= 1000601;
  return false;  // 54 .. 57
}

// Fills the one list row of a clock selection. With syncInput set it builds the list for 0x80008,
// otherwise the one for 0x80028, which also offers Thunderbolt and DigiLink cards and keeps values
// 3 and 4 on a DigiLink main board.
void SyncList(const SSecondGen& u, CModelBuild& b, u32 row, bool syncInput) {
  b.Activate(row);
  for (u32 v = 0; v < 26; ++v) {
    bool on = false;
    if (v == 0 || v == 5 || v == 8)
      on = true;
    else if (v == 1 || v == 2)
      on = syncInput;
    else if (v == 3 || v == 4)
      on = !syncInput || !u.mainDL;
    else if (v == 6 || v == 7)
      on = u.sfp;
    else if (v == 9)
      on = !syncInput && u.tb;
    else if (v <= 17) {
      // Values 10 to 17 stand for slots 0 to 7, while the label counts cards from 1: value 12 is
      // slot 2 and is labelled with card number 3.
      const u32 s = v - 10;
      if (u.Dante(s)) {
        on = true;
        b.SetListText(row, v, FormatCard(L"Dante", v - 9));
      } else if (!syncInput && u.DigiLink(s)) {
        on = true;
        b.SetListText(row, v, FormatCard(L"DigiLink", v - 9));
      }
    }
    // Each value is set explicitly, on or off. Values 18 to 25 match no branch above and so are
    // switched off.
    b.Offer(row, v, on);
  }
}

// Fills the one list row of 0x210068. On the Halde type values 7 and 8 take the place of 0 and 1.
// Value 5 matches no branch and is switched off.
void TriggerList(const SSecondGen& u, CModelBuild& b, u32 row) {
  b.Activate(row);
  for (u32 v = 0; v <= 72; ++v) {
    bool on = false;
    if (v <= 1)
      on = !u.halde;
    else if (v == 2)
      on = true;
    else if (v <= 4)
      on = u.sfp;
    else if (v == 6)
      on = u.tb;
    else if (v == 7 || v == 8)
      on = u.halde;
    else if (v >= 9) {
      // From value 9 on, each slot has eight values, one for each port. Value 26 gives 17 / 8 = 2
      // and 17 % 8 = 1, so it is labelled card 3, port 2. AES/EBU cards use all eight values, the
      // other kinds only the first two.
      const u32 s = (v - 9) / 8, p = (v - 9) % 8;
      const wchar_t* base = nullptr;
      if (u.Is(s, K::AesEbuCard))
        base = L"AES/EBU";
      else if (p < 2 && u.Sdi(s))
        base = L"SDI";
      else if (p < 2 && (u.Is(s, K::MadiCard) || u.Is(s, K::MadiDualSrcCard)))
        base = L"Madi";
      else if (p < 2 && u.DigiLink(s))
        base = L"DigiLink";
      // A base name is found only when the slot's card really has port p, so it also decides
      // whether the value is offered.
      if (base) {
        on = true;
        b.SetListText(row, v, FormatCardPort(base, s + 1, p + 1));
      }
    }
    b.Offer(row, v, on);
  }
}

// "Monitor 1L" .. for an analog base board's outputs 0 .. 7, "Headphone 1L" .. from output 4 on.
std::wstring BaseBoardOutput(u32 c) {
  const wchar_t* base = c <= 3 ? L"Monitor " : L"Headphone ";
  // The pair number restarts at 1 for the headphones: output 6 gives (6 - 4) / 2 + 1 = 2 and is
  // even, hence "Headphone 2L".
  const u32 pair = (c <= 3 ? c : c - 4) / 2 + 1;
  return base + std::to_wstring(pair) + (c % 2 == 0 ? L"L" : L"R");
}

}  // namespace

// Reads the hardware and firmware first, then lays out the channels, then switches rows on by
// parameter id, and last writes the model values. The rules depend on this order, because they
// read u and channels by reference while the pass runs.
bool CVarroAdapt::BuildSecondGenTables() {
  CModelBuild b(*this);
  SSecondGen u;

  u.mainDL = b.MainBoardIsDigiLink(tBoardFamily::SecondGen);
  u.sfp = b.KindAt(21) == K::SfpModule;
  u.tb = b.KindAt(1) == K::ThunderboltModule;
  for (u32 s = 0; s < CModelBuild::kSlots; ++s) {
    u.kind[s] = b.SlotKind(s);
    u.anyAes |= u.kind[s] == K::AesEbuCard;
    u.anyZorpa |= u.kind[s] == K::ZorpaCard;
  }
  u.halde = FindUnitType(Model()) == kTypeHalde;
  // Firmware versions are compared as plain integers, so limits such as 14, 55 and 1000806 all lie
  // on one scale.
  u.fw = b.Version(CModelBuild::kMainBoardKey, L"cpufw");
  SetFirmwareVersion(u.fw);
  const u32 fw = u.fw;

  m_streamCapacity = 255;
  m_encodingA = true;

  RC channels(kChannels);
  LayOutChannels(u, channels);

  // Each call handles one parameter id whose rows start at first and number count. In the rules k
  // is the position within that group, and its meaning (channel, port, slot) differs from id to
  // id.
  b.ActivationPass([&](u32 id, u32 first, u32 count) {
    auto keys = [&](u32 from, u32 to, auto fn) {
      // The upper bound is inclusive but is cut off at count, so a rule may name more rows than
      // the group has.
      for (u32 k = from; k <= to && k < count; ++k) fn(first + k, k);
    };
    auto all = [&](auto cond) {
      // With an empty group count - 1 wraps to the largest u32, but the k < count test in keys
      // stops the loop before its first step.
      keys(0, count - 1, [&](u32 row, u32 k) {
        if (cond(k)) b.AllValues(row);
      });
    };
    auto always = [](u32) { return true; };

    // Routing rows are set from the channel layout. When this call reports that it handled the id,
    // the switch below must not touch those rows again.
    if (b.ApplyRouteRows(id, first, count, channels, false, true)) return;
    switch (id) {
      // AD channels: the AD cards, and the first two channels of an analog base board
      case 0x10000:
      case 0x10008:
      case 0x10010:
      case 0x10020:
      case 0x10028:
      case 0x10038:
      case 0x10048:
      case 0x10050:
      case 0x10058:
        // Eight rows for each slot: row 17 is slot 2, channel 1. For 0x10008 the cards offer
        // values 0 and 1 but the base board 1 and 2, and 0x10048 leaves the base board out
        // altogether.
        keys(0, 63, [&](u32 row, u32 k) {
          const u32 s = k / 8, c = k % 8;
          if (u.AdChannel(s, c)) {
            if (id == 0x10008)
              b.Values(row, {0, 1});
            else
              b.AllValues(row);
          } else if (u.Abb(s) && c < 2 && id != 0x10048) {
            if (id == 0x10008)
              b.Values(row, {1, 2});
            else
              b.AllValues(row);
            if (id == 0x10010) b.SetSoftMax(row, 69.0f);
          }
        });
        break;
      case 0x10011:
        keys(0, 63, [&](u32 row, u32 k) {
          if (!u.Abb(k / 8) || k % 8 >= 2) return;
          b.Activate(row);
          b.SetSoft(row, -15.0f, 69.0f);
        });
        break;
      case 0x10012:
      case 0x10039:
        all([&](u32) { return fw >= 1010008; });
        break;
      case 0x10070:
        keys(0, 7, [&](u32 row, u32 k) {
          if (u.Is(k, K::AdMicCard) || u.Is(k, K::Ad2ChMicCard)) b.AllValues(row);
        });
        break;
      case 0x10078:
        keys(0, 63, [&](u32 row, u32 k) {
          const u32 s = k / 8, c = k % 8;
          // The base board is tested by kind alone here. The limit of 1010008 already lies above
          // the 1000007 that Abb asks for, so the result is the same.
          if (fw >= 1010008 &&
              (u.Is(s, K::AdMicCard) || ((u.Is(s, K::Ad2ChMicCard) || u.Is(s, K::AnalogBaseBoard)) && c < 2)))
            b.AllValues(row);
        });
        break;

      // DA channels, with the outputs of the base boards
      case 0x20008:
      case 0x20010:
      case 0x20011:
      case 0x20013:
      case 0x20020:
      case 0x20028:
      case 0x20030:
        // All eight rows of a fitted output slot are switched on first and then trimmed for the
        // base boards, so the Deactivate calls below must come after AllValues.
        keys(0, 63, [&](u32 row, u32 k) {
          const u32 s = k / 8, c = k % 8;
          if (!u.DaTarget(s)) return;
          b.AllValues(row);
          const bool level = id == 0x20008;
          const bool present = level || id == 0x20010 || id == 0x20011 || id == 0x20013;
          if (u.Abb(s) && present) {
            // An analog base board has six outputs: rows 6 and 7 go off, and the headphone pair, 4
            // and 5, gets its own level range and default. An AES/HP board keeps only rows 0 and
            // 1, which are its headphones. The ids outside "present" keep all eight rows.
            if (c >= 6) {
              b.Deactivate(row);
            } else if (level && c >= 4) {
              b.SetRange(row, -80.0f, 19.0f, -80.0f, 19.0f);
              b.SetDefault(row, -30.0f);
            }
          } else if (u.Ahb(s) && present) {
            if (c >= 2) {
              b.Deactivate(row);
            } else if (level) {
              b.SetRange(row, -80.0f, 19.0f, -80.0f, 19.0f);
              b.SetDefault(row, -30.0f);
            }
          }
        });
        break;
      case 0x20012:
        // Only headphone outputs have this row: 4 and 5 on an analog base board, 0 and 1 on an
        // AES/HP board. The pair test in the model rows at the end picks the same ones.
        keys(0, 63, [&](u32 row, u32 k) {
          const u32 s = k / 8, c = k % 8;
          if ((u.Abb(s) && (c == 4 || c == 5)) || (u.Ahb(s) && c < 2)) b.Activate(row);
        });
        break;
      case 0x20018:
        keys(0, 7, [&](u32 row, u32 k) {
          if (u.Da(k)) b.AllValues(row);
        });
        break;

      // SDI
      case 0x30000:
      case 0x30008:
      case 0x30020:
      case 0x30028:
      case 0x30030:
        keys(0, 15, [&](u32 row, u32 k) {
          if (u.Sdi(k / 2)) b.AllValues(row);
        });
        break;
      case 0x30010:
      case 0x30018:
      case 0x30039:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Sdi(k / 8)) b.AllValues(row);
        });
        break;
      case 0x30038:
        // The SDI groups differ in rows per slot: 2 and 8 in the rules above, 32 here, so row 70
        // belongs to slot 2.
        keys(0, 255, [&](u32 row, u32 k) {
          if (u.Sdi(k / 32)) b.AllValues(row);
        });
        break;

      // Unit settings
      case 0x80000:
      case 0x80010:
      case 0x80018:
      case 0x80090:
      case 0x80098:
      case 0x800d8:
      case 0x800d9:
      case 0x800e8:
      case 0x2000000:
      case 0x2000008:
        all(always);
        break;
      case 0x80008:
        // Only the first row carries the list. An empty group has no such row, hence the test of
        // count.
        if (count > 0) SyncList(u, b, first, true);
        break;
      case 0x80028:
        if (count > 0) SyncList(u, b, first, false);
        break;
      case 0x80020:
        keys(1, 17, [&](u32 row, u32 k) {
          if (k != 9) b.Activate(row);
        });
        break;

      // MADI ports
      case 0x80038:
      case 0x80040:
      case 0x80060:
      case 0x80068:
      case 0x80069:
      case 0x8006a:
        // MADI ports are numbered with the coaxial port at 0, the SFP ports at 1 and 2, then two
        // for each slot. Row 8 gives (8 - 3) / 2 = 2, the second port of slot 2. The k == 0 test
        // comes first because k - 3 would wrap.
        keys(0, 18, [&](u32 row, u32 k) {
          if (k == 0 || (k <= 2 ? u.sfp : u.Madi((k - 3) / 2))) b.AllValues(row);
        });
        break;
      case 0x8006b:
        keys(3, 18, [&](u32 row, u32 k) {
          if (u.Madi((k - 3) / 2)) b.AllValues(row);
        });
        break;
      case 0x8006c:
      case 0x8006d:
        keys(3, 18, [&](u32 row, u32 k) {
          if (u.Is((k - 3) / 2, K::MadiDualSrcCard) && fw >= 1000806) b.AllValues(row);
        });
        break;
      case 0x80070:
        // Rows 0 and 1 are the SFP ports and rows 2 to 9 the slots. Value 3 is added for SFP only,
        // from firmware 1000303; value 2 is not offered here.
        keys(0, 9, [&](u32 row, u32 k) {
          if (k < 2) {
            if (!u.sfp) return;
            b.Values(row, {0, 1});
            if (fw >= 1000303) b.Offer(row, 3, true);
          } else if (u.Madi(k - 2)) {
            b.Values(row, {0, 1});
          }
        });
        break;
      case 0x80071:
      case 0x80072:
        keys(0, 8, [&](u32 row, u32 k) {
          if (k == 0 ? u.sfp : u.Madi(k - 1)) b.AllValues(row);
        });
        break;
      case 0x80073:
      case 0x80075:
        keys(0, 15, [&](u32 row, u32 k) {
          if (u.Madi(k / 2)) b.AllValues(row);
        });
        break;
      case 0x80074:
        // Two SFP rows come first, then two for each slot: row 7 gives 7 / 2 - 1 = 2.
        keys(0, 17, [&](u32 row, u32 k) {
          if (k < 2 ? u.sfp : u.Madi(k / 2 - 1)) b.AllValues(row);
        });
        break;

      // DigiLink
      case 0x80078:
        keys(0, 8, [&](u32 row, u32 k) {
          if (k == 0 ? u.mainDL : u.DigiLink(k - 1)) b.AllValues(row);
        });
        break;
      case 0x80080:
        // The main board's own ports can only have value 3, while ports on a card can choose
        // between 3 and 4.
        keys(0, 17, [&](u32 row, u32 k) {
          if (k < 2 && u.mainDL)
            b.Values(row, {3});
          else if (k >= 2 && u.DigiLink((k - 2) / 2))
            b.Values(row, {3, 4});
        });
        break;
      case 0x80081:
      case 0x80082:
        keys(0, 15, [&](u32 row, u32 k) {
          if (u.DigiLink(k / 2)) b.AllValues(row);
        });
        break;

      // Network interfaces and Dante
      case 0x800a8:
      case 0x800b0:
      case 0x800b8:
      case 0x800c0:
      case 0x800c9:
        // Three fixed interfaces come first, then two for each Dante card.
        keys(0, 18, [&](u32 row, u32 k) {
          if (k <= 2 || u.Dante((k - 3) / 2)) b.Activate(row);
        });
        break;
      case 0x800d0:
      case 0x800d1:
      case 0x800d2:
      case 0x800d3:
      case 0x800d4:
      case 0x800d5:
      case 0x800d6:
      case 0x800d7:
      case 0x80108:
      case 0x80109:
      case 0x8010a:
      case 0x80118:
      case 0x80119:
      case 0x8011a:
      case 0x8011b:
        // Row 0 is the unit's own Dante interface and is present whatever cards are fitted; slot s
        // is row s + 1. The ids 0x8010c to 0x8010e below have no such first row, so there the row
        // is the slot itself.
        keys(0, 8, [&](u32 row, u32 k) {
          if (k == 0 || u.Dante(k - 1)) b.AllValues(row);
        });
        break;
      case 0x8010b:
        keys(1, 8, [&](u32 row, u32 k) {
          if (u.Dante(k - 1)) b.Activate(row);
        });
        break;
      case 0x8010c:
      case 0x8010d:
      case 0x8010e:
        keys(0, 7, [&](u32 row, u32 k) {
          if (u.Dante(k)) b.AllValues(row);
        });
        break;
      case 0x80110:
        all([&](u32) { return u.tb; });
        break;

      // Interface status, fans, AES, ADAT, ZelLink, generator
      case 0x800e0:
      case 0x800e1:
        all([&](u32 k) {
          if (k == 3 || k == 4) return u.sfp;
          if (k == 6) return u.tb;
          if (k == 7 || k == 8) return fw >= 1000101;
          return k <= 2 || k == 5;
        });
        break;
      case 0x800f0:
        keys(0, 1, [&](u32 row, u32) { b.Activate(row); });
        break;
      case 0x80100:
        all([&](u32) { return u.anyAes && fw >= 14; });
        break;
      case 0x80101:
      case 0x80102:
      case 0x80103:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Is(k / 8, K::AesEbuCard)) b.AllValues(row);
        });
        break;
      case 0x80120:
      case 0x80121:
      case 0x80122:
        all([&](u32) { return !u.mainDL && fw >= 55; });
        break;
      case 0x80128:
      case 0x80129:
      case 0x8012a:
      case 0x8012b:
      case 0x8012c:
      case 0x8012d:
        all([&](u32) { return fw >= 1000303; });
        break;
      case 0x80130:
      case 0x80131:
        all([&](u32) { return fw >= 1000810; });
        break;

      // Routing
      case 0x180000:
      case 0x180008:
        if (count == 0) break;
        b.Activate(first);
        // All 58 port types are set, on or off. The id 0x180000 is the source list and 0x180008
        // the destination list.
        for (u32 v = 0; v <= 57; ++v) b.Offer(first, v, PortTypeAvailable(u, v, id == 0x180000));
        break;
      case 0x180029:
        keys(0, count - 1, [&](u32 row, u32 k) {
          // The name depends on the board's kind alone, without the firmware limit of Abb. Channel
          // 129 is slot 1, channel 1, and becomes "Mic/inst 2".
          if (k < 1024 && u.Is(k / 128, K::AnalogBaseBoard) && k % 128 <= 1) {
            b.Activate(row);
            b.SetText(row, L"Mic/inst " + std::to_wstring(k % 128 + 1));
          } else if (k == 1936 || k == 1937) {
            b.Activate(row);
            b.SetText(row, k == 1936 ? L"Tarn gen." : L"Sine gen.");
          }
        });
        break;
      case 0x180031:
        keys(0, 1023, [&](u32 row, u32 k) {
          const u32 s = k / 128, c = k % 128;
          if (u.Is(s, K::AnalogBaseBoard) && c <= 7) {
            b.Activate(row);
            b.SetText(row, BaseBoardOutput(c));
          } else if (u.Is(s, K::AesHpBaseBoard) && c <= 3) {
            b.Activate(row);
            // The four outputs of an AES/HP board are all headphones, so c + 4 moves them into the
            // headphone half of BaseBoardOutput: channel 0 becomes "Headphone 1L".
            b.SetText(row, BaseBoardOutput(c + 4));
          }
        });
        break;
      case 0x180038:
        // Rows come in bands: two for each slot with DigiLink (2 to 17), four for SFP (21 to 24),
        // four for each slot with MADI (25 to 56) and two for each slot with SDI (58 to 73). Row
        // 30 gives (30 - 25) / 4 = 1. Rows 18 and 57 belong to no band and are not activated.
        keys(0, 73, [&](u32 row, u32 k) {
          bool on = false;
          if (k <= 1 || k == 19 || k == 20)
            on = true;
          else if (k <= 17)
            on = u.DigiLink((k - 2) / 2);
          else if (k >= 21 && k <= 24)
            on = u.sfp;
          else if (k >= 25 && k <= 56)
            on = u.Madi((k - 25) / 4);
          else if (k >= 58)
            on = u.Sdi((k - 58) / 2);
          if (on) b.Activate(row);
        });
        break;

      // Summing and equaliser
      case 0x190030:
      case 0x190038:
      case 0x190040:
      case 0x190048:
      case 0x190050:
        all(always);
        break;
      case 0x190058:
        keys(0, 16383, [&](u32 row, u32 k) {
          if (u.Zorpa(k / 2048)) b.Activate(row);
        });
        break;
      case 0x190060:
      case 0x190068:
      case 0x190070:
      case 0x190078:
      case 0x190080:
      case 0x190088:
      case 0x190089:
        // Eight slot blocks of 1024 rows are followed by one block that needs no card, so rows
        // from 8192 on are switched on regardless. The rule for 0x19008a has the same shape with
        // blocks of 128.
        keys(0, 9215, [&](u32 row, u32 k) {
          if (k >= 8192 || u.Zorpa(k / 1024)) b.AllValues(row);
        });
        break;
      case 0x19008a:
        keys(0, 1151, [&](u32 row, u32 k) {
          if (k >= 1024 || u.Zorpa(k / 128)) b.Activate(row);
        });
        break;
      case 0x190090:
      case 0x190098:
      case 0x1900a0:
      case 0x1900a8:
      case 0x1900b0:
        keys(0, 2047, [&](u32 row, u32 k) {
          if (u.Zorpa(k / 256)) b.Activate(row);
        });
        break;

      // Routing presets
      case 0x210000:
      case 0x210008:
      case 0x210010:
      case 0x210018:
      case 0x210020:
      case 0x210028:
      case 0x210030:
      case 0x210038:
      case 0x210048:
      case 0x210050:
      case 0x210058:
      case 0x210060:
      case 0x210070:
        all([&](u32) { return fw >= 1000701; });
        break;
      case 0x210001:
        all([&](u32) { return fw >= 1010005; });
        break;
      case 0x210040:
        keys(0, count - 1, [&](u32 row, u32) {
          if (fw < 1000701) return;
          b.Values(row, {0});
          // Value 0 is offered on any unit with new enough firmware, and value v stands for slot v
          // - 1 if its card is one of these kinds.
          for (u32 v = 1; v <= 8; ++v) {
            const u32 s = v - 1;
            if (u.Sdi(s) || u.Is(s, K::AesEbuCard) || u.Is(s, K::MadiCard) || u.DigiLink(s) ||
                (u.Is(s, K::MadiDualSrcCard) && fw >= 1000806))
              b.Offer(row, v, true);
          }
        });
        break;
      case 0x210068:
        if (count > 0 && fw >= 1000701) TriggerList(u, b, first);
        break;

      // Names, identity and hardware
      case 0x1000000:
      case 0x1000008:
      case 0x1000020:
      case 0x1000028:
      case 0x1000038:
      case 0x1000048:
      case 0x1000050:
      case 0x1000058:
      case 0x1000060:
      case 0x1000068:
        all(always);
        break;
      default:
        break;
    }
  });

  // Model rows. A base board's outputs are described wherever the board sits, as its rows are.
  for (u32 k = 0; k < 64; ++k) {
    // For an analog base board in slot 1, row 12 is channel 4: no input, an output, and one of the
    // headphone pair. Inputs and outputs are written as 0 too, so every one of the 64 rows has a
    // definite value.
    const u32 s = k / 8, c = k % 8;
    const bool ad = u.AdChannel(s, c) || (u.Abb(s) && c < 2);
    const bool da = u.Da(s) || (u.Abb(s) && c < 6) || (u.Ahb(s) && c < 2);
    const bool pair = (u.Abb(s) && (c == 4 || c == 5)) || (u.Ahb(s) && c < 2);
    b.SetModelValue(0x2000000, k, ad ? 1.0f : 0.0f);
    b.SetModelValue(0x2000008, k, da ? 1.0f : 0.0f);
    if (pair) {
      b.SetModelValue(0x20011, k, 2.0f);
      b.SetModelValue(0x20013, k, 2.0f);
    }
  }
  return true;
}
