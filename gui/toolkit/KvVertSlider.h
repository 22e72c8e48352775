#pragma once

// The editor's fader: a vertical slider on a rounded track with an optional groove, an optional
// scale (linear, or in dB along the fader taper) and a mark ring in a colour of the owner's choice
// (a grouped channel's colour). Values set through setValue are throttled to one per tick; the
// wheel acts only while the fader has the focus; Tab goes to the tab callback, Escape gives the
// focus up. A dimmed (disabled) fader is composed off screen so its alpha applies to the whole face.

#include "gui/toolkit/ControlFaces.h"
#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/LayerCache.h"
#include "gui/toolkit/ValueThrottle.h"
#include "platform/view/Vstgui.h"

class CKvVertSlider : public CVerticalSlider, public IKvTab, public CKvGuiElem {
 public:
  // The vertical style bit is always added.
  CKvVertSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
                CBitmap* handle, CBitmap* background, const CPoint& offset, bool groove,
                int32 style = kBottom);

  // Face and focus face; derives the track's shades. No redraw.
  void SetColours(const CColor& face, const CColor& focusFace);
  // The scale: mark count (0 = none), first label value and step, one decimal; dbScale puts the
  // taper's fixed labels instead.
  void SetScale(int markCount, float topValue, float step, bool decimals);
  void SetDbScale(bool on) { dbScale = on; }
  bool GetDbScale() const { return dbScale; }
  int GetMarkCount() const { return markCount; }
  // The mark ring: shown while enabled and not suppressed.
  void SetMarkColour(const CColor& colour) { markColour = colour; }
  void SetMarkEnabled(bool on) { markEnabled = on; }
  void SetMarkSuppressed(bool on) { markSuppressed = on; }
  CColor GetMarkColour() const { return markColour; }
  bool GetMarkEnabled() const { return markEnabled; }
  bool GetMarkSuppressed() const { return markSuppressed; }
  CColor GetFaceColour() const { return face; }
  CColor GetFocusFaceColour() const { return focusFace; }

  // IKvTab
  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;

  // Throttled: an in-range value within the tick of the last one taken is dropped.
  void setValue(float value) override;
  void draw(CDrawContext* context) override;
  using CVerticalSlider::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  void takeFocus() override;
  void looseFocus() override;

 private:
  void drawFace(CDrawContext* context);
  // Track, groove and scale: what changes only with size, colours, focus, mark and scale.
  void drawStatic(CDrawContext* context, const CColor& inner, bool ring);
  bool hasFocus() const;

  int markCount = 0;
  float topValue = 0;
  float step = 0;
  bool decimals = false;
  bool dbScale = false;
  CColor face = kGreyCColor;
  CColor focusFace = kGreyCColor;
  controlfaces::SShades shades;  // black until the first SetColours
  bool groove;
  CColor markColour = kBlackCColor;
  bool markEnabled = false;
  bool markSuppressed = true;
  CValueThrottle throttle{0};
  CLayerCache staticLayer{CLayerCache::kShared};
  IKvTabCallback* tabCallback = nullptr;
  int tabGroup = 0;
  unsigned tabIndex = 0;
};
