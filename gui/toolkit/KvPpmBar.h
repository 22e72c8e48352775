#pragma once

// A single level meter bar with a peak marker, drawn by copying from two skin bitmaps: the lit
// bar (the full-scale bar in its zone colours) and the background. Only what changed is drawn:
// extents are rounded to even pixels, so tiny level changes draw nothing. The owner calls
// SetLevel and DrawLevels (without force, on the frame's back buffer) as values arrive; the
// frame's redraw paints the whole bar. Levels and peaks are shown as given (no ballistics).

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvPpmBar : public CView, public CKvGuiElem {
 public:
  // A bar growing upwards, or to the right when horizontal; the bitmaps have the bar's size.
  CKvPpmBar(const CRect& rect, CBitmap* lit, CBitmap* background, bool horizontal);

  void SetLevel(float level, float peak);
  // Draws what changed (everything with force); the bar's rectangle, or an empty one when
  // nothing was drawn.
  CRect DrawLevels(CDrawContext* context, bool force);
  void draw(CDrawContext* context) override;

  float GetLevel() const { return m_level; }
  float GetPeak() const { return m_peak; }
  // The unlit extent and the peak extent the last drawing left on screen (pixels).
  float GetDrawnExtent() const { return m_drawnExtent; }
  float GetDrawnPeakExtent() const { return m_drawnPeakExtent; }

 private:
  // The pixels from the top (from the right when horizontal) that a level leaves unlit.
  float Extent(float level, float length) const;

  float m_level = -127.5f;
  float m_peak = -128.0f;
  float m_fullScale;
  float m_drawnExtent = 0;
  float m_drawnPeakExtent = 0;
  SharedPointer<CBitmap> m_lit;
  SharedPointer<CBitmap> m_background;
  bool m_horizontal;
};
