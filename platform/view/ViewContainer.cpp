/*
 * Keeps an ordered list of child views and passes painting, mouse, wheel and frame changes on to
 * them. Coordinates shift at each level: a point or area arriving in the container's parent
 * coordinates has getChildOrigin() subtracted before a child sees it, and an area to redraw has it
 * added on the way up. A press chooses the child kept in mouseDownView, and later moves and the
 * release go to that child alone. Handlers may remove views while they run, so the event code
 * works on counted references and checks the parent again.
 */
#include "ViewContainer.h"

#include <algorithm>

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {
  setTransparency(false);
}

CViewContainer::~CViewContainer() {
  // Virtual calls made from a destructor stop at this class, so a derived class's overrides of
  // removeView or willRemoveView do not run here.
  removeAll(true);
}

bool CViewContainer::addView(CView* view) {
  if (!view || view == this || view->isAttached()) return false;
  view->remember();
  children.push_back(view);
  // An append moves no other child, so positionsValid keeps its value: indices that were right
  // before stay right with this one added.
  view->placeInParent = static_cast<std::uint32_t>(children.size() - 1);
  view->attached(this);
  invalidChildArea(view->getViewSize());
  return true;
}

// For the frame itself the area is already in frame coordinates. Elsewhere it is shifted first: a
// child area (5, 5, 15, 15) in a container at (100, 50) goes up as (105, 55, 115, 65).
void CViewContainer::invalidChildArea(const CRect& area) {
  if (!frame) return;
  if (frame == this) {
    frame->invalidRect(area);
  } else {
    CView::invalidRect(CRect(area).offset(getChildOrigin()));
  }
}

bool CViewContainer::addView(CView* view, const CRect& area, bool mouseEnabled) {
  // A refused view keeps the mouse area and mouse setting it had.
  if (!addView(view)) return false;
  view->setMouseableArea(area);
  view->setMouseEnabled(mouseEnabled);
  return true;
}

void CViewContainer::willRemoveView(CView* view) {
  // Ends a press held by the leaving child, so that no later move or release is sent to it.
  if (mouseDownView.get() == view) mouseDownView.reset();
  if (frame) frame->willRemoveViewFromFrame(view);
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return false;
  // Keeps the view alive through the hooks and the final forget, which may give back the last
  // other reference.
  SharedPointer<CView> hold(view);
  willRemoveView(view);
  it = std::find(children.begin(), children.end(), view);  // the hook may have changed the list
  if (it == children.end()) return false;
  const CRect area = view->getViewSize();
  // Only the last child can go without shifting others: taking index 1 out of four moves the
  // children at 2 and 3 down.
  if (it + 1 != children.end()) positionsValid = false;
  children.erase(it);
  view->removed(this);
  invalidChildArea(area);
  if (withForget) view->forget();
  return true;
}

// Goes from the back, where a removal shifts no other child's index, and through removeView, so
// that the hooks run for each child.
bool CViewContainer::removeAll(bool withForget) {
  while (!children.empty()) removeView(children.back(), withForget);
  return true;
}

bool CViewContainer::isChild(const CView* view, bool deep) const {
  if (!view) return false;
  if (view->getParentView() == this) return true;
  if (!deep) return false;
  // Walks up from the view instead of searching down, so the cost depends on the depth of nesting
  // and not on the number of children.
  for (const CViewContainer* c = view->getParentView(); c; c = c->getParentView())
    if (c == this) return true;
  return false;
}

CView* CViewContainer::getView(int32 index) const {
  return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

bool CViewContainer::changeViewZOrder(CView* view, int32 newIndex) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end() || newIndex < 0 || newIndex >= getNbViews()) return false;
  children.erase(it);
  // newIndex is the place in the finished list. Moving A to 2 in A B C D leaves B C D after the
  // erase and gives B C A D; the highest index allowed then equals the end.
  children.insert(children.begin() + newIndex, view);
  positionsValid = false;
  view->invalid();
  return true;
}

void CViewContainer::indexPositions() {
  for (size_t i = 0; i < children.size(); ++i) children[i]->placeInParent = static_cast<std::uint32_t>(i);
  positionsValid = true;
}

void CViewContainer::reorderChildren(const std::vector<CView*>& views) {
  std::vector<CView*> ordered;
  ordered.reserve(views.size());
  for (CView* v : views)
    if (v && v->getParentView() == this) ordered.push_back(v);
  if (ordered.size() < 2) return;
  if (!positionsValid) indexPositions();
  // The places the views hold, top to bottom of the list; they take them in the asked order.
  std::vector<size_t> slots;
  slots.reserve(ordered.size());
  for (CView* v : ordered) slots.push_back(v->placeInParent);
  // With children A B C D E and views {D, B} the places 3 and 1 sort to 1 and 3, so D takes 1 and
  // B takes 3: A D C B E.
  std::sort(slots.begin(), slots.end());
  // Must come before the first write: {D, B, B} has places 1, 1, 3 and would leave B in two of
  // them and D in none.
  if (std::adjacent_find(slots.begin(), slots.end()) != slots.end()) return;  // a view named twice
  std::vector<CView*> moved;
  for (size_t i = 0; i < ordered.size(); ++i) {
    CView*& slot = children[slots[i]];
    if (slot == ordered[i]) continue;
    slot = ordered[i];
    slot->placeInParent = static_cast<std::uint32_t>(slots[i]);
    moved.push_back(slot);
  }
  for (CView* v : moved) v->invalid();
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* v = *it;
    if (!v->takesMouse() || !v->hitTest(where)) continue;
    if (deep) {
      if (auto* c = dynamic_cast<CViewContainer*>(v)) {
        CPoint local = where - c->getChildOrigin();
        // A container with no inner view at the point is itself the answer.
        if (CView* inner = c->getViewAt(local, true)) return inner;
      }
    }
    return v;
  }
  return nullptr;
}

void CViewContainer::getViewsAt(const CPoint& where, std::vector<CView*>& views) const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* v = *it;
    if (!v->takesMouse() || !v->hitTest(where)) continue;
    // The inner views go in before their container, since they lie on top of it.
    if (auto* c = dynamic_cast<CViewContainer*>(v)) c->getViewsAt(where - c->getChildOrigin(), views);
    views.push_back(v);
  }
}

void CViewContainer::setBackgroundColor(const CColor& color) {
  if (backgroundColor == color) return;
  backgroundColor = color;
  setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) {
  drawRect(context, size);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  if (CBitmap* back = getBackground()) {
    back->draw(context, rect, rect.getTopLeft());
  } else if (!getTransparency()) {
    context->setFillColor(backgroundColor);
    context->drawRect(rect, kDrawFilled);
  }
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (!context) return;
  // Children draw in the container's coordinates.
  const CPoint origin = getChildOrigin();
  CRect area(updateRect);
  // Cuts to the container, then shifts to child coordinates: with size (100, 50, 300, 250), an
  // update of (120, 60, 150, 90) becomes (20, 10, 50, 40).
  area.bound(size).offset(-origin.x, -origin.y);
  if (area.isEmpty()) return;
  const bool moved = origin.x != 0 || origin.y != 0;
  if (moved) context->pushTransform(CGraphicsTransform().translate(origin.x, origin.y));
  context->saveGlobalState();
  // Set after the transform, because area is in the children's coordinates.
  context->setClipRect(area);
  drawBackgroundRect(context, area);
  drawChildren(context, area);
  context->restoreGlobalState();
  if (moved) context->popTransform();
  setDirty(false);
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& area) {
  const float alpha = context->getGlobalAlpha();
  for (size_t i = 0; i < children.size(); ++i) {
    CView* v = children[i];
    if (!v->isVisible() || v->getAlphaValue() <= 0) continue;
    CRect clip(v->getViewSize());
    clip.bound(area);
    if (clip.isEmpty()) continue;
    context->setClipRect(clip);
    // Opacity multiplies down the tree: a child at 0.5 in a container drawn at 0.5 comes out at
    // 0.25.
    context->setGlobalAlpha(alpha * v->getAlphaValue());
    v->drawRect(context, clip);
  }
  context->setGlobalAlpha(alpha);
  context->setClipRect(area);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  const CPoint local = where - getChildOrigin();
  // Collected before any handler runs, since a handler may change children and invalidate its
  // iterators.
  std::vector<SharedPointer<CView>> candidates;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->takesMouse() && (*it)->hitTest(local, buttons)) candidates.emplace_back(*it);
  for (SharedPointer<CView>& v : candidates) {
    if (v->getParentView() != this) continue;  // taken away by an earlier handler
    // A fresh copy for each child, as a handler takes the point by reference and may alter it.
    CPoint p = local;
    const CMouseEventResult result = v->onMouseDown(p, buttons);
    if (result != kMouseEventHandled && result != kMouseDownEventHandledButDontNeedMovedOrUpEvents) continue;
    // A view that takes a click and wants the focus gets it.
    if (v->getParentView() == this && v->wantsFocus() && frame && frame->getFocusView() != v.get())
      frame->setFocusView(v);
    // Only this result starts tracking. The other handled result ends the search without asking
    // for moves or the release.
    if (result == kMouseEventHandled && v->getParentView() == this) mouseDownView = v;
    return result;
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CView> v = std::move(mouseDownView);
  if (!v) return kMouseEventNotHandled;
  CPoint p = where - getChildOrigin();
  v->onMouseUp(p, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CView> v = mouseDownView;
  if (!v) return kMouseEventNotHandled;
  CPoint p = where - getChildOrigin();
  const CMouseEventResult result = v->onMouseMoved(p, buttons);
  if (result == kMouseMoveEventHandledButDontNeedMoreEvents || result == kMouseEventNotHandled) {
    // The handler may have removed the view or begun another press, so only the press that was
    // being served is dropped.
    if (mouseDownView == v) mouseDownView.reset();
  }
  return kMouseEventHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  const CPoint local = where - getChildOrigin();
  std::vector<SharedPointer<CView>> candidates;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->takesMouse() && (*it)->hitTest(local, buttons)) candidates.emplace_back(*it);
  for (SharedPointer<CView>& v : candidates) {
    if (v->getParentView() != this) continue;
    // A view that declines the wheel leaves it to the next one below.
    if (v->onWheel(local, axis, distance, buttons)) return true;
  }
  return false;
}

void CViewContainer::parentFrameChanged(CFrame* newFrame) {
  CView::parentFrameChanged(newFrame);
  for (CView* v : children) v->parentFrameChanged(newFrame);
}

}  // namespace VSTGUI
