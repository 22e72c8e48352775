#pragma once

// The rounded background panel of strips, arrays and sections: an outer ring and an inner face,
// raised or flat, optionally highlighted or hidden. MakeBackPanel makes the flat panel every
// section lies on: never dimmed, never hit by the mouse.

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvBack : public CView, public CKvGuiElem {
 public:
  CKvBack(const CRect& rect, double radius, bool raised);

  // Face colour = colour; the ring is colour x shade (shade < 0: 0.7 raised, 0.2 flat). No redraw.
  void SetColour(const CColor& colour, double shade = -1);
  void SetHighlightColour(const CColor& colour) { m_highlightColour = colour; }
  void SetHighlight(bool highlight);
  bool GetHighlight() const { return m_highlighted; }
  void SetHidden(bool hidden);
  bool IsHidden() const { return m_hidden; }

  CColor GetColour() const { return m_faceColour; }
  CColor GetRingColour() const { return m_ringColour; }
  CColor GetHighlightColour() const { return m_highlightColour; }
  double GetRadius() const { return m_radius; }
  bool IsRaised() const { return m_raised; }

  // Also called by derived panels to paint a panel into their own drawing.
  void draw(CDrawContext* context) override;

 protected:
  CColor m_faceColour = kGreyCColor;
  CColor m_highlightColour;
  CColor m_ringColour = kBlackCColor;
  double m_radius;
  bool m_raised;
  bool m_highlighted = false;
  bool m_hidden = false;
};

// A new flat panel (radius 2) in colour that the caller owns (one reference).
CKvBack* MakeBackPanel(const CColor& colour, const CRect& rect);
