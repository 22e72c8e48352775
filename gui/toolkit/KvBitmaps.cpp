// The skin: theme colours, the drawn skin bitmaps and the embedded gain cap.

#include "gui/toolkit/KvBitmaps.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/EmbeddedFs.h"
#include "gui/toolkit/SkinColours.h"

namespace {

// Ties a bitmap's name to a pointer to its member, so that one loop or index can reach bitmaps
// that are otherwise separate named members.
struct SBitmapSlot {
  const char* name;
  SharedPointer<CBitmap> CKvBitmaps::*member;
};

#define KV_SLOT(name) \
  { #name, &CKvBitmaps::name }
// The position in this table is the bitmap's index. GetBitmap, kDrawOrder and the cases of
// MakeBitmap rely on it, so moving or inserting an entry means renumbering the other two as well.
const SBitmapSlot kSlots[CKvBitmaps::kBitmapCount] = {
    KV_SLOT(BmpBtn36x20),        KV_SLOT(BmpGainCap),        KV_SLOT(BmpSquare22Dark),
    KV_SLOT(BmpSquare22Blue),    KV_SLOT(BmpSquare8),        KV_SLOT(BmpBar8x18),
    KV_SLOT(BmpMeterLit),        KV_SLOT(BmpMeterDim),       KV_SLOT(BmpMeterHLit),
    KV_SLOT(BmpMeterHDim),       KV_SLOT(BmpMeterSLit),      KV_SLOT(BmpMeterSDim),
    KV_SLOT(BmpMeterTLit),       KV_SLOT(BmpMeterTDim),      KV_SLOT(BmpLed7x5Green),
    KV_SLOT(BmpLed7x5Amber),     KV_SLOT(BmpLed7x5Red),      KV_SLOT(BmpLed14x4Green),
    KV_SLOT(BmpLed14x4Red),      KV_SLOT(BmpBtn70x22),       KV_SLOT(BmpBtn34x22Blue),
    KV_SLOT(BmpBtn57x18Blue),    KV_SLOT(BmpBtn6x18),        KV_SLOT(BmpBtn17x14),
    KV_SLOT(BmpBtn36Green),      KV_SLOT(BmpBtn36Yellow),    KV_SLOT(BmpBtn36Red),
    KV_SLOT(BmpBtn34x18Green),   KV_SLOT(BmpBtn30x15Green),  KV_SLOT(BmpBtn30x15Yellow),
    KV_SLOT(BmpBtn30x15Red),     KV_SLOT(BmpBtn30x15Blue),   KV_SLOT(BmpBtn16Green),
    KV_SLOT(BmpBtn16Yellow),     KV_SLOT(BmpBtn16Red),       KV_SLOT(BmpBtn15x14Green),
    KV_SLOT(BmpBtn15x14Red),     KV_SLOT(BmpBtn15x14Orange), KV_SLOT(BmpBtn34x16Blue),
    KV_SLOT(BmpBtn83x16Green),   KV_SLOT(BmpBtn34x15),       KV_SLOT(BmpBtn12),
    KV_SLOT(BmpTile20),          KV_SLOT(BmpSquare16Blue),   KV_SLOT(BmpMenu100),
    KV_SLOT(BmpMenu100Sel),      KV_SLOT(BmpMenu100Plain),   KV_SLOT(BmpWell26x20),
    KV_SLOT(BmpMenu84),          KV_SLOT(BmpMenu84Sel),      KV_SLOT(BmpTriYellow),
    KV_SLOT(BmpTriRed),          KV_SLOT(BmpSqGreen),        KV_SLOT(BmpBtn70x22GreenBlue),
    KV_SLOT(BmpBtn70x22RedBlue),
};
#undef KV_SLOT

// The order in which the drawn bitmaps are made (the gain cap, 1, is loaded first).
const unsigned kDrawOrder[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 42, 43, 0,  19, 20, 21,
                               22, 23, 31, 24, 27, 28, 32, 35, 14, 17, 25, 29, 33, 37, 26, 30, 34, 36,
                               38, 39, 40, 41, 53, 54, 16, 18, 15, 50, 51, 52, 44, 45, 46, 47, 48, 49};
// Checks the length alone. An index listed twice would pass, and the one it displaced would then
// stay undrawn.
static_assert(sizeof kDrawOrder / sizeof kDrawOrder[0] == CKvBitmaps::kBitmapCount - 1);

// The shade constants of the well, as single-precision values.
constexpr double kWellRingShade = 1.2000000476837158;
constexpr double kWellFaceShade = -0.8999999761581421;

// Ends the drawing and consumes the context, which the caller must not use afterwards. The bitmap
// gets its own reference before the context is released, so it outlives the context.
SharedPointer<CBitmap> TakeBitmap(COffscreenContext* context) {
  context->endDraw();
  SharedPointer<CBitmap> bitmap(context->getBitmap());
  context->forget();
  return bitmap;
}

// Kind 0 is a rounded rectangle, 1 a plain one that ignores the radius, and from 2 on a slanted
// shape whose variant is kind - 2, so kind 2 draws variant 0.
void FillShape(CDrawContext* c, int kind, const CRect& r, double radius, const CColor& colour, double shade,
               bool alphaOnly) {
  if (kind == 0)
    FillGradientRoundRect(c, r, radius, colour, shade, alphaOnly);
  else if (kind == 1)
    FillGradientRect(c, r, colour, shade, alphaOnly);
  else
    FillGradientSlantedShape(c, r, radius, colour, kind - 2, shade, alphaOnly);
}

// Five layers of the kind's shape, each smaller and brighter, with a sheen of SkinWhite in the
// top-left part; `top` moves the whole face down (the on state of a two-state face).
void DrawLayers(CDrawContext* c, int kind, CRect a, float radius, const CColor& colour) {
  // The inset per layer follows from the radius: a radius of 2 gives 0.6, so the fifth layer lies
  // 2.4 inside the first. This holds for plain rectangles too, where the radius shapes nothing
  // else.
  const double step = 1.5 * radius / 5;
  CRect b(a.left, a.top, a.right - 1.5 * radius, a.bottom - 1.5 * radius);
  for (int i = 0; i < 5; ++i) {
    const double r = radius * (1 - 0.2 * i);
    // Over the five layers the colour scale climbs from 0.5 to 1.0 and the gradient shade from 0.7
    // to 0.95, so the innermost face shows the colour at full strength.
    FillShape(c, kind, a, r, ScaleColourSingle(colour, 0.5f + 0.125f * i), 0.7 + 0.0625 * i, false);
    // The sheen's alpha runs 0, 20, 40, 60. The last layer gets none, which keeps its colour
    // undiluted.
    if (i < 4) FillShape(c, kind, b, r, WithAlpha(SkinWhite, static_cast<std::uint8_t>(20 * i)), 0, true);
    // The face shrinks on all four sides, but the sheen moves only its left and top edges. Their
    // top-left corners stay together while the gap at the bottom right closes, for a radius of 2
    // from 3 to 1.2 at the last sheen.
    a.inset(step, step);
    b.left += step;
    b.top += step;
  }
}

// A negative arrow draws the plain face and makes arrowX irrelevant; otherwise arrow is the
// slanted shape's variant. The arrow's box is 8 by 8, so the callers' arrowX of 89 on a width of
// 100 and 73 on 84 both leave 3 pixels at the right.
void DrawMenuFace(CDrawContext* c, double w, double h, const CColor& face, int arrow, double arrowX) {
  FillGradientRoundRect(c, CRect(0, 0, w, h), 2, face, 0.95, false);
  if (arrow >= 0)
    FillGradientSlantedShape(c, CRect(arrowX, 3, arrowX + 8, 11), 0.5, ColGrey30, arrow, 0.8, false);
}

}  // namespace

CKvBitmaps::CKvBitmaps(int theme) : m_theme(theme) {}

CKvBitmaps::~CKvBitmaps() {
  ReleaseBitmaps();
}

// Hands out the address of the slot, not of the bitmap. It is null only for an index out of range;
// a valid slot can still be empty, for instance before CreateBitmaps has run.
SharedPointer<CBitmap>* CKvBitmaps::GetBitmap(unsigned i) {
  return i < kBitmapCount ? &(this->*kSlots[i].member) : nullptr;
}

const char* CKvBitmaps::GetBitmapName(unsigned i) {
  return i < kBitmapCount ? kSlots[i].name : nullptr;
}

void CKvBitmaps::ComputeThemeColours() {
  // Must come first, because themes 0 and 1 scale their text colour from SkinWhite and the result
  // is written back to it below. Without the reset a second call in theme 0 would yield 0.81 of
  // white instead of 0.9.
  SkinWhite = kWhiteCColor;
  const bool known = m_theme >= 0 && m_theme <= 2;
  switch (m_theme) {
    case 0:
      ColBase = CColor(147, 147, 157);
      ColAccent = ScaleColour(ColSignal, 0.8);
      ColText = ScaleColour(SkinWhite, 0.9);
      break;
    case 1:
      ColBase = CColor(178, 178, 191);
      ColAccent = ScaleColour(ColSignal, 0.9);
      ColText = ScaleColour(SkinWhite, 0.95);
      break;
    case 2:
      ColBase = CColor(210, 210, 225);
      ColAccent = ColSignal;
      ColText = SkinWhite;
      break;
    default:
      ColBase = ColGold;
      ColAccent = kBlueCColor;
      ColText = ColGrey230;
      break;
  }
  // From here on the skin's white is the theme's text colour, which also tints the sheen in
  // DrawLayers. An unknown theme keeps pure white there, although its text is ColGrey230.
  if (known) SkinWhite = ColText;
  ColTint = TintColour(ColBase, ColBlue, 0.1568627450980392);
  ColFrame = ScaleColour(ColBase, known ? 0.6 : 0.8);
  // The panel colour has to be settled before ColTintDark, which theme 1 derives from it and not
  // from ColTint.
  switch (m_theme) {
    case 0:
      ColPanel = CColor(88, 90, 88);
      break;
    case 1:
      ColPanel = CColor(121, 123, 121);
      break;
    case 2:
      ColPanel = CColor(143, 146, 143);
      break;
    default:
      ColPanel = ScaleColour(ColBase, 0.66);
      break;
  }
  ColShadow = ScaleColour(ColBase, 0.3);
  ColMid = ScaleColour(ColBase, m_theme == 1 ? 0.6 : 0.7);
  if (m_theme == 1)
    ColTintDark = TintColour(ColPanel, ColBlue, 0.11764705882352941);
  else
    ColTintDark = ScaleColour(ColTint, known ? 0.6 : 0.8);
  ColTintMid = ScaleColour(ColTint, m_theme == 1 ? 0.6 : 0.7);
  ColTileBack = ScaleColour(ColBase, 0.6);
  ColWhite = SkinWhite;
}

// Theme 0 and any unknown theme share the gold image. The span points straight at the embedded
// file's data, so nothing is copied and the caller has nothing to free. A missing file throws,
// which CreateBitmaps catches.
std::span<const unsigned char> CKvBitmaps::LoadGainKnob(int theme) {
  const char* path = theme == 1   ? "res/gain_knob_grey.bmp"
                     : theme == 2 ? "res/gain_knob_light_grey.bmp"
                                  : "res/gain_knob_gold.bmp";
  const EmbeddedFs::SEntry* file = EmbeddedFs::Get().Open(path);
  if (!file) throw std::system_error(ENOENT, std::generic_category(), path);
  return {file->data, file->size};
}

// Can be called again: slots already filled are kept, and only empty ones are made. Without a
// frame it still sets the colours and loads the gain cap, and a later call with a frame draws the
// rest. Because filled slots are kept, new colours reach the bitmaps only after ReleaseBitmaps.
void CKvBitmaps::CreateBitmaps(CFrame* frame) {
  // The colours come before any drawing, since MakeBitmap reads them while it paints.
  ComputeThemeColours();
  if (!BmpGainCap) {
    try {
      const auto bytes = LoadGainKnob(m_theme);
      BmpGainCap = owned(CBitmap::createFromBytes(bytes.data(), bytes.size()));
    } catch (const std::system_error&) {
      // A library without the image keeps an empty cap; nothing leaves the library.
    }
  }
  if (!frame) return;
  for (unsigned i : kDrawOrder) {
    SharedPointer<CBitmap>& slot = this->*kSlots[i].member;
    // A bitmap that could not be made leaves its slot empty, so the next call tries it again.
    if (!slot) slot = MakeBitmap(i, frame);
  }
}

// Drops this object's references only; a bitmap that someone else still holds lives on.
void CKvBitmaps::ReleaseBitmaps() {
  for (const SBitmapSlot& s : kSlots) (this->*s.member).reset();
  for (auto& cache : BmpCache) cache.clear();
}

// Makes a bitmap without storing it; CreateBitmaps puts the result in its slot. Index 1, the gain
// cap, has no case and comes back empty like an index out of range.
SharedPointer<CBitmap> CKvBitmaps::MakeBitmap(unsigned i, CFrame* frame) const {
  // Two states stacked in one bitmap, so 36 by 20 here gives an image 36 by 40.
  auto button = [frame](float w, float h, const CColor& off, const CColor& on, float radius) {
    return CreateButtonBitmap(frame, 0, w, h, off, on, radius, false);
  };
  auto single = [frame](int kind, float w, float h, const CColor& colour, float radius) {
    return CreateButtonBitmap(frame, kind, w, h, colour, colour, radius, true);
  };
  // The paint callable runs before this returns, so the lambdas below can capture this without
  // outliving it. If no context can be created, paint is not called and the result is empty.
  auto drawn = [frame](double w, double h, auto&& paint) -> SharedPointer<CBitmap> {
    COffscreenContext* c = COffscreenContext::create(frame, w, h);
    if (!c) return {};
    paint(c);
    return TakeBitmap(c);
  };
  switch (i) {
    case 0:
      return button(36, 20, ColGrey100, ColSelect, 2);
    case 2:
      return single(1, 22, 22, ColGrey60, 2);
    case 3:
      return single(1, 22, 22, ColSelect, 2);
    case 4:
      return single(1, 8, 8, ColBase, 2);
    case 5:
      return single(0, 8, 18, ColGrey60, 4);
    case 6:
      // A lit meter and its dim partner share size and segment count and differ in brightness
      // alone, so their segments line up exactly.
      return CreateMeterBitmap(frame, 6, 198, 99, 1.0f, false, false);
    case 7:
      return CreateMeterBitmap(frame, 6, 198, 99, 0.4f, false, false);
    case 8:
      return CreateMeterBitmap(frame, 4, 40, 40, 1.0f, true, false);
    case 9:
      return CreateMeterBitmap(frame, 4, 40, 40, 0.4f, true, false);
    case 10:
      return CreateMeterBitmap(frame, 4, 40, 40, 1.0f, false, false);
    case 11:
      return CreateMeterBitmap(frame, 4, 40, 40, 0.4f, false, false);
    case 12:
      return CreateMeterBitmap(frame, 1, 24, 24, 0.9f, false, true);
    case 13:
      return CreateMeterBitmap(frame, 1, 24, 24, 0.3f, false, true);
    case 14:
      return button(7, 5, ScaleColour(ColLedGreen, 0.3), ColLedGreen, 1);
    case 15:
      return button(7, 5, ColBrown, ColAmber, 1);
    case 16:
      return button(7, 5, ScaleColour(ColLedRed, 0.3), ColLedRed, 1);
    case 17:
      return button(14, 4, ScaleColour(ColLedGreen, 0.3), ColGreen, 1);
    case 18:
      return button(14, 4, ScaleColour(ColLedRed, 0.3), ColRed, 1);
    case 19:
      return button(70, 22, ColGrey100, ColSelect, 2);
    case 20:
      // Both states have the same colour, yet the bitmap keeps the double height of a two-state
      // button.
      return button(34, 22, ColSelect, ColSelect, 2);
    case 21:
      return button(57, 18, ColSelect, ColSelect, 2);
    case 22:
      return button(6, 18, ColGrey100, ColSelect, 1);
    case 23:
      return button(17, 14, ColGrey100, ColSelect, 1);
    case 24:
      return button(36, 36, ColGrey100, ColGreen, 2);
    case 25:
      return button(36, 36, ColGrey100, ColYellow, 2);
    case 26:
      return button(36, 36, ColGrey100, ColRed, 2);
    case 27:
      return button(34, 18, ColGrey100, ColGreen, 2);
    case 28:
      return button(30, 15, ColGrey100, ColGreen, 2);
    case 29:
      return button(30, 15, ColGrey100, ColYellow, 1.8f);
    case 30:
      return button(30, 15, ColGrey100, ColRed, 1.8f);
    case 31:
      return button(30, 15, ColSelect, ColSelect, 2);
    case 32:
      return button(16, 16, ColGrey100, ColGreen, 1.8f);
    case 33:
      return button(16, 16, ColGrey100, ColYellow, 1.8f);
    case 34:
      return button(16, 16, ColGrey100, ColRed, 1.8f);
    case 35:
      return button(15, 14, ColGrey100, ColGreen, 1.8f);
    case 36:
      return button(15, 14, ColGrey100, ColRed, 1.8f);
    case 37:
      return button(15, 14, ColGrey100, ColOrange, 1.8f);
    case 38:
      return button(34, 16, ColSelect, ColSelect, 2);
    case 39:
      return button(83, 16, ColGrey100, ColGreen, 2);
    case 40:
      return button(34, 15, ColGrey100, ColSelect, 1.5f);
    case 41:
      return button(12, 12, ColGrey100, ColSelect, 1.5f);
    case 42:
      return drawn(20, 20, [this](CDrawContext* c) {
        // The square is filled first because the rounded shapes above it leave its corners
        // uncovered. The face then stops at 19, so the dark edge is half a pixel wide at the left
        // and top and a full pixel at the right and bottom.
        c->setFillColor(ColTileBack);
        c->drawRect(CRect(0, 0, 20, 20), kDrawFilled);
        FillGradientRoundRect(c, CRect(0, 0, 20, 20), 1.8, ScaleColourSingle(ColBase, 0.2f), 0.5, false);
        FillGradientRoundRect(c, CRect(0.5, 0.5, 19, 19), 1.8, ColBase, 0.95, false);
      });
    case 43:
      return single(1, 16, 16, kBlueCColor, 4);
    case 44:
      return drawn(100, 14, [this](CDrawContext* c) { DrawMenuFace(c, 100, 14, ColPanel, 1, 89); });
    case 45:
      return drawn(100, 14, [](CDrawContext* c) { DrawMenuFace(c, 100, 14, ColSelect, 3, 89); });
    case 46:
      return drawn(100, 14, [this](CDrawContext* c) { DrawMenuFace(c, 100, 14, ColPanel, -1, 0); });
    case 47:
      return drawn(26, 20, [this](CDrawContext* c) {
        FillGradientRoundRect(c, CRect(0, 0, 26, 20), 2, ScaleColourSingle(ColMid, 0.7f), kWellRingShade,
                              false);
        FillGradientRoundRect(c, CRect(0.7, 0.7, 25.3, 19.3), 1.8, ColMid, kWellFaceShade, false);
      });
    case 48:
      return drawn(84, 16, [this](CDrawContext* c) { DrawMenuFace(c, 84, 16, ColPanel, 1, 73); });
    case 49:
      return drawn(84, 16, [](CDrawContext* c) { DrawMenuFace(c, 84, 16, ColSelect, 3, 73); });
    case 50:
      return single(2, 12, 12, ColLedYellow, 1);
    case 51:
      return single(2, 12, 12, ColLedRed, 1);
    case 52:
      return single(1, 12, 12, ColLedGreen, 1);
    case 53:
      return button(70, 22, ColGreen, ColSelect, 2);
    case 54:
      return button(70, 22, ColRed, ColSelect, 2);
    default:
      return {};
  }
}

// The off face is at the top and the on face starts at y = height. With singleState the image has
// one face and onColour is ignored.
SharedPointer<CBitmap> CKvBitmaps::CreateButtonBitmap(CFrame* frame, int kind, float width, float height,
                                                      const CColor& offColour, const CColor& onColour,
                                                      float radius, bool singleState) {
  COffscreenContext* c = COffscreenContext::create(frame, width, singleState ? height : 2 * height);
  if (!c) return {};
  DrawLayers(c, kind, CRect(0, 0, width, height), radius, offColour);
  if (!singleState) DrawLayers(c, kind, CRect(0, height, width, 2 * height), radius, onColour);
  return TakeBitmap(c);
}

// With withMark the image is 2.5 widths wide and the handle sits in its last width: a width of 20
// gives 50, with the handle from 30 to 50. The space is reserved even when drawMark is false, so
// marked and unmarked images have the same size.
SharedPointer<CBitmap> CKvBitmaps::CreateHandleBitmap(CFrame* frame, float width, float height,
                                                      const CColor& colour, float radius, bool withMark,
                                                      bool drawMark) {
  const double total = withMark ? 2.5 * width : width;
  COffscreenContext* c = COffscreenContext::create(frame, total, height);
  if (!c) return {};
  if (withMark && drawMark) {
    c->setFrameColor(kBlackCColor);
    c->setLineWidth(1);
    c->setDrawMode(kAntiAliasing);
    const double h = height;
    // The tick's two strokes are drawn twice, 0.4 apart, which thickens them beyond the line width
    // of 1.
    for (double dx : {0.0, 0.4}) {
      c->drawLine(CPoint(0.4 + dx, h / 2), CPoint(2.4 + dx, h / 2 + 2));
      c->drawLine(CPoint(3.0 + dx, h / 2 + 2), CPoint(7.4 + dx, h / 2 - 2.5));
    }
  }
  const double left = withMark ? 1.5 * width : 0;
  DrawLayers(c, 0, CRect(left, 0, left + width, height), radius, colour);
  return TakeBitmap(c);
}

SharedPointer<CBitmap> CKvBitmaps::CreateMeterBitmap(CFrame* frame, float thickness, float length,
                                                     int segments, float brightness, bool horizontal,
                                                     bool crisp) {
  // Also keeps the division for the pitch below away from zero.
  if (segments <= 0) return {};
  COffscreenContext* c = horizontal ? COffscreenContext::create(frame, length, thickness)
                                    : COffscreenContext::create(frame, thickness, length);
  if (!c) return {};
  const double pitch = static_cast<double>(length) / segments;
  // Zone boundaries on the PPM scale (0 to -73 dB over 200 units): -3 dB and -12 dB.
  const int red = static_cast<int>(std::floor(15.0f / 200.0f * static_cast<float>(segments)));
  // Both limits count segments from the loud end, so yellow covers yellowEnd - red of them. With
  // 99 segments red is 7 and yellowEnd 29, leaving 22 yellow and 70 green. Rounding down means a
  // meter of 13 segments or fewer has no red.
  const int yellowEnd = static_cast<int>(std::floor(60.0f / 200.0f * static_cast<float>(segments)));
  const CColor redC = ScaleColourSingle(ColLedRed, brightness);
  const CColor yellowC = ScaleColourSingle(ColLedYellow, brightness);
  const CColor greenC = ScaleColourSingle(ColLedGreen, brightness);
  // A soft segment is inset by 0.2, so the darker fill beneath shows as a thin line between
  // neighbours. A crisp one has no inset and covers that fill completely.
  const double radius = crisp ? 0 : 0.4, shade = crisp ? 1.0 : 0.7, inset = crisp ? 0 : 0.2;
  for (int i = 0; i < segments; ++i) {
    CColor colour;
    CRect cell;
    if (horizontal) {
      // The loud end is at the right here but at the top in a vertical meter, so the tests are
      // mirrored. With 40 segments 0 to 27 are green, 28 to 36 yellow and 37 to 39 red.
      colour = i >= segments - red ? redC : i < segments - yellowEnd ? greenC : yellowC;
      cell = CRect(i * pitch, 0, (i + 1) * pitch, thickness);
    } else {
      colour = i < red ? redC : i < yellowEnd ? yellowC : greenC;
      cell = CRect(0, i * pitch, thickness, (i + 1) * pitch);
    }
    FillGradientRoundRect(c, cell, radius, ScaleColour(colour, 0.3), shade, false);
    cell.inset(inset, inset);
    FillGradientRoundRect(c, cell, radius, colour, shade, false);
  }
  return TakeBitmap(c);
}
