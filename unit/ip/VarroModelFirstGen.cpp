// The model rules of the first-generation family (and of any unit type name this build does not
// know): a main board with AES/EBU, coaxial MADI and optionally DigiLink ports, an optional SFP
// module, an optional Dante interface and eight card slots of 64 routing channels each (128 from
// firmware 1.5.2.9 on).

#include "CardKinds.h"
#include "ModelBuild.h"
#include "RouteChannels.h"
#include "VarroAdapt.h"
#include "shared/UnitTables.h"

namespace {

using K = tCardKind;
using RC = CRouteChannels;

// Size of the channel table. LayOutChannels leaves 1008 to 1023 and 1536 to 2047 unset for every
// hardware set.
constexpr u32 kChannels = 2048;

// What the builder reads from the reported hardware.
struct SFirstGen {
  K kind[8] = {};
  bool mainDL = false;
  bool sfp = false;
  bool danteIp = false;
  bool anyZorpa = false;
  bool anyAd = false;
  bool anyDa = false;
  bool anySdi = false;
  bool brana = false;
  u32 fw = 0;
  // Firmware of the Dante interface. It stays 0 when that board's status is not good, which keeps
  // the rows that need it off.
  u32 dfw = 0;

  // A slot index of 8 or more answers false instead of reading past the array, so the tests built
  // on this one can take a computed index.
  bool Is(u32 s, K k) const { return s < 8 && kind[s] == k; }
  bool Da(u32 s) const { return Is(s, K::DaCard) || Is(s, K::DaStandardCard); }
  // The AD channel c of slot s exists.
  bool AdChannel(u32 s, u32 c) const { return Is(s, K::AdMicCard) || (Is(s, K::Ad2ChMicCard) && c < 2); }
  bool AdCard(u32 s) const { return Is(s, K::AdMicCard) || Is(s, K::Ad2ChMicCard); }
  // The slot holds a MADI card that this firmware drives.
  bool Madi(u32 s) const {
    return (Is(s, K::MadiCard) && fw >= 1050216) || (Is(s, K::MadiDualSrcCard) && fw >= 2040302);
  }
  // Differs from Madi() only for MadiCard, which counts here at any firmware. Rows that use this
  // test can therefore be on while the card's channels are still unset.
  bool MadiCountable(u32 s) const {
    return Is(s, K::MadiCard) || (Is(s, K::MadiDualSrcCard) && fw >= 2040302);
  }
  bool Dante(u32 s) const { return Is(s, K::DanteCard); }
  bool DigiLink(u32 s) const { return Is(s, K::DigiLinkCard); }
  bool Zorpa(u32 s) const { return anyZorpa && Is(s, K::ZorpaCard); }
};

// Gives each routing channel its port type and directions. The type numbers are the ones
// PortTypeAvailable decodes, so both functions must change together. Needs the slot kinds and the
// firmware filled in first.
void LayOutChannels(const SFirstGen& u, RC& ch) {
  for (u32 k = 0; k < kChannels; ++k) {
    u32 s = 0, c = 0;
    bool card = false;
    if (k < 512) {
      // Channels 0 to 511 are the first 64 of each slot: channel 130 is slot 2, c 2.
      s = k / 64;
      c = k % 64;
      card = true;
    } else if (k >= 1024 && k < 1536 && u.fw >= 1050209) {
      // The upper 64 channels of each slot lie in a block of their own: channel 1154 is slot 2, c
      // 66. On older firmware the block matches no branch below and stays unset.
      s = (k - 1024) / 64;
      c = k % 64 + 64;
      card = true;
    }
    if (card) {
      // The limits on c keep the small cards to their real channels; the rest of the slot's range
      // stays unset. A MADI card uses all 128 with two types per slot, so c 70 of slot 3 gets 28 +
      // 6 = 34.
      if (u.Da(s) && c <= 7)
        ch.Set(k, 1, RC::kDestinations);
      else if ((u.Is(s, K::AdMicCard) && c <= 7) || (u.Is(s, K::Ad2ChMicCard) && c <= 1))
        ch.Set(k, 0, RC::kSources);
      else if (u.Is(s, K::SdiCard) && c <= 31)
        ch.Set(k, 2, RC::kAll);
      else if (u.Is(s, K::AesEbuCard) && u.fw >= 1050212 && c <= 15)
        ch.Set(k, 3, RC::kAll);
      else if (u.Madi(s))
        ch.Set(k, static_cast<u8>((c < 64 ? 27 : 28) + 2 * s), RC::kAll);
      else if (u.DigiLink(s)) {
        // A DigiLink card has two ports of 32 channels, one at the start of each half of the slot.
        // Channels 32 to 63 and 96 to 127 stay unset.
        if (c <= 31)
          ch.Set(k, static_cast<u8>(8 + 2 * s), RC::kAll);
        else if (c >= 64 && c <= 95)
          ch.Set(k, static_cast<u8>(9 + 2 * s), RC::kAll);
      } else if (u.Dante(s))
        ch.Set(k, static_cast<u8>(44 + s), RC::kAll);
      else if (u.Zorpa(s))
        ch.Set(k, 55, RC::kAll);
    } else if (k >= 512 && k <= 527) {
      ch.Set(k, 3, RC::kAll);
    } else if (k >= 528 && k <= 591) {
      // Two main board ports of 32 channels each: 528 to 559 get type 6, 560 to 591 type 7.
      if (u.mainDL) ch.Set(k, k <= 559 ? 6 : 7, RC::kAll);
    } else if (k >= 592 && k <= 655) {
      ch.Set(k, 24, RC::kAll);
    } else if (k >= 656 && k <= 911) {
      // The SFP module splits into two ports of 128 channels, with the border between 783 and 784.
      if (u.sfp) ch.Set(k, k <= 783 ? 25 : 26, RC::kAll);
    } else if (k >= 912 && k <= 975) {
      if (u.danteIp) ch.Set(k, 43, RC::kAll);
    } else if (k >= 976 && k <= 1007) {
      if (u.fw >= 1040103) ch.Set(k, 54, RC::kCross | RC::kSources);
    }
  }
}

// Route Sources (sources true) or Route Destinations: which port types the unit has.
bool PortTypeAvailable(const SFirstGen& u, u32 v, bool sources) {
  if (v == 0) return sources && u.anyAd;
  if (v == 1) return !sources && u.anyDa;
  if (v == 2) return u.anySdi;
  if (v == 3 || v == 24) return true;
  if (v == 6 || v == 7) return u.mainDL;
  // Two types per slot, the reverse of the 8 + 2 * s in LayOutChannels: type 13 gives slot 2. The
  // firmware bound applies to offering the type, not to the channel layout.
  if (v >= 8 && v <= 23) return u.fw >= 2020003 && u.DigiLink((v - 8) / 2);
  if (v == 25 || v == 26) return u.sfp;
  if (v >= 27 && v <= 42) return u.Madi((v - 27) / 2);
  if (v == 43) return u.danteIp;
  if (v >= 44 && v <= 51) return u.fw >= 2010004 && u.Dante(v - 44);
  return false;  // 4, 5 and 52 .. 57
}

// Sync Input (syncInput true) or Sample Rate Adapt, values 0 .. 25.
void SyncList(const SFirstGen& u, CModelBuild& b, u32 row, bool syncInput) {
  // Both lists share one numbering but differ in 1 and 3, offered for Sync Input only, and in 12,
  // 13 and the DigiLink cards, offered for Sample Rate Adapt only.
  b.Activate(row);
  for (u32 v = 0; v < 26; ++v) {
    bool on;
    if (v == 1 || v == 3)
      on = syncInput;
    else if (v == 12 || v == 13)
      on = !syncInput && u.mainDL;
    else if (v == 15 || v == 16)
      on = u.sfp;
    else if (v == 17)
      on = u.danteIp;
    else if (v < 18)
      on = true;
    else {
      // Values 18 to 25 stand for the slots, while the label counts cards from 1: value 20 is slot
      // 2 and is labelled as card 3. Text is set only for a value that is on.
      const u32 s = v - 18;
      on = false;
      if (u.Dante(s) && u.fw >= 2010013) {
        on = true;
        b.SetListText(row, v, FormatCard(L"Dante", v - 17));
      } else if (!syncInput && u.DigiLink(s) && u.fw >= 2020003) {
        on = true;
        b.SetListText(row, v, FormatCard(L"DigiLink", v - 17));
      }
    }
    b.Offer(row, v, on);
  }
}

// PHD Emulation Mode: only values 0 .. 4 are ever offered.
void PhdValues(const SFirstGen& u, CModelBuild& b, u32 row, u32 k) {
  // Keys 0 and 1 are the main board ports, higher keys the card ports. Main ports never offer 4
  // and need firmware 2000402 for 2 and 3. With u.brana set, firmware 2030003 leaves main ports
  // only 3 and card ports only 4, and 2030103 gives card ports 3 back.
  b.Activate(row);
  for (u32 v = 0; v <= 4; ++v) {
    bool on;
    if (k < 2)
      on = (u.fw >= 2000402 || v < 2) && v != 4 && !(u.brana && u.fw >= 2030003 && v <= 2);
    else if (!u.brana)
      on = true;
    else if (u.fw < 2030003)
      on = v == 3 || v == 4;
    else
      on = v == 4 || (v == 3 && u.fw >= 2030103);
    b.Offer(row, v, on);
  }
}

}  // namespace

// Works in a fixed order: read boards and firmware, lay out the channels, switch rows on, then
// write the model rows. Each step uses what the one before put into u or channels.
bool CVarroAdapt::BuildFirstGenTables() {
  CModelBuild b(*this);
  SFirstGen u;

  // Boards and firmware.
  u.mainDL = b.MainBoardIsDigiLink(tBoardFamily::FirstGen);
  u.sfp = b.KindAt(1) == K::SfpModule;
  if (b.HwStatusOk(CModelBuild::kDanteIpKey)) {
    const std::wstring* t = b.TypeText(CModelBuild::kDanteIpKey);
    // The interface counts as present only with a good status and a type text that is not empty.
    u.danteIp = t && !t->empty();
  }
  for (u32 s = 0; s < CModelBuild::kSlots; ++s) {
    // The kind must be stored before the flags below, because AdCard and Da read it back from u.
    u.kind[s] = b.SlotKind(s);
    u.anyZorpa |= u.kind[s] == K::ZorpaCard;
    u.anyAd |= u.AdCard(s);
    u.anyDa |= u.Da(s);
    u.anySdi |= u.kind[s] == K::SdiCard;
  }
  u.brana = FindUnitType(Model()) == kTypeBrana;
  u.fw = b.Version(CModelBuild::kMainBoardKey, L"cpufw");
  // SetMeterStreamChannel chooses its command by the firmware version, so it is stored on the
  // adapter as well as in u.
  SetFirmwareVersion(u.fw);
  if (b.HwStatusOk(CModelBuild::kDanteIpKey)) u.dfw = b.Version(CModelBuild::kDanteIpKey, L"swoskel");
  const u32 fw = u.fw;

  // Meter streams.
  if (fw >= 2030105) {
    // The entry count and slot indexes of a meter datagram are single bytes. Encoding A uses one
    // slot per entry, hence 255; encoding B packs two slots into an entry and reaches 510.
    m_streamCapacity = 255;
    m_encodingA = true;
  } else if (fw >= 1050212) {
    m_streamCapacity = 510;
  }

  RC channels(kChannels);
  LayOutChannels(u, channels);

  b.ActivationPass([&](u32 id, u32 first, u32 count) {
    // Runs `fn(row, key)` for the keys from .. to that the parameter has.
    auto keys = [&](u32 from, u32 to, auto fn) {
      // The test against count makes a range longer than the parameter harmless. It also covers
      // count 0, where a caller's count - 1 wraps to the largest u32 but the loop never starts.
      for (u32 k = from; k <= to && k < count; ++k) fn(first + k, k);
    };
    auto all = [&](auto cond) {
      keys(0, count - 1, [&](u32 row, u32 k) {
        if (cond(k)) b.AllValues(row);
      });
    };
    auto always = [](u32) { return true; };

    // A true result means the parameter was a route row and is already settled from the channel
    // table, so the switch is skipped.
    if (b.ApplyRouteRows(id, first, count, channels, true, fw >= 1040007)) return;
    switch (id) {
      // AD channels
      case 0x10000:
      case 0x10010:
      case 0x10020:
      case 0x10028:
      case 0x10038:
      case 0x10048:
      case 0x10050:
      case 0x10058:
        // Eight keys per slot: key 17 is slot 2, channel 1. A two-channel card gets only the first
        // two of its eight rows.
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.AdChannel(k / 8, k % 8)) b.AllValues(row);
        });
        break;
      case 0x10008:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.AdChannel(k / 8, k % 8)) b.Values(row, {0, 1});
        });
        break;
      case 0x10012:
      case 0x10039:
        // Depends on firmware alone; unlike 0x10078 below, no AD card has to be present.
        all([&](u32) { return fw >= 2040403; });
        break;
      case 0x10070:
        // One key per slot here, not per channel. UpdateDerivedValues uses this row to choose the
        // description of an AD card.
        keys(0, 7, [&](u32 row, u32 k) {
          if (u.AdCard(k) && fw >= 1030004) b.AllValues(row);
        });
        break;
      case 0x10078:
        keys(0, 63, [&](u32 row, u32 k) {
          if (fw >= 2040403 && u.AdChannel(k / 8, k % 8)) b.AllValues(row);
        });
        break;

      // DA channels
      case 0x20008:
      case 0x20010:
      case 0x20011:
      case 0x20013:
      case 0x20020:
      case 0x20028:
      case 0x20030:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Da(k / 8)) b.AllValues(row);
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
        // SDI parameters divide their keys differently: two per slot here, then eight, then 32 for
        // 0x30038, where key 70 belongs to slot 2.
        keys(0, 15, [&](u32 row, u32 k) {
          if (u.Is(k / 2, K::SdiCard)) b.AllValues(row);
        });
        break;
      case 0x30010:
      case 0x30018:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Is(k / 8, K::SdiCard)) b.AllValues(row);
        });
        break;
      case 0x30038:
        keys(0, 255, [&](u32 row, u32 k) {
          if (u.Is(k / 32, K::SdiCard)) b.AllValues(row);
        });
        break;
      case 0x30039:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Is(k / 8, K::SdiCard) && fw >= 2000711) b.AllValues(row);
        });
        break;

      // Unit settings
      case 0x80000:
      case 0x80018:
      case 0x80090:
      case 0x80098:
      case 0x800d8:
      case 0x800d9:
      case 0x800e8:
        all(always);
        break;
      case 0x80010:
        all([&](u32) { return fw >= 1020016; });
        break;
      case 0x80008:
        // Only the first row is a selection list; the count test keeps an empty parameter from
        // touching a row that is not its own.
        if (count > 0) SyncList(u, b, first, true);
        break;
      case 0x80028:
        if (count > 0) SyncList(u, b, first, false);
        break;
      case 0x80020:
        keys(0, count - 1, [&](u32 row, u32 k) {
          // UpdateDerivedValues passes over inactive rows when it looks for the smallest priority,
          // so what is left off here is not found by that search. Keys from 18 on depend on
          // firmware only, not on a fitted card.
          if (k != 0 && k != 12 && k != 13 && (k < 18 || fw >= 2010013)) b.Activate(row);
        });
        break;

      // MADI ports
      case 0x80038:
      case 0x80040:
      case 0x80060:
      case 0x80068:
      case 0x80069:
        keys(0, 18, [&](u32 row, u32 k) {
          // Key layout of the MADI ports: 0 is the main board, 1 and 2 the SFP module, then two
          // keys per slot, so key 8 is slot 2.
          const bool port = k == 0 || (k <= 2 ? u.sfp : u.Madi((k - 3) / 2));
          if (port && (id != 0x80069 || fw >= 1050003)) b.AllValues(row);
        });
        break;
      case 0x8006a:
        keys(0, 18, [&](u32 row, u32 k) {
          const bool port = k == 0 || (k <= 2 ? u.sfp : u.MadiCountable((k - 3) / 2));
          if (fw >= 2000207 && port) b.Activate(row);
        });
        break;
      case 0x8006b:
        // Starts at key 3 because only card ports have this row; it also keeps k - 3 from
        // wrapping.
        keys(3, 18, [&](u32 row, u32 k) {
          if (u.MadiCountable((k - 3) / 2)) b.AllValues(row);
        });
        break;
      case 0x8006c:
      case 0x8006d:
        keys(3, 18, [&](u32 row, u32 k) {
          if (u.Is((k - 3) / 2, K::MadiDualSrcCard) && fw >= 2040302) b.AllValues(row);
        });
        break;
      case 0x80070:
        keys(0, 9, [&](u32 row, u32 k) {
          // One key per card here: 0 and 1 are the SFP ports and key 5 is slot 3. Value 3 is added
          // for the SFP ports alone.
          if (k < 2 ? !u.sfp : !u.Madi(k - 2)) return;
          b.Values(row, {0, 1, 2});
          if (k < 2 && fw >= 2030703) b.Offer(row, 3, true);
        });
        break;
      case 0x80071:
      case 0x80072:
        keys(0, 8, [&](u32 row, u32 k) {
          // The firmware bound decides only for the SFP key, since Madi() already asks for a later
          // version.
          if (fw >= 1050214 && (k == 0 ? u.sfp : u.Madi(k - 1))) b.AllValues(row);
        });
        break;
      case 0x80073:
        keys(0, 15, [&](u32 row, u32 k) {
          if (u.Madi(k / 2)) b.AllValues(row);
        });
        break;
      case 0x80074:
        keys(0, 17, [&](u32 row, u32 k) {
          // Two keys for the SFP module, then two per slot: keys 2 and 3 give slot 0, key 17 gives
          // slot 7.
          if (fw >= 1050214 && (k < 2 ? u.sfp : u.Madi(k / 2 - 1))) b.AllValues(row);
        });
        break;
      case 0x80075:
        keys(0, 15, [&](u32 row, u32 k) {
          const u32 s = k / 2;
          if ((u.Is(s, K::MadiCard) && fw >= 2000207) || (u.Is(s, K::MadiDualSrcCard) && fw >= 2040302))
            b.AllValues(row);
        });
        break;
      case 0x80076:
        all([&](u32) { return fw >= 2030703; });
        break;

      // DigiLink
      case 0x80078:
        keys(0, 8, [&](u32 row, u32 k) {
          // The firmware bound belongs to the card branch of the conditional only; the main board
          // port at key 0 needs just a DigiLink main board.
          if (k == 0 ? u.mainDL : fw >= 2020003 && u.DigiLink(k - 1)) b.AllValues(row);
        });
        break;
      case 0x80080:
        keys(0, 17, [&](u32 row, u32 k) {
          if (k < 2 ? u.mainDL : fw >= 2020003 && u.DigiLink((k - 2) / 2)) PhdValues(u, b, row, k);
        });
        break;
      case 0x80081:
      case 0x80082:
        keys(0, 15, [&](u32 row, u32 k) {
          if (fw >= 2020003 && u.DigiLink(k / 2)) b.AllValues(row);
        });
        break;

      // Network interfaces and Dante
      case 0x800a8:
      case 0x800b0:
      case 0x800b8:
      case 0x800c0:
      case 0x800c8:
      case 0x800c9:
        // The keys follow the interface kinds of SetNetworkSettings: 0 is the unit itself, 1 and 2
        // the Dante interface, then two per card slot. Parameter 0x800c8 has no row for the unit
        // itself.
        keys(id == 0x800c8 ? 1 : 0, 18, [&](u32 row, u32 k) {
          bool on;
          if (k == 0)
            on = true;
          else if (k == 1)
            on = u.danteIp;
          else if (k == 2)
            on = u.danteIp && fw >= 1030001;
          else
            on = u.Dante((k - 3) / 2);
          if (on) b.Activate(row);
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
      case 0x8010a: {
        // The firmware each row needs on the main interface and on a Dante card.
        bool mainOn = u.danteIp;
        // With 0 a Dante card of any firmware passes; this is what 0x800d0 uses, as it has no case
        // below.
        u32 cardFw = 0;
        switch (id) {
          case 0x800d1:
            mainOn = u.danteIp && fw >= 1020017;
            cardFw = 2010008;
            break;
          case 0x800d2:
            mainOn = u.danteIp && fw >= 1030001;
            cardFw = 2010005;
            break;
          case 0x800d3:
          case 0x800d4:
          case 0x800d5:
            mainOn = u.danteIp && fw >= 2000102;
            cardFw = 2010010;
            break;
          case 0x800d6:
            mainOn = u.danteIp && fw >= 2000103;
            cardFw = 2010010;
            break;
          case 0x800d7:
          case 0x80108:
          case 0x80109:
          case 0x8010a:
            // The comparison is strict, so 2000709 itself is still too old. The Dante interface
            // must also report at least 40101 of its own.
            mainOn = u.danteIp && fw > 2000709 && u.dfw >= 40101;
            cardFw = 2010005;
            break;
          default:
            break;
        }
        keys(0, 8, [&](u32 row, u32 k) {
          // Key 0 is the Dante interface and keys 1 to 8 are the slots, so key 3 tests slot 2.
          if (k == 0 ? mainOn : u.Dante(k - 1) && fw >= cardFw) b.AllValues(row);
        });
        break;
      }
      case 0x8010b:
        keys(1, 8, [&](u32 row, u32 k) {
          if (u.Dante(k - 1) && fw >= 2010009) b.Activate(row);
        });
        break;
      case 0x8010c:
      case 0x8010d:
      case 0x8010e:
        // No key for the Dante interface here: the key is the slot itself, without the offset of
        // one used by the neighbouring parameters.
        keys(0, 7, [&](u32 row, u32 k) {
          if (fw >= 2010012 && u.Dante(k)) b.AllValues(row);
        });
        break;
      case 0x80118:
      case 0x80119:
      case 0x8011a:
      case 0x8011b:
        keys(0, 8, [&](u32 row, u32 k) {
          if (fw >= 2020001 && (k == 0 ? u.danteIp : u.Dante(k - 1))) b.AllValues(row);
        });
        break;

      // Interface status, fans, AES, ZelLink
      case 0x800e0:
      case 0x800e1:
        all([&](u32 k) {
          // Keys 8 and 9 follow the DigiLink main board and 11 and 12 the SFP module. Other keys
          // are on for 0x800e0 whatever is fitted, and from firmware 2000207 for 0x800e1.
          if ((k == 8 || k == 9) && !u.mainDL) return false;
          if ((k == 11 || k == 12) && !u.sfp) return false;
          return id == 0x800e0 || fw >= 2000207;
        });
        break;
      case 0x800f0:
        keys(0, count - 1, [&](u32 row, u32 k) {
          if (k < 2 || fw >= 1030007) b.Activate(row);
        });
        break;
      case 0x80100:
        all([&](u32) { return fw >= 1050001; });
        break;
      case 0x80101:
      case 0x80102:
        keys(0, 63, [&](u32 row, u32 k) {
          // Same firmware bound as the card's channels in LayOutChannels, so these rows and the
          // channels appear together.
          if (u.Is(k / 8, K::AesEbuCard) && fw >= 1050212) b.AllValues(row);
        });
        break;
      case 0x80103:
        keys(0, 63, [&](u32 row, u32 k) {
          if (u.Is(k / 8, K::AesEbuCard) && fw >= 2000207) b.AllValues(row);
        });
        break;
      case 0x80128:
      case 0x80129:
      case 0x8012a:
      case 0x8012b:
      case 0x8012c:
      case 0x8012d:
        all([&](u32) { return fw >= 2030703; });
        break;

      // Routing
      case 0x180000:
      case 0x180008:
        if (count == 0) break;
        b.Activate(first);
        // Every type from 0 to 57 is passed with its on or off state. Only 0 and 1 depend on
        // direction: AD is a source, DA a destination.
        for (u32 v = 0; v <= 57; ++v) b.Offer(first, v, PortTypeAvailable(u, v, id == 0x180000));
        break;
      case 0x180038:
        keys(0, 73, [&](u32 row, u32 k) {
          // This leaves only the lambda for the current key, not the builder. The bound is later
          // than the one other DigiLink card rows need, so it is not tested again below.
          if (fw < 2020006) return;
          bool on = false;
          if (k <= 1)
            on = u.mainDL;
          else if (k <= 17)
            on = u.DigiLink((k - 2) / 2);
          else if (k == 19 || k == 20)
            on = true;
          else if (k >= 21 && k <= 24)
            on = u.sfp;
          else if (k >= 25 && k <= 56)
            on = u.MadiCountable((k - 25) / 4);
          else if (k >= 58)
            on = u.Is((k - 58) / 2, K::SdiCard);
          if (on) b.Activate(row);
        });
        break;

      // Summing and equaliser
      case 0x190030:
      case 0x190038:
      case 0x190040:
      case 0x190048:
      case 0x190050:
        // The maximum is set on all rows of the parameter at any firmware, while activation below
        // stops at key 255 and needs 1040103.
        if (id == 0x190030)
          for (u32 k = 0; k < count; ++k) b.SetMax(first + k, 2048.0f);
        keys(0, 255, [&](u32 row, u32) {
          if (fw >= 1040103) b.Activate(row);
        });
        break;
      case 0x190058:
        // The divisor is the number of keys per slot, 2048 here, so key 5000 is slot 2. The
        // parameters below use 1024, 128 and 256, and each range ends at eight slots.
        keys(0, 16383, [&](u32 row, u32 k) {
          if (fw >= 2000703 && u.Zorpa(k / 2048)) b.Activate(row);
        });
        break;
      case 0x190060:
      case 0x190068:
      case 0x190070:
      case 0x190078:
      case 0x190080:
      case 0x190088:
      case 0x190089:
        keys(0, 8191, [&](u32 row, u32 k) {
          if (fw >= 2000703 && u.Zorpa(k / 1024)) b.AllValues(row);
        });
        break;
      case 0x19008a:
        keys(0, 1023, [&](u32 row, u32 k) {
          if (fw >= 2000706 && u.Zorpa(k / 128)) b.Activate(row);
        });
        break;
      case 0x190090:
      case 0x190098:
      case 0x1900a0:
      case 0x1900a8:
      case 0x1900b0:
        keys(0, 2047, [&](u32 row, u32 k) {
          if (fw >= 2000703 && u.Zorpa(k / 256)) b.Activate(row);
        });
        break;

      // Names, identity, hardware and model rows
      case 0x100010:
      case 0x100018:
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
      case 0x2000000:
      case 0x2000008:
        all(always);
        break;
      default:
        break;
    }
  });

  // Model rows.
  for (u32 k = 0; k < 64; ++k) {
    // Both 1 and 0 are written, so a removed card loses its mark. Key 10 is slot 1, channel 2: it
    // gives 1 for AdMicCard but 0 for the two-channel card.
    b.SetModelValue(0x2000000, k, u.AdChannel(k / 8, k % 8) ? 1.0f : 0.0f);
    b.SetModelValue(0x2000008, k, u.Da(k / 8) ? 1.0f : 0.0f);
  }
  return true;
}
