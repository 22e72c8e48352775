#pragma once

// Drawing on a cairo image surface: lines, rectangles, polygons, ellipses, graphics paths with
// solid and linear-gradient fills, bitmaps, and text through pango. Coordinates are view
// coordinates; the surface may hold more pixels per view pixel (the scale factor).
//
// State: line width, draw mode, fill/frame/font colours, the font and a second font with its own
// colour for multi-line text, a clip rectangle, a global alpha and a stack of transforms. The clip
// rectangle is taken in the coordinates in force when a drawing call runs, so a clip set before
// a rotation turns with it. saveGlobalState/restoreGlobalState save and restore all of it but
// the transform stack.

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseObject.h"
#include "Color.h"
#include "FontDesc.h"
#include "GraphicsTransform.h"
#include "Rect.h"
#include "SharedPointer.h"

namespace VSTGUI {

class CBitmap;
class CGradient;
class CGraphicsPath;

class CDrawContext : public CBaseObject {
 public:
  enum PathDrawMode { kPathFilled = 0, kPathFilledEvenOdd, kPathStroked };

  // One line of a text laid out by drawString: its text, its rectangle, and whether it is drawn
  // in the second font and colour.
  struct TextLine {
    std::string text;
    CRect rect;
    bool second = false;
  };

  ~CDrawContext() override;

  // --- state ---
  void setLineWidth(CCoord width);
  CCoord getLineWidth() const { return state.lineWidth; }
  void setDrawMode(CDrawMode mode);
  CDrawMode getDrawMode() const { return state.drawMode; }
  void setClipRect(const CRect& clip);
  CRect& getClipRect(CRect& clip) const { return clip = state.clipRect; }
  void resetClipRect();
  void setFillColor(const CColor& color) { state.fillColor = color; }
  CColor getFillColor() const { return state.fillColor; }
  void setFrameColor(const CColor& color) { state.frameColor = color; }
  CColor getFrameColor() const { return state.frameColor; }
  void setFontColor(const CColor& color) { state.fontColor = color; }
  CColor getFontColor() const { return state.fontColor; }
  // The font; a size above 0 or a style of 0 or more replaces the font's own.
  void setFont(const CFontRef font, const CCoord& size = 0, const int32& style = -1);
  CFontRef getFont() const { return state.font; }
  // The second font and colour, used for every line after the first of a multi-line string.
  // Without a second font those lines use the font; without a second colour, the font colour.
  void setSecondFont(const CFontRef font, const CCoord& size = 0, const int32& style = -1);
  CFontRef getSecondFont() const { return state.font2; }
  void setSecondFontColor(const CColor& color);
  void clearSecondFontColor() { state.fontColor2Set = false; }
  bool getSecondFontColor(CColor& color) const;
  void setGlobalAlpha(float alpha);
  float getGlobalAlpha() const { return state.globalAlpha; }
  void saveGlobalState();
  void restoreGlobalState();

  // --- transforms (each pushed transform applies inside the ones pushed before it) ---
  void pushTransform(const CGraphicsTransform& transform);
  void popTransform();
  const CGraphicsTransform& getCurrentTransform() const { return transforms.back(); }
  class Transform {
   public:
    Transform(CDrawContext& context, const CGraphicsTransform& transform) : context(context) {
      context.pushTransform(transform);
    }
    ~Transform() { context.popTransform(); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

   private:
    CDrawContext& context;
  };

  // --- drawing ---
  void drawLine(const CPoint& start, const CPoint& end);
  void moveTo(const CPoint& point) { penPosition = point; }
  void lineTo(const CPoint& point);
  void drawPolygon(const CPoint* points, int32 count, const CDrawStyle drawStyle = kDrawStroked);
  void drawPolygon(const std::vector<CPoint>& points, const CDrawStyle drawStyle = kDrawStroked) {
    drawPolygon(points.data(), static_cast<int32>(points.size()), drawStyle);
  }
  void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
  void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
  // Sets the pixels of rect to transparent.
  void clearRect(const CRect& rect);

  CGraphicsPath* createGraphicsPath();  // a new reference
  void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                        CGraphicsTransform* transform = nullptr);
  void fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& startPoint,
                          const CPoint& endPoint, bool evenOdd = false,
                          CGraphicsTransform* transform = nullptr);

  void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);
  // Draws the bitmap with its top-left corner at origin into each of the count rects, in one pass
  // over the surface: the pixels of drawBitmap(bitmap, rect, rect's top-left - origin) for every
  // rect, when the rects do not overlap.
  void drawBitmapRects(CBitmap* bitmap, const CRect* rects, size_t count, const CPoint& origin);

  // Draws a string centred vertically in rect. A string with line breaks ("\n"; a "\r" before it
  // is dropped) is drawn as lines that share the rect's height less 3 px at the top and 3 px at
  // the bottom in equal parts: the first in the font and font colour, the others in the second
  // font and colour.
  void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                  bool antialias = true);
  // Draws a string with its baseline starting at point.
  void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true);
  CCoord getStringWidth(UTF8StringPtr string);
  static std::vector<TextLine> layoutTextLines(UTF8StringPtr string, const CRect& rect);

  virtual void beginDraw() {}
  virtual void endDraw();

  // --- platform ---
  cairo_t* getCairo() const { return cr; }
  cairo_surface_t* getSurface() const { return surface; }
  double getScaleFactor() const { return scale; }
  // The area of view coordinates the surface holds: its size at the origin.
  CRect getSurfaceRect() const { return CRect(origin.x, origin.y, origin.x + width, origin.y + height); }
  // The view point the surface's top-left pixel shows ((0, 0) unless the surface holds only a part
  // of what is drawn, e.g. the visible part of a frame). Drawing stays in view coordinates; what
  // falls outside the surface is dropped. Resets the clip to the surface.
  void setOrigin(const CPoint& origin);
  CPoint getOrigin() const { return origin; }
  // Tracking of the area drawn (view coordinates), for a context that backs a window: the
  // callback runs when the first drawing after takeDamage() happens.
  void setDamageCallback(std::function<void()> callback);
  CRect takeDamage();

 protected:
  // Draws on surface (one reference taken), which holds `scale` pixels per view pixel.
  CDrawContext(cairo_surface_t* surface, double scale);

 private:
  struct State {
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kBlackCColor;
    CColor fontColor2 = kBlackCColor;
    bool fontColor2Set = false;
    SharedPointer<CFontDesc> font;
    SharedPointer<CFontDesc> font2;
    CCoord lineWidth = 1;
    CDrawMode drawMode = kAliasing;
    CRect clipRect;
    float globalAlpha = 1.f;
  };

  // Brings cairo's matrix, clip and antialias in line with the state; false when nothing can
  // be drawn (an empty clip).
  bool prepare();
  void setSourceColor(const CColor& color);
  void fillAndStroke(CDrawStyle style);
  void addDamage(CRect userRect, CCoord grow);
  void drawTextLine(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool antialias,
                    const CFontDesc& font, const CColor& color);
  static SharedPointer<CFontDesc> effectiveFont(CFontRef font, CCoord size, int32 style);

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double scale = 1.0;
  CCoord width = 0;
  CCoord height = 0;
  CPoint origin;
  State state;
  std::vector<State> stateStack;
  std::vector<CGraphicsTransform> transforms;
  bool cairoDirty = true;
  bool clipEmpty = false;
  CPoint penPosition;

  std::function<void()> damageCallback;
  CRect damage;
};

}  // namespace VSTGUI
