#pragma once

// The editor's drop-down choice: its face is only its bitmaps and the current entry's text (the
// menu is transparent). While the popup is open the click background is shown, drawn at once
// rather than at the next idle pass, since the popup holds the loop.

#include <string>

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvOptionMenu : public COptionMenu, public CKvGuiElem {
 public:
  CKvOptionMenu(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                CBitmap* bgWhenClick, int32 style = 0);

  // The skin's menu faces carry their arrow in the rightmost kMenuArrowRoom pixels.
  static constexpr CCoord kMenuArrowRoom = 11;

  // Room at the right of the face that the text keeps clear of (the face's arrow); 0 by default.
  void setArrowRoom(CCoord room) { m_arrowRoom = room; }
  CCoord getArrowRoom() const { return m_arrowRoom; }
  // The text as drawn into width pixels: whole when it fits, else cut with an ellipsis.
  static std::string FitText(CDrawContext* context, const std::string& text, CCoord width);

  void setValue(float value) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  void looseFocus() override;

 private:
  // With a click background: the face now, into the frame's back buffer (or dirty without one).
  void redrawFace();

  CCoord m_arrowRoom = 0;
};
