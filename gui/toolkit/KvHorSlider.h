#pragma once

// The editor's pan slider: a horizontal slider on a rounded track with an optional groove and a
// text of the position ("30% left", "center", "12% right"). Throttled and focus-bound like the
// fader; its tab position and callback are given by the strip that holds it.

#include "gui/toolkit/ControlFaces.h"
#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/LayerCache.h"
#include "gui/toolkit/ValueThrottle.h"
#include "platform/view/Vstgui.h"

class CKvHorSlider : public CHorizontalSlider, public CKvGuiElem {
 public:
  CKvHorSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
               CBitmap* handle, CBitmap* background, const CPoint& offset, bool groove, int32 style = kLeft);

  void SetColours(const CColor& face, const CColor& focusFace);
  CColor GetFaceColour() const { return face; }
  // The Tab stop that the holding strip gives it.
  void SetTab(IKvTabCallback* callback, int group, unsigned index);
  void SetTabCallback(IKvTabCallback* callback) { tabCallback = callback; }
  int GetTabGroup() const { return tabGroup; }
  unsigned GetTabIndex() const { return tabIndex; }
  IKvTabCallback* GetTabCallback() const { return tabCallback; }

  // The position text for a value.
  static std::string PanText(float value);

  void setValue(float value) override;
  void draw(CDrawContext* context) override;
  using CHorizontalSlider::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  void takeFocus() override;
  void looseFocus() override;

 private:
  CColor face = kGreyCColor;
  CColor focusFace = kGreyCColor;
  controlfaces::SShades shades;  // black until the first SetColours
  bool groove;
  CValueThrottle throttle{0};
  CLayerCache staticLayer{CLayerCache::kShared};  // track and groove
  IKvTabCallback* tabCallback = nullptr;
  int tabGroup = 0;
  unsigned tabIndex = 0;
};
