#pragma once

// A cached static layer of a control: the parts that change only with the control's size, colours
// or settings (tracks, grooves, scales, panels) are drawn once into a bitmap and then copied, so a
// redraw of many strips costs a bitmap copy per control instead of its gradient fills and labels.
// The owner describes what the layer shows as a key; a different key (or another scale factor)
// draws the layer anew. A shared cache is for owners whose key describes everything the layer
// shows: caches with the same key then hold one bitmap between them (a row of like faders keeps
// one track layer, not one each).

#include <functional>
#include <vector>

#include "platform/view/Vstgui.h"

class CLayerCache {
 public:
  using Key = std::vector<double>;
  enum tSharing { kOwn, kShared };

  explicit CLayerCache(tSharing sharing = kOwn) : shared(sharing == kShared) {}
  CLayerCache(const CLayerCache&) = delete;
  CLayerCache& operator=(const CLayerCache&) = delete;
  ~CLayerCache() { Clear(); }

  // Draws the layer for key into rect: from the cache, or painted anew by paint (in the context's
  // coordinates of rect, so paint draws as it would straight into the context).
  // With a hole (inside rect), the layer is copied around it: the owner covers the hole itself.
  void Draw(CDrawContext* context, const CRect& rect, Key key, const std::function<void(CDrawContext*)>& paint,
            const CRect* hole = nullptr);
  void Clear();

  // Colours and flags as key entries.
  static void Add(Key& key, const CColor& colour) {
    key.push_back((colour.red << 24) | (colour.green << 16) | (colour.blue << 8) | colour.alpha);
  }

  // The bitmap the cache draws from (null before the first drawing); for tests.
  const CBitmap* GetBitmap() const { return bitmap.get(); }

 private:
  bool shared;
  SharedPointer<CBitmap> bitmap;
  Key cachedKey;
};
