/*
 * Holds the constant tables of channels, speaker layouts and group formats, plus a lookup by
 * format id. The named texts are the one source of codes and names: the type table and the layouts
 * copy their rows, and a format row pairs an id and a title with a pointer to a layout and its
 * length. A reader goes from an id through FindGroupFormat to a format row, and from there through
 * the layout to its channels in order.
 */
#include "shared/ChannelTables.h"

#include <iterator>

#include "shared/TableInit.h"

namespace {
// Rows of ChannelNameTexts, by short name.
// clang-format off
enum Named : int {
  // Each enumerator's value is a row index, so this list and the rows of ChannelNameTexts must
  // keep the same order: Ls1 is 9 and picks the row with code 0x800 and short name "Ls1". A row
  // added in one place but not the other shifts the names after it.
  L, R, C, LC, RC, Lfe, S, Ls, Rs, Ls1, Rs1, Ls2, Rs2, Lr, Rr, Lt, Rt, Lt1, Rt1, Lt2, Rt2, Lt3, Rt3,
};
// clang-format on
}  // namespace

// The order of the definitions below is their build order: the layouts and the type table copy
// the named texts, and the format table points at the layouts.

// clang-format off
const ChannelDef ChannelNameTexts[23] KV_TABLE_INIT = {
    {0x100, L"Left", L"L"},
    {0x200, L"Right", L"R"},
    {0x300, L"Center", L"C"},
    {0x400, L"Left Center", L"LC"},
    {0x500, L"Right Center", L"RC"},
    {0x600, L"Low freq. effect", L"Lfe"},
    {0x700, L"Mono surround", L"S"},
    {0x800, L"Left side", L"Ls"},
    {0x900, L"Right side", L"Rs"},
    {0x800, L"Left side 1", L"Ls1"},
    {0x900, L"Right side 1", L"Rs1"},
    {0x801, L"Left side 2", L"Ls2"},
    {0x901, L"Right side 2", L"Rs2"},
    {0xA00, L"Left rear", L"Lr"},
    {0xB00, L"Right rear", L"Rr"},
    {0xC00, L"Left top", L"Lt"},
    {0xD00, L"Right top", L"Rt"},
    {0xC00, L"Left top 1", L"Lt1"},
    {0xD00, L"Right top 1", L"Rt1"},
    {0xC01, L"Left top 2", L"Lt2"},
    {0xD01, L"Right top 2", L"Rt2"},
    {0xC02, L"Left top 3", L"Lt3"},
    {0xD02, L"Right top 3", L"Rt3"},
};

// The row index must equal the code's high part: Rr sits in row 11 and has code 0xB00. Where
// several names share a type, the unnumbered one stands here, such as Ls rather than Ls1.
const ChannelDef ChannelTypeTable[14] KV_TABLE_INIT = {
    {0x000, L"None", L""},
    ChannelNameTexts[L],
    ChannelNameTexts[R],
    ChannelNameTexts[C],
    ChannelNameTexts[LC],
    ChannelNameTexts[RC],
    ChannelNameTexts[Lfe],
    ChannelNameTexts[S],
    ChannelNameTexts[Ls],
    ChannelNameTexts[Rs],
    ChannelNameTexts[Lr],
    ChannelNameTexts[Rr],
    ChannelNameTexts[Lt],
    ChannelNameTexts[Rt],
};

namespace {
namespace ChannelLayouts {

#define N(x) ChannelNameTexts[x]
const ChannelDef Mono[] KV_TABLE_INIT = {N(C)};
const ChannelDef Stereo[] KV_TABLE_INIT = {N(L), N(R)};
const ChannelDef F21[] KV_TABLE_INIT = {N(L), N(R), N(Lfe)};
// Array position is the channel's place in the format and does not follow the codes: here they run
// 0x100, 0x300, 0x200.
const ChannelDef Lcr[] KV_TABLE_INIT = {N(L), N(C), N(R)};
const ChannelDef Lcrs[] KV_TABLE_INIT = {N(L), N(C), N(R), N(S)};
const ChannelDef F51[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lfe)};
const ChannelDef F512[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lfe), N(Lt), N(Rt)};
// With two top pairs the numbered names are needed to tell them apart: Lt1 is 0xC00 and Lt2 is
// 0xC01.
const ChannelDef F514[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lfe),
                                         N(Lt1), N(Rt1), N(Lt2), N(Rt2)};
const ChannelDef F71[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lr), N(Rr), N(Lfe)};
const ChannelDef F712[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lr), N(Rr), N(Lfe),
                                         N(Lt), N(Rt)};
const ChannelDef F714[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lr), N(Rr), N(Lfe),
                                         N(Lt1), N(Rt1), N(Lt2), N(Rt2)};
const ChannelDef F716[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls), N(Rs), N(Lr), N(Rr), N(Lfe),
                                         N(Lt1), N(Rt1), N(Lt2), N(Rt2), N(Lt3), N(Rt3)};
const ChannelDef F91[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls1), N(Rs1), N(Ls2), N(Rs2), N(Lr), N(Rr),
                                        N(Lfe)};
const ChannelDef F912[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls1), N(Rs1), N(Ls2), N(Rs2), N(Lr), N(Rr),
                                         N(Lfe), N(Lt), N(Rt)};
const ChannelDef F914[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls1), N(Rs1), N(Ls2), N(Rs2), N(Lr), N(Rr),
                                         N(Lfe), N(Lt1), N(Rt1), N(Lt2), N(Rt2)};
const ChannelDef F916[] KV_TABLE_INIT = {N(L), N(C), N(R), N(Ls1), N(Rs1), N(Ls2), N(Rs2), N(Lr), N(Rr),
                                         N(Lfe), N(Lt1), N(Rt1), N(Lt2), N(Rt2), N(Lt3), N(Rt3)};
#undef N

}  // namespace ChannelLayouts
// clang-format on

// The channel count is the layout's own length, so the two cannot disagree.
template <std::size_t n>
constexpr int CountOf(const ChannelDef (&)[n]) {
  // The array reference lets the compiler deduce n, so F51 gives 6; a plain pointer would not
  // compile here.
  return static_cast<int>(n);
}
}  // namespace

// clang-format off
#define FORMAT(id, name, layout) {id, name, CountOf(ChannelLayouts::layout), ChannelLayouts::layout}
// FORMAT(0x50, L"5.1", F51) becomes {0x50, L"5.1", 6, ChannelLayouts::F51}. The row points at the
// layout without copying it. "Multi" is written out by hand because it has no array to measure, so
// its null layout must not be read.
const GroupFormatDef GroupFormatTable[17] KV_TABLE_INIT = {
    FORMAT(0x10, L"Mono", Mono),
    FORMAT(0x20, L"Stereo", Stereo),
    FORMAT(0x21, L"2.1", F21),
    FORMAT(0x30, L"LCR", Lcr),
    FORMAT(0x40, L"LCRS", Lcrs),
    FORMAT(0x50, L"5.1", F51),
    FORMAT(0x51, L"5.1.2", F512),
    FORMAT(0x52, L"5.1.4", F514),
    FORMAT(0x60, L"7.1", F71),
    FORMAT(0x61, L"7.1.2", F712),
    FORMAT(0x62, L"7.1.4", F714),
    FORMAT(0x63, L"7.1.6", F716),
    FORMAT(0x70, L"9.1", F91),
    FORMAT(0x71, L"9.1.2", F912),
    FORMAT(0x72, L"9.1.4", F914),
    FORMAT(0x73, L"9.1.6", F916),
    {0x80, L"Multi", 0, nullptr},
};
#undef FORMAT
// clang-format on

const std::wstring UnattachedText KV_TABLE_INIT = L"<unattached>";

const GroupFormatDef* FindGroupFormat(int id) {
  // Iterating by reference makes the returned address that of the table row itself, which the
  // caller must not free.
  for (const GroupFormatDef& format : GroupFormatTable)
    if (format.id == id) return &format;
  return nullptr;
}
