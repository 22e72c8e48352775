/*
 * Checks the passive parts of the toolkit, namely panels, gradient shapes, rotated text, framed
 * borders and value tooltips, mostly by painting them on a white context and reading single
 * pixels. White marks what was not painted, so the tests look for colour where it belongs and for
 * white where nothing may land. Gradients are compared with a tolerance, since a pixel near an end
 * is already a little way along the shade. The mouse test instead lays a panel over a counting
 * view on a frame and clicks through it.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvFrame.h"
#include "gui/toolkit/ValueTooltip.h"

using namespace guitest;
using viewtest::CountingView;

namespace {

SharedPointer<COffscreenContext> WhiteContext(CCoord w, CCoord h) {
  auto c = owned(COffscreenContext::create(w, h, 1.0));
  c->setFillColor(kWhiteCColor);
  c->drawRect(CRect(0, 0, w, h), kDrawFilled);
  return c;
}

CColor At(COffscreenContext* c, CCoord x, CCoord y) {
  c->endDraw();
  return c->getBitmap()->getPixel(x, y);
}

// Red alone is enough here, since this is used on black shapes and text over white.
bool Dark(const CColor& c) {
  return c.red < 128;
}

}  // namespace

TEST(Panels, BackPanelRingFollowsFaceAndLook) {
  // With no shade given (-1) the ring is 0.2 of the face when not raised and 0.7 when raised, so
  // 200 gives 40 or 140; a shade of 0.5 replaces that factor and gives 100.
  const struct {
    bool raised;
    double shade;
    CColor ring;
  } cases[] = {{false, -1, {40, 20, 10}}, {true, -1, {140, 70, 35}}, {false, 0.5, {100, 50, 25}}};
  for (const auto& c : cases) {
    auto back = owned(new CKvBack(CRect(0, 0, 10, 10), 2, c.raised));
    back->SetColour(CColor(200, 100, 50, 255), c.shade);
    EXPECT_EQ(back->GetRingColour(), c.ring) << c.raised << " " << c.shade;
    EXPECT_EQ(back->GetColour(), CColor(200, 100, 50));
  }
  // SkinWhite is shared beyond this test, so it is changed for one panel and set to plain white
  // below; EXPECT rather than ASSERT lets the test reach that line.
  SkinWhite = CColor(242, 242, 242);
  auto back = owned(new CKvBack(CRect(0, 0, 10, 10), 2, false));
  EXPECT_EQ(back->GetHighlightColour(), SkinWhite) << "the highlight defaults to the skin's white";
  SkinWhite = kWhiteCColor;
}

TEST(Panels, BackPanelDrawsRingAndFaceHighlightedOrNotAtAllWhenHidden) {
  auto back = owned(new CKvBack(CRect(10, 10, 90, 50), 4, false));
  back->SetColour(CColor(200, 100, 50));
  back->SetHighlightColour(CColor(0, 0, 255));
  auto c = WhiteContext(100, 60);
  back->setDirty(true);
  back->draw(c);
  EXPECT_FALSE(back->isDirty()) << "a draw leaves the panel clean";
  EXPECT_TRUE(Near(At(c, 15, 15), CColor(200, 100, 50), 8)) << "the face starts at the colour";
  EXPECT_TRUE(Near(At(c, 85, 45), CColor(190, 95, 47), 8)) << "and ends at 95 % of it";
  EXPECT_TRUE(Near(At(c, 50, 10), CColor(40, 20, 10), 20)) << "the ring";

  back->SetHighlight(true);
  EXPECT_TRUE(back->isDirty());
  back->draw(c);
  // Two points far apart show the same colour, so the gradient is gone while highlighted.
  EXPECT_EQ(At(c, 30, 30), CColor(0, 0, 255)) << "flat highlight";
  EXPECT_EQ(At(c, 80, 45), CColor(0, 0, 255));

  auto blank = WhiteContext(100, 60);
  back->SetHidden(true);
  back->draw(blank);
  back->draw(nullptr);
  for (int x = 0; x < 100; x += 7)
    for (int y = 0; y < 60; y += 5) ASSERT_EQ(At(blank, x, y), kWhiteCColor) << x << "," << y;
}

TEST(Panels, BackPanelNeverTakesTheMouse) {
  FrameFixture f;
  CountingView* below = f.add(new CountingView(CRect(0, 0, 200, 100)));
  // Added second and covering the same area, the panel lies on top and would take the clicks if it
  // accepted the mouse.
  CKvBack* back = f.add(MakeBackPanel(CColor(100, 100, 100), CRect(0, 0, 200, 100)));
  EXPECT_EQ(back->GetRingColour(), CColor(20, 20, 20));
  EXPECT_FALSE(back->IsRaised());
  EXPECT_EQ(back->GetRadius(), 2);
  EXPECT_FALSE(back->getDimWhenDisabled());
  f.host->click(CPoint(50, 50));
  f.host->click(CPoint(199, 99));
  EXPECT_EQ(below->presses, 2) << "clicks pass through the panel";
  back->setViewSize(CRect(0, 0, 150, 90));
  EXPECT_EQ(f.frame->getViewAt(CPoint(10, 10)), below);
}

TEST(Panels, RoundRectWithoutRadiusFillsTheRectAndShadesRunDiagonally) {
  auto a = WhiteContext(40, 30), b = WhiteContext(40, 30);
  FillGradientRect(a, CRect(5, 5, 35, 25), CColor(200, 100, 50), 0.5, false);
  FillGradientRoundRect(b, CRect(5, 5, 35, 25), 0, CColor(200, 100, 50), 0.5, false);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 30; ++y) ASSERT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;
  EXPECT_TRUE(Near(At(a, 5, 5), CColor(200, 100, 50), 6));
  EXPECT_TRUE(Near(At(a, 34, 24), CColor(100, 50, 25), 6)) << "shade 0.5 ends at half";

  auto c = WhiteContext(40, 30);
  // The sign of the shade picks the end that is darkened: in red, 0.5 runs from 200 to 100 and
  // -0.5 from 100 to 200.
  FillGradientRect(c, CRect(0, 0, 40, 30), CColor(200, 100, 50), -0.5, false);
  EXPECT_TRUE(Near(At(c, 0, 0), CColor(100, 50, 25), 6)) << "a negative shade darkens the start";
  EXPECT_TRUE(Near(At(c, 39, 29), CColor(200, 100, 50), 6));

  auto d = WhiteContext(40, 30);
  // The colour stays black and its alpha falls, so the white ground shows through at the far
  // corner.
  FillGradientRect(d, CRect(0, 0, 40, 30), CColor(0, 0, 0), 0, true);
  EXPECT_TRUE(Dark(At(d, 0, 0)));
  EXPECT_TRUE(Near(At(d, 39, 29), kWhiteCColor, 12)) << "alpha only: ends transparent";
  FillGradientRect(nullptr, CRect(0, 0, 1, 1), kBlackCColor, 1, false);
}

TEST(Panels, SlantedShapePointsWhereItsOrientationSays) {
  const CRect r(0, 0, 40, 40);
  // y grows downwards, so orientations 0 to 3 point up, down, left and right. besideApex is a
  // corner the slant cuts away, and base a corner at the wide end that stays filled.
  const struct {
    int orientation;
    CPoint apex, besideApex, base;
  } cases[] = {{0, {20, 3}, {3, 3}, {3, 36}},
               {1, {20, 36}, {3, 36}, {3, 3}},
               {2, {3, 20}, {3, 3}, {36, 3}},
               {3, {36, 20}, {36, 3}, {3, 3}}};
  for (const auto& c : cases) {
    auto ctx = WhiteContext(40, 40);
    FillGradientSlantedShape(ctx, r, 2, kBlackCColor, c.orientation, 1.0, false);
    EXPECT_TRUE(Dark(At(ctx, c.apex.x, c.apex.y))) << "apex " << c.orientation;
    EXPECT_FALSE(Dark(At(ctx, c.besideApex.x, c.besideApex.y))) << "beside the apex " << c.orientation;
    EXPECT_TRUE(Dark(At(ctx, c.base.x, c.base.y))) << "base " << c.orientation;
    EXPECT_FALSE(Dark(At(ctx, 0, 0)) && Dark(At(ctx, 39, 39)) && Dark(At(ctx, 0, 39)) && Dark(At(ctx, 39, 0)))
        << "rounded corners";
  }
}

TEST(Panels, RotatedTextLiesInTheTallRect) {
  const CRect rect(40, 0, 60, 100);
  auto c = WhiteContext(100, 100);
  auto font = owned(new CFontDesc("Arial", 12));
  c->setFont(font);
  c->setFontColor(kBlackCColor);
  DrawTextRotated(c, "VERTICAL LABEL", rect, kCenterText, true, 90);
  // The range starts out crossed, so a picture with no dark pixel fails the length check: -1 - 100
  // is far below 50.
  int top = 100, bottom = -1, outside = 0;
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 100; ++y) {
      if (!Dark(At(c, x, y))) continue;
      if (!rect.pointInside(CPoint(x, y))) ++outside;
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(outside, 0) << "clipped to the rect";
  EXPECT_GT(bottom - top, 50) << "laid out along the 100 px side";
  CRect clip;
  c->getClipRect(clip);
  EXPECT_EQ(clip, CRect(0, 0, 100, 100)) << "the clip is restored";

  auto none = WhiteContext(100, 100);
  // The clip ends at x 30 and the text rect begins at 40, so nothing may be drawn: the text's own
  // clip must narrow the caller's, not replace it.
  none->setClipRect(CRect(0, 0, 30, 100));
  none->setFont(font);
  none->setFontColor(kBlackCColor);
  DrawTextRotated(none, "VERTICAL LABEL", CRect(40, 0, 60, 100), kCenterText, true, 90);
  none->resetClipRect();
  for (int x = 30; x < 100; x += 2)
    for (int y = 0; y < 100; y += 2) ASSERT_FALSE(Dark(At(none, x, y)));
}

TEST(Panels, FramedPanelShadesItsBorderAndLeavesTheFace) {
  auto c = WhiteContext(60, 40);
  auto frame = owned(new CKvFrame(CRect(0, 0, 60, 40), 3, 1));
  frame->SetFrameColour(kBlackCColor);
  frame->draw(c);
  const CColor border = At(c, 30, 1), face = At(c, 30, 20);
  EXPECT_TRUE(Near(border, CColor(128, 128, 128), 4)) << "black at half alpha over white";
  EXPECT_EQ(face, kWhiteCColor) << "the face is not painted";
  EXPECT_TRUE(Near(At(c, 1, 20), CColor(128, 128, 128), 4)) << "the left border";
  frame->SetHighlight(true);
  EXPECT_TRUE(frame->GetHighlight());
  EXPECT_TRUE(frame->isDirty());
}

TEST(Panels, ValueTooltipFormatsValueAndUnitUnderATitle) {
  auto view = owned(new CView(CRect(0, 0, 10, 10)));
  // The number after the value is the count of decimals: 3.14159 with 1 becomes 3.1, and -12 with
  // 0 shows no decimal point.
  SetValueTooltip(view, "Gain", 3.14159f, 1, "dB");
  EXPECT_EQ(view->getTooltipText(), "3.1 dB");
  EXPECT_EQ(view->getTooltipTitle(), "Gain");
  SetValueTooltip(view, "", -12.f, 0, "dBu");
  EXPECT_EQ(view->getTooltipText(), "-12 dBu");
  EXPECT_EQ(view->getTooltipTitle(), "") << "an empty title removes the title";
  EXPECT_TRUE(view->hasTooltip());
  SetValueTooltip(nullptr, "x", 1, 1, "dB");
}
