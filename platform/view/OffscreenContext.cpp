/*
 * Creates a bitmap and wraps it in a draw context that owns it from then on.
 */
#include "OffscreenContext.h"

#include "Bitmap.h"
#include "Frame.h"

namespace VSTGUI {

COffscreenContext* COffscreenContext::create(CFrame* frame, CCoord width, CCoord height) {
  if (!frame) return nullptr;
  return create(width, height, frame->getScaleFactor());
}

COffscreenContext* COffscreenContext::create(CCoord width, CCoord height, double scaleFactor) {
  constexpr CCoord kMaxSide = 32768;
  // The negated comparisons also reject NaN, which would pass a plain width <= 0 test.
  if (!(width > 0) || !(height > 0) || width > kMaxSide || height > kMaxSide || !(scaleFactor > 0))
    return nullptr;
  auto* bitmap = new CBitmap(width, height, scaleFactor);
  if (!bitmap->isLoaded()) {
    bitmap->forget();
    return nullptr;
  }
  // The creation reference passes to the context, whose destructor releases it.
  return new COffscreenContext(bitmap);
}

COffscreenContext::COffscreenContext(CBitmap* bitmap)
    : CDrawContext(bitmap->getSurface(), bitmap->getScaleFactor()), bitmap(bitmap) {}

COffscreenContext::~COffscreenContext() {
  bitmap->forget();
}

}  // namespace VSTGUI
