#pragma once

// A draw context on an image of its own, whose result is a bitmap. The frame's back buffer is one
// too. An off-screen context made for a frame has the frame's scale factor, so what it draws stays
// sharp on a scaled screen.

#include "DrawContext.h"

namespace VSTGUI {

class CBitmap;
class CFrame;

class COffscreenContext : public CDrawContext {
 public:
  // A transparent context of width x height view pixels for the frame; nullptr without a frame,
  // for an empty size or when the image cannot be made. A new reference.
  static COffscreenContext* create(CFrame* frame, CCoord width, CCoord height);
  // The same without a frame, at an explicit scale factor.
  static COffscreenContext* create(CCoord width, CCoord height, double scaleFactor);

  ~COffscreenContext() override;

  // The image drawn so far (shared with the context; remember it to keep it).
  CBitmap* getBitmap() const { return bitmap; }

 private:
  explicit COffscreenContext(CBitmap* bitmap);
  CBitmap* bitmap;
};

}  // namespace VSTGUI
