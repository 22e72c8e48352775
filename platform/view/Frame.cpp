/*
 * Connects a tree of views to one host at a time. Changes reach the screen by two paths:
 * invalidRect collects rectangles that updateBackBuffer draws when the host paints, while idle
 * draws dirty direct children at once and flushBackBuffer reports the damage. Both go through
 * drawRect, whose inDraw flag stops drawing from requesting more drawing. The back buffer exists
 * only while a host is attached, and a new size, scale or visible area replaces it. Input handlers
 * hold the frame during the call, and mouseCaptured decides how moves are routed.
 */
#include "Frame.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "EditorInterface.h"
#include "PlatformFrame.h"
#include "TooltipSupport.h"

namespace VSTGUI {

namespace {
CFrame::PlatformFactory nativeFactory = nullptr;
constexpr size_t kMaxPendingRects = 32;

// Walks up the parent chain, so a view counts as inside itself and a null view is inside nothing.
bool isInside(const CView* view, const CView* ancestor) {
  for (const CView* v = view; v; v = v->getParentView())
    if (v == ancestor) return true;
  return false;
}
}  // namespace

CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor) : CViewContainer(size), editor(editor) {
  frame = this;
}

CFrame::~CFrame() {
  // No focus callbacks while the frame goes: an open text field is closed without a commit.
  focusView.reset();
  mouseOverView.reset();
  // With focus, hover and tooltips cleared first, willRemoveViewFromFrame has nothing left to do
  // for the views removed next.
  tooltips.reset();
  removeAll(true);
  idleTimer.reset();
  if (platform) {
    IPlatformFrame* p = platform;
    // The member is cleared before the call, so a host that answers with platformDetached finds
    // nothing to detach.
    platform = nullptr;
    p->frameClosing();
  }
  releaseBackBuffer();
}

void CFrame::setNativePlatformFactory(PlatformFactory factory) {
  nativeFactory = factory;
}

bool CFrame::open(void* parent, PlatformType) {
  if (platform || !nativeFactory) return false;
  IPlatformFrame* p = nativeFactory(this, parent);
  return p && open(p);
}

bool CFrame::open(IPlatformFrame* host) {
  if (platform || !host) return false;
  platform = host;
  // A host that reports no positive scale is treated as 1.0, because the factor goes into creating
  // the back buffer.
  scaleFactor = host->getScaleFactor() > 0 ? host->getScaleFactor() : 1.0;
  platformSize = CRect(0, 0, size.getWidth(), size.getHeight());
  makeBackBuffer();
  // A rate set before opening was only remembered, as the timer comes from the host; it starts
  // here.
  if (idleRate) setIdleRate(idleRate);
  return true;
}

void CFrame::close() {
  // forget() below may drop the last outside reference; this one keeps the object alive until the
  // method returns.
  SharedPointer<CFrame> self(this);
  if (platform) {
    platformDetached();
  }
  removeAll(true);
  forget();
}

void CFrame::platformDetached() {
  if (!platform) return;
  // Unlike the destructor, this lets the focus view run looseFocus, and does so while the host is
  // still attached.
  setFocusView(nullptr);
  mouseOverView.reset();
  idleTimer.reset();
  // A new object with the same delay drops the current tooltip state but leaves tooltips enabled.
  if (tooltips) tooltips = std::make_unique<CTooltipSupport>(this, tooltipDelay);
  IPlatformFrame* p = platform;
  platform = nullptr;
  p->frameClosing();
}

bool CFrame::setSize(CCoord width, CCoord height) {
  const CRect newSize(0, 0, width, height);
  // The editor can refuse before anything has changed, so a false return leaves the frame and the
  // host as they were.
  if (editor && !editor->beforeSizeChange(newSize, platformSize)) return false;
  platformSize = newSize;
  // The host is told the size even when the view already has it; only the view update is skipped.
  if (size.getWidth() != width || size.getHeight() != height)
    setViewSize(CRect(size.left, size.top, size.left + width, size.top + height));
  if (platform) platform->setSize(newSize);
  return true;
}

void CFrame::setViewSize(const CRect& rect, bool invalidate) {
  const bool resized = rect.getWidth() != size.getWidth() || rect.getHeight() != size.getHeight();
  size = rect;
  // The mouse area starts at 0,0 whatever the position of rect, since it is in the frame's own
  // coordinates.
  mouseableArea = CRect(0, 0, rect.getWidth(), rect.getHeight());
  // A mere move keeps the back buffer, as its area depends on width and height but not on the
  // frame's position.
  if (resized) makeBackBuffer();
  if (invalidate) invalid();
}

void CFrame::setScrollPosition(const CPoint& position) {
  scrollPosition = position;
  // A back buffer of the visible area follows it (the host passes the position on every scroll
  // and resize); a frame too large for a back buffer of all of it gets one now.
  if (platform && (!backBuffer || backBuffer->getSurfaceRect() != backBufferArea())) makeBackBuffer();
}

CRect CFrame::getVisibleRect() const {
  const CPoint visible = platform ? platform->getVisibleSize() : size.getSize();
  // With scroll position (0, 300), a visible size of 400 x 200 and a frame of 400 x 450, the
  // result is 0, 300, 400, 450.
  CRect r(scrollPosition, visible);
  return r.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
}

void CFrame::platformScaleFactorChanged(double scale) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative scales.
  if (!(scale > 0) || scale == scaleFactor) return;
  scaleFactor = scale;
  // The buffer is replaced before the hook, so the editor already sees the new scale and a
  // matching back buffer.
  makeBackBuffer();
  if (editor) editor->OnDpiChanged();
}

void CFrame::releaseBackBuffer() {
  if (!backBuffer) return;
  // Whoever still holds the old buffer may draw into it; that must not call this frame any more.
  backBuffer->setDamageCallback(nullptr);
  backBuffer->forget();
  backBuffer = nullptr;
}

CRect CFrame::backBufferArea() const {
  const CRect all(0, 0, size.getWidth(), size.getHeight());
  if (!platform || !platform->backBufferHoldsVisibleAreaOnly()) return all;
  CRect visible = getVisibleRect();
  // Rounding goes outwards so that partly visible pixels are covered: 10.4 to 110.2 becomes 10 to
  // 111. The second bound is needed because rounding up can pass the edge of a frame with a
  // fractional size.
  visible.left = std::floor(visible.left);
  visible.top = std::floor(visible.top);
  visible.right = std::ceil(visible.right);
  visible.bottom = std::ceil(visible.bottom);
  visible.bound(all);
  // With nothing visible, the whole frame is used instead of an empty buffer.
  return visible.isEmpty() ? all : visible;
}

void CFrame::makeBackBuffer() {
  const CRect area = backBufferArea();
  const CCoord w = area.getWidth(), h = area.getHeight();
  releaseBackBuffer();
  // Rectangles queued for the old buffer are obsolete: the invalid() at the end queues the whole
  // frame for the new one.
  pendingRects.clear();
  if (!platform || !(w > 0) || !(h > 0)) return;
  backBuffer = COffscreenContext::create(w, h, scaleFactor);
  if (!backBuffer) return;
  // The origin lets views keep drawing in frame coordinates when the buffer holds only the
  // scrolled part.
  backBuffer->setOrigin(area.getTopLeft());
  // Drawing outside drawRect makes the host schedule a flush. The lambda captures this, which is
  // why releaseBackBuffer must clear it before letting go of the buffer.
  backBuffer->setDamageCallback([this] {
    if (!inDraw && platform) platform->scheduleFlush();
  });
  invalid();
}

// --- focus ---------------------------------------------------------------------------------------

void CFrame::setFocusView(CView* view) {
  if (view == focusView.get()) return;
  // Only a view somewhere below this frame can get the focus; a request for another view leaves
  // the focus unchanged.
  if (view && !isChild(view, true)) return;
  // The old view is held and focusView is switched first, so code run by looseFocus already sees
  // the new focus. That code may move the focus again, hence the check before takeFocus.
  SharedPointer<CView> old = focusView;
  focusView = view;
  if (old) old->looseFocus();
  if (view && focusView.get() == view) view->takeFocus();
}

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse) {
  std::vector<CView*> stops;
  // Depth-first in child order.
  std::function<void(const CViewContainer*)> collect = [&](const CViewContainer* c) {
    for (int32 i = 0; i < c->getNbViews(); ++i) {
      CView* v = c->getView(i);
      // Skipping a view here also skips everything inside it.
      if (!v->takesMouse()) continue;
      if (v->wantsFocus()) stops.push_back(v);
      if (auto* inner = dynamic_cast<const CViewContainer*>(v)) collect(inner);
    }
  };
  collect(this);
  if (stops.empty()) return false;
  // A null or unlisted oldFocus starts at the first stop, or at the last in reverse. With stops A,
  // B, C, going forward from C gives A and going back from A gives C.
  auto it = std::find(stops.begin(), stops.end(), oldFocus);
  CView* next;
  if (it == stops.end())
    next = reverse ? stops.back() : stops.front();
  else if (reverse)
    next = it == stops.begin() ? stops.back() : *(it - 1);
  else
    next = (it + 1 == stops.end()) ? stops.front() : *(it + 1);
  setFocusView(next);
  return true;
}

void CFrame::beginEdit(int32 tag) {
  if (editor) editor->beginEdit(tag);
}

void CFrame::endEdit(int32 tag) {
  if (editor) editor->endEdit(tag);
}

// --- drawing -------------------------------------------------------------------------------------

void CFrame::invalidRect(const CRect& rect) {
  if (inDraw) return;
  CRect r(rect);
  r.normalize().bound(CRect(0, 0, size.getWidth(), size.getHeight()));
  if (r.isEmpty()) return;
  const CRect requested = r;
  // Merges r with every pending rectangle it overlaps. The scan restarts after each merge, because
  // the grown r may reach rectangles already passed. With 0..10 and 20..30 pending in x on the
  // same rows, adding 5..25 first gives 0..25, then 0..30.
  for (size_t i = 0; i < pendingRects.size();) {
    if (pendingRects[i].rectOverlap(r)) {
      r.unite(pendingRects[i]);
      pendingRects.erase(pendingRects.begin() + static_cast<long>(i));
      i = 0;
    } else {
      ++i;
    }
  }
  pendingRects.push_back(r);
  // The 33rd separate rectangle collapses the list into one bounding rectangle, trading some extra
  // drawing for a short list.
  if (pendingRects.size() > kMaxPendingRects) {
    CRect all;
    for (const CRect& p : pendingRects) all.unite(p);
    pendingRects.assign(1, all);
  }
  // The host gets only the area asked for, not the merged one; the merge serves the back buffer
  // alone.
  if (platform) platform->invalidRect(requested);
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (!context) return;
  CRect area(updateRect);
  area.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
  // Nothing outside the back buffer's area can show: it is drawn when it comes into view.
  if (context == backBuffer) area.bound(backBuffer->getSurfaceRect());
  if (area.isEmpty()) return;
  SharedPointer<CDrawContext> hold(context);
  // Restoring the earlier value rather than false keeps the flag set when drawRect is called from
  // within another drawRect.
  const bool wasDrawing = inDraw;
  inDraw = true;
  context->saveGlobalState();
  context->setClipRect(area);
  drawBackgroundRect(context, area);
  drawChildren(context, area);
  context->restoreGlobalState();
  inDraw = wasDrawing;
}

void CFrame::idle() {
  if (!backBuffer || !isVisible() || getAlphaValue() <= 0) return;
  SharedPointer<CDrawContext> context(backBuffer);
  // The union serves as the outer clip, but each view is drawn with its own rectangle, so clean
  // areas between dirty views are not drawn for their sake.
  CRect dirtyArea;
  std::vector<SharedPointer<CView>> dirtyViews;
  for (int32 i = 0; i < getNbViews(); ++i) {
    CView* v = getView(i);
    if (v->isDirty() && v->isVisible() && v->getAlphaValue() > 0) {
      dirtyArea.unite(v->getViewSize());
      dirtyViews.emplace_back(v);
    }
  }
  if (dirtyArea.isEmpty()) return;
  context->beginDraw();
  context->saveGlobalState();
  context->setClipRect(dirtyArea);
  for (SharedPointer<CView>& v : dirtyViews) {
    // Drawing an earlier view may have removed or moved this one, so its parent and rectangle are
    // checked again.
    if (v->getParentView() != this || !v->getViewSize().rectOverlap(dirtyArea)) continue;
    drawRect(context, v->getViewSize());
    v->setDirty(false);
  }
  context->restoreGlobalState();
  context->endDraw();
  // The damage callback does nothing while drawRect runs, so the result has to be handed to the
  // host explicitly.
  flushBackBuffer();
}

void CFrame::updateBackBuffer() {
  if (!backBuffer) {
    pendingRects.clear();
    return;
  }
  std::vector<CRect> rects;
  // Taking the list over first means the loop is unaffected if pendingRects is cleared or refilled
  // during drawing.
  rects.swap(pendingRects);
  if (rects.empty()) return;
  backBuffer->beginDraw();
  for (const CRect& r : rects) drawRect(backBuffer, r);
  backBuffer->endDraw();
}

void CFrame::flushBackBuffer() {
  if (!backBuffer) return;
  const CRect damaged = backBuffer->takeDamage();
  if (!damaged.isEmpty() && platform) platform->invalidRect(damaged);
}

void CFrame::setIdleRate(uint32 ms) {
  // The rate is kept even without a host, so that open() can start the timer later.
  idleRate = ms;
  idleTimer.reset();
  if (!ms || !platform) return;
  idleTimer = platform->createTimer([this] { idle(); });
  if (idleTimer) idleTimer->start(ms, true);
}

// --- events --------------------------------------------------------------------------------------

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> self(this);
  if (tooltips) tooltips->onMouseDown();
  const CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
  // Only a handled press captures the mouse; other results leave later moves to the hover logic.
  mouseCaptured = result == kMouseEventHandled;
  return result;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> self(this);
  const CMouseEventResult result = CViewContainer::onMouseUp(where, buttons);
  mouseCaptured = false;
  // Hover was not tracked during a captured drag, so it is brought up to date where the button was
  // released.
  updateMouseOver(where, buttons);
  return result;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> self(this);
  if (mouseCaptured) {
    if (CViewContainer::onMouseMoved(where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    // A captured move that nobody handles ends the capture, and this same move goes on as a hover
    // move.
    mouseCaptured = false;
  }
  updateMouseOver(where, buttons);
  SharedPointer<CView> view = mouseOverView;
  if (!view) return kMouseEventNotHandled;
  CPoint local = where;
  view->frameToLocal(local);
  return view->onMouseMoved(local, buttons);
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const CButtonState& buttons) {
  SharedPointer<CFrame> self(this);
  if (tooltips) tooltips->onMouseExited();
  SharedPointer<CView> old = std::move(mouseOverView);
  if (old && old->isAttached()) {
    CPoint local = where;
    old->frameToLocal(local);
    old->onMouseExited(local, buttons);
  }
  return kMouseEventHandled;
}

void CFrame::updateMouseOver(const CPoint& where, const CButtonState& buttons) {
  CView* view = getViewAt(where, true);
  if (view == mouseOverView.get()) return;
  SharedPointer<CView> old = mouseOverView;
  SharedPointer<CView> now(view);
  // The hover view is switched before the callbacks, and both views are held because either
  // handler may remove them. The isAttached checks then skip a view that has left the tree.
  mouseOverView = view;
  if (old && old->isAttached()) {
    CPoint local = where;
    old->frameToLocal(local);
    old->onMouseExited(local, buttons);
  }
  if (now && now->isAttached()) {
    CPoint local = where;
    now->frameToLocal(local);
    now->onMouseEntered(local, buttons);
  }
  // Reads the member again instead of using now, since a callback may have removed that view and
  // cleared the hover.
  if (tooltips) tooltips->onMouseEntered(mouseOverView.get());
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons) {
  SharedPointer<CFrame> self(this);
  // Scrolling is reported to the tooltips as if it were a press.
  if (tooltips) tooltips->onMouseDown();
  return CViewContainer::onWheel(where, axis, distance, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

int32 CFrame::onKeyDown(VstKeyCode& keyCode) {
  SharedPointer<CFrame> self(this);
  // The focus view sees every key first, including Tab, and only a return of 1 stops the frame
  // from handling it. Tab then counts as used even if there is no view to move to.
  if (SharedPointer<CView> view = focusView) {
    if (view->onKeyDown(keyCode) == 1) return 1;
  }
  if (keyCode.virt == VKEY_TAB) {
    advanceNextFocusView(focusView, (keyCode.modifier & MODIFIER_SHIFT) != 0);
    return 1;
  }
  return -1;
}

int32 CFrame::onKeyUp(VstKeyCode& keyCode) {
  SharedPointer<CFrame> self(this);
  if (SharedPointer<CView> view = focusView) return view->onKeyUp(keyCode);
  return -1;
}

// --- tooltips ------------------------------------------------------------------------------------

void CFrame::enableTooltips(bool state, uint32 delayMs) {
  // The delay is stored because platformDetached needs it to rebuild the tooltip object.
  tooltipDelay = delayMs;
  if (tooltips) tooltips->hide();
  tooltips = state ? std::make_unique<CTooltipSupport>(this, delayMs) : nullptr;
}

void CFrame::showTooltip(const CRect& rect, UTF8StringPtr text, UTF8StringPtr title) {
  if (tooltips) tooltips->show(rect, text ? text : "", title ? title : "");
}

void CFrame::refreshTooltip() {
  if (tooltips) tooltips->refresh();
}

void CFrame::hideTooltip() {
  if (tooltips) tooltips->hide();
}

void CFrame::willRemoveViewFromFrame(CView* view) {
  // Removing a container also affects the focus and hover views nested in it. The focus view gets
  // looseFocus, whereas hover is dropped without an exit event.
  if (focusView && isInside(focusView, view)) setFocusView(nullptr);
  if (mouseOverView && isInside(mouseOverView, view)) mouseOverView.reset();
  if (tooltips) tooltips->onViewRemoved(view);
}

void CFrame::onTooltipChanged(CView* view) {
  if (tooltips) tooltips->onTooltipChanged(view);
}

}  // namespace VSTGUI
