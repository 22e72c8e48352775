#pragma once

// A view that holds child views, drawn in order (the last on top) and hit from the top down.
// Each child is in the container's own coordinates, whose origin is the container's top-left
// corner (for the frame: the frame's top-left corner, so its children are in frame coordinates).
//
// The container keeps one reference per child: addView takes one, removeView gives it back
// (or, with withForget false, hands it to the caller).

#include <vector>

#include "Color.h"
#include "View.h"

namespace VSTGUI {

class CViewContainer : public CView {
 public:
  explicit CViewContainer(const CRect& size);
  ~CViewContainer() override;

  virtual bool addView(CView* view);
  virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  // Whether view is a child (deep: or a child of a child container).
  bool isChild(const CView* view, bool deep = false) const;
  int32 getNbViews() const { return static_cast<int32>(children.size()); }
  CView* getView(int32 index) const;
  bool changeViewZOrder(CView* view, int32 newIndex);
  // The children among views keep the places they hold among all children but take them in the
  // order of views (earlier ones below later ones); each child that changed its place is redrawn.
  // Views that are not children are passed over.
  void reorderChildren(const std::vector<CView*>& views);
  // The topmost child at where (container coordinates) that takes the mouse; with deep, the
  // topmost such view inside child containers.
  CView* getViewAt(const CPoint& where, bool deep = false) const;
  // Every view at where that takes the mouse, topmost first, deep.
  void getViewsAt(const CPoint& where, std::vector<CView*>& views) const;
  // The origin of the children's coordinates, in this container's own (parent) coordinates.
  virtual CPoint getChildOrigin() const { return size.getTopLeft(); }

  void setBackgroundColor(const CColor& color);
  CColor getBackgroundColor() const { return backgroundColor; }

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  using CView::onWheel;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;

  void parentFrameChanged(CFrame* newFrame) override;

 protected:
  // Has the frame redraw the area of a child (container coordinates) at the next paint.
  void invalidChildArea(const CRect& area);
  // Hooks of the frame: a child (or a child's child) is about to go.
  virtual void willRemoveView(CView* view);
  void drawChildren(CDrawContext* context, const CRect& updateRect);

 private:
  // Writes every child's index into the child (placeInParent).
  void indexPositions();

  std::vector<CView*> children;
  // Whether every child's placeInParent is its index in children: kept through appends and
  // reorders, lost by anything else and made again when a reorder needs it. A section shows its
  // groups one by one, each reordering its own few views among all the editor's; with a pass over
  // every child per reorder, building 16 units' sections took seconds.
  bool positionsValid = false;
  SharedPointer<CView> mouseDownView;
  CColor backgroundColor = kBlackCColor;
};

}  // namespace VSTGUI
