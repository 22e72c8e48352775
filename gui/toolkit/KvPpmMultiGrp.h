#pragma once

// The view group that holds one compact meter array (its only member, at offset (0, 0), shown,
// without mouse input): it sizes the array to the number of levels and draws it at once on the
// frame's back buffer.

#include "gui/toolkit/KvPpmMulti.h"
#include "gui/toolkit/ViewGroup.h"

class CKvPpmMultiGrp : public CViewGroup {
 public:
  // blocksPerRow: 1..8 (0 becomes 1, more than 8 becomes 8).
  CKvPpmMultiGrp(const CRect& rect, CFrame* frame, CKvBitmaps* editor, unsigned blocksPerRow);

  // Shows count meters (at most 256) of levels; resizes the array when the count changed and
  // draws it (forced after a resize). Nothing without levels.
  void SetLevels(unsigned count, const float* levels);
  // The same when only the listed meters' levels changed since the last call: only those are
  // drawn (all of them after a resize, or when the array was not drawn last time).
  void SetLevels(unsigned count, const float* levels, const u16* changed, unsigned changedCount);
  // Whether the call above with count meters would draw just the listed meters now (the array was
  // drawn, keeps its count and lies on the frame in the area the back buffer holds); when not,
  // it would not read the list.
  bool DrawsListed(unsigned count) const;
  void SetMeterOffset(const CPoint& offset);
  // Shows or hides the array.
  void SetAvailable(bool shown);
  // The array's width and height at (0, 0); false without an array.
  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;

  CKvPpmMulti* GetMeters() const { return m_meters; }
  // Levels were set that the array did not draw (it was not on the frame).
  bool IsUndrawn() const { return m_undrawn; }

 private:
  CKvBitmaps* m_editor;
  CKvPpmMulti* m_meters = nullptr;  // held by the member table
  bool m_undrawn = true;            // levels were set that the array did not draw
};
