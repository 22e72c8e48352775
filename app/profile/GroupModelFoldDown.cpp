// Fold-down matrices: new matrices and their default coefficients.

#include "GroupModel.h"

#include "IKvParams.h"

namespace {

// Channel codes the default coefficients name.
constexpr int L = 0x100, R = 0x200, C = 0x300, LFE = 0x600, S = 0x700;
constexpr int LS1 = 0x800, LS2 = 0x801, RS1 = 0x900, RS2 = 0x901, LR1 = 0xA00, RR1 = 0xB00;
constexpr int kStereo = 0x20, kLcr = 0x30, k51 = 0x50, k71 = 0x60, k91 = 0x70;

// Matrices fold the presets from Mono up: sources up to 9.1.6, destinations up to 9.1.4.
constexpr unsigned kSourceFormats = 16;
// Both counts are leading positions of the format table that MatrixFormat searches, so raising one
// lets further formats into matrices.
constexpr unsigned kDestinationFormats = 15;

// A passing cell and a silent one can both hold gain 0, so only `on` tells them apart.
struct SCoefficient {
  bool on = false;
  float gain = 0.0f;
};

// The default coefficient of the cell from input channel `in` to output channel `out` of a matrix
// from format `src` (nIn channels) to format `dst` (nOut channels).
SCoefficient DefaultCoefficient(int src, int dst, int nIn, int nOut, int in, int out) {
  // The rules run from general to specific and a later match replaces an earlier one, so their
  // order matters: LS1 to LS1 from 8 to 6 channels starts at 0 and ends at -3.
  SCoefficient c;
  if (in == out) c = {true, 0.0f};
  // The output is not tested, so the centre feeds both stereo channels equally.
  if (in == C && dst == kStereo) c = {true, -3.0f};
  if (in == LFE || in == S) {
    if (dst == kStereo)
      c = {true, -6.0f};
    else if (dst == kLcr && out == C)
      c = {true, -3.0f};
  }
  // Surround channels of 5.1, 7.1 and 9.1 go into the front or the fewer surround channels.
  if (src == k51 || src == k71 || src == k91) {
    if (dst == kStereo || dst == kLcr) {
      // The more input channels, the lower each surround: 6 inputs give -6, 8 give -9 and 10 give
      // -12.
      const float g = 3.0f - 1.5f * static_cast<float>(nIn);
      if (out == L && (in == LS1 || in == LS2 || in == LR1)) c = {true, g};
      if (out == R && (in == RS1 || in == RS2 || in == RR1)) c = {true, g};
    } else {
      // Only the channels lost count: 8 into 6 gives -3, while equal counts give 0 and leave a
      // like-to-like cell unchanged.
      const float g = -1.5f * static_cast<float>(nIn - nOut);
      if (out == LS1 && (in == LS1 || in == LS2 || (in == LR1 && dst == k51))) c = {true, g};
      if (out == RS1 && (in == RS1 || in == RS2 || (in == RR1 && dst == k51))) c = {true, g};
      if (out == S && (in == LS1 || in == LS2 || in == LR1 || in == RS1 || in == RS2 || in == RR1))
        c = {true, g};
    }
  }
  if (!c.on) c.gain = 0.0f;
  return c;
}

}  // namespace

const SGroupFormat* CGroupModel::MatrixFormat(int formatId, bool source) const {
  const unsigned usable = source ? kSourceFormats : kDestinationFormats;
  for (unsigned p = 0; p < usable; ++p) {
    const SGroupFormat& f = m_formats[p];
    // Id 0 never matches, and a format without channels is refused, which keeps the divisions by
    // the output count in ResetFoldDown valid.
    if (f.id == formatId && f.id != 0) return f.channelCount > 0 ? &f : nullptr;
  }
  return nullptr;
}

// Builds the group without entering it in the table, hence id -1. The caller owns the result, and
// its cells carry no coefficients yet; ResetFoldDown writes those once the group can be found by
// id and its rows are ready.
std::unique_ptr<SGroup> CGroupModel::NewFoldDown(std::wstring name, int srcFormat, int dstFormat) {
  const SGroupFormat* src = MatrixFormat(srcFormat, true);
  const SGroupFormat* dst = MatrixFormat(dstFormat, false);
  if (!src || !dst || dst->channelCount > src->channelCount) return nullptr;
  auto g = std::make_unique<SGroup>();
  g->name = std::move(name);
  g->id = -1;
  g->type = GT_MATRIX;
  g->inFormat = srcFormat;
  g->outFormat = dstFormat;
  g->columns = static_cast<u32>(dst->channelCount);
  // Cells lie input by input: cell c joins input c / columns to output c % columns. With 6 inputs
  // and 2 outputs there are 12 cells, and cell 7 is input 3 to output 1.
  g->count = static_cast<u32>(src->channelCount * dst->channelCount);
  g->elements = std::make_unique<SElement[]>(g->count);
  for (u32 c = 0; c < g->count; ++c) g->elements[c].kind = EK_CELL;
  return g;
}

bool CGroupModel::ResetFoldDown(int groupId) {
  SGroup* g = FindGroup(groupId);
  if (!g) return false;
  const SGroupFormat* src = MatrixFormat(g->inFormat, true);
  const SGroupFormat* dst = MatrixFormat(g->outFormat, false);
  if (!src || !dst || dst->channelCount > src->channelCount) return false;
  const int nIn = src->channelCount;
  const int nOut = dst->channelCount;
  const u32 cells = static_cast<u32>(nIn * nOut);
  // The loop indexes the elements by the formats' channel counts, so a group whose size disagrees
  // is refused before anything changes.
  if (g->count != cells || !g->elements) return false;

  g->option = 0;
  g->number = 0;
  // Without a processing the cells' own fields are still reset, but no rows are written.
  IKvParams* params = MonProc() ? MonProc()->GetParams() : nullptr;
  for (u32 c = 0; c < cells; ++c) {
    // Row writes reach the parameter observers, which may change the model: find the group again.
    g = FindGroup(groupId);
    if (!g || g->count != cells) break;
    SElement& cell = g->elements[c];
    cell.kind = EK_CELL;
    cell.ref = 0;
    cell.unit = 0;
    const SCoefficient k = DefaultCoefficient(src->id, dst->id, nIn, nOut, src->layout[c / nOut].code,
                                              dst->layout[c % nOut].code);
    if (!params || !cell.rowsReady) continue;
    // The row numbers are copied because the first SetValue may already lead an observer to
    // replace the elements, which would leave `cell` dangling for the writes after it.
    const SElement rows = cell;
    params->SetValue(rows.rowLevel, k.gain, nullptr, 0, false, 0, 0, false, false);
    params->SetValue(rows.rowActive, k.on ? 1.0f : 0.0f, nullptr, 0, false, 0, 0, false, false);
    params->SetValue(rows.rowMute, 0.0f, nullptr, 0, false, 0, 0, false, false);
    params->SetValue(rows.rowPan, 0.0f, nullptr, 0, false, 0, 0, false, false);
    params->SetValue(rows.rowPhase, 0.0f, nullptr, 0, false, 0, 0, false, false);
    params->SetValue(rows.rowSolo, 0.0f, nullptr, 0, false, 0, 0, false, false);
  }
  return true;
}
