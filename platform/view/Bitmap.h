#pragma once

// A reference-counted image: decoded from BMP or PNG bytes, made blank, or taken from an
// off-screen context. Sizes are in view pixels; a bitmap drawn for a scaled frame holds
// scale x as many image pixels.

#include <cstddef>
#include <string>

#include "BaseObject.h"
#include "Color.h"
#include "Rect.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext;

class CBitmap : public CBaseObject {
 public:
  // A transparent bitmap of width x height view pixels.
  CBitmap(CCoord width, CCoord height, double scaleFactor = 1.0);
  // Adopts one reference to an image surface holding scaleFactor image pixels per view pixel.
  CBitmap(cairo_surface_t* surface, double scaleFactor);
  ~CBitmap() override;

  // Decodes a BMP (uncompressed, 1/4/8/24/32 bits) or PNG image; nullptr when the bytes are not
  // one. The result is a new reference.
  static CBitmap* createFromBytes(const void* data, std::size_t size);

  bool isLoaded() const { return surface != nullptr; }
  CCoord getWidth() const { return width; }
  CCoord getHeight() const { return height; }
  double getScaleFactor() const { return scale; }
  cairo_surface_t* getSurface() const { return surface; }

  // Draws the bitmap into rect: the bitmap point `offset` lands on the rect's top-left corner;
  // the parts of rect beyond the bitmap stay as they are.
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);

  // The colour at view pixel (x, y), not premultiplied; transparent outside the bitmap.
  CColor getPixel(CCoord x, CCoord y) const;
  bool writePNG(const std::string& path) const;

 private:
  cairo_surface_t* surface = nullptr;
  CCoord width = 0;
  CCoord height = 0;
  double scale = 1.0;
};

}  // namespace VSTGUI
