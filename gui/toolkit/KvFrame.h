#pragma once

// A framed panel: a border of the given width along the four edges, shaded from the border
// colour at the top to a quarter of it at the bottom, half transparent. The face is painted by
// derived panels (the section headers), which also use the second width and the highlight.

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvFrame : public CView, public CKvGuiElem {
 public:
  CKvFrame(const CRect& rect, double borderWidth, double secondWidth);

  void SetColour(const CColor& colour) { m_faceColour = colour; }
  void SetFrameColour(const CColor& colour) { m_frameColour = colour; }
  void SetHighlight(bool highlight);
  bool GetHighlight() const { return m_highlighted; }

  void draw(CDrawContext* context) override;

 protected:
  double m_borderWidth;
  double m_secondWidth;
  CColor m_faceColour = kGreyCColor;
  CColor m_frameColour;
  CColor m_thirdColour = kBlackCColor;
  bool m_highlighted = false;
};
