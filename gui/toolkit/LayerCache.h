#pragma once

// A cached static layer of a control: the parts that change only with the control's size, colours
// or settings (tracks, grooves, scales, panels) are drawn once into a bitmap and then copied, so a
// redraw of many strips costs a bitmap copy per control instead of its gradient fills and labels.
// The owner describes what the layer shows as a key; a different key (or another scale factor)
// draws the layer anew.

#include <functional>
#include <vector>

#include "platform/view/Vstgui.h"

class CLayerCache {
 public:
  using Key = std::vector<double>;

  // Draws the layer for key into rect: from the cache, or painted anew by paint (in the context's
  // coordinates of rect, so paint draws as it would straight into the context).
  void Draw(CDrawContext* context, const CRect& rect, Key key, const std::function<void(CDrawContext*)>& paint);
  void Clear() { bitmap = nullptr; }

  // Colours and flags as key entries.
  static void Add(Key& key, const CColor& colour) {
    key.push_back((colour.red << 24) | (colour.green << 16) | (colour.blue << 8) | colour.alpha);
  }

 private:
  SharedPointer<CBitmap> bitmap;
  Key cachedKey;
};
