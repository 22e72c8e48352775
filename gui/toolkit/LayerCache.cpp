// Cached static layers of the controls.

#include "gui/toolkit/LayerCache.h"

#include <map>

namespace {
// The layers of the shared caches by key (UI thread only). An entry lives while a cache holds its
// bitmap: the last cache to let it go takes it out.
std::map<CLayerCache::Key, SharedPointer<CBitmap>>& SharedLayers() {
  static auto* layers = new std::map<CLayerCache::Key, SharedPointer<CBitmap>>;
  return *layers;
}
}  // namespace

void CLayerCache::Clear() {
  if (shared && bitmap) {
    auto& layers = SharedLayers();
    const auto it = layers.find(cachedKey);
    // Held by the table and this cache alone: no other cache draws from it.
    if (it != layers.end() && it->second == bitmap && bitmap->getNbReference() <= 2) layers.erase(it);
  }
  bitmap = nullptr;
}

void CLayerCache::Draw(CDrawContext* context, const CRect& rect, Key key,
                       const std::function<void(CDrawContext*)>& paint, const CRect* hole) {
  if (!context || rect.isEmpty()) return;
  key.push_back(rect.getWidth());
  key.push_back(rect.getHeight());
  key.push_back(context->getScaleFactor());
  if (!bitmap || key != cachedKey) {
    Clear();
    if (shared) {
      const auto it = SharedLayers().find(key);
      if (it != SharedLayers().end()) {
        bitmap = it->second;
        cachedKey = std::move(key);
      }
    }
  }
  if (!bitmap) {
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
    if (shared) SharedLayers()[cachedKey] = bitmap;
  }
  if (!hole || hole->isEmpty()) {
    context->drawBitmap(bitmap, rect);
    return;
  }
  // The parts above, below, left and right of the hole, each from its place in the layer.
  CRect h(*hole);
  h.bound(rect);
  const CRect parts[] = {CRect(rect.left, rect.top, rect.right, h.top), CRect(rect.left, h.bottom, rect.right, rect.bottom),
                         CRect(rect.left, h.top, h.left, h.bottom), CRect(h.right, h.top, rect.right, h.bottom)};
  for (const CRect& part : parts)
    if (!part.isEmpty()) context->drawBitmap(bitmap, part, CPoint(part.left - rect.left, part.top - rect.top));
}
