/*
 * Supplies the default behaviour of a view: geometry, redraw requests, attributes and its link to
 * parent and frame. Rectangles are kept in the parent's coordinates and are translated by climbing
 * the parent chain when the frame needs them. Some changes only set the dirty flag, while others
 * ask the frame to redraw an area, which has no effect until the view is attached. Tooltip texts
 * are stored as ordinary attributes, and changing them notifies the frame.
 */
#include "View.h"

#include <cstring>

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ViewContainer.h"

namespace VSTGUI {

// The mouseable area starts equal to the size, which is what lets it follow in setViewSize.
CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView() {
  // Gives back the reference taken in setBackground.
  if (background) background->forget();
}

void CView::draw(CDrawContext* context) {
  if (background && context) background->draw(context, size);
}

// The update area is ignored here: the whole view is drawn.
void CView::drawRect(CDrawContext* context, const CRect&) {
  draw(context);
  setDirty(false);
}

void CView::setDirty(bool state) {
  dirty = state;
}

void CView::invalid() {
  setDirty(false);
  invalidRect(size);
}

void CView::invalidRect(const CRect& rect) {
  if (!frame || !parent) return;
  // Containers only shift their children, so translating one corner is enough. With a child origin
  // of (10, 20), the rectangle (5, 5, 25, 15) becomes (15, 25, 35, 35).
  CPoint topLeft = rect.getTopLeft();
  localToFrame(topLeft);
  frame->invalidRect(CRect(topLeft, rect.getSize()));
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const float&, const CButtonState&) {
  return false;
}

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons) {
  // The horizontal axis counts as not handled.
  return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool CView::hitTest(const CPoint& where, const CButtonState&) {
  return mouseableArea.pointInside(where);
}

int32 CView::onKeyDown(VstKeyCode&) {
  return -1;
}
int32 CView::onKeyUp(VstKeyCode&) {
  return -1;
}

void CView::setEnabledState(bool state) {
  if (enabledState == state) return;
  enabledState = state;
  // This overwrites an alpha set by other code: the result is 1 or 0.5, never the earlier value.
  setAlphaValue(state || !dimWhenDisabled ? 1.f : 0.5f);
  // Needed on its own because setAlphaValue returns early when the alpha stays the same, for
  // example with dimming off and alpha already 1.
  setDirty(true);
}

void CView::setViewSize(const CRect& rect, bool invalidate) {
  const CRect old = size;
  // Compared before size changes. An area equal to the old rectangle moves along; one set
  // differently, such as an inset, stays where it is.
  if (mouseableArea == old) mouseableArea = rect;
  size = rect;
  if (invalidate && old != rect) {
    // The old place must be repainted too, or the view's former image would remain there.
    invalidRect(old);
    invalid();
  }
}

CPoint& CView::localToFrame(CPoint& point) const {
  // A view's points are already in its parent's coordinates, so the climb starts at the parent.
  // With child origins (10, 20) and (100, 0) on the way up, (1, 1) becomes (111, 21); frameToLocal
  // subtracts the same origins and gives (1, 1) again.
  for (const CViewContainer* c = parent; c; c = c->getParentView()) point += c->getChildOrigin();
  return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
  for (const CViewContainer* c = parent; c; c = c->getParentView()) point -= c->getChildOrigin();
  return point;
}

CRect CView::getFrameRect() const {
  CPoint topLeft = size.getTopLeft();
  localToFrame(topLeft);
  return CRect(topLeft, size.getSize());
}

void CView::setVisible(bool state) {
  if (visible == state) return;
  visible = state;
  // The area is redrawn in both directions, since hiding has to uncover what lies behind.
  invalidRect(size);
  if (state) setDirty(true);
}

void CView::setAlphaValue(float alpha) {
  if (alphaValue == alpha) return;
  alphaValue = alpha;
  setDirty(true);
}

void CView::setBackground(CBitmap* bitmap) {
  if (bitmap == background) return;
  // The new bitmap is retained before the old one is released, so letting go of the old one cannot
  // destroy the new one.
  if (bitmap) bitmap->remember();
  if (background) background->forget();
  background = bitmap;
  setDirty(true);
}

bool CView::setAttribute(CViewAttributeID id, int32 length, const void* data) {
  // A null pointer is accepted only with length 0, which stores an empty attribute.
  if (length < 0 || (length > 0 && !data)) return false;
  const char* bytes = static_cast<const char*>(data);
  std::vector<char> value(bytes, bytes + length);
  bool found = false;
  // Replacing in place keeps each id unique; the lookups and removeAttribute stop at the first
  // match and rely on that.
  for (Attribute& a : attributes)
    if (a.id == id) {
      a.data = std::move(value);
      found = true;
      break;
    }
  if (!found) attributes.push_back(Attribute{id, std::move(value)});
  // Notifies after the bytes are stored, because the frame's tooltip code reads the texts back
  // from the view.
  if (id == kCViewTooltipAttribute || id == kCViewTooltipTitleAttribute) tooltipChanged();
  return true;
}

bool CView::getAttributeSize(CViewAttributeID id, int32& length) const {
  for (const Attribute& a : attributes)
    if (a.id == id) {
      length = static_cast<int32>(a.data.size());
      return true;
    }
  return false;
}

bool CView::getAttribute(CViewAttributeID id, int32 inSize, void* outData, int32& outSize) const {
  for (const Attribute& a : attributes)
    if (a.id == id) {
      // On a buffer that is too small nothing is copied and outSize is left alone;
      // getAttributeSize tells the size needed.
      if (inSize < static_cast<int32>(a.data.size()) || (!a.data.empty() && !outData)) return false;
      if (!a.data.empty()) std::memcpy(outData, a.data.data(), a.data.size());
      outSize = static_cast<int32>(a.data.size());
      return true;
    }
  return false;
}

bool CView::removeAttribute(CViewAttributeID id) {
  for (auto it = attributes.begin(); it != attributes.end(); ++it)
    if (it->id == id) {
      attributes.erase(it);
      // The entry is already gone here, so hasTooltip gives the new answer. The erased iterator is
      // not used again.
      if (id == kCViewTooltipAttribute || id == kCViewTooltipTitleAttribute) tooltipChanged();
      return true;
    }
  return false;
}

namespace {
std::string textAttribute(const CView& view, CViewAttributeID id) {
  int32 length = 0;
  if (!view.getAttributeSize(id, length) || length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  int32 got = 0;
  view.getAttribute(id, length, text.data(), got);
  // Cuts the text at its first zero byte. "Gain" is stored as 5 bytes with its terminator and
  // comes back with length 4; bytes stored without a terminator also work, since std::string
  // supplies one.
  text.resize(std::strlen(text.c_str()));
  return text;
}
}  // namespace

void CView::setTooltipText(UTF8StringPtr text) {
  if (!text || !*text)
    removeAttribute(kCViewTooltipAttribute);
  else
    setAttribute(kCViewTooltipAttribute, static_cast<int32>(std::strlen(text) + 1), text);
}

std::string CView::getTooltipText() const {
  return textAttribute(*this, kCViewTooltipAttribute);
}

void CView::setTooltipTitle(UTF8StringPtr title) {
  if (!title || !*title)
    removeAttribute(kCViewTooltipTitleAttribute);
  else
    setAttribute(kCViewTooltipTitleAttribute, static_cast<int32>(std::strlen(title) + 1), title);
}

std::string CView::getTooltipTitle() const {
  return textAttribute(*this, kCViewTooltipTitleAttribute);
}

bool CView::hasTooltip() const {
  return !getTooltipText().empty() || !getTooltipTitle().empty();
}

void CView::tooltipChanged() {
  // A detached view has no tooltip on show, so there is nobody to tell.
  if (frame && parent) frame->onTooltipChanged(this);
}

bool CView::attached(CViewContainer* newParent) {
  // The parent is set before parentFrameChanged runs, so an override already sees the new parent;
  // removed keeps the same order with null.
  parent = newParent;
  parentFrameChanged(newParent ? newParent->getFrame() : nullptr);
  return true;
}

bool CView::removed(CViewContainer*) {
  parent = nullptr;
  parentFrameChanged(nullptr);
  return true;
}

}  // namespace VSTGUI
