/*
 * Decides whether a routing channel can be used at present, from the rows the adapter holds; it
 * only reads them. The entry function builds a short-lived checker, which takes the Desk family
 * through its own key ranges and sends the others to a source or a destination check. Both find
 * the interface a key belongs to in the layout of the model group, falling back to the card slots.
 * Some interfaces are settled at once by a mode or a reported channel count. Other destinations
 * are reduced to a kind, a MADI key and an offset, which are then held against the channel limit
 * for the current sample rate.
 */
#include "RouteAvailability.h"

#include "IpUnitAdapt.h"

#include <climits>

namespace {

constexpr u32 kCrossPoint = 0x180010;
constexpr u32 kSrcType = 0x180018;
constexpr u32 kDstType = 0x180020;
constexpr u32 kMadiFrameUsage = 0x80040;
constexpr u32 kMadiDsdMode = 0x80069;
constexpr u32 kOptionMode = 0x80070;
constexpr u32 kRedundancy = 0x80071;
constexpr u32 kDigiLinkMode = 0x80078;
constexpr u32 kActSampleRate = 0x80098;
constexpr u32 kInputSampleRate = 0x800e1;
constexpr u32 kPcieChanCount = 0x80110;
constexpr u32 kDanteRx = 0x80118;
constexpr u32 kDanteTx = 0x80119;
constexpr u32 kAdatOutMode = 0x80121;
constexpr u32 kAdatInStat = 0x80122;

// Negative because 0 is a real limit: it makes every channel of the interface unavailable.
constexpr int kNoLimit = -1;

// The key ranges of one model group.
struct SLayout {
  u32 digiLinkMain[2];
  u32 madiCoax[2];
  u32 module1[2];
  u32 module2[2];
  u32 danteMain[2];
  u32 thunderbolt[2];  // {1, 0}: none
  u32 adat[2];
  u32 eq[2];
  u32 biquad[2];
  u32 inputRateKey[2];  // Input Sample Rate of module ports 1 and 2
};

// Ranges include both ends and do not overlap within a group, nor with the card keys, so a key
// belongs to one interface at most and the order of the range tests does not affect the result.
constexpr SLayout kFirstGen = {{528, 591}, {592, 655}, {656, 783}, {784, 911}, {912, 975},
                               {1, 0},     {1, 0},     {1, 0},     {1, 0},     {11, 12}};
constexpr SLayout kSecondGen = {{1856, 1919}, {1536, 1599}, {1600, 1727}, {1728, 1855}, {1280, 1535},
                                {1024, 1279}, {1920, 1935}, {2048, 2175}, {3072, 4095}, {3, 4}};

// A stored value as the checks compare it: truncated toward zero. The values come from the unit,
// so one outside the int range (or NaN) must not reach the conversion; it matches no mode.
int Trunc(float v) {
  return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN;
}

// Both ends count as inside. An absent interface is stored as {1, 0}, which no key can satisfy, so
// callers need no separate test for it.
bool In(u32 k, const u32 (&range)[2]) {
  return k >= range[0] && k <= range[1];
}

// Only destinations that need the final rate step get a kind. DigiLink, Thunderbolt and ADAT
// return their result directly, and None and Hotlink pass without a limit.
enum class tKind { None, Madi, Plain, Hotlink, ZelLink, DanteMain, Eq, Biquad };

class CRouteCheck {
 public:
  CRouteCheck(const CIpUnitAdapt& adapt, u32 paramId, u32 key)
      : m_a(adapt), m_id(paramId), m_k(key), m_secondGen(adapt.Family() == tUnitFamily::SecondGen) {
    const u32 fw = adapt.FirmwareVersion();
    m_late = m_secondGen || fw >= 1050003;
    m_latest = m_secondGen || fw >= 2020001;
  }

  // Cross points share the destination check, because their rows are keyed by destination channel.
  tKvResult Run() {
    if (m_a.Family() == tUnitFamily::Desk) return Selva();
    return m_id == kSrcType ? Source() : Destination();
  }

 private:
  // The value of a setting; false when the row does not exist.
  bool Read(u32 id, u32 key, float* value) const {
    const u32 row = m_a.LocateRow(id, key);
    // A missing row shows as an index at or beyond the row count. *value is then left unset, so
    // callers must test the result before using it.
    if (row >= m_a.RowCount()) return false;
    *value = m_a.StoredValue(row);
    return true;
  }
  // The value as an integer, or `missing` when the row does not exist.
  int Int(u32 id, u32 key, int missing = 0) const {
    float v;
    return Read(id, key, &v) ? Trunc(v) : missing;
  }
  bool On(u32 id, u32 key) const {
    float v;
    return Read(id, key, &v) && v > 0.5f;
  }

  tKvResult Selva() const {
    // With mode 0 only the first 16 channels remain: key 143 (offset 15) passes and key 144
    // (offset 16) does not. A missing mode row reads as 1 and so restricts nothing.
    if (m_k >= 128 && m_k <= 191 && m_k - 128 >= 16 && Int(kDigiLinkMode, 0, 1) == 0)
      return KV_NOT_APPLICABLE;
    float count;
    if (m_k >= 512 && m_k <= 575 && Read(kPcieChanCount, 0, &count) && static_cast<float>(m_k - 512) >= count)
      return KV_NOT_APPLICABLE;
    return KV_OK;
  }

  const SLayout& Layout() const { return m_secondGen ? kSecondGen : kFirstGen; }

  // The card slot of a card channel and the channel's index on its card (0 .. 127; on the first
  // generation the keys from 1024 on are the card's channels 64 .. 127); false for another key.
  bool CardChannel(u32* slot, u32* index) const {
    // Here a card has 128 consecutive keys: key 300 is slot 2, index 44.
    if (m_secondGen) {
      if (m_k >= 1024) return false;
      *slot = m_k / 128;
      *index = m_k % 128;
      return true;
    }
    // Here a card's channels lie in two blocks of 64: key 70 is slot 1, index 6, and key 1100 is
    // slot 1, index 76. Since 1024 is a multiple of 64, the remainder can be taken from the key
    // itself.
    if (m_k < 512) {
      *slot = m_k / 64;
      *index = m_k % 64;
      return true;
    }
    if (m_k >= 1024 && m_k < 1536) {
      *slot = (m_k - 1024) / 64;
      *index = m_k % 64 + 64;
      return true;
    }
    return false;
  }
  // The offset of a card channel within its card's interface.
  u32 CardOffset(u32 index) const { return m_secondGen ? index : m_k % 64; }

  // DigiLink ports in primary/expansion mode carry 16 channels.
  tKvResult DigiLink(u32 modeKey, u32 offset) const {
    return offset >= 16 && Int(kDigiLinkMode, modeKey, 1) == 0 ? KV_NOT_APPLICABLE : KV_OK;
  }
  // Without a count row there is no limit, unlike Count(), which reports the missing row as a
  // failure.
  tKvResult Thunderbolt(u32 offset) const {
    float count;
    return Read(kPcieChanCount, 0, &count) && static_cast<float>(offset) >= count ? KV_NOT_APPLICABLE : KV_OK;
  }
  // Offset against a channel count that must exist.
  tKvResult Count(u32 id, u32 key, u32 offset) const {
    float count;
    if (!Read(id, key, &count)) return KV_NOT_FOUND;
    return static_cast<float>(offset) >= count ? KV_NOT_APPLICABLE : KV_OK;
  }

  tKvResult Source() const {
    const SLayout& l = Layout();
    const u32 k = m_k;
    if (In(k, l.digiLinkMain)) return DigiLink(0, k - l.digiLinkMain[0]);
    if (In(k, l.module1) || In(k, l.module2)) {
      const u32 port = In(k, l.module1) ? 0 : 1;
      const u32 offset = k - (port == 0 ? l.module1[0] : l.module2[0]);
      // Redundancy claims the second module port, so the conflict is reported before its option
      // mode is looked at.
      if (port == 1 && On(kRedundancy, 0)) return KV_CONFLICT;
      const int o = Int(kOptionMode, port);
      if (o == 1 && offset >= 64) return KV_NOT_APPLICABLE;
      if (o == 3) return InputRateLimit(l.inputRateKey[port], offset);
      return KV_OK;
    }
    if (In(k, l.danteMain)) {
      const u32 offset = k - l.danteMain[0];
      // From this firmware on the reported channel count decides; before it, the limit is derived
      // from the sample rate below.
      if (m_latest) return Count(kDanteRx, 0, offset);
      float r;
      if (!Read(kActSampleRate, 0, &r)) return KV_NOT_FOUND;
      const u32 size = l.danteMain[1] - l.danteMain[0] + 1;
      const int rate = Trunc(r);
      // The first-generation range holds 64 channels, so 32 remain at rates 2 and 3, and 16 at
      // rates 4 and 5.
      if ((rate == 2 || rate == 3) && offset >= size / 2) return KV_NOT_APPLICABLE;
      if ((rate == 4 || rate == 5) && offset >= size / 4) return KV_NOT_APPLICABLE;
      return KV_OK;
    }
    if (In(k, l.thunderbolt)) return Thunderbolt(k - l.thunderbolt[0]);
    if (In(k, l.adat)) {
      // Channels come in groups of eight per port, and status 1 leaves the first two of each. Key
      // 1930 has offset 10, which is port 1, channel 2, and is refused.
      const u32 u = (k - l.adat[0]) / 8;
      return Int(kAdatInStat, u) == 1 && (k - l.adat[0]) % 8 >= 2 ? KV_NOT_APPLICABLE : KV_OK;
    }
    u32 slot, index;
    if (CardChannel(&slot, &index)) {
      float t;
      // The card is recognised by its destination type row for sources too. Without that row
      // nothing objects.
      if (!Read(kDstType, k, &t)) return KV_OK;
      const int type = Trunc(t);
      // Types 44 to 51 select count rows 1 to 8; row 0 belongs to the main Dante interface.
      if (type >= 44 && type <= 51) return Count(kDanteRx, static_cast<u32>(type - 43), index);
      // Two successive types share a mode row: 8 and 9 use row 1, 22 and 23 use row 8. Row 0 is
      // the main board's.
      if (type >= 8 && type <= 23) return DigiLink(static_cast<u32>((type - 8) / 2 + 1), CardOffset(index));
    }
    return KV_OK;
  }

  // A ZelLink module port on the source side carries as many channels as its input rate allows.
  tKvResult InputRateLimit(u32 rateKey, u32 offset) const {
    float r;
    // An unknown input rate sets no limit, whereas RateLimit() fails when the unit's own rate is
    // missing.
    if (!Read(kInputSampleRate, rateKey, &r)) return KV_OK;
    int limit = kNoLimit;
    switch (Trunc(r)) {
      case 2:
      case 3:
        limit = 64;
        break;
      case 4:
      case 5:
      case 6:
        limit = 32;
        break;
      case 7:
      case 8:
      case 9:
        limit = 16;
        break;
      default:
        break;
    }
    return limit != kNoLimit && static_cast<int>(offset) >= limit ? KV_NOT_APPLICABLE : KV_OK;
  }

  tKvResult Destination() const {
    const SLayout& l = Layout();
    const u32 k = m_k;
    tKind kind = tKind::None;
    u32 madiKey = 0;
    u32 offset = 0;

    // A module port's kind by its option mode.
    auto moduleKind = [&](int o, u32 key) -> tKvResult {
      if (o == 1) {
        if (offset >= 64) return KV_NOT_APPLICABLE;
        kind = tKind::Madi;
        madiKey = key;
      } else if (o == 2) {
        kind = tKind::Hotlink;
      } else if (o == 3) {
        kind = tKind::ZelLink;
      } else {
        kind = tKind::Plain;
      }
      return KV_OK;
    };

    if (In(k, l.digiLinkMain)) return DigiLink(0, k - l.digiLinkMain[0]);
    if (In(k, l.madiCoax)) {
      kind = tKind::Madi;
      madiKey = 0;
      offset = k - l.madiCoax[0];
    } else if (In(k, l.module1)) {
      offset = k - l.module1[0];
      // KV_OK is zero, so this returns only on an objection; otherwise the kind just chosen goes
      // on to the rate limit.
      if (tKvResult r = moduleKind(Int(kOptionMode, 0), 1)) return r;
    } else if (In(k, l.module2)) {
      offset = k - l.module2[0];
      if (On(kRedundancy, 0)) return KV_CONFLICT;
      if (tKvResult r = moduleKind(Int(kOptionMode, 1), 2)) return r;
    } else if (In(k, l.danteMain)) {
      offset = k - l.danteMain[0];
      if (m_latest) return Count(kDanteTx, 0, offset);
      kind = tKind::DanteMain;
    } else if (In(k, l.thunderbolt)) {
      return Thunderbolt(k - l.thunderbolt[0]);
    } else if (In(k, l.adat)) {
      const u32 u = (k - l.adat[0]) / 8;
      return Int(kAdatOutMode, u) == 1 && (k - l.adat[0]) % 8 >= 2 ? KV_NOT_APPLICABLE : KV_OK;
    } else if (In(k, l.eq)) {
      kind = tKind::Eq;
      offset = k - l.eq[0];
    } else if (In(k, l.biquad)) {
      kind = tKind::Biquad;
      offset = k - l.biquad[0];
    } else {
      u32 slot, index;
      if (!CardChannel(&slot, &index)) return KV_OK;
      float t;
      if (!Read(kDstType, k, &t)) return KV_OK;
      const int type = Trunc(t);
      if (type >= 27 && type <= 42) {
        // A MADI card's upper 64 channels are its second port.
        const u32 port = index >= 64 ? 2 : 1;
        offset = index % 64;
        // Option mode rows 0 and 1 belong to the module ports, so card slot 0 starts at row 2.
        const int o = Int(kOptionMode, slot + 2);
        if (o == 1) {
          kind = tKind::Madi;
          // MADI keys 0 to 2 are the coaxial port and the two module ports. Cards follow with two
          // each: slot 0 has 3 and 4, slot 7 has 17 and 18.
          madiKey = 2 * slot + 3 + (port == 2 ? 1 : 0);
          if (port == 2 && On(kRedundancy, slot + 1)) return KV_CONFLICT;
        } else {
          kind = o == 2 ? tKind::Hotlink : tKind::Plain;
        }
      } else if (type >= 44 && type <= 51) {
        return Count(kDanteTx, static_cast<u32>(type - 43), index);
      } else if (type == 55) {
        kind = tKind::Eq;
        offset = index;
      } else if (type >= 8 && type <= 23) {
        return DigiLink(static_cast<u32>((type - 8) / 2 + 1), CardOffset(index));
      } else {
        return KV_OK;
      }
    }
    return RateLimit(kind, madiKey, offset);
  }

  // Channels an interface carries at the unit's current sample rate.
  tKvResult RateLimit(tKind kind, u32 madiKey, u32 offset) const {
    // Must come before the rate is read, so that these kinds pass even when the rate row is
    // missing.
    if (kind == tKind::Hotlink || kind == tKind::None) return KV_OK;
    float rate;
    if (!Read(kActSampleRate, 0, &rate)) return KV_NOT_FOUND;
    const int r = Trunc(rate);
    bool ext = true;
    bool dsd = false;
    if (kind == tKind::Madi) {
      float usage;
      // A missing row counts as the larger frame, so 56, 28, 14 and 7 channels apply only when the
      // row exists and holds 0. Plain ports keep the default and get the larger numbers.
      ext = !Read(kMadiFrameUsage, madiKey, &usage) || usage != 0.0f;
      float mode;
      // Card ports, whose keys are above 2, count as set whatever their mode row holds, provided
      // the firmware is late enough.
      dsd = m_late && ((Read(kMadiDsdMode, madiKey, &mode) && mode == 1.0f) || madiKey > 2);
    }
    int limit = kNoLimit;
    switch (kind) {
      case tKind::Eq:
        limit = r == 2 || r == 3   ? 64
                : r == 4 || r == 5 ? 32
                : r == 6 || r == 7 ? 0
                : r == 8 || r == 9 ? 16
                                   : kNoLimit;
        break;
      case tKind::Biquad:
        // The range holds 1024 channels and stays whole at the lower rates. The limit of 0 at
        // rates 6 and 7 refuses all of them.
        limit = r == 4 || r == 5 ? 512 : r == 6 || r == 7 ? 0 : r == 8 || r == 9 ? 256 : kNoLimit;
        break;
      case tKind::ZelLink:
        limit = r == 2 || r == 3 ? 64 : r >= 4 && r <= 6 ? 32 : r >= 7 && r <= 9 ? 16 : kNoLimit;
        break;
      case tKind::DanteMain:
        limit = r == 2 || r == 3 ? 32 : r >= 4 && r <= 6 ? 16 : kNoLimit;
        break;
      case tKind::Madi:
      case tKind::Plain:
        switch (r) {
          case 0:
          case 1:
            limit = ext ? kNoLimit : 56;
            break;
          case 2:
          case 3:
            limit = ext ? 32 : 28;
            break;
          case 4:
          case 5:
            limit = ext ? 16 : 14;
            break;
          case 6:
            limit = dsd ? (ext ? 16 : 14) : 24;
            break;
          case 7:
            limit = m_late ? (ext ? 8 : 7) : 0;
            break;
          case 8:
          case 9:
            limit = ext ? 8 : 7;
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
    // The test for no limit must stay first, since every offset is at least -1.
    return limit != kNoLimit && static_cast<int>(offset) >= limit ? KV_NOT_APPLICABLE : KV_OK;
  }

  // Held by reference, so the adapter must outlive the checker.
  const CIpUnitAdapt& m_a;
  u32 m_id;
  u32 m_k;
  bool m_secondGen;
  bool m_late = false;
  bool m_latest = false;
};

}  // namespace

tKvResult CheckRouteChannel(const CIpUnitAdapt& adapt, u32 paramId, u32 key) {
  // Other parameters pass before the values are tested, so they get KV_OK even from an adapter
  // that has none.
  if (paramId != kCrossPoint && paramId != kSrcType && paramId != kDstType) return KV_OK;
  if (!adapt.HasValues()) return KV_BAD_ARG;
  return CRouteCheck(adapt, paramId, key).Run();
}
