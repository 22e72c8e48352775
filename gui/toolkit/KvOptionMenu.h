#pragma once

// The editor's drop-down choice: its face is only its bitmaps and the current entry's text (the
// menu is transparent). While the popup is open the click background is shown, drawn at once
// rather than at the next idle pass, since the popup holds the loop.

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvOptionMenu : public COptionMenu, public CKvGuiElem {
 public:
  CKvOptionMenu(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                CBitmap* bgWhenClick, int32 style = 0);

  void setValue(float value) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  void looseFocus() override;

 private:
  // With a click background: the face now, into the frame's back buffer (or dirty without one).
  void redrawFace();
};
