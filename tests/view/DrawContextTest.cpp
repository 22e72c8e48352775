// Drawing on an off-screen context, checked by probing pixels: fills, strokes, gradients, text,
// multi-line text with the second font, clipping, transforms, alpha, and bitmaps.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "ViewTestSupport.h"
#include "tests/support/OwnFolder.h"

using namespace viewtest;

namespace {

// Compares channel by channel, alpha included. The default of 3 absorbs the rounding of gradients
// and blending; plain fills are tested with == instead.
bool near(const CColor& a, const CColor& b, int tolerance = 3) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// A white off-screen context of w x h.
SharedPointer<COffscreenContext> whiteContext(CCoord w, CCoord h) {
  // At scale 1.0 one drawing unit is one pixel, so the tests can use the same numbers for drawing
  // and probing.
  auto context = owned(COffscreenContext::create(w, h, 1.0));
  context->setFillColor(kWhiteCColor);
  context->drawRect(CRect(0, 0, w, h), kDrawFilled);
  return context;
}

CColor at(COffscreenContext* context, CCoord x, CCoord y) {
  // Drawing has to be finished before the bitmap is read. Tests call this between drawing steps
  // and then go on with the same context.
  context->endDraw();
  return context->getBitmap()->getPixel(x, y);
}

// Rows (inclusive range) holding pixels close to the colour inside the rectangle.
std::pair<int, int> rowsWith(COffscreenContext* context, const CRect& r, const CColor& color, int tolerance) {
  // Stays {-1, -1} when nothing matches, which is why callers check first >= 0 before they compare
  // rows. The rectangle's right and bottom are exclusive, while the returned last row is
  // inclusive.
  int first = -1, last = -1;
  for (int y = int(r.top); y < int(r.bottom); ++y)
    for (int x = int(r.left); x < int(r.right); ++x)
      if (near(at(context, x, y), color, tolerance)) {
        if (first < 0) first = y;
        last = y;
        // Leaves the column loop only; one matching pixel is enough for a row.
        break;
      }
  return {first, last};
}

}  // namespace

TEST(ViewDrawContext, FilledAndStrokedRectanglesCoverWholePixels) {
  auto c = whiteContext(40, 30);
  c->setFillColor(CColor(255, 0, 0));
  // Right and bottom are exclusive: 5 to 15 fills the pixels 5 to 14, so 14 is red and 15 is still
  // white.
  c->drawRect(CRect(5, 5, 15, 15), kDrawFilled);
  EXPECT_EQ(at(c, 5, 5), CColor(255, 0, 0));
  EXPECT_EQ(at(c, 14, 14), CColor(255, 0, 0));
  EXPECT_EQ(at(c, 15, 15), kWhiteCColor);
  EXPECT_EQ(at(c, 4, 5), kWhiteCColor);

  c->setFrameColor(CColor(0, 0, 255));
  c->setLineWidth(1);
  // The one-pixel outline lies within the rectangle, in columns 20 and 29. Column 30 stays white.
  c->drawRect(CRect(20, 5, 30, 15), kDrawStroked);
  EXPECT_EQ(at(c, 20, 5), CColor(0, 0, 255));
  EXPECT_EQ(at(c, 29, 14), CColor(0, 0, 255));
  EXPECT_EQ(at(c, 25, 10), kWhiteCColor) << "the inside stays";
  EXPECT_EQ(at(c, 30, 10), kWhiteCColor) << "the outline stays inside";
}

TEST(ViewDrawContext, LinearGradientRunsFromItsStartColourToItsEndColour) {
  auto c = whiteContext(100, 20);
  auto path = owned(c->createGraphicsPath());
  path->addRect(CRect(0, 0, 100, 10));
  auto gradient = owned(CGradient::create(0, 1, CColor(0, 0, 0), CColor(200, 100, 0)));
  // The colour belongs to the pixel's centre. Pixel 50 has its centre at 50.5, or 0.505 of the
  // way, which gives red 0.505 x 200 = 101 and green about 50. Pixel 0 gives red 1 and pixel 99
  // gives 199.
  c->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(100, 0));
  EXPECT_TRUE(near(at(c, 0, 5), CColor(1, 0, 0)));
  EXPECT_TRUE(near(at(c, 99, 5), CColor(199, 99, 0)));
  EXPECT_TRUE(near(at(c, 50, 5), CColor(101, 50, 0)));
  EXPECT_EQ(at(c, 50, 15), kWhiteCColor) << "only the path is filled";
}

TEST(ViewDrawContext, LinearGradientWithATransformFillsWithTheGradient) {
  auto c = whiteContext(100, 20);
  auto path = owned(c->createGraphicsPath());
  path->addRect(CRect(0, 0, 100, 10));
  auto gradient = owned(CGradient::create(0, 1, CColor(0, 0, 0), CColor(200, 100, 0)));
  // Moves the filled band from rows 0 to 9 down to rows 10 to 19. The gradient runs horizontally,
  // so a vertical shift leaves the colour of each column as in the test above.
  CGraphicsTransform down = CGraphicsTransform().translate(0, 10);
  c->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(100, 0), false, &down);
  EXPECT_TRUE(near(at(c, 0, 15), CColor(1, 0, 0)));
  EXPECT_TRUE(near(at(c, 50, 15), CColor(101, 50, 0)));
  EXPECT_TRUE(near(at(c, 99, 15), CColor(199, 99, 0)));
  EXPECT_EQ(at(c, 50, 5), kWhiteCColor) << "the path moved with the transform";
}

TEST(ViewDrawContext, StringIsDrawnInItsRectangleWithItsAlignment) {
  auto c = whiteContext(120, 20);
  c->setFont(kNormalFontSmaller);
  c->setFontColor(kBlackCColor);
  c->drawString("Gain", CRect(0, 0, 120, 20), kLeftText);
  // Counts the columns that hold at least one dark pixel. Text is black on white here, so testing
  // the red channel is enough.
  auto darkColumns = [&](int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < 20; ++y)
        if (at(c, x, y).red < 128) {
          ++n;
          break;
        }
    return n;
  };
  // Left alignment is shown from both sides: more than 10 inked columns within the first 30, and
  // none from 40 on.
  EXPECT_GT(darkColumns(0, 30), 10) << "the text is there, at the left";
  EXPECT_EQ(darkColumns(40, 120), 0);
  const CCoord width = c->getStringWidth("Gain");
  EXPECT_GT(width, 15);
  EXPECT_LT(width, 30);

  auto right = whiteContext(120, 20);
  right->setFont(kNormalFontSmaller);
  right->drawString("Gain", CRect(0, 0, 120, 20), kRightText);
  EXPECT_TRUE(near(at(right, 5, 10), kWhiteCColor));
  // Smoothed glyph edges are grey, so the wide tolerance of 120 accepts dark grey as text. A first
  // row of -1 would mean that no text was found at the right edge.
  EXPECT_GE(rowsWith(right, CRect(90, 0, 120, 20), kBlackCColor, 120).first, 0);
}

TEST(ViewDrawContext, TwoLineStringSharesTheRectangleLessThreePixelsTopAndBottom) {
  // Of the 28 pixels, 3 are left free at the top and 3 at the bottom; the remaining 22 give two
  // lines of 11, at 3 to 14 and 14 to 25. \r\n counts as one break and leaves no \r in the text.
  const auto lines = CDrawContext::layoutTextLines("Input 3\r\nMic-Inst", CRect(0, 0, 100, 28));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Input 3");
  EXPECT_EQ(lines[1].text, "Mic-Inst");
  EXPECT_EQ(lines[0].rect, CRect(0, 3, 100, 14));
  EXPECT_EQ(lines[1].rect, CRect(0, 14, 100, 25));
  EXPECT_EQ(lines[0].rect.getHeight(), 11);
  EXPECT_FALSE(lines[0].second);
  EXPECT_TRUE(lines[1].second);

  auto c = whiteContext(100, 28);
  auto bold = owned(new CFontDesc("Arial", 9, kBoldFace));
  c->setFont(kNormalFontSmaller);
  c->setFontColor(CColor(0, 0, 255));
  c->setSecondFont(bold);
  c->setSecondFontColor(CColor(255, 0, 0));
  c->drawString("Input 3\nMic-Inst", CRect(0, 0, 100, 28));
  // Smoothing mixes the text colours with white, hence the tolerance of 90. Blue and red differ by
  // 255 in two channels, so one line cannot be mistaken for the other.
  const auto blueRows = rowsWith(c, CRect(0, 0, 100, 28), CColor(0, 0, 255), 90);
  const auto redRows = rowsWith(c, CRect(0, 0, 100, 28), CColor(255, 0, 0), 90);
  ASSERT_GE(blueRows.first, 0);
  ASSERT_GE(redRows.first, 0);
  EXPECT_GE(blueRows.first, 3);
  EXPECT_LT(blueRows.second, 14) << "the first line stays in its 11 px";
  EXPECT_GE(redRows.first, 14);
  EXPECT_LT(redRows.second, 25) << "the second line, in the second font and colour, in its own";
  // Drawing the second line switches font and colour for a while; later calls must find the first
  // pair again.
  EXPECT_EQ(c->getFont()->getSize(), 10) << "the first font is in force again";
  EXPECT_EQ(c->getFontColor(), CColor(0, 0, 255));
}

TEST(ViewDrawContext, WindowsFontNamesResolveToLiberationSans) {
  // The default font map belongs to Pango and is not released here, unlike the context, the font
  // and the descriptions.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  for (const char* name : {"Arial", "Microsoft Sans Serif"}) {
    PangoFontDescription* desc = pango_font_description_from_string(CFontDesc::platformFamily(name).c_str());
    pango_font_description_set_absolute_size(desc, 10 * PANGO_SCALE);
    // Asks for the font that is really loaded. Pango substitutes a near match for a missing
    // family, so the requested name alone would prove nothing.
    PangoFont* font = pango_font_map_load_font(map, context, desc);
    ASSERT_NE(font, nullptr) << name;
    PangoFontDescription* used = pango_font_describe(font);
    // The family string belongs to used, so it has to be compared before used is freed.
    EXPECT_STREQ(pango_font_description_get_family(used), "Liberation Sans") << name;
    pango_font_description_free(used);
    g_object_unref(font);
    pango_font_description_free(desc);
  }
  g_object_unref(context);
}

TEST(ViewDrawContext, ClipAndGlobalAlphaLimitWhatIsDrawn) {
  auto c = whiteContext(40, 40);
  c->setClipRect(CRect(10, 10, 20, 20));
  c->setFillColor(CColor(0, 0, 0));
  c->drawRect(CRect(0, 0, 40, 40), kDrawFilled);
  EXPECT_EQ(at(c, 15, 15), CColor(0, 0, 0));
  EXPECT_EQ(at(c, 25, 15), kWhiteCColor);
  // The next rectangle lies outside the old clip and would not appear without this reset.
  c->resetClipRect();
  c->setGlobalAlpha(0.5f);
  c->setFillColor(CColor(255, 0, 0));
  c->drawRect(CRect(30, 30, 40, 40), kDrawFilled);
  // Half of red over white: red stays 255, green and blue become 0.5 x 255, about 128.
  EXPECT_TRUE(near(at(c, 35, 35), CColor(255, 128, 128)));
  // The alpha of 0.5 is part of the saved state, so the 1 set in between must be gone after the
  // restore.
  c->saveGlobalState();
  c->setGlobalAlpha(1);
  c->restoreGlobalState();
  EXPECT_EQ(c->getGlobalAlpha(), 0.5f);
}

TEST(ViewDrawContext, ClipSetBeforeARotationTurnsWithIt) {
  // As a vertical label is drawn: a 100 x 20 layout rectangle about the centre of a 20 x 100 area,
  // clipped to, then turned by 90 degrees.
  auto c = whiteContext(40, 120);
  const CRect area(10, 10, 30, 110);
  const CPoint centre = area.getCenter();
  // The centre is (20, 60), so layout spans x -30 to 70 and y 50 to 70. Turned by 90 degrees about
  // that point it covers x 10 to 30 and y 10 to 110, which is exactly area.
  const CRect layout(centre.x - 50, centre.y - 10, centre.x + 50, centre.y + 10);
  c->setClipRect(layout);
  {
    CDrawContext::Transform turn(*c, CGraphicsTransform().rotate(90, centre));
    c->setFillColor(CColor(0, 128, 0));
    c->drawRect(layout, kDrawFilled);
  }
  // Row 15 lies outside the unturned clip, which covers rows 50 to 69 only, so green here proves
  // that the clip turned too. The two white probes in row 60 lie inside the unturned layout but
  // outside area.
  EXPECT_EQ(at(c, 20, 15), CColor(0, 128, 0));
  EXPECT_EQ(at(c, 20, 105), CColor(0, 128, 0));
  EXPECT_EQ(at(c, 5, 60), kWhiteCColor);
  EXPECT_EQ(at(c, 35, 60), kWhiteCColor);
}

namespace {
// A 3 x 2 uncompressed 24-bit BMP, rows bottom-up and padded to 4 bytes.
std::vector<std::uint8_t> bmp24() {
  // The pixels start at 54, behind a 14-byte file header and a 40-byte info header. A row of 3
  // pixels takes 9 bytes and is padded to 12.
  std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                 40,  0,   0, 0, 3, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
                                 0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
  // bottom row: blue, green, red (BGR); top row: white, black, grey
  const std::uint8_t rows[2][12] = {{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0},
                                    {255, 255, 255, 0, 0, 0, 127, 127, 127, 0, 0, 0}};
  for (const auto& row : rows) b.insert(b.end(), row, row + 12);
  // The size is 54 + 2 x 12 = 78, which fits the lowest byte of the four-byte field; the others
  // stay 0.
  b[2] = static_cast<std::uint8_t>(b.size());
  return b;
}
}  // namespace

TEST(ViewBitmap, DecodesUncompressedBmp) {
  const auto bytes = bmp24();
  auto bitmap = owned(CBitmap::createFromBytes(bytes.data(), bytes.size()));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->getWidth(), 3);
  EXPECT_EQ(bitmap->getHeight(), 2);
  // With a positive height the last stored row is the top one, so y 0 shows white, black and grey,
  // and y 1 the colours.
  EXPECT_EQ(bitmap->getPixel(0, 0), kWhiteCColor);
  EXPECT_EQ(bitmap->getPixel(2, 0), CColor(127, 127, 127));
  EXPECT_EQ(bitmap->getPixel(0, 1), CColor(0, 0, 255));
  EXPECT_EQ(bitmap->getPixel(2, 1), CColor(255, 0, 0));

  auto topDown = bytes;
  // Bytes 22 to 25 hold the height, lowest byte first. A negative height means that the rows are
  // stored from the top, so the blue pixel moves to y 0.
  topDown[22] = 0xfe, topDown[23] = topDown[24] = topDown[25] = 0xff;  // height -2
  auto flipped = owned(CBitmap::createFromBytes(topDown.data(), topDown.size()));
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->getPixel(0, 0), CColor(0, 0, 255));
}

TEST(ViewBitmap, RejectsBytesThatAreNoImage) {
  const auto bytes = bmp24();
  // Nothing at all, a signature without headers, and a file that lacks its last byte, 77 of 78.
  std::vector<std::vector<std::uint8_t>> bad = {
      {}, {'B', 'M'}, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)};
  auto huge = bytes;
  // Gives a width of 0x7fffffff. Three bytes per pixel would then exceed 32 bits, so the decoder
  // must refuse the size before it relies on a computed row length.
  huge[18] = 0xff, huge[19] = 0xff, huge[20] = 0xff, huge[21] = 0x7f;  // width far beyond the data
  bad.push_back(huge);
  auto rle = bytes;
  rle[30] = 1;  // compressed
  bad.push_back(rle);
  for (const auto& b : bad) EXPECT_EQ(CBitmap::createFromBytes(b.data(), b.size()), nullptr) << b.size();
}

TEST(ViewBitmap, PngRoundTripAndDrawingWithASourceOffsetAndAlpha) {
  auto source = owned(COffscreenContext::create(20, 10, 1.0));
  source->setFillColor(CColor(255, 0, 0));
  source->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
  source->setFillColor(CColor(0, 0, 255));
  source->drawRect(CRect(10, 0, 20, 10), kDrawFilled);
  source->endDraw();
  const kvtest::COwnFolder folder("kv-view-bitmap");
  const std::string path = folder.File("view_bitmap.png");
  ASSERT_TRUE(source->getBitmap()->writePNG(path));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first argument keep this from being read as a function
  // declaration.
  const std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bitmap = owned(CBitmap::createFromBytes(png.data(), png.size()));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->getPixel(15, 5), CColor(0, 0, 255));

  auto c = whiteContext(30, 10);
  // The offset names the source point that lands at the destination's top left: destination x 5
  // shows source x 15, which is blue. The next call starts at source x 0, the red half, blended at
  // 0.5 over white.
  bitmap->draw(c, CRect(0, 0, 10, 10), CPoint(10, 0));  // the blue half
  bitmap->draw(c, CRect(10, 0, 20, 10), CPoint(0, 0), 0.5f);
  EXPECT_EQ(at(c, 5, 5), CColor(0, 0, 255));
  EXPECT_TRUE(near(at(c, 15, 5), CColor(255, 128, 128)));
  EXPECT_EQ(at(c, 25, 5), kWhiteCColor) << "nothing beyond the destination";
}

TEST(ViewDrawContext, TextFromOutsideThatIsNotUtf8StillDraws) {
  auto c = whiteContext(80, 20);
  c->setFont(kNormalFontSmaller);
  // 0xff and 0xfe cannot occur in UTF-8 at all. The closing 0 makes the array a C string, and the
  // width check shows that the readable letters still count.
  const char bad[] = {'M', 'i', 'c', '\xff', '\xfe', '1', 0};
  EXPECT_GT(c->getStringWidth(bad), 10);
  c->drawString(bad, CRect(0, 0, 80, 20), kLeftText);
  EXPECT_GE(rowsWith(c, CRect(0, 0, 20, 20), kBlackCColor, 120).first, 0);
}

// Several rects from one bitmap in one call leave the pixels that one drawBitmap per rect leaves:
// at the surface's density and at twice it, at a whole and a fractional origin, opaque and with a
// global alpha, over a surface that is not blank (the bitmap is partly translucent).
TEST(ViewDrawContext, BitmapIntoSeveralRectsMatchesOneDrawingPerRect) {
  struct SCase {
    double scale;
    CPoint origin;
    float globalAlpha;
  };
  // Each case after the first changes one thing: the density, a fractional origin, or the global
  // alpha.
  const SCase cases[] = {
      {1.0, CPoint(3, 2), 1.f}, {2.0, CPoint(3, 2), 1.f}, {1.0, CPoint(3.5, 2.25), 1.f}, {1.0, CPoint(3, 2), 0.5f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x << "," << c.origin.y
                                    << " alpha " << c.globalAlpha);
    auto source = owned(COffscreenContext::create(12, 9, c.scale));
    for (int x = 0; x < 12; ++x) {
      // Every third column is opaque and the others have an alpha of 120, so both replacing and
      // blending are compared. With x up to 11 the colour values stay within a byte.
      source->setFillColor(CColor(uint8_t(20 * x), uint8_t(200 - 15 * x), 90, uint8_t(x % 3 == 0 ? 255 : 120)));
      source->drawRect(CRect(x, 0, x + 1, 9), kDrawFilled);
    }
    source->endDraw();
    CBitmap* bitmap = source->getBitmap();
    const CRect rects[] = {CRect(3, 2, 4, 11), CRect(5, 6, 6, 11), CRect(8, 2, 11, 4), CRect(12, 3, 14, 10)};
    auto background = [&] {
      auto context = owned(COffscreenContext::create(20, 14, c.scale));
      context->setFillColor(CColor(250, 240, 10));
      context->drawRect(CRect(0, 0, 20, 14), kDrawFilled);
      context->setGlobalAlpha(c.globalAlpha);
      context->setDamageCallback([] {});
      return context;
    };
    auto one = background(), each = background();
    one->drawBitmapRects(bitmap, rects, std::size(rects), c.origin);
    // Each rectangle shows the part of the bitmap that lies under it when the bitmap is placed at
    // the origin. With origin (3, 2), the rectangle at (8, 2) starts at source (5, 0).
    for (const CRect& r : rects) each->drawBitmap(bitmap, r, CPoint(r.left - c.origin.x, r.top - c.origin.y));
    // The area reported for redrawing must match as well, or a caller could get the right pixels
    // but refresh the wrong region.
    const CRect damage = one->takeDamage();
    EXPECT_FALSE(damage.isEmpty());
    EXPECT_EQ(damage, each->takeDamage());
    one->endDraw();
    each->endDraw();
    int differing = 0;
    // Steps half a device pixel: 0.5 units at scale 1 and 0.25 at scale 2, so no pixel is skipped.
    // Pixels are counted more than once, which does not matter as the count must be 0.
    for (double y = 0; y < 14; y += 0.5 / c.scale)
      for (double x = 0; x < 20; x += 0.5 / c.scale)
        differing += one->getBitmap()->getPixel(x, y) == each->getBitmap()->getPixel(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    // Two untouched surfaces would also be equal. (3, 5) lies in the first rectangle and must no
    // longer show the background.
    EXPECT_NE(one->getBitmap()->getPixel(3, 5), CColor(250, 240, 10)) << "the bitmap was drawn";
  }
}

// The same, byte for byte on the surface, for a bitmap with every alpha from clear to opaque over a
// surface of varied colours: at the surface's density and at twice it, with the context moved to
// an origin of its own, within a clip that cuts rects, and with rects reaching past the bitmap and
// past the surface.
TEST(ViewDrawContext, BitmapIntoSeveralRectsLeavesTheSameBytes) {
  struct SCase {
    double scale;
    CPoint contextOrigin;
    CRect clip;  // empty: the whole surface
  };
  const SCase cases[] = {{1.0, CPoint(0, 0), CRect()},
                         {2.0, CPoint(0, 0), CRect()},
                         {1.0, CPoint(5, 3), CRect()},
                         {1.0, CPoint(0, 0), CRect(4, 3, 13, 9)},
                         {2.0, CPoint(2, 1), CRect(6, 4, 16, 11)}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " context origin " << c.contextOrigin.x << ","
                                    << c.contextOrigin.y << " clip " << c.clip.left << "," << c.clip.top);
    auto source = owned(COffscreenContext::create(16, 16, c.scale));
    // The fills below are translucent and blend with what is there, so the bitmap has to start out
    // clear.
    source->clearRect(CRect(0, 0, 16, 16));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Alpha runs from 0 at (0, 0) to 17 x 15 = 255 at (15, 0). Larger results wrap at 256, as
        // 7 x 15 x 15 = 1575 becomes 39; only the variety of values matters.
        source->setFillColor(CColor(uint8_t(16 * x + y), uint8_t(255 - 16 * y), uint8_t(7 * x * y), uint8_t(17 * x + y)));
        source->drawRect(CRect(x, y, x + 1, y + 1), kDrawFilled);
      }
    source->endDraw();
    CBitmap* bitmap = source->getBitmap();
    // This local hides the helper at() inside the loop, so the surfaces are compared through their
    // raw bytes instead.
    const CPoint at(c.contextOrigin.x + 3, c.contextOrigin.y + 2);
    // The bitmap placed at (3, 2) ends at (19, 18) and the surface at (20, 16). The rectangle from
    // (17, 14) to (21, 22) reaches past both, and the first one runs past the surface's bottom.
    const CRect rects[] = {CRect(3, 2, 4, 18), CRect(5, 6, 9, 12), CRect(10, 2, 11, 4), CRect(17, 14, 21, 22),
                           CRect(18, 3, 19, 10)};
    auto background = [&] {
      auto context = owned(COffscreenContext::create(20, 16, c.scale));
      for (int x = 0; x < 20; ++x) {
        // Odd columns are opaque and even ones have an alpha of 140, so blending onto a
        // translucent surface is compared too.
        context->setFillColor(CColor(uint8_t(250 - 9 * x), uint8_t(12 * x), 10, uint8_t(x % 2 ? 255 : 140)));
        context->drawRect(CRect(x, 0, x + 1, 16), kDrawFilled);
      }
      // Set only after the background is painted, so that neither the origin nor the clip keeps
      // part of the surface from being filled.
      context->setOrigin(c.contextOrigin);
      if (!c.clip.isEmpty()) context->setClipRect(CRect(c.clip).offset(c.contextOrigin.x, c.contextOrigin.y));
      context->setDamageCallback([] {});
      return context;
    };
    auto one = background(), each = background();
    std::vector<CRect> moved;
    // Rectangles, clip and bitmap position all shift by the context's origin, so they keep their
    // places relative to each other in each case.
    for (const CRect& r : rects) moved.push_back(CRect(r).offset(c.contextOrigin.x, c.contextOrigin.y));
    one->drawBitmapRects(bitmap, moved.data(), moved.size(), at);
    for (const CRect& r : moved) each->drawBitmap(bitmap, r, CPoint(r.left - at.x, r.top - at.y));
    EXPECT_EQ(one->takeDamage(), each->takeDamage());
    one->endDraw();
    each->endDraw();
    // A background without the bitmap, to show at the end that the drawing changed something.
    auto blank = background();
    blank->endDraw();
    auto bytes = [](COffscreenContext* context) {
      cairo_surface_t* s = context->getBitmap()->getSurface();
      // Cairo requires a flush before the image memory is read directly, as drawing may still be
      // pending. Stride times height takes in whole rows, including any padding behind the pixels.
      cairo_surface_flush(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s));
    };
    const std::vector<unsigned char> drawn = bytes(one.get()), expected = bytes(each.get());
    // Fatal, because the loop below indexes expected by the length of drawn.
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] == expected[i] ? 0 : 1;
    EXPECT_EQ(differing, 0);
    EXPECT_NE(drawn, bytes(blank.get())) << "the bitmap was drawn";
  }
}
