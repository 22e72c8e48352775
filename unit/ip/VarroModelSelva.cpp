// The model rules of the units with a fixed set of inputs and outputs: the Selva desktop monitor
// controller and the Ralda and Raldyn compact converters (of which only identity, hardware
// status, network settings and the front panel are controlled).

#include "CardKinds.h"
#include "ModelBuild.h"
#include "RouteChannels.h"
#include "VarroAdapt.h"

namespace {

using RC = CRouteChannels;

// The highest block laid out below ends at 1279; channels above it stay unset.
constexpr u32 kChannels = 2048;

// With no card slots the channel map is fixed, and only the Thunderbolt block from 512 depends on
// the hardware. Channels 0 to 17 have type 0 as sources and type 1 as destinations. The numbers
// between the blocks are left unset.
void LayOutSelvaChannels(bool tb, RC& ch) {
  for (u32 k = 0; k < kChannels; ++k) {
    if (k <= 17)
      ch.Set(k, 0, 1, RC::kAll);
    else if (k <= 21)
      ch.Set(k, 1, RC::kAll);
    else if (k >= 32 && k <= 39)
      ch.Set(k, 4, RC::kAll);
    else if (k >= 40 && k <= 47)
      ch.Set(k, 5, RC::kAll);
    else if (k >= 64 && k <= 95)
      ch.Set(k, 54, RC::kCross | RC::kSources);
    else if (k >= 128 && k <= 159)
      ch.Set(k, 6, RC::kAll);
    else if (k >= 160 && k <= 191)
      ch.Set(k, 7, RC::kAll);
    else if (k >= 192 && k <= 207)
      ch.Set(k, 55, RC::kAll);
    else if (k >= 224 && k <= 239)
      ch.Set(k, 56, RC::kAll);
    else if (k >= 256 && k <= 319)
      ch.Set(k, 43, RC::kAll);
    else if (k >= 512 && k <= 575 && tb)
      ch.Set(k, 52, RC::kAll);
    else if (k >= 1024 && k <= 1279)
      ch.Set(k, 57, RC::kAll);
  }
}

std::wstring Numbered(const wchar_t* base, u32 n, const wchar_t* suffix = L"") {
  return base + std::to_wstring(n) + suffix;
}

}  // namespace

// Only the Thunderbolt module and the firmware version vary between units, so the rules use
// literal row numbers. Both must be read, and the channel map laid out, before the pass, whose
// callback reads them by reference.
bool CVarroAdapt::BuildSelvaTables() {
  CModelBuild b(*this);
  const bool tb = b.KindAt(1) == tCardKind::ThunderboltModule;
  const u32 fw = b.Version(CModelBuild::kMainBoardKey, L"cpufw");
  SetFirmwareVersion(fw);

  m_streamCapacity = 255;
  m_encodingA = true;

  RC channels(kChannels);
  LayOutSelvaChannels(tb, channels);

  b.ActivationPass([&](u32 id, u32 first, u32 count) {
    auto keys = [&](u32 from, u32 to, auto fn) {
      // Rows are counted from the start of the group, and the inclusive upper bound is cut off at
      // count, so a group shorter than a rule expects is handled as far as it goes.
      for (u32 k = from; k <= to && k < count; ++k) fn(first + k, k);
    };
    auto activate = [&](u32 from, u32 to) { keys(from, to, [&](u32 row, u32) { b.Activate(row); }); };
    auto allValues = [&](u32 from, u32 to) { keys(from, to, [&](u32 row, u32) { b.AllValues(row); }); };
    // Used as an upper bound it means "to the end of the group": k <= kAll holds for any u32, and
    // the k < count test ends the loop.
    constexpr u32 kAll = 0xFFFFFFFFu;

    // Routing rows that this call handles are finished here, and the switch is skipped for them.
    if (b.ApplyRouteRows(id, first, count, channels, false, true)) return;
    switch (id) {
      case 0x10000:
      case 0x10008:
        // Rows 0 and 1 are the microphone inputs and 2 to 17 the line inputs, as the names under
        // 0x180029 show. Line inputs offer only value 0, so there is nothing to choose.
        keys(0, kAll, [&](u32 row, u32 k) {
          if (k <= 1)
            b.Values(row, {1, 2});  // value 2 only where the list reaches it
          else if (k <= 17)
            b.Values(row, {0});
          else
            b.Activate(row);
        });
        break;
      case 0x10009:
      case 0x20009:
      case 0x80010:
      case 0x80018:
      case 0x80090:
      case 0x800d8:
      case 0x800d9:
      case 0x200010:
      case 0x20001a:
      case 0x20001b:
      case 0x200028:
      case 0x200030:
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
      case 0x1000088:
      case 0x1000089:
      case 0x2000000:
      case 0x2000008:
        allValues(0, kAll);
        break;
      case 0x10010:
      case 0x10011:
      case 0x10020:
        allValues(0, 1);
        break;
      case 0x10028:
      case 0x10038:
        allValues(0, 17);
        break;
      case 0x10048:
        keys(2, 17, [&](u32 row, u32) {
          b.Activate(row);
          b.SetMax(row, 24.0f);
        });
        break;
      case 0x20008:
        // Row 0 is activated with its range unchanged, rows 1 to 16 are the line outputs, and rows
        // 17 and 18 are the headphones, whose maximum is 19 from firmware 105 and 16 below it.
        keys(0, 18, [&](u32 row, u32 k) {
          b.Activate(row);
          if (k >= 1 && k <= 16) {
            // SetRange replaces both ends of the range, so the row's present maximum is read first
            // and passed back; only the lower end really changes in that pair of limits.
            const CIpUnitAdapt::SRowRange r = RowRange(row);
            b.SetRange(row, -66.0f, r.max, -66.0f, 18.0f);
          } else if (k >= 17) {
            const float max = fw >= 105 ? 19.0f : 16.0f;
            b.SetRange(row, -80.0f, max, -80.0f, max);
            b.SetDefault(row, -30.0f);
          }
        });
        break;
      case 0x20010:
      case 0x20011:
      case 0x20013:
        activate(0, 18);
        break;
      case 0x20012:
        if (fw >= 1000812) activate(17, 18);
        break;
      case 0x20030:
        activate(0, 21);
        break;
      case 0x80000:
      case 0x80098:
      case 0x80008:
        keys(0, kAll, [&](u32 row, u32) { b.Values(row, {0, 1, 2, 3, 4, 5}); });
        break;
      case 0x80020:
        activate(1, 5);
        break;
      case 0x80028:
        keys(0, kAll, [&](u32 row, u32) {
          b.Values(row, {0, 3, 4, 5, 6, 7});
          if (tb) b.Offer(row, 8, true);
        });
        break;
      case 0x80078:
        allValues(0, 0);
        break;
      case 0x80080:
        keys(0, kAll, [&](u32 row, u32 k) {
          // Every row in the group gets the default, but only the first two are given a value to
          // offer.
          b.SetDefault(row, 5.0f);
          if (k <= 1) b.Values(row, {5});
        });
        break;
      case 0x800a8:
      case 0x800b0:
      case 0x800b8:
      case 0x800c0:
      case 0x800c9:
        activate(0, 2);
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
        allValues(0, 0);
        break;
      case 0x80110:
        // Needs both the module and firmware 1000801 or later; the firmware alone is not enough.
        if (tb && fw >= 1000801) activate(0, kAll);
        break;
      case 0x800e0:
      case 0x800e1:
        allValues(0, 4);
        if (tb) allValues(5, 5);
        break;
      case 0x800f0:
        activate(0, 1);
        break;
      case 0x180000:
      case 0x180008:
        if (count == 0) break;
        // The source list starts with type 0 and the destination list with type 1; the rest is
        // common to both. The numbers must match the types set in LayOutSelvaChannels. Type 52 is
        // added only with Thunderbolt, as its channels are.
        b.Values(first, {id == 0x180000 ? 0u : 1u, 4, 5, 6, 7, 43});
        if (tb) b.Offer(first, 52, true);
        break;
      case 0x180029:
        keys(0, 17, [&](u32 row, u32 k) {
          b.Activate(row);
          b.SetText(row, k <= 1 ? Numbered(L"Mic/inst ", k + 1) : Numbered(L"Line ", k - 1));
        });
        break;
      case 0x180031:
        keys(0, 21, [&](u32 row, u32 k) {
          b.Activate(row);
          if (k <= 1)
            b.SetText(row, k == 0 ? L"Mon L" : L"Mon R");
          else if (k <= 17)
            b.SetText(row, Numbered(L"Line ", k - 1));
          else
            b.SetText(row, Numbered(L"Headphone ", (k - 18) / 2 + 1, k % 2 == 0 ? L"L" : L"R"));
        });
        break;
      case 0x180038:
        activate(0, 3);
        break;
      case 0x190030:
      case 0x190038:
      case 0x190040:
      case 0x190048:
      case 0x190050:
        // The maximum is set on every row of the group, including those past 255 that are not
        // activated below.
        if (id == 0x190030)
          for (u32 k = 0; k < count; ++k) b.SetMax(first + k, 2048.0f);
        activate(0, 255);
        break;
      case 0x190060:
      case 0x190068:
      case 0x190070:
      case 0x190078:
      case 0x190080:
      case 0x190088:
      case 0x190089:
        // The first 8192 rows, which the second-generation units use for their card slots, are not
        // activated here. Only 256 rows after them are.
        allValues(8192, 8447);
        break;
      case 0x19008a:
        keys(1024, 1039, [&](u32 row, u32) {
          b.Activate(row);
          b.SetMax(row, 300.0f);
        });
        break;
      default:
        break;
    }
  });

  // There is one more output row than input rows, so row 18 is marked only as an output.
  for (u32 k = 0; k <= 18; ++k) {
    if (k <= 17) b.SetModelValue(0x2000000, k, 1.0f);
    b.SetModelValue(0x2000008, k, 1.0f);
  }
  // Rows 0, 17 and 18 are the main output and the two headphone outputs. For 0x20011 all three get
  // 2, while for 0x20013 row 0 gets 1.
  for (u32 k : {0u, 17u, 18u}) b.SetModelValue(0x20011, k, 2.0f);
  b.SetModelValue(0x20013, 0, 1.0f);
  b.SetModelValue(0x20013, 17, 2.0f);
  b.SetModelValue(0x20013, 18, 2.0f);
  return true;
}

// These units have no routing, so no channel map is built and the pass goes straight to the
// switch. An id that is not listed there is left untouched.
bool CVarroAdapt::BuildRaldaTables() {
  CModelBuild b(*this);
  const u32 fw = b.Version(CModelBuild::kMainBoardKey, L"cpufw");
  SetFirmwareVersion(fw);

  b.ActivationPass([&](u32 id, u32 first, u32 count) {
    // The last argument chooses between AllValues, for rows whose list values should also be
    // offered, and a plain Activate.
    auto keys = [&](u32 from, u32 to, bool values) {
      for (u32 k = from; k <= to && k < count; ++k) {
        if (values)
          b.AllValues(first + k);
        else
          b.Activate(first + k);
      }
    };
    constexpr u32 kAll = 0xFFFFFFFFu;
    switch (id) {
      case 0x1000000:
      case 0x1000008:
      case 0x1000020:
      case 0x1000028:
      case 0x1000038:
      case 0x1000088:
      case 0x200000:
      case 0x200008:
      case 0x200018:
      case 0x200020:
      case 0x200028:
        keys(0, kAll, true);
        break;
      case 0x1000048:
      case 0x1000050:
      case 0x1000058:
      case 0x1000060:
      case 0x1000068:
      case 0x800a8:
      case 0x800b0:
      case 0x800b8:
      case 0x800c0:
      case 0x800c9:
        // Only the first row of each of these groups is used, even where the group has more.
        keys(0, 0, false);
        break;
      case 0x200010:
        keys(0, 11, true);
        break;
      case 0x200019:
        if (fw >= 12) keys(0, kAll, true);
        break;
      default:
        break;
    }
  });
  return true;
}
