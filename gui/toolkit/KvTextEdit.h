#pragma once

// The editor's value and name edit: a rounded face (or a background bitmap) with its text, drawn
// upright or turned by 90 degrees. A vertical edit opens its native field horizontally over its
// turned rect and comes back upright when the field closes. While the field is open it shows a
// light grey back with black text. Alt at the left press holds the single-edit flag until the
// commit; Tab while open commits as Return and goes to the tab callback.

#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/LayerCache.h"
#include "platform/view/Vstgui.h"

class CKvTextEdit : public IKvTab, public CTextEdit, public CKvGuiElem {
 public:
  CKvTextEdit(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr text,
              CBitmap* background, int32 style = 0, bool vertical = false);

  // Face and ring (face x 0.7); no redraw.
  void SetColours(const CColor& face);
  CColor GetFaceColour() const { return face; }
  CColor GetRingColour() const { return ring; }
  bool IsVertical() const { return vertical; }
  // The rect the edit has when its field is closed.
  const CRect& GetStoredRect() const { return storedRect; }

  // IKvTab
  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  void takeFocus() override;
  void looseFocus() override;
  void setViewSize(const CRect& rect, bool invalid = true) override;

 protected:
  void calculateTruncatedText(CCoord availableWidth) override;

 private:
  CColor face = kGreyCColor;
  CColor ring = kBlackCColor;
  bool vertical;
  CRect storedRect;
  CLayerCache faceLayer{CLayerCache::kShared};
  IKvTabCallback* tabCallback = nullptr;
  int tabGroup = 0;
  unsigned tabIndex = 0;
  bool coloursSaved = false;
  CColor savedBack;
  CColor savedFont;
};
