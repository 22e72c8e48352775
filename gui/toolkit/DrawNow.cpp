// Immediate redraws into the frame's back buffer.

#include "gui/toolkit/DrawNow.h"

bool DrawFrameAreaNow(CFrame* frame, const CRect& rect) {
  CDrawContext* context = frame ? frame->getBackBuffer() : nullptr;
  // A draw inside the frame's own paint would be clipped away; the paint covers it anyway.
  if (!context || frame->isDrawing()) return false;
  SharedPointer<CDrawContext> hold(context);
  context->beginDraw();
  frame->drawRect(context, rect);
  context->endDraw();
  frame->flushBackBuffer();
  return true;
}

void DrawViewNow(CView* view) {
  if (!view) return;
  CFrame* frame = view->getFrame();
  if (view->isAttached() && view->isVisible() && DrawFrameAreaNow(frame, view->getFrameRect()))
    view->setDirty(false);
  else
    view->setDirty(true);
}
