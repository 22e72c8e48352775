#pragma once

// A two-colour indicator: a plain rectangle with a ring, its inside in the on colour while the
// value is above 0.5 and in the off colour otherwise. All three colours are white at first.

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvLed : public CControl, public CKvGuiElem {
 public:
  CKvLed(const CRect& size, int32 tag);

  void SetColours(const CColor& on, const CColor& off, const CColor& ring);
  void draw(CDrawContext* context) override;

 private:
  CColor onColour = kWhiteCColor;
  CColor offColour = kWhiteCColor;
  CColor ringColour = kWhiteCColor;
};
