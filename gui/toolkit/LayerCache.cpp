// Cached static layers of the controls.

#include "gui/toolkit/LayerCache.h"

void CLayerCache::Draw(CDrawContext* context, const CRect& rect, Key key,
                       const std::function<void(CDrawContext*)>& paint) {
  if (!context || rect.isEmpty()) return;
  key.push_back(rect.getWidth());
  key.push_back(rect.getHeight());
  key.push_back(context->getScaleFactor());
  if (!bitmap || key != cachedKey) {
    bitmap = nullptr;
    auto layer = owned(COffscreenContext::create(rect.getWidth(), rect.getHeight(), context->getScaleFactor()));
    if (!layer) {
      paint(context);  // no layer can be made: draw straight into the context
      return;
    }
    {
      CDrawContext::Transform shift(*layer, CGraphicsTransform().translate(-rect.left, -rect.top));
      // The clip is taken in the coordinates in force: the layer's area is rect now.
      layer->setClipRect(rect);
      paint(layer);
    }
    layer->endDraw();
    bitmap = layer->getBitmap();
    cachedKey = std::move(key);
  }
  context->drawBitmap(bitmap, rect);
}
