#pragma once

// The base of everything drawn on a frame: a rectangle (in its parent's coordinates), drawing,
// mouse, wheel and key events, focus, visibility, alpha, a dirty flag for the frame's idle pass,
// and named attributes (the tooltip text and title among them).
//
// A view takes mouse input only while it is visible and both its mouse enabling and its enabled
// state are on. Switching the enabled state off draws the view at alpha 0.5 (unless its dimming
// is switched off); both changes mark it dirty.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseObject.h"
#include "ButtonState.h"
#include "Rect.h"
#include "SharedPointer.h"

namespace VSTGUI {

class CBitmap;
class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  // --- drawing ---
  virtual void draw(CDrawContext* context);
  // Draws the view for the given area (its parent clips to it) and leaves it clean.
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual void setDirty(bool state = true);
  virtual bool isDirty() const { return dirty; }
  // Leaves the view clean and has the frame redraw its area at the next paint.
  virtual void invalid();
  virtual void invalidRect(const CRect& rect);

  // --- mouse and keys (points in the parent's coordinates) ---
  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
  // The vertical wheel; distance in steps, positive away from the user.
  virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
  // Either wheel axis; the default passes the vertical axis to the form above.
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  // Whether a press at where belongs to this view (its mouseable area by default).
  virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);
  // 1 when handled, -1 when not.
  virtual int32 onKeyDown(VstKeyCode& keyCode);
  virtual int32 onKeyUp(VstKeyCode& keyCode);

  virtual void setMouseEnabled(bool state = true) { mouseEnabled = state; }
  bool getMouseEnabled() const { return mouseEnabled; }
  virtual void setEnabledState(bool state);
  bool getEnabledState() const { return enabledState; }
  void setDimWhenDisabled(bool state) { dimWhenDisabled = state; }
  bool getDimWhenDisabled() const { return dimWhenDisabled; }
  // Whether the view takes mouse input now (visible, mouse enabled and enabled).
  bool takesMouse() const { return visible && mouseEnabled && enabledState; }
  virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  CRect& getMouseableArea(CRect& rect) const { return rect = mouseableArea; }
  const CRect& getMouseableArea() const { return mouseableArea; }

  // --- focus ---
  virtual void takeFocus() {}
  virtual void looseFocus() {}
  virtual void setWantsFocus(bool state) { focusWanted = state; }
  bool wantsFocus() const { return focusWanted; }

  // --- geometry ---
  // Moves or resizes the view; the mouseable area follows while it is the view's rectangle.
  // With invalid, the old and the new area are redrawn at the next paint.
  virtual void setViewSize(const CRect& rect, bool invalid = true);
  CRect& getViewSize(CRect& rect) const { return rect = size; }
  const CRect& getViewSize() const { return size; }
  CCoord getWidth() const { return size.getWidth(); }
  CCoord getHeight() const { return size.getHeight(); }
  // Between the view's own (parent) coordinates and the frame's.
  CPoint& localToFrame(CPoint& point) const;
  CPoint& frameToLocal(CPoint& point) const;
  CRect getFrameRect() const;

  // --- visibility and look ---
  virtual void setVisible(bool state);
  bool isVisible() const { return visible; }
  virtual void setAlphaValue(float alpha);
  float getAlphaValue() const { return alphaValue; }
  virtual void setTransparency(bool state) { transparent = state; }
  bool getTransparency() const { return transparent; }
  virtual void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return background; }

  // --- attributes ---
  bool setAttribute(CViewAttributeID id, int32 size, const void* data);
  bool getAttributeSize(CViewAttributeID id, int32& size) const;
  bool getAttribute(CViewAttributeID id, int32 inSize, void* outData, int32& outSize) const;
  bool removeAttribute(CViewAttributeID id);
  // The tooltip text and title (UTF-8); null or empty removes the attribute.
  void setTooltipText(UTF8StringPtr text);
  std::string getTooltipText() const;
  void setTooltipTitle(UTF8StringPtr title);
  std::string getTooltipTitle() const;
  bool hasTooltip() const;

  // --- hierarchy ---
  CFrame* getFrame() const { return frame; }
  CViewContainer* getParentView() const { return parent; }
  bool isAttached() const { return parent != nullptr; }
  // Called by the container that takes the view on (parent) or lets it go.
  virtual bool attached(CViewContainer* parent);
  virtual bool removed(CViewContainer* parent);
  // The frame above the view changed (a container passes it on to its children).
  virtual void parentFrameChanged(CFrame* newFrame) { frame = newFrame; }

 protected:
  CRect size;
  CRect mouseableArea;
  CFrame* frame = nullptr;  // the frame the view is on (the frame itself for a frame)

 private:
  struct Attribute {
    CViewAttributeID id;
    std::vector<char> data;
  };
  void tooltipChanged();

  CViewContainer* parent = nullptr;
  CBitmap* background = nullptr;
  std::vector<Attribute> attributes;
  float alphaValue = 1.f;
  bool mouseEnabled = true;
  bool enabledState = true;
  bool dimWhenDisabled = true;
  bool visible = true;
  bool dirty = false;
  bool transparent = false;
  bool focusWanted = false;
  // The view's index among its container's children, kept by the container (see there).
  std::uint32_t placeInParent = 0;

  friend class CViewContainer;
};

}  // namespace VSTGUI
