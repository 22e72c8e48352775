#pragma once

// A compact array of up to 256 one-pixel level meters, 24 px high, in blocks of 16 columns
// (1 px apart) with up to 8 blocks a row and rows 25 px apart. Reads the caller's contiguous
// level array (dB, one per meter; it must live as long as the array shows it) and draws only the
// columns whose extent changed, by copying from the skin's thin meter bitmaps (the changed bars of
// a row of blocks in one copy each for their lit and their unlit parts).

#include "KvTypes.h"
#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvBitmaps;

class CKvPpmMulti : public CView, public CKvGuiElem {
 public:
  static constexpr unsigned kMaxMeters = 256;

  CKvPpmMulti(const CRect& rect, CFrame* frame, CKvBitmaps* editor);

  // Draws the meters whose extent changed (all with force); the array's rectangle, or an empty
  // one when nothing was drawn.
  CRect DrawMeters(CDrawContext* context, bool force);
  // Draws the listed meters (indices; those at or past the count are skipped) whose extent
  // changed: the pixels DrawMeters leaves when only these meters' levels changed since the last
  // drawing. The array's rectangle, or an empty one when nothing was drawn.
  CRect DrawListed(CDrawContext* context, const u16* meters, unsigned count);
  void draw(CDrawContext* context) override;

  unsigned GetCount() const { return m_count; }
  void SetCount(unsigned count) { m_count = count < kMaxMeters ? count : kMaxMeters; }
  unsigned GetBlocksPerRow() const { return m_blocksPerRow; }
  void SetBlocksPerRow(unsigned blocks) { m_blocksPerRow = blocks < 1 ? 1 : blocks > 8 ? 8 : blocks; }
  void SetLevels(const float* levels) { m_levels = levels; }
  const float* GetLevels() const { return m_levels; }
  float GetDrawnExtent(unsigned meter) const { return meter < kMaxMeters ? m_drawn[meter] : 0; }

 private:
  // The extent of meter i (0-based, below the count) from its level.
  float ExtentOf(unsigned i) const;
  class CBatch;

  [[maybe_unused]] CKvBitmaps* m_editor;
  [[maybe_unused]] CFrame* m_frame;
  SharedPointer<CBitmap> m_lit;
  SharedPointer<CBitmap> m_background;
  unsigned m_count = 0;
  unsigned m_blocksPerRow = 8;
  const float* m_levels = nullptr;
  float m_drawn[kMaxMeters] = {};
  float m_fullScale;
};
