#pragma once

// Pieces the editor's controls share: the shades and rounded track of the sliders (with the mark
// ring), their groove, and the Tab and Escape keys of the sliders.

#include "gui/toolkit/KvTab.h"
#include "platform/view/Vstgui.h"

namespace controlfaces {

// The three shades of a slider face: face x 0.7 (the face's alpha), x 0.5 and x 0.3 (their own).
struct SShades {
  CColor face07 = kBlackCColor;
  CColor face05 = kBlackCColor;
  CColor face03 = kBlackCColor;
  void Derive(const CColor& face);
};

// The raised track: the rect in face x 0.7, its inner face (inset 0.7) in `inner`. With a ring
// colour the inner face is first filled in it and the face goes 2 px further in.
void DrawTrack(CDrawContext* context, const CRect& rect, const CColor& face07, const CColor& inner,
               const CColor* ring = nullptr);
// A groove: the rounded slot in face x 0.3 and x 0.5, then the black bar.
void DrawGroove(CDrawContext* context, const CRect& slot, const CRect& bar, const SShades& shades);

// Tab (to the callback, backwards with exactly Shift) and Escape (or Tab without a callback: the
// frame's focus goes) of a slider. 1 handled, -1 not handled (off a frame), 0 not such a key.
int32 SliderTabKeys(CView* view, const VstKeyCode& key, IKvTabCallback* callback, int group, unsigned index);

}  // namespace controlfaces
